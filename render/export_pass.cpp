// SPDX-License-Identifier: GPL-3.0-or-later
// Part of the toolkit-free core: the exporter's pass at any size, which
// stage it takes, its caption and its strips, shared by the exporter and
// its GPU tests.
#include "render/picture.h"

#include "caption/caption.h"

namespace {

picture_stage export_pass_stage = picture_stage::scaled;

} // namespace

picture_stage export_stage(int width)
{
    value_grid grid = picture_value_grid(width);
    bool fits = value_target_width(width, grid) <= widest_scaled_picture();
    return shared_grid(grid) && fits ? picture_stage::shared : picture_stage::scaled;
}

void begin_export_pass(picture_stage stage, int width, int height)
{
    export_pass_stage = stage;
    caption_rows caption;
    if (width == picture_width) {
        caption_setup();
        caption.count = -1;
    } else {
        caption = caption_setup_scaled(width, height);
    }
    begin_picture_pass();
    if (stage == picture_stage::shared)
        begin_shared_pass(width, height, caption.first, caption.count, tallest_strip(height));
    else
        begin_scaled_pass(width, height, caption.first, caption.count);
}

void draw_export_strip(int first_row, int rows, int first_column, int columns)
{
    if (export_pass_stage == picture_stage::shared)
        draw_shared_strip(first_row, rows, first_column, columns);
    else
        draw_scaled_strip(first_row, rows, first_column, columns);
}
