// SPDX-License-Identifier: GPL-3.0-or-later
// The caption page as the PostScript library itself rasterises it whole at
// a scale, read from a file of the same page: what the programs' caption
// must hold at each size, computed without their code.
#pragma once

#include <string>
#include <vector>

struct library_page {
    int width = 0, height = 0, row_length = 0;
    std::vector<unsigned char> pixels; // blue, green, red, alpha; rows from the top down
    std::string error;                 // empty when the library rendered the page
    // The red channel at column x of row (from the top).
    unsigned char red(int x, int row) const { return pixels[std::size_t(row) * row_length + x * 4 + 2]; }
};

library_page rasterise_library_page(double scale);
