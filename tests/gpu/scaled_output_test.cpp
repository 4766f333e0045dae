// SPDX-License-Identifier: GPL-3.0-or-later
// The exporter's stage for other sizes and shapes: where each output pixel
// falls in the 1920x1080 picture, the real picture there, and the caption
// at the output's scale, in the frame.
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

// Draws the tile whose bottom-left corner is at (x, y) in an output of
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
    export_frame frame = frame_for(width, height);
    glUniform2f(glGetUniformLocation(program, "outputSize"), float(width), float(height));
    glUniform2i(glGetUniformLocation(program, "frameOffset"), frame.offset_x, frame.offset_y);
    glUniform3i(glGetUniformLocation(program, "valueGrid"), frame.span.a, frame.span.b, frame.span.a / 2);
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

// The scaled stage with a stand-in for its filter, filteredGridValue.
GLuint scaled_program(const std::string &filtered_value_stand_in)
{
    std::string log;
    GLuint program = build_program(std::string(SHADER_INTERFACE) + SHADER_TAP_POSITIONS + filtered_value_stand_in
                                       + SHADER_CAPTION + SHADER_SCALED_INTERFACE + SHADER_OUTPUT_SCALED,
                                   &log);
    EXPECT_NE(program, 0u) << log;
    return program;
}

struct size {
    int width, height;
};

