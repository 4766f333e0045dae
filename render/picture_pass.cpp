// SPDX-License-Identifier: GPL-3.0-or-later
// Part of the toolkit-free core: the strips of the picture, the full-area
// quad under a scissor box.
#include "render/picture.h"

#include <algorithm>

#ifdef STILLFRAME_TEST_HOOKS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
// Test builds only; the installed programs read no environment. With
// STILLFRAME_TEST_STRIPS set, every finished strip is counted on standard
// error, before the window handles the events pending after it, so that a
// test can tell how far the pass got. STILLFRAME_TEST_STRIP_MS makes each
// strip last at least that many milliseconds, so that with the stand-in
// picture a test of what happens between strips gets a pass of a few
// seconds, whatever the machine.
static void strip_finished()
{
    static int finished = 0;
    static const bool counted = getenv("STILLFRAME_TEST_STRIPS") != nullptr;
    static const long delay = [] {
        const char *ms = getenv("STILLFRAME_TEST_STRIP_MS");
        return ms ? strtol(ms, nullptr, 10) : 0L;
    }();
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    finished++;
    if (counted)
        fprintf(stderr, "stillframe-test: strip %d finished\n", finished);
}
#else
static void strip_finished() {}
#endif

void begin_picture_pass()
{
    glUseProgram(picture_program);
    glBindVertexArray(quad_vertex_array);
    // The quad's corners come from gl_VertexID; attribute 0 gets a current
    // value, and no attribute array is enabled.
    glVertexAttrib1f(0, 0.0f);
    glEnable(GL_SCISSOR_TEST);
}

void draw_strip(int index)
{
    glScissor(0, index * strip_height, picture_width, strip_height);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
    strip_finished();
}

namespace {

int scaled_width;
GLint tile_origin_location = -1;

} // namespace

void begin_scaled_pass(int width, int height, int caption_first_row, int caption_rows)
{
    scaled_width = width;
    glUniform2f(glGetUniformLocation(picture_program, "outputSize"), float(width), float(height));
    glUniform2i(glGetUniformLocation(picture_program, "captionRows"), caption_first_row, caption_rows);
    tile_origin_location = glGetUniformLocation(picture_program, "tileOrigin");
}

void draw_scaled_strip(int first_row, int rows)
{
    glUniform2f(tile_origin_location, 0.0f, float(first_row));
    glViewport(0, 0, scaled_width, rows);
    glScissor(0, 0, scaled_width, rows);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
    strip_finished();
}

int widest_scaled_picture()
{
    GLint viewport[2] = {0, 0}, renderbuffer = 0, texture = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    return std::min({viewport[0], renderbuffer, texture});
}
