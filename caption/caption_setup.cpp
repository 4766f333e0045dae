// SPDX-License-Identifier: GPL-3.0-or-later
// Caption set-up, the second half of the one-time GPU set-up.
#include "caption/caption.h"

void caption_setup()
{
    create_caption_texture();
    upload_caption_page(rasterise_caption(CAPTION_PAGE, CAPTION_PAGE_LENGTH));
}
