// SPDX-License-Identifier: GPL-3.0-or-later
// Grey PNG files for the tests: golden pictures, screenshots, difference
// images. Values are brightness in [0, 1]; rows from the top down.
#pragma once

#include <string>
#include <vector>

struct grey_image {
    int width = 0;
    int height = 0;
    std::vector<float> values; // width * height, row 0 at the top
    float at(int x, int row) const { return values[std::size_t(row) * width + x]; }
};

// Reads any PNG as grey (colour converted, alpha dropped), keeping 16 bits
// where the file has them. Returns false with a message on failure.
bool read_png(const std::string &path, grey_image &image, std::string &error);

// Writes a grey PNG of 8 or 16 bits, values rounded to the nearest level.
bool write_png(const std::string &path, const grey_image &image, int bits, std::string &error);
