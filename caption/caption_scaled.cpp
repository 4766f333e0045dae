// SPDX-License-Identifier: GPL-3.0-or-later
// The caption at any size, rasterised at the output's scale through the
// PostScript library's own scale, not stretched from the 1920x1080 raster,
// so that its letters stay sharp. Only the band of rows that holds ink is
// rasterised and uploaded: at 15360x8640 the whole page would be half a
// gigabyte of pixels, nearly all of them white.
#include "caption/caption.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <string>

namespace {

// Rows around the ink, in the page's pixels: room for the antialiased
// edges of the scaled letters.
constexpr int ink_margin = 2;

bool row_has_ink(const unsigned char *page, int row)
{
    const unsigned char *pixel = page + std::size_t(row) * CAPTION_ROW_BYTES;
    for (int byte = 0; byte < CAPTION_ROW_BYTES; byte++)
        if ((byte % 4) != 3 && pixel[byte] != 0xff)
            return true;
    return false;
}

} // namespace

caption_rows caption_setup_scaled(int height, int numerator, int denominator, int offset_y)
{
    create_caption_texture();
    caption_rows band;
    // The page at its own size tells which rows hold ink.
    const unsigned char *page = rasterise_caption(CAPTION_PAGE, CAPTION_PAGE_LENGTH);
    int top = 0, bottom = CAPTION_HEIGHT;
    while (top < CAPTION_HEIGHT && !row_has_ink(page, top))
        top++;
    while (bottom > top && !row_has_ink(page, bottom - 1))
        bottom--;
    if (top == CAPTION_HEIGHT)
        return band;
    top = std::max(top - ink_margin, 0);
    // The library draws the page, and a band of it, from its bottom edge
    // up. A band's pixels are those of the whole page where its bottom edge
    // lies a whole number of scaled pixels above the page's: where the rows
    // below it number a multiple of the denominator. Where the page's
    // scaled height is not a whole number of pixels, a band whose top is
    // inside the page is drawn slightly shifted against the whole page
    // (seen at 47x27: every ink pixel off); a page no larger than the
    // picture's own is at most 8 MB, so it is then rasterised whole.
    int below = CAPTION_HEIGHT - std::min(bottom + ink_margin, CAPTION_HEIGHT);
    below -= below % denominator;
    bottom = CAPTION_HEIGHT - below;
    if (numerator <= denominator && (long long)CAPTION_HEIGHT * numerator % denominator != 0) {
        top = 0;
        bottom = CAPTION_HEIGHT;
        below = 0;
    }

    double scale = double(numerator) / denominator;
    int row_length = 0;
    // Named by the frame, the picture's own size in the output, whole
    // pixels of it: the scale alone decides whether the library can draw
    // the page, and an output of 16x100 shows the picture at 16x9.
    long long frame_width = (long long)CAPTION_WIDTH * numerator / denominator,
              frame_height = (long long)CAPTION_HEIGHT * numerator / denominator;
    std::string size = std::to_string(frame_width) + "x" + std::to_string(frame_height);
    unsigned char *rows = rasterise_caption_rows(scale, top, bottom - top, row_length, size.c_str());
    if (!rows)
        return band;
    // The whole page is (int)(1080 scale + 0.5) rows from its bottom edge,
    // which is the frame's, offset_y rows above the output's; the band,
    // rows of its own, starts at its top.
    int band_columns = int(CAPTION_WIDTH * scale + 0.5), band_rows = int((bottom - top) * scale + 0.5);
    int rows_below = int((long long)below * numerator / denominator);
    band.first = height - offset_y - rows_below - band_rows;
    band.count = band_rows;
    // Red alone, as the picture uses it; each fragment reads its own texel.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length / 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, band_columns, band.count, 0, GL_BGRA, GL_UNSIGNED_BYTE, rows);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    free(rows);
    return band;
}
