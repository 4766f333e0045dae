// SPDX-License-Identifier: GPL-3.0-or-later
// Part of the toolkit-free core: the strips of the picture, the full-area
// quad under a scissor box; the window's at the picture's own size, the
// exporter's at any size, tap by tap or in the two steps of the shared
// positions.
#include "render/picture.h"

#include <algorithm>
#include <numeric>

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

void draw_scaled_strip(int first_row, int rows, int first_column, int columns)
{
    glUniform2f(tile_origin_location, 0.0f, float(first_row));
    glViewport(0, 0, scaled_width, rows);
    glScissor(first_column, 0, columns ? columns : scaled_width, rows);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
    strip_finished();
}

value_grid picture_value_grid(int width)
{
    int common = std::gcd(picture_width, width);
    return {picture_width / common, width / common};
}

bool shared_grid(const value_grid &grid)
{
    bool power_of_two = grid.b > 0 && (grid.b & (grid.b - 1)) == 0;
    return power_of_two && grid.a * grid.a < 13;
}

// Grid point a p + a / 2 + b i is tap i of output pixel p, for i from -2
// to 2: the points of pixels 0 to n - 1.
static int grid_points(int pixels, const value_grid &grid)
{
    return grid.a * (pixels - 1) + 4 * grid.b + 1;
}

int value_target_width(int width, const value_grid &grid)
{
    return grid_points(width, grid);
}

int value_target_height(int rows, const value_grid &grid)
{
    return grid_points(rows, grid);
}

namespace {

value_grid shared;
GLuint output_framebuffer;
GLuint values_framebuffer;
GLint values_origin_location[2] = {-1, -1};

// The grid point of tap (-2, -2) of output pixel p: the first point the
// pixels from p on reach.
int first_grid_point(int p)
{
    return shared.a * p + shared.a / 2 - 2 * shared.b;
}

} // namespace

void begin_shared_pass(int width, int height, int caption_first_row, int caption_rows, int tallest_strip)
{
    shared = picture_value_grid(width);
    scaled_width = width;
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    output_framebuffer = GLuint(bound);

    // The first step's target, on texture unit 1: unit 0 keeps the caption.
    GLuint texture = 0;
    glActiveTexture(GL_TEXTURE1);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_R32F, value_target_width(width, shared),
                   value_target_height(tallest_strip, shared));
    glActiveTexture(GL_TEXTURE0);
    glGenFramebuffers(1, &values_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, values_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, output_framebuffer);

    GLuint programs[2] = {values_program, picture_program};
    for (int step = 0; step < 2; step++) {
        GLuint program = programs[step];
        glUseProgram(program);
        glUniform2f(glGetUniformLocation(program, "outputSize"), float(width), float(height));
        glUniform2i(glGetUniformLocation(program, "captionRows"), caption_first_row, caption_rows);
        glUniform3i(glGetUniformLocation(program, "valueGrid"), shared.a, shared.b, shared.a / 2);
        values_origin_location[step] = glGetUniformLocation(program, "valueOrigin");
    }
    tile_origin_location = glGetUniformLocation(picture_program, "tileOrigin");
    glUniform1i(glGetUniformLocation(picture_program, "pictureValues"), 1);
}

void draw_shared_strip(int first_row, int rows, int first_column, int columns)
{
    if (columns == 0)
        columns = scaled_width;
    int origin_x = first_grid_point(0), origin_y = first_grid_point(first_row);
    int values_width = value_target_width(scaled_width, shared), values_height = value_target_height(rows, shared);

    // First the values at every grid point the strip's taps reach.
    glBindFramebuffer(GL_FRAMEBUFFER, values_framebuffer);
    glUseProgram(values_program);
    glUniform2i(values_origin_location[0], origin_x, origin_y);
    glViewport(0, 0, values_width, values_height);
    glScissor(first_grid_point(first_column) - origin_x, 0, grid_points(columns, shared), values_height);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();

    // Then the filter over them, into the strip.
    glBindFramebuffer(GL_FRAMEBUFFER, output_framebuffer);
    glUseProgram(picture_program);
    glUniform2i(values_origin_location[1], origin_x, origin_y);
    glUniform2f(tile_origin_location, 0.0f, float(first_row));
    glViewport(0, 0, scaled_width, rows);
    glScissor(first_column, 0, columns, rows);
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
