// Picture comparison for golden and screenshot tests.
#include "support/picture_compare.h"

#include <cmath>
#include <filesystem>

picture_difference compare_pictures(const grey_image &expected, const grey_image &actual, float threshold)
{
    picture_difference d;
    d.pixels = long(expected.values.size());
    double sum = 0;
    for (std::size_t i = 0; i < expected.values.size(); i++) {
        float delta = std::fabs(actual.values[i] - expected.values[i]);
        sum += delta;
        d.largest = std::fmax(d.largest, delta);
        d.over += delta > threshold;
    }
    d.mean = d.pixels ? sum / double(d.pixels) : 0;
    return d;
}

std::string write_failure_images(const std::string &stem, const grey_image &expected, const grey_image &actual,
                                 float gain)
{
    grey_image difference = actual;
    for (std::size_t i = 0; i < difference.values.size(); i++)
        difference.values[i] = std::fmin(std::fabs(actual.values[i] - expected.values[i]) * gain, 1.0f);
    std::string output = std::filesystem::absolute(stem + "_output.png").string();
    std::string amplified = std::filesystem::absolute(stem + "_difference.png").string();
    std::string error;
    if (!write_png(output, actual, 16, error) || !write_png(amplified, difference, 8, error))
        return "could not write the failure images: " + error;
    return "output: " + output + "\ndifference x" + std::to_string(int(gain)) + ": " + amplified;
}
