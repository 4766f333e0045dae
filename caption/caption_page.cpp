// SPDX-License-Identifier: GPL-3.0-or-later
// The caption page. The library sizes the page from the bounding box alone;
// at its default scale one unit is one pixel. The text starts at (608, 534)
// from the bottom-left, on the paper band between the panes, with 8 units of
// extra advance after each character. There is no showpage.
#include "caption/caption.h"

const char CAPTION_PAGE[] =
    "%!PS\n"
    "%%BoundingBox: 0 0 1920 1080\n"
    "/DejaVu-Sans-Semi-Condensed findfont 18 scalefont setfont 608 534 moveto 8 0 "
    "(velmontar systems : quiet lanterns : lumifest 1998) ashow\n";
static_assert(sizeof CAPTION_PAGE == CAPTION_PAGE_LENGTH + 1);