// Each output pixel's centre p lands at (p + 0.5 - offset) * s in the
// picture, s = max(1920 / width, 1080 / height) = a / b, the frame
// centred: the float nearest ((2 (p - offset) + 1) a) / 2b, the division
// correctly rounded, as the host's is. Its rays spread over s picture
// pixels; tiles placed anywhere in the output see their own part of it,
// left of the frame and below it too.
TEST(ScaledOutput, EachOutputPixelLandsAtItsPlaceInThePicture)
{
    GLuint program = scaled_program("#line 1 103\n"
                                    "uniform int component;\n"
                                    "float filteredGridValue(ivec2 centre, float span)\n"
                                    "{\n"
                                    "    vec2 pixel = gridPosition(centre);\n"
                                    "    return component == 0 ? pixel.x : component == 1 ? pixel.y : span;\n"
                                    "}\n");
    ASSERT_NE(program, 0u);
    bind_white_caption();
    tile_target target = make_tile_target(16, 4);
    struct tile {
        int x, y;
    };
    // The frame's place, worked out by hand: s, and its corner.
    struct shape {
        int width, height;
        double span;
        int offset_x, offset_y;
    };
    for (shape s : {shape{960, 540, 2, 0, 0}, shape{2560, 1440, 0.75, 0, 0}, shape{3840, 2160, 0.5, 0, 0},
                    shape{16, 9, 120, 0, 0}, shape{15360, 8640, 0.125, 0, 0}, shape{1920, 1200, 1, 0, 60},
                    shape{3440, 1440, 0.75, 440, 0}, shape{1280, 1024, 1.5, 0, 152},
                    shape{1080, 1920, 1920.0 / 1080, 0, 656}, shape{3840, 1600, 0.675, 497, 0},
                    shape{16, 16384, 120, 0, 8187}, shape{2880, 1620, 2.0 / 3, 0, 0},
                    shape{1600, 900, 1.2, 0, 0}, shape{1366, 768, 45.0 / 32, 0, 0}}) {
        for (tile t : {tile{0, 0}, tile{40, 1000 % s.height}, tile{s.width - 16, s.height - 4}}) {
            SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + ", tile at "
                         + std::to_string(t.x) + "," + std::to_string(t.y));
            export_frame frame = frame_for(s.width, s.height);
            EXPECT_EQ(frame.offset_x, s.offset_x);
            EXPECT_EQ(frame.offset_y, s.offset_y);
            EXPECT_DOUBLE_EQ(double(frame.span.a) / frame.span.b, s.span);
            std::vector<float> got[3];
            for (int component = 0; component < 3; component++) {
                glUseProgram(program);
                glUniform1i(glGetUniformLocation(program, "component"), component);
                got[component] = draw_tile(target, program, s.width, s.height, t.x, t.y);
            }
            for (int y = 0; y < target.height; y++)
                for (int x = 0; x < target.width; x++) {
                    std::size_t at = std::size_t(y) * target.width + x;
                    double px = (t.x + x + 0.5 - s.offset_x) * s.span, py = (t.y + y + 0.5 - s.offset_y) * s.span;
                    EXPECT_NEAR(got[0][at], px, 1e-3 + 1e-7 * std::fabs(px)) << "at " << x << "," << y;
                    EXPECT_NEAR(got[1][at], py, 1e-3 + 1e-7 * std::fabs(py)) << "at " << x << "," << y;
                    // The very float, from whole numbers exact in float.
                    auto nearest = [&](int p) {
                        return float((2 * p + 1) * frame.span.a) / float(2 * frame.span.b);
                    };
                    EXPECT_EQ(got[0][at], nearest(t.x + x - s.offset_x)) << "at " << x << "," << y;
                    EXPECT_EQ(got[1][at], nearest(t.y + y - s.offset_y)) << "at " << x << "," << y;
                    EXPECT_FLOAT_EQ(got[2][at], float(s.span)) << "at " << x << "," << y;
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

// A white picture: the caption alone shows.
const std::string white_picture = "#line 1 104\n"
                                  "float filteredGridValue(ivec2 centre, float span)\n"
                                  "{\n"
                                  "    return 1.0;\n"
                                  "}\n";

// The caption at each size holds the pixels the PostScript library gives
// for the whole page at that scale, placed in the frame (the library draws
// a page from its bottom edge up, and the frame's bottom edge is a whole
// output row), and every row with ink is in its band: at whole and
// fractional scales, and where the frame's far sides fall between pixels.
TEST(ScaledOutput, CaptionHasTheLibrarysPixelsAtTheScale)
{
    gpu_init();
    GLuint program = scaled_program(white_picture);
    ASSERT_NE(program, 0u);

    // 16:9 at whole and fractional scales; 16:10, 21:9 and 1366x768 (whose
    // scale, 32/45, puts the band's edges far apart); a frame 2844.4 wide
    // (3840x1600) and one 607.5 high (1080x1920); an upright 1440x2560.
    for (size s : {size{3840, 2160}, size{2560, 1440}, size{960, 540}, size{2560, 1600}, size{3440, 1440},
                   size{1366, 768}, size{3840, 1600}, size{1080, 1920}, size{1440, 2560}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        export_frame frame = frame_for(s.width, s.height);
        caption_rows band = caption_setup_scaled(s.height, frame.span.b, frame.span.a, frame.offset_y);
        ASSERT_GT(band.count, 0) << "no caption rows";
        library_page page = rasterise_library_page(double(frame.span.b) / frame.span.a);
        ASSERT_EQ(page.error, "");
        ASSERT_GE(page.row_length, page.width * 4);
        // Page row r is output row r + below, counted from the top.
        int below = s.height - page.height - frame.offset_y;
        auto page_red = [&](int x, int row) {
            int column = x - frame.offset_x, r = row - below;
            if (column < 0 || column >= page.width || r < 0 || r >= page.height)
                return 1.0f;
            return page.red(column, r) / 255.0f;
        };

        int ink_rows_outside = 0;
        for (int r = 0; r < page.height; r++) {
            int row = r + below;
            if (row >= band.first && row < band.first + band.count)
                continue;
            for (int column = 0; column < page.width; column++)
                if (page.red(column, r) != 0xff) {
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
                float expected = std::pow(page_red(x, band.first + row), 0.8f);
                // Rows from the bottom up in the read-back.
                float value = got[std::size_t(band.count - 1 - row) * s.width + x];
                if (std::fabs(value - expected) > 1e-4f && differing++ < 5)
                    ADD_FAILURE() << "at " << x << "," << band.first + row << ": " << value << ", expected "
                                  << expected;
            }
        EXPECT_EQ(differing, 0) << "pixels unlike the library's";
    }
}

// At the picture's own span the caption is the window's whole page, in the
// frame and nowhere else: the page's texture repeats, and an output taller
// than two pictures would show its line again above and below the frame.
TEST(ScaledOutput, WindowsPageOnlyInTheFrame)
{
    GLuint program = scaled_program(white_picture);
    ASSERT_NE(program, 0u);
    const unsigned char *page = rasterise_caption(CAPTION_PAGE, CAPTION_PAGE_LENGTH);
    bind_caption_page(page);
    // 1920x3300: the frame's bottom row is output row 1110; the caption's
    // columns, every row.
    export_frame frame = frame_for(1920, 3300);
    ASSERT_EQ(frame.offset_y, 1110);
    const int first_column = 600, columns = 720;
    tile_target target = make_tile_target(columns, 3300);
    auto got = draw_tile(target, program, 1920, 3300, first_column, 0, {0, -1});
    int differing = 0;
    long ink = 0;
    for (int y = 0; y < 3300; y++)
        for (int i = 0; i < columns; i++) {
            int row = 1079 - (y - frame.offset_y);
            float expected = 1.0f;
            if (row >= 0 && row < 1080) {
                expected = std::pow(page[std::size_t(row) * CAPTION_ROW_BYTES + (first_column + i) * 4 + 2] / 255.0f,
                                    0.8f);
                ink += expected < 0.5f;
            }
            float value = got[std::size_t(y) * columns + i];
            // The window's own lookup lands a hair off the texel's centre.
            if (std::fabs(value - expected) > 1e-3f && differing++ < 5)
                ADD_FAILURE() << "at output " << first_column + i << "," << y << ": " << value << ", expected "
                              << expected;
        }
    EXPECT_GT(ink, 500) << "the frame holds the caption";
    EXPECT_EQ(differing, 0);
}

} // namespace
