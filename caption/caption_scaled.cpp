// SPDX-License-Identifier: GPL-3.0-or-later
// The caption at any 16:9 size, rasterised at that size through the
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

// The band's edges must fall on whole pixels of the scaled page, where the
// library's slice has the very pixels of its whole page. A 16:9 width is
// 16k pixels, a scale of k / 120: a row r of the page lands on a whole
// pixel when r is a multiple of 120 / gcd(k, 120) (1 at 3840 and 15360).
int band_step(int width)
{
    return 120 / std::gcd(width / 16, 120);
}

bool row_has_ink(const unsigned char *page, int row)
{
    const unsigned char *pixel = page + std::size_t(row) * CAPTION_ROW_BYTES;
    for (int byte = 0; byte < CAPTION_ROW_BYTES; byte++)
        if ((byte % 4) != 3 && pixel[byte] != 0xff)
            return true;
    return false;
}

} // namespace

caption_rows caption_setup_scaled(int width, int height)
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
    int step = band_step(width);
    top = std::max(top - ink_margin, 0) / step * step;
    bottom = std::min((bottom + ink_margin + step - 1) / step * step, CAPTION_HEIGHT);

    double scale = double(width) / CAPTION_WIDTH;
    int row_length = 0;
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    unsigned char *rows = rasterise_caption_rows(scale, top, bottom - top, row_length, size.c_str());
    if (!rows)
        return band;
    band.first = int(std::lround(top * scale));
    band.count = std::min(int(std::lround(bottom * scale)), height) - band.first;
    // Red alone, as the picture uses it; each fragment reads its own texel.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length / 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, band.count, 0, GL_BGRA, GL_UNSIGNED_BYTE, rows);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    free(rows);
    return band;
}
