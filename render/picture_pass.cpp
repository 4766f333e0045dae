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

export_frame output;
GLint tile_origin_location = -1;

// The strip started and not yet finished.
struct strip_rows_and_columns {
    int first_row = 0, rows = 0, first_column = 0, columns = 0;
} started;

// The uniforms that say where the output is and where its taps lie, for
// one of its programs.
void set_output_uniforms(GLuint program)
{
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "outputSize"), float(output.width), float(output.height));
    glUniform2i(glGetUniformLocation(program, "frameOffset"), output.offset_x, output.offset_y);
    glUniform3i(glGetUniformLocation(program, "valueGrid"), output.span.a, output.span.b, output.span.a / 2);
}

} // namespace

void set_caption_rows(int first_row, int rows)
{
    glUseProgram(picture_program);
    glUniform2i(glGetUniformLocation(picture_program, "captionRows"), first_row, rows);
}

void begin_scaled_pass(const export_frame &frame)
{
    output = frame;
    set_output_uniforms(picture_program);
    tile_origin_location = glGetUniformLocation(picture_program, "tileOrigin");
}

void start_scaled_strip(int first_row, int rows, int first_column, int columns)
{
    glUseProgram(picture_program);
    glUniform2f(tile_origin_location, 0.0f, float(first_row));
    glViewport(0, 0, output.width, rows);
    glScissor(first_column, 0, columns ? columns : output.width, rows);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFlush();
}

void finish_scaled_strip()
{
    glFinish();
    strip_finished();
}

void draw_scaled_strip(int first_row, int rows, int first_column, int columns)
{
    start_scaled_strip(first_row, rows, first_column, columns);
    finish_scaled_strip();
}

export_frame frame_for(int width, int height)
{
    export_frame frame;
    frame.width = width;
    frame.height = height;
    // s = max(1920 / width, 1080 / height), in lowest terms.
    long long across = (long long)picture_width * height, up = (long long)picture_height * width;
    int numerator = across >= up ? picture_width : picture_height;
    int denominator = across >= up ? width : height;
    int common = std::gcd(numerator, denominator);
    value_grid span{numerator / common, denominator / common};
    frame.span = span;
    // The frame is 1920 b / a by 1080 b / a output pixels; the offset is
    // half of what is left over, rounded down.
    frame.offset_x = int(((long long)span.a * width - (long long)picture_width * span.b) / (2LL * span.a));
    frame.offset_y = int(((long long)span.a * height - (long long)picture_height * span.b) / (2LL * span.a));
    return frame;
}

bool shared_grid(const value_grid &grid)
{
    if (grid.b <= 0)
        return false;
    // Fewer points a pixel than taps: positions shared.
    if (grid.a * grid.a < 13)
        return true;
    // Four picture pixels an output pixel (480x270): 16 points a pixel, 11
    // of them taps, and a point takes a fragment of its own. Such an
    // output has few tiles, some of them all panes, and a draw of its taps
    // in place waits on its dearest tiles with most renderer threads idle;
    // as points they spread evenly over a target 16 times the output's,
    // and the 5 points no tap takes lie in blocks of their own that cost
    // nothing. At larger spans (a of 5 and up) there are no shared taps,
    // and the blocks of points no tap takes cost more than idle threads.
    return grid.a == 4 && grid.b == 1;
}

namespace {

// Grid point a p + a / 2 + b i is tap i of output pixel p (counted from the
// frame's corner), for i from -2 to 2: the points of n pixels in a row.
int grid_points(int pixels, const value_grid &grid)
{
    return grid.a * (pixels - 1) + 4 * grid.b + 1;
}

// Where an output pixel has more grid points than taps, the first step's
// target holds them in a blocks a side: grid point a q + r (counted from
// the target's first) at texel r blocks + q, so that the points no tap
// takes lie in whole blocks of their own, which the renderer skips; and
// blocks is the points over a, rounded up.
bool in_blocks(const value_grid &grid)
{
    return grid.a * grid.a >= 13;
}
int block_size(int points, const value_grid &grid)
{
    return (points + grid.a - 1) / grid.a;
}
int target_points(int points, const value_grid &grid)
{
    return in_blocks(grid) ? grid.a * block_size(points, grid) : points;
}

} // namespace

