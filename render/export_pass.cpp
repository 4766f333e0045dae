// SPDX-License-Identifier: GPL-3.0-or-later
// Part of the toolkit-free core: the exporter's pass at any size, which
// stage it takes, its strips, its caption, shared by the exporter and its
// GPU tests.
#include "render/picture.h"

#include "caption/caption.h"

#include <algorithm>

namespace {

picture_stage export_pass_stage = picture_stage::scaled;

// The most values either of a strip's targets holds: output pixels in the
// 8-bit one, grid points in the shared stage's float one (8 MB). At
// 1920x1080 the whole picture would fit; at 7680x4320 it makes 17 strips.
constexpr long long strip_values = 1LL << 21;
// llvmpipe bins a target in tiles of 64x64 pixels and gives each renderer
// thread a tile at a time; a draw ends when its dearest tile does. So a
// strip is whole rows of tiles (but the topmost) where the bound allows
// two or more, and a draw is never cut smaller than this many tiles,
// about six for each of 15 threads, so that the threads done with the
// paper's cheap tiles find others while the panes' dear ones finish.
constexpr int tile_size = 64;
constexpr long long fewest_tiles = 96;
// Strips enough for the progress line to move, where each still has the
// tiles above: four at 1920x1080; a small export is one draw.
constexpr int most_progress_strips = 4;

int tile_rows_of(int height)
{
    return (height + tile_size - 1) / tile_size;
}

} // namespace

picture_stage export_stage(const export_frame &frame)
{
    bool fits = value_target_width(frame) <= widest_scaled_picture();
    return shared_grid(frame.span) && fits ? picture_stage::shared : picture_stage::scaled;
}

int export_strip_count(picture_stage stage, const export_frame &frame)
{
    // The tallest strip within the bound: rows of output pixels, and for
    // the shared stage rows of grid points too, their margin included.
    long long rows = strip_values / frame.width;
    if (stage == picture_stage::shared) {
        const value_grid &grid = frame.span;
        long long grid_rows = strip_values / value_target_width(frame);
        // a (rows - 1) + 4 b + 1 grid rows for rows output rows.
        rows = std::min(rows, (grid_rows - 4LL * grid.b - 1) / grid.a + 1);
        // Yet tall enough that the taps' reach above and below a strip, 4 b
        // grid rows, adds at most a tenth to the values traced: at
        // 15360x8640, 320 rows, 22 MB.
        rows = std::max(rows, (40LL * grid.b + grid.a - 1) / grid.a);
    }
    rows = std::clamp(rows, 1LL, (long long)widest_scaled_picture());
    // One draw where the whole output fits; else in whole rows of tiles
    // where the bound allows two or more, or as tall as it allows.
    long long tile_rows = tile_rows_of(frame.height);
    long long count = 1;
    if (rows < frame.height && rows >= 2 * tile_size)
        count = (tile_rows + rows / tile_size - 1) / (rows / tile_size);
    else if (rows < frame.height)
        count = (frame.height + rows - 1) / rows;
    // As many more as the progress line wants, each with its tiles.
    long long tile_columns = (frame.width + tile_size - 1) / tile_size;
    long long fewest_rows = (fewest_tiles + tile_columns - 1) / tile_columns;
    long long progress = std::clamp(tile_rows / fewest_rows, 1LL, (long long)most_progress_strips);
    return int(std::clamp(std::max(count, progress), 1LL, (long long)frame.height));
}

// Whether count strips of a height are whole rows of tiles: where each
// gets two or more. Either way they are within the bound: the count is
// at least the height over the tallest strip it allows.
static bool strips_of_tiles(int count, int height)
{
    return 2LL * count <= tile_rows_of(height);
}

int export_strip_first_row(int index, int count, int height)
{
    if (!strips_of_tiles(count, height))
        return int((long long)index * height / count);
    // The tile rows as even as their number allows; the topmost strip
    // ends at the output's top.
    long long tile_row = (long long)index * tile_rows_of(height) / count;
    return int(std::min(tile_row * tile_size, (long long)height));
}

int export_strip_rows(int index, int count, int height)
{
    return export_strip_first_row(index + 1, count, height) - export_strip_first_row(index, count, height);
}

int export_tallest_strip(int count, int height)
{
    if (!strips_of_tiles(count, height))
        return (height + count - 1) / count;
    // None has more tile rows than this.
    long long tile_rows = (tile_rows_of(height) + count - 1) / count;
    return int(std::min(tile_rows * tile_size, (long long)height));
}

// The caption, which only the filter reads.
static void export_pass_caption(const export_frame &frame)
{
    if (frame.span.a == 1 && frame.span.b == 1) {
        caption_setup();
        set_caption_rows(0, -1);
    } else {
        caption_rows caption = caption_setup_scaled(frame.height, frame.span.b, frame.span.a, frame.offset_y);
        set_caption_rows(caption.first, caption.count);
    }
}

void begin_export_pass(picture_stage stage, const export_frame &frame, int tallest_strip)
{
    export_pass_stage = stage;
    begin_picture_pass();
    if (stage == picture_stage::shared)
        begin_shared_pass(frame, tallest_strip);
    else
        begin_scaled_pass(frame);
    export_pass_caption(frame);
}

void start_export_strip(int first_row, int rows, int first_column, int columns)
{
    if (export_pass_stage == picture_stage::shared)
        start_shared_strip(first_row, rows, first_column, columns);
    else
        start_scaled_strip(first_row, rows, first_column, columns);
}

void finish_export_strip()
{
    if (export_pass_stage == picture_stage::shared)
        finish_shared_strip();
    else
        finish_scaled_strip();
}

void draw_export_strip(int first_row, int rows, int first_column, int columns)
{
    start_export_strip(first_row, rows, first_column, columns);
    finish_export_strip();
}
