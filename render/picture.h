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
// picture at any size and shape, a strip at a time into a target the size
// of a strip, each output pixel's taps taken from the picture one by one
// (scaled); or, at the sizes where output pixels share the positions
// their taps reach, each position's value stored once and the filter over
// them read back (shared; values_program and picture_program).
enum class picture_stage { own_size, scaled, shared };

// Compiles and links the embedded shaders into picture_program and creates
// quad_vertex_array. On a build failure it writes the GL log (or a line
// naming the failure, when the driver gives none) to log and returns false.
bool program_setup(FILE *log, picture_stage stage = picture_stage::own_size);
// The program name that line goes under: "stillframe" unless the program
// sets its own.
extern const char *shader_log_name;

// Binds the program and the quad and enables the scissor test, for the
// strips that follow. Sets no viewport and clears nothing: every pixel of
// the picture is overwritten.
void begin_picture_pass();

// Draws strip number index (0 at the bottom) and waits for the GPU.
void draw_strip(int index);

// The grid of picture positions that the taps reach: s = a / b picture
// pixels per output pixel, in lowest terms, so that the taps of all the
// output pixels lie on a grid of 1 / b picture pixels and each output
// pixel has a * a points of its own. Both stages compute a grid point's
// position as one division of whole numbers, so the value stored for it
// is the very one a tap there takes. The shared stage takes the grid
// where a * a is fewer than the 13 taps, whatever b (1920x1080, its whole
// multiples and 5760x3240: 1; 960x540 and 2880x1620: 4; 1280x720 and
// 2560x1440: 9), and at four picture pixels an output pixel (480x270),
// whose taps it spreads over a fragment each; shared_grid says whether it
// does.
struct value_grid {
    int a = 0, b = 0;
};
bool shared_grid(const value_grid &grid);

// How an output of any width and height shows the picture: whole, as large
// as it fits, s = max(1920 / width, 1080 / height) picture pixels per
// output pixel; its frame centred, its bottom-left corner offset whole
// output pixels from the output's, so that output pixel p takes the
// picture at (p + 0.5 - offset) * s. Around the frame the picture's paper
// goes on. At every 16:9 size the offset is 0.
struct export_frame {
    int width = 0, height = 0;
    value_grid span;
    int offset_x = 0, offset_y = 0;
};
export_frame frame_for(int width, int height);

// The first step's target for a frame: its width, and its height for
// strips rows high (the strip's grid rows and the taps' reach above and
// below them).
int value_target_width(const export_frame &frame);
int value_target_height(int rows, const value_grid &grid);

// For the scaled stage, after begin_picture_pass: the output, its size
// and where the frame sits in it.
void begin_scaled_pass(const export_frame &frame);

// Draws the rows first_row to first_row + rows - 1 (from the bottom) of the
// output, columns first_column to first_column + columns - 1 (all when
// columns is 0), into the bottom rows of the bound target, and waits for
// the GPU. start_scaled_strip hands the same draw to the driver without
// waiting, and finish_scaled_strip waits for it.
void draw_scaled_strip(int first_row, int rows, int first_column = 0, int columns = 0);
void start_scaled_strip(int first_row, int rows, int first_column = 0, int columns = 0);
void finish_scaled_strip();

// For the shared stage, after begin_picture_pass: the output and its grid;
// makes the float target of the first step, as tall as the tallest strip
// needs, and draws the second into the target bound now.
void begin_shared_pass(const export_frame &frame, int tallest_strip);

// Draws rows first_row to first_row + rows - 1 (from the bottom) of the
// output, columns as for draw_scaled_strip, into the bottom rows of the
// target, in two steps, each its own draw finished before the next: the
// values, then the filter. start_shared_strip hands the first step's draw
// to the driver without waiting; finish_shared_strip waits for it, then
// draws the filter and waits.
void draw_shared_strip(int first_row, int rows, int first_column = 0, int columns = 0);
void start_shared_strip(int first_row, int rows, int first_column = 0, int columns = 0);
void finish_shared_strip();

// The caption's rows for either stage's output (the filter's program): the
// first counted from the output's top, and how many; -1 for the window's
// whole page at the picture's own span.
void set_caption_rows(int first_row, int rows);

// The largest target the driver can draw into, and so the largest output
// of the exporter's stages, each side: its largest viewport, renderbuffer
// and texture. Needs a current context.
int widest_scaled_picture();

// The exporter's pass (export_pass.cpp), over the functions above. The
// stage a frame takes: shared where its grid allows and the first step's
// target fits the driver, else scaled. Needs a current context.
picture_stage export_stage(const export_frame &frame);

// The exporter's strips, its own and not the window's: as few as keep each
// of a strip's targets within a bound of values, so that each draw hands
// every renderer thread many tiles while memory grows with a strip, not
// with the output; at least a few, so that progress shows. Strip index 0
// is at the bottom.
int export_strip_count(picture_stage stage, const export_frame &frame);
int export_strip_first_row(int index, int count, int height);
int export_strip_rows(int index, int count, int height);
int export_tallest_strip(int count, int height);

// After program_setup with that stage, into the bound target, as tall as
// the tallest strip: the caption (at the picture's own span the window's
// whole page, sampled as the window samples it, in the frame; at any
// other, rasterised at the output's scale) and the pass begun. The caption
// is made before any strip is drawn: no GL call is made while a draw may
// still be under way, but the ones that finish it.
void begin_export_pass(picture_stage stage, const export_frame &frame, int tallest_strip);
// Starts rows first_row to first_row + rows - 1 (columns as for
// draw_scaled_strip) with the stage begun, into the bottom rows of the
// target, without waiting: the host may do work of its own meanwhile.
// finish_export_strip draws what is left and waits; draw_export_strip
// does both.
void start_export_strip(int first_row, int rows, int first_column = 0, int columns = 0);
void finish_export_strip();
void draw_export_strip(int first_row, int rows, int first_column = 0, int columns = 0);

// Makes an OpenGL 4.3 core context current with no window system, through
// EGL: on a hardware device where the EGL device platform offers one (a GPU
// without a desktop), else on Mesa's surfaceless platform. Returns false
// with the reason. The context draws into framebuffer objects only.
bool offscreen_context(std::string &reason);
