// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit-free core of render/: what draws the picture, shared by the
// window program, the exporter and the GPU tests (program_setup.cpp,
// picture_pass.cpp, offscreen_context.cpp). Built without the toolkit's
// headers. The caption is in caption/.
#pragma once

#include <epoxy/gl.h>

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

// The linked picture program and the empty vertex array of the full-area quad.
extern GLuint picture_program;
extern GLuint quad_vertex_array;

// Which fragment stage the program gets: the picture at its own size, into
// the bottom-left 1920x1080 pixels of the target (the window's, and the
// exporter's at that size); or the same picture at any 16:9 size, a strip
// at a time into a target the size of a strip (the exporter's other sizes).
enum class picture_stage { own_size, scaled };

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
// scaled picture into the bottom rows of the bound target, and waits for
// the GPU.
void draw_scaled_strip(int first_row, int rows);

// The widest picture the driver can draw with the scaled stage: its
// largest viewport, renderbuffer and texture. Needs a current context.
int widest_scaled_picture();

// Makes an OpenGL 4.3 core context current with no window system, through
// EGL: on a hardware device where the EGL device platform offers one (a GPU
// without a desktop), else on Mesa's surfaceless platform. Returns false
// with the reason. The context draws into framebuffer objects only.
bool offscreen_context(std::string &reason);
