// SPDX-License-Identifier: GPL-3.0-or-later
// The exporter's stage for other sizes: where each output pixel falls in
// the 1920x1080 picture, the real picture there, and the caption at the
// output's scale.
#include "gpu/gpu_harness.h"

#include "caption/caption.h"
#include "shaders/shader_sources.h"
#include "support/library_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A float target of its own size: the scaled stage draws a tile at a time
// into a target the size of the tile.
struct tile_target {
    GLuint framebuffer = 0;
    int width = 0, height = 0;
};

tile_target make_tile_target(int width, int height)
{
    gpu_init();
    tile_target target{0, width, height};
    // The caption stays bound on unit 0.
    GLint caption = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &caption);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, width, height);
    glGenFramebuffers(1, &target.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindTexture(GL_TEXTURE_2D, GLuint(caption));
    return target;
}

// Draws the tile whose bottom-left corner is at (x, y) in a picture of
// width x height, as the exporter does, and returns its red channel, rows
// from the bottom up.
std::vector<float> draw_tile(const tile_target &target, GLuint program, int width, int height, int x, int y,
                             caption_rows caption = {})
{
    GLuint vertex_array = 0;
    glGenVertexArrays(1, &vertex_array);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glUseProgram(program);
    glBindVertexArray(vertex_array);
    glUniform2f(glGetUniformLocation(program, "outputSize"), float(width), float(height));
    glUniform2f(glGetUniformLocation(program, "tileOrigin"), float(x), float(y));
    glUniform2i(glGetUniformLocation(program, "captionRows"), caption.first, caption.count);
    glViewport(0, 0, target.width, target.height);
    // The whole tile, whatever box an earlier test in the process drew.
    glDisable(GL_SCISSOR_TEST);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    std::vector<float> red(std::size_t(target.width) * target.height);
    glReadPixels(0, 0, target.width, target.height, GL_RED, GL_FLOAT, red.data());
    glDeleteVertexArrays(1, &vertex_array);
    return red;
}

GLuint scaled_program(const std::string &filtered_value_stand_in)
{
    std::string log;
    GLuint program = build_program(std::string(SHADER_INTERFACE) + filtered_value_stand_in + SHADER_CAPTION
                                       + SHADER_SCALED_INTERFACE + SHADER_OUTPUT_SCALED,
                                   &log);
    EXPECT_NE(program, 0u) << log;
    return program;
}

struct size {
    int width, height;
};

// Each output pixel's centre p lands at p * 1920 / width in the picture,
// and its rays spread over 1920 / width picture pixels; tiles placed
// anywhere in the output see their own part of it.
TEST(ScaledOutput, EachOutputPixelLandsAtItsPlaceInThePicture)
{
    GLuint program = scaled_program("#line 1 103\n"
                                    "uniform int component;\n"
                                    "float filteredValue(vec2 pixel, float span)\n"
                                    "{\n"
                                    "    return component == 0 ? pixel.x : component == 1 ? pixel.y : span;\n"
                                    "}\n");
    ASSERT_NE(program, 0u);
    bind_white_caption();
    tile_target target = make_tile_target(16, 4);
    struct tile {
        int x, y;
    };
    for (size s : {size{960, 540}, size{2560, 1440}, size{3840, 2160}, size{16, 9}, size{15360, 8640}}) {
        for (tile t : {tile{0, 0}, tile{40, 1000 % s.height}, tile{s.width - 16, s.height - 4}}) {
            SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + ", tile at "
                         + std::to_string(t.x) + "," + std::to_string(t.y));
            double span = 1920.0 / s.width;
            std::vector<float> got[3];
            for (int component = 0; component < 3; component++) {
                glUseProgram(program);
                glUniform1i(glGetUniformLocation(program, "component"), component);
                got[component] = draw_tile(target, program, s.width, s.height, t.x, t.y);
            }
            for (int y = 0; y < target.height; y++)
                for (int x = 0; x < target.width; x++) {
                    std::size_t at = std::size_t(y) * target.width + x;
                    EXPECT_NEAR(got[0][at], (t.x + x + 0.5) * span, 1e-3) << "at " << x << "," << y;
                    EXPECT_NEAR(got[1][at], (t.y + y + 0.5) * span, 1e-3) << "at " << x << "," << y;
                    EXPECT_FLOAT_EQ(got[2][at], float(span)) << "at " << x << "," << y;
                }
        }
    }
}

