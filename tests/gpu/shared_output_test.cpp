// SPDX-License-Identifier: GPL-3.0-or-later
// The exporter's shared stage, where each picture position the taps reach
// is traced once and the filter reads the stored values back: the same
// pixels as the stage that takes every tap from the picture, drawn by the
// exporter's own strip functions, at the sizes where the two differ in
// their work. Strips at the picture's top and bottom, whose margins cross
// its edges, and one inside it; columns at the picture's left edge and
// across a pane's edge, so that each draw is a sliver of the picture.
#include "gpu/gpu_harness.h"

#include "shaders/shader_sources.h"
#include "support/filter_reference.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

struct size {
    int width, height;
};

struct columns {
    int first, count;
};

// A float target the width of the picture and as tall as its tallest
// strip, bound, as the exporter's own target is.
void bind_strip_target(int width, int height)
{
    GLuint texture = 0, framebuffer = 0;
    glActiveTexture(GL_TEXTURE2);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, width, tallest_strip(height));
    glActiveTexture(GL_TEXTURE0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
}

// The red channel of the target's columns c, bottom rows first.
std::vector<float> read_columns(columns c, int rows)
{
    std::vector<float> red(std::size_t(c.count) * rows);
    glReadPixels(c.first, 0, c.count, rows, GL_RED, GL_FLOAT, red.data());
    return red;
}

// Sets up the stage as the exporter does: target, program, pass, caption.
void begin_export(picture_stage stage, size s)
{
    gpu_init();
    bind_strip_target(s.width, s.height);
    ASSERT_TRUE(program_setup(stderr, stage));
    begin_export_pass(stage, frame_for(s.width, s.height), tallest_strip(s.height));
    export_pass_caption();
}

// The strip's columns as the stage begun draws them.
std::vector<float> draw(size s, int strip, columns c)
{
    int rows = strip_rows(strip, s.height);
    draw_export_strip(strip_first_row(strip, s.height), rows, c.first, c.count);
    return read_columns(c, rows);
}

TEST(SharedOutput, IsThePerTapStagePixelForPixel)
{
    // Column ranges in the picture's own pixels: its left edge, and across
    // the panes' left edge (x = 528) with the lower pane's lock.
    const columns picture_columns[] = {{0, 24}, {500, 48}};
    const int strips[] = {0, 13, strip_count - 1};
    gpu_init();
    for (size s : {size{1920, 1080}, size{3840, 2160}, size{960, 540}, size{2560, 1440}}) {
        ASSERT_EQ(export_stage(frame_for(s.width, s.height)), picture_stage::shared)
            << s.width << " takes the shared stage";
        std::vector<columns> output_columns;
        for (columns in_picture : picture_columns)
            output_columns.push_back({in_picture.first * s.width / picture_width,
                                      std::max(in_picture.count * s.width / picture_width, 8)});
        // Every sliver drawn by one stage, then by the other.
        std::vector<std::vector<float>> drawn[2];
        const picture_stage stages[2] = {picture_stage::scaled, picture_stage::shared};
        for (int k = 0; k < 2; k++) {
            begin_export(stages[k], s);
            for (int strip : strips)
                for (columns c : output_columns)
                    drawn[k].push_back(draw(s, strip, c));
        }
        std::size_t sliver = 0;
        for (int strip : strips) {
            for (columns c : output_columns) {
                SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + ", strip "
                             + std::to_string(strip) + ", columns " + std::to_string(c.first) + " to "
                             + std::to_string(c.first + c.count - 1));
                const std::vector<float> &per_tap = drawn[0][sliver], &shared = drawn[1][sliver];
                sliver++;
                int rows = strip_rows(strip, s.height);
                long differing = 0;
                for (int row = 0; row < rows; row++)
                    for (int x = 0; x < c.count; x++) {
                        std::size_t at = std::size_t(row) * c.count + x;
                        if (per_tap[at] != shared[at] && ++differing <= 5)
                            ADD_FAILURE() << "at column " << c.first + x << ", strip row " << row << " of "
                                          << rows << ": per tap " << per_tap[at] << ", shared " << shared[at];
                    }
                EXPECT_EQ(differing, 0);
            }
        }
    }
}

