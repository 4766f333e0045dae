// Comparing a picture with its reference: how many pixels differ and by
// how much, and an amplified difference image for a person to look at.
#pragma once

#include "support/png_io.h"

#include <string>

struct picture_difference {
    double mean = 0;        // mean absolute difference
    float largest = 0;      // largest absolute difference
    long over = 0;          // pixels differing by more than the threshold
    long pixels = 0;
};

picture_difference compare_pictures(const grey_image &expected, const grey_image &actual, float threshold);

// Writes actual (16 bits) and |actual - expected| x gain (8 bits) beside
// each other as <stem>_output.png and <stem>_difference.png; returns a line
// naming both.
std::string write_failure_images(const std::string &stem, const grey_image &expected, const grey_image &actual,
                                 float gain = 32.0f);