// The real picture through the scaled stage: at 3840x2160 it is the
// picture's own functions at p * 1920 / 3840, and at 1920x1080 it is the
// window's picture, pixel for pixel.
TEST(ScaledOutput, IsThePicturesOwnFunctionsAtTheirPlace)
{
    std::string log;
    GLuint program = build_program(SCALED_FRAGMENT_SOURCE, &log);
    ASSERT_NE(program, 0u) << log;
    bind_white_caption();
    tile_target target = make_tile_target(2, 2);
    struct point {
        const char *what;
        int x, y; // output pixel at 3840x2160
    };
    std::vector<point> points = {{"paper", 100, 100},          {"upper pane, coils", 1920, 1600},
                                 {"lower pane, a door", 1700, 500}, {"a pane's edge", 1056, 1200},
                                 {"between the panes", 1920, 1080}, {"a glowing opening", 2300, 760}};
    std::vector<std::vector<vec4>> inputs;
    std::vector<float> got;
    for (const point &p : points) {
        auto tile = draw_tile(target, program, 3840, 2160, p.x, p.y);
        got.push_back(tile[0]);
        float span = 0.5f;
        inputs.push_back({{float((p.x + 0.5) * span), float((p.y + 0.5) * span), span, 0.0f}});
    }
    auto expected = evaluate({SHADER_PRIMITIVES, SHADER_SCENE, SHADER_SHADING, SHADER_COMPOSITION, SHADER_TAPS,
                              SHADER_MODE_FILTER, SHADER_FILTER},
                             "vec4(filteredValue(a.xy, a.z))", inputs);
    for (std::size_t i = 0; i < points.size(); i++)
        EXPECT_NEAR(got[i], expected[i][0], 1e-4) << points[i].what;

    // At the picture's own size the scaled stage maps every pixel onto
    // itself: a box across a pane's corner, against the window's stage.
    GLuint own = build_program(FRAGMENT_SOURCE, &log);
    ASSERT_NE(own, 0u) << log;
    // The case evaluation above and the new target take unit 0 for their
    // own textures: the window's stage needs its caption page there again.
    picture_target picture = make_picture_target();
    bind_white_caption();
    auto window = draw_box(picture, own, 520, 968, 16, 8);
    tile_target box = make_tile_target(16, 8);
    auto scaled = draw_tile(box, program, 1920, 1080, 520, 968);
    for (std::size_t i = 0; i < window.size(); i++)
        EXPECT_NEAR(scaled[i], window[i], 1e-5) << "pixel " << i % 16 << "," << i / 16 << " of the box";
    // The box holds both paper and pane, so the two stages were compared
    // over the picture itself.
    auto [darkest, brightest] = std::minmax_element(window.begin(), window.end());
    EXPECT_LT(*darkest, 0.5f);
    EXPECT_GT(*brightest, 0.9f);
}

// The caption at each size holds the pixels the PostScript library gives
// for the whole page at that scale, and every row with ink is in its band:
// at whole and fractional scales.
TEST(ScaledOutput, CaptionHasTheLibrarysPixelsAtTheScale)
{
    gpu_init();
    GLuint program = scaled_program("#line 1 104\n"
                                    "float filteredValue(vec2 pixel, float span)\n"
                                    "{\n"
                                    "    return 1.0;\n"
                                    "}\n");
    ASSERT_NE(program, 0u);

    for (size s : {size{3840, 2160}, size{2560, 1440}, size{960, 540}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        caption_rows band = caption_setup_scaled(s.width, s.height);
        ASSERT_GT(band.count, 0) << "no caption rows";
        library_page page = rasterise_library_page(s.width / 1920.0);
        ASSERT_EQ(page.error, "");
        ASSERT_EQ(page.row_length, s.width * 4);

        int ink_rows_outside = 0;
        for (int row = 0; row < s.height; row++) {
            if (row >= band.first && row < band.first + band.count)
                continue;
            for (int x = 0; x < s.width; x++)
                if (page.red(x, row) != 0xff) {
                    ink_rows_outside++;
                    break;
                }
        }
        EXPECT_EQ(ink_rows_outside, 0) << "rows with ink outside the band " << band.first << "+" << band.count;

        // The band, drawn with a white picture: the caption alone.
        tile_target target = make_tile_target(s.width, band.count);
        // The band's bottom row, counted from the bottom of the output.
        auto got = draw_tile(target, program, s.width, s.height, 0, s.height - band.first - band.count, band);
        int differing = 0;
        for (int row = 0; row < band.count; row++)
            for (int x = 0; x < s.width; x++) {
                float red = page.red(x, band.first + row) / 255.0f;
                // Rows from the bottom up in the read-back.
                float value = got[std::size_t(band.count - 1 - row) * s.width + x];
                if (std::fabs(value - std::pow(red, 0.8f)) > 1e-4f && differing++ < 5)
                    ADD_FAILURE() << "at " << x << "," << band.first + row << ": " << value << ", expected "
                                  << std::pow(red, 0.8f);
            }
        EXPECT_EQ(differing, 0) << "pixels unlike the library's";
    }
}

} // namespace