// Where the frame does not fill the output, the paper goes on around it
// and the taps reach across its edges: the shared stage still gives the
// per-tap stage's bits there, at the corner of the frame, on either side
// of its bottom and top edges and of its left edge, where the positions
// counted from the frame are negative.
TEST(SharedOutput, IsThePerTapStageAcrossTheFramesEdges)
{
    struct rows {
        int first, count;
    };
    gpu_init();
    for (size s : {size{1920, 1200}, size{3440, 1440}, size{1280, 1024}, size{2560, 1600}}) {
        export_frame frame = frame_for(s.width, s.height);
        ASSERT_EQ(export_stage(frame), picture_stage::shared) << s.width << "x" << s.height;
        int frame_height = int((long long)picture_height * frame.span.b / frame.span.a);
        const rows strips[] = {{0, 8},
                               {std::max(frame.offset_y - 6, 0), 12},
                               {std::min(frame.offset_y + frame_height - 6, s.height - 12), 12}};
        const columns slivers[] = {{0, 8}, {std::max(frame.offset_x - 6, 0), 12}};
        std::vector<std::vector<float>> drawn[2];
        const picture_stage stages[2] = {picture_stage::scaled, picture_stage::shared};
        for (int k = 0; k < 2; k++) {
            begin_export(stages[k], s);
            for (rows r : strips)
                for (columns c : slivers) {
                    draw_export_strip(r.first, r.count, c.first, c.count);
                    drawn[k].push_back(read_columns(c, r.count));
                }
        }
        std::size_t sliver = 0;
        for (rows r : strips)
            for (columns c : slivers) {
                SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + ", rows "
                             + std::to_string(r.first) + "+" + std::to_string(r.count) + ", columns "
                             + std::to_string(c.first) + "+" + std::to_string(c.count));
                const std::vector<float> &per_tap = drawn[0][sliver], &shared = drawn[1][sliver];
                sliver++;
                long differing = 0;
                for (std::size_t at = 0; at < per_tap.size(); at++)
                    if (per_tap[at] != shared[at] && ++differing <= 5)
                        ADD_FAILURE() << "at column " << c.first + int(at) % c.count << ", row "
                                      << r.first + int(at) / c.count << ": per tap " << per_tap[at] << ", shared "
                                      << shared[at];
                EXPECT_EQ(differing, 0);
            }
    }
}

// A stand-in picture one level below the filter, whose value encodes its
// position: a bowl around (700.25, 300.5), 0.5 + |d|^2 / 256. Every value
// the filter's taps read here holds 12 bits, so its square is exact on
// the host as on the GPU.
const std::string bowl = "#line 1 104\n"
                         "float pictureValueOver(vec2 pixel, float span)\n"
                         "{\n"
                         "    vec2 d = pixel - vec2(700.25, 300.5);\n"
                         "    return 0.5 + dot(d, d) / 256.0;\n"
                         "}\n";

float bowl_at(double x, double y)
{
    double dx = x - 700.25, dy = y - 300.5;
    return float(0.5 + (dx * dx + dy * dy) / 256.0);
}

// The 13 offsets in the shaders' order.
const int tap_offsets[13][2] = {{-2, 0}, {-1, -1}, {-1, 0}, {-1, 1}, {0, -2}, {0, -1}, {0, 0},
                                {0, 1},  {0, 2},   {1, -1}, {1, 0},  {1, 1},  {2, 0}};

GLuint program_from(const std::string &source)
{
    std::string log;
    GLuint program = build_program(source, &log);
    EXPECT_NE(program, 0u) << log;
    return program;
}

