// SPDX-License-Identifier: GPL-3.0-or-later
// Picture comparison for golden and screenshot tests.
#include "support/picture_compare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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

namespace {

constexpr float level = 1.0f / 255.0f;

// A pixel "far off" differs by more than this; blocks of block x block
// pixels count them, so a dense cluster shows however few pixels it has.
constexpr float far_off = 8 * level;
constexpr int block = 16;

// The renderer that made the reference: at most this share of the pixels
// over the threshold, and no block with more than a few far off.
constexpr double tight_share = 0.00005; // 103 of 2073600
constexpr int tight_block = 3;

// Another renderer. Measured on zink over lavapipe against the llvmpipe
// golden: 1286 pixels far off (0.06 %), at most 28 in one block, mean
// 0.02 levels, and 235 pixels of the paper over 2 levels (0.02 %).
constexpr double loose_far_share = 0.005;
constexpr int loose_block = 64;
constexpr double loose_mean = 0.25 * level;
constexpr double loose_paper_share = 0.001;

// The paper well away from the panes, which no ray reaches: frame beyond
// 0.41 for every one of the output filter's taps, two pixels around.
bool far_from_the_panes(int x, int row)
{
    float fx = (float(x) + 0.5f - 960.0f) / 1080.0f;
    float fy = (float(1079 - row) + 0.5f - 540.0f) / 1080.0f;
    float frame = std::fmax(std::fmax(std::fabs(fx), std::fabs(fy)), 0.43f - std::fabs(fy));
    return frame > 0.41f + 2.5f / 1080.0f;
}

std::string line(const char *format, double a, double b, double c = 0)
{
    char text[256];
    snprintf(text, sizeof text, format, a, b, c);
    return text;
}

} // namespace

picture_verdict judge_picture(const grey_image &expected, const grey_image &actual, float threshold,
                              bool same_renderer)
{
    picture_difference d = compare_pictures(expected, actual, threshold);
    const int width = expected.width, height = expected.height;
    std::vector<int> far_in_block(std::size_t((width + block - 1) / block) * ((height + block - 1) / block));
    long far = 0, paper = 0, paper_over = 0;
    for (int row = 0; row < height; row++) {
        for (int x = 0; x < width; x++) {
            float delta = std::fabs(actual.at(x, row) - expected.at(x, row));
            if (delta > far_off) {
                far++;
                far_in_block[std::size_t(row / block) * ((width + block - 1) / block) + x / block]++;
            }
            if (far_from_the_panes(x, row)) {
                paper++;
                paper_over += delta > threshold;
            }
        }
    }
    int worst_block = far_in_block.empty() ? 0 : *std::max_element(far_in_block.begin(), far_in_block.end());

    picture_verdict v;
    const double pixels = double(d.pixels);
    v.report = line("%.0f of %.0f pixels over the threshold", double(d.over), pixels) +
               line(", mean %.3f levels, largest %.1f levels\n", d.mean / level, d.largest / level) +
               line("%.0f pixels more than 8 levels off, at most %.0f of them in one 16x16 block\n", double(far),
                    double(worst_block)) +
               line("%.0f of %.0f paper pixels away from the panes over the threshold\n", double(paper_over),
                    double(paper));
    if (same_renderer) {
        long allowed = long(tight_share * pixels);
        v.ok = d.over <= allowed && worst_block <= tight_block;
        v.report += line("bounds (the reference's renderer): at most %.0f pixels over the threshold, %.0f far off in "
                         "a block\n",
                         double(allowed), double(tight_block));
    } else {
        long allowed = long(loose_far_share * pixels), paper_allowed = long(loose_paper_share * double(paper));
        v.ok = far <= allowed && worst_block <= loose_block && d.mean <= loose_mean && paper_over <= paper_allowed;
        v.report += line("bounds (another renderer): at most %.0f pixels far off, %.0f in a block, ", double(allowed),
                         double(loose_block)) +
                    line("mean %.2f levels, %.0f paper pixels\n", loose_mean / level, double(paper_allowed));
    }
    return v;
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
