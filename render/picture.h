// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit-free core of render/: what draws the picture, shared by the
// window program, the exporter and the GPU tests (program_setup.cpp,
// picture_pass.cpp, offscreen_context.cpp). Built without the toolkit's
// headers. The caption is in caption/.
#pragma once

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <string>

// The picture's size in pixels; it fills the bottom-left corner of what it
// is drawn into. It is drawn in strips of 40 rows from the bottom up, each
// finished on the GPU before the next, which keeps every submission short
// of a driver's watchdog and lets the window answer between strips.
inline constexpr int picture_width = 1920;
inline constexpr int picture_height = 1080;
inline constexpr int strip_height = 40;
inline constexpr int strip_count = picture_height / strip_height;

// The first row of strip index (0 at the bottom, strip_count for the end)
// of a picture height rows high: the strips' rows as even as the height
// allows, 40 each at 1080.
inline int strip_first_row(int index, int height)
{
    return int((long long)index * height / strip_count);
}

// The rows of strip index, and of the tallest strip, of a picture height
// rows high.
inline int strip_rows(int index, int height)
{
    return strip_first_row(index + 1, height) - strip_first_row(index, height);
}
inline int tallest_strip(int height)
{
    int tallest = 0;
    for (int strip = 0; strip != strip_count; strip++)
        tallest = std::max(tallest, strip_rows(strip, height));
    return tallest;
}

// The linked picture program and the empty vertex array of the full-area
// quad; for the exporter's shared stage, the program of its first step.
extern GLuint picture_program;
extern GLuint quad_vertex_array;
extern GLuint values_program;

// Which fragment stage the program gets: the picture at its own size, into
// the bottom-left 1920x1080 pixels of the target (the window's); the same
// picture at any 16:9 size, a strip at a time into a target the size of a
// strip, each output pixel's taps taken from the picture one by one
// (scaled); or, at the sizes where output pixels share the positions
// their taps reach, each position's value stored once and the filter over
// them read back (shared; values_program and picture_program).
enum class picture_stage { own_size, scaled, shared };

// Compiles and links the embedded shaders into picture_program and creates
// quad_vertex_array. On a build failure it writes the GL log (or a line
// naming the failure, when the driver gives none) to log and returns false.
bool program_setup(FILE *log, picture_stage stage = picture_stage::own_size);

// Binds the program and the quad and enables the scissor test, for the
// strips that follow. Sets no viewport and clears nothing: every pixel of
// the picture is overwritten.
void begin_picture_pass();

// Draws strip number index (0 at the bottom) and waits for the GPU.
void draw_strip(int index);

// For the scaled stage: the size of the whole picture, and the rows of it
// that the caption texture holds (the first counted from the top). After
// begin_picture_pass.
void begin_scaled_pass(int width, int height, int caption_first_row, int caption_rows);

// Draws the rows first_row to first_row + rows - 1 (from the bottom) of the
// scaled picture, columns first_column to first_column + columns - 1 (all
// when columns is 0), into the bottom rows of the bound target, and waits
// for the GPU.
void draw_scaled_strip(int first_row, int rows, int first_column = 0, int columns = 0);

// The grid of picture positions that the taps of a picture width pixels
// wide reach: 1920 / width = a / b in lowest terms, so that the positions
// lie 1 / b picture pixels apart and each output pixel has a * a of its
// own. The shared stage takes it where that is fewer than the 13 taps and
// b is a power of two, so that the stored position is the very one the
// tap computes (1920x1080 and its whole multiples: 1; 960x540: 4;
// 1280x720 and 2560x1440: 9); shared_grid says whether it does.
struct value_grid {
    int a = 0, b = 0;
};
value_grid picture_value_grid(int width);
bool shared_grid(const value_grid &grid);
// The first step's target for a picture width pixels wide: its width, and
// its height for strips rows high (the strip's grid rows and the taps'
// reach above and below them).
int value_target_width(int width, const value_grid &grid);
int value_target_height(int rows, const value_grid &grid);

// For the shared stage, after begin_picture_pass: the picture's size, the
// caption's rows (as for begin_scaled_pass) and its grid; makes the float
// target of the first step, as tall as the tallest strip needs, and draws
// the second into the target bound now.
void begin_shared_pass(int width, int height, int caption_first_row, int caption_rows, int tallest_strip);

// Draws rows first_row to first_row + rows - 1 (from the bottom) of the
// picture, columns first_column to first_column + columns - 1 (all when
// columns is 0), into the bottom rows of the target, in two steps, each
// its own draw finished before the next: the values, then the filter.
void draw_shared_strip(int first_row, int rows, int first_column = 0, int columns = 0);

// The widest target the driver can draw into, and so the widest picture
// of the exporter's stages: its largest viewport, renderbuffer and
// texture. Needs a current context.
int widest_scaled_picture();

// The exporter's pass (export_pass.cpp), over the functions above. The
// stage a picture width pixels wide takes: shared where its grid allows
// and the first step's target fits the driver, else scaled. Needs a
// current context.
picture_stage export_stage(int width);
// After program_setup with that stage, into the bound target, as tall as
// the tallest strip: the caption (at the picture's own size the window's
// whole page, sampled as the window samples it; at any other, rasterised
// at that size) and the pass begun.
void begin_export_pass(picture_stage stage, int width, int height);
// Draws rows first_row to first_row + rows - 1 (columns as for
// draw_scaled_strip) with the stage begun, into the bottom rows of the
// target.
void draw_export_strip(int first_row, int rows, int first_column = 0, int columns = 0);

// Makes an OpenGL 4.3 core context current with no window system, through
// EGL: on a hardware device where the EGL device platform offers one (a GPU
// without a desktop), else on Mesa's surfaceless platform. Returns false
// with the reason. The context draws into framebuffer objects only.
bool offscreen_context(std::string &reason);