int value_target_width(const export_frame &frame)
{
    return target_points(grid_points(frame.width, frame.span), frame.span);
}

int value_target_height(int rows, const value_grid &grid)
{
    return target_points(grid_points(rows, grid), grid);
}

namespace {

GLuint output_framebuffer;
GLuint values_framebuffer;
GLint values_origin_location[2] = {-1, -1};
int values_target_height = 0;

// The grid point of tap (-2, -2) of output pixel p, counted from the
// frame's corner: the first point the pixels from p on reach.
int first_grid_point(int p)
{
    const value_grid &grid = output.span;
    return grid.a * p + grid.a / 2 - 2 * grid.b;
}

} // namespace

void begin_shared_pass(const export_frame &frame, int tallest_strip)
{
    output = frame;
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    output_framebuffer = GLuint(bound);

    // The first step's target, on texture unit 1: unit 0 keeps the caption.
    GLuint texture = 0;
    glActiveTexture(GL_TEXTURE1);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    values_target_height = value_target_height(tallest_strip, frame.span);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_R32F, value_target_width(frame), values_target_height);
    glActiveTexture(GL_TEXTURE0);
    glGenFramebuffers(1, &values_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, values_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, output_framebuffer);

    GLuint programs[2] = {values_program, picture_program};
    for (int step = 0; step < 2; step++) {
        GLuint program = programs[step];
        set_output_uniforms(program);
        values_origin_location[step] = glGetUniformLocation(program, "valueOrigin");
        // The blocks of the tallest strip's target, for every strip; 0
        // where the grid lies as it is.
        bool blocks = in_blocks(frame.span);
        glUniform2i(glGetUniformLocation(program, "valueBlocks"),
                    blocks ? block_size(grid_points(frame.width, frame.span), frame.span) : 0,
                    blocks ? block_size(grid_points(tallest_strip, frame.span), frame.span) : 0);
    }
    tile_origin_location = glGetUniformLocation(picture_program, "tileOrigin");
    glUniform1i(glGetUniformLocation(picture_program, "pictureValues"), 1);
}

void start_shared_strip(int first_row, int rows, int first_column, int columns)
{
    started = {first_row, rows, first_column, columns ? columns : output.width};
    int origin_x = first_grid_point(-output.offset_x), origin_y = first_grid_point(first_row - output.offset_y);
    int values_height = value_target_height(rows, output.span);

    // The values at every grid point the strip's taps reach; in blocks,
    // the whole target, laid out for the tallest strip.
    glBindFramebuffer(GL_FRAMEBUFFER, values_framebuffer);
    glUseProgram(values_program);
    glUniform2i(values_origin_location[0], origin_x, origin_y);
    if (in_blocks(output.span)) {
        glViewport(0, 0, value_target_width(output), values_target_height);
        glScissor(0, 0, value_target_width(output), values_target_height);
    } else {
        glViewport(0, 0, value_target_width(output), values_height);
        glScissor(first_grid_point(first_column - output.offset_x) - origin_x, 0,
                  grid_points(started.columns, output.span), values_height);
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFlush();
}

void finish_shared_strip()
{
    glFinish();
    // Then the filter over them, into the strip.
    const strip_rows_and_columns &strip = started;
    glBindFramebuffer(GL_FRAMEBUFFER, output_framebuffer);
    glUseProgram(picture_program);
    glUniform2i(values_origin_location[1], first_grid_point(-output.offset_x),
                first_grid_point(strip.first_row - output.offset_y));
    glUniform2f(tile_origin_location, 0.0f, float(strip.first_row));
    glViewport(0, 0, output.width, strip.rows);
    glScissor(strip.first_column, 0, strip.columns, strip.rows);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
    strip_finished();
}

void draw_shared_strip(int first_row, int rows, int first_column, int columns)
{
    start_shared_strip(first_row, rows, first_column, columns);
    finish_shared_strip();
}

int widest_scaled_picture()
{
    GLint viewport[2] = {0, 0}, renderbuffer = 0, texture = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    return std::min({viewport[0], renderbuffer, texture});
}