// At every size the filter's 13 taps lie whole picture pixels apart around
// the output pixel's place, not output pixels apart: read back through
// both of the exporter's stages over the bowl, at 8x4 output pixels around
// its centre, against the filter over the bowl's values there.
TEST(ExportFilter, TapsLieWholePicturePixelsApartAtEverySize)
{
    gpu_init();
    const std::string below_filter = std::string(SHADER_INTERFACE) + bowl + SHADER_TAPS + SHADER_MODE_FILTER
                                     + SHADER_FILTER + SHADER_CAPTION + SHADER_SCALED_INTERFACE;
    GLuint per_tap = program_from(below_filter + SHADER_OUTPUT_SCALED);
    GLuint values = program_from(below_filter + SHADER_PICTURE_VALUES);
    GLuint shared = program_from(SHARED_FRAGMENT_SOURCE);
    ASSERT_TRUE(per_tap && values && shared);
    // What program_setup would have made besides the programs.
    glGenVertexArrays(1, &quad_vertex_array);
    for (size s : {size{960, 540}, size{3840, 2160}, size{2560, 1440}, size{1920, 1080}}) {
        double span = double(picture_width) / s.width;
        columns c{int(700 / span) - 4, 8};
        int first_row = int(300 / span) - 2, rows = 4;
        std::vector<float> expected;
        for (int y = 0; y < rows; y++)
            for (int x = 0; x < c.count; x++) {
                double px = (c.first + x + 0.5) * span, py = (first_row + y + 0.5) * span;
                std::vector<std::pair<float, int>> taps;
                for (int t = 0; t < 13; t++) {
                    float v = bowl_at(px + tap_offsets[t][0], py + tap_offsets[t][1]);
                    taps.push_back({v * v, 1});
                }
                expected.push_back(filter_reference(taps, taps[6].first));
            }
        for (bool sharing : {false, true}) {
            SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height)
                         + (sharing ? ", shared stage" : ", tap by tap"));
            bind_strip_target(s.width, s.height);
            picture_program = sharing ? shared : per_tap;
            values_program = values;
            begin_picture_pass();
            if (sharing) {
                begin_shared_pass(frame_for(s.width, s.height), rows);
                set_caption_rows(0, 0);
                draw_shared_strip(first_row, rows, c.first, c.count);
            } else {
                begin_scaled_pass(frame_for(s.width, s.height));
                set_caption_rows(0, 0);
                draw_scaled_strip(first_row, rows, c.first, c.count);
            }
            std::vector<float> got = read_columns(c, rows);
            for (std::size_t i = 0; i < got.size(); i++)
                EXPECT_NEAR(got[i], expected[i], 1e-5) << "at output pixel " << c.first + int(i) % c.count << ","
                                                       << first_row + int(i) / c.count;
        }
    }
}

// Which sizes share positions, and how many each output pixel costs: the
// span s = a / b, of the frame that shows the whole picture.
TEST(SharedOutput, GridOfEachSize)
{
    struct row {
        int width, height, a, b;
        bool shared;
    };
    for (row r : {row{1920, 1080, 1, 1, true}, row{3840, 2160, 1, 2, true}, row{7680, 4320, 1, 4, true},
                  row{15360, 8640, 1, 8, true}, row{960, 540, 2, 1, true}, row{1280, 720, 3, 2, true},
                  row{2560, 1440, 3, 4, true}, row{640, 360, 3, 1, true}, row{480, 270, 4, 1, false},
                  row{5760, 3240, 1, 3, false}, row{16, 9, 120, 1, false},
                  // 16:10, 21:9, 5:4 and upright: the side that fills the output sets s.
                  row{1920, 1200, 1, 1, true}, row{2560, 1600, 3, 4, true}, row{2560, 1080, 1, 1, true},
                  row{3440, 1440, 3, 4, true}, row{5120, 2160, 1, 2, true}, row{1280, 1024, 3, 2, true},
                  row{1080, 1920, 16, 9, false}, row{1440, 2560, 4, 3, false}, row{3840, 1600, 27, 40, false}}) {
        value_grid grid = frame_for(r.width, r.height).span;
        std::string size = std::to_string(r.width) + "x" + std::to_string(r.height);
        EXPECT_EQ(grid.a, r.a) << size;
        EXPECT_EQ(grid.b, r.b) << size;
        EXPECT_EQ(shared_grid(grid), r.shared) << size;
    }
    // At 15360x8640 the first step's target holds a strip of 320 rows and
    // the 16 rows either side that its taps reach.
    export_frame frame = frame_for(15360, 8640);
    EXPECT_EQ(value_target_height(320, frame.span), 352);
    EXPECT_EQ(value_target_width(frame), 15360 + 32);
}

} // namespace
