// SPDX-License-Identifier: GPL-3.0-or-later
// Comparing a picture with its reference: how many pixels differ and by
// how much, whether the differences are the scattered rounding of another
// driver or a local fault, and an amplified difference image for a person
// to look at.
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

// The verdict on a 1920x1080 picture against its reference. On the renderer
// that made the reference the picture comes out exact to rounding, so a
// fault of a few dozen pixels fails it. Another driver rounds differently:
// scattered pixels, and edges that shift by a pixel where a cell's hash
// comes out a little different, so it is held only to bounds that such
// rounding stays well inside (measured on Mesa's zink over lavapipe).
struct picture_verdict {
    bool ok = false;
    std::string report; // the figures and bounds, one line each
};
picture_verdict judge_picture(const grey_image &expected, const grey_image &actual, float threshold,
                              bool same_renderer);

// Writes actual (16 bits) and |actual - expected| x gain (8 bits) beside
// each other as <stem>_output.png and <stem>_difference.png; returns a line
// naming both.
std::string write_failure_images(const std::string &stem, const grey_image &expected, const grey_image &actual,
                                 float gain = 32.0f);
