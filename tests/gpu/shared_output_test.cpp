// SPDX-License-Identifier: GPL-3.0-or-later
// The exporter's shared stage, where each picture position the taps reach
// is traced once and the filter reads the stored values back: the same
// pixels as the stage that takes every tap from the picture, drawn by the
// exporter's own strip functions, at the sizes where the two differ in
// their work, one of each kind of grid. Strips at the picture's top and
// bottom, whose margins cross its edges, and the band between the panes;
// small boxes inside both panes, across their edges and at their corners,
// where the rays are traced.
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

// The most rows a box drawn here has at a height: the tallest of the
// window's 27 strips, or the 12 of the boxes in the panes.
int box_rows(int height)
{
    return std::max(tallest_strip(height), 12);
}

// A float target the width of the picture and as tall as the boxes drawn
// into it, bound, as the exporter's own target is.
void bind_strip_target(int width, int height)
{
    GLuint texture = 0, framebuffer = 0;
    glActiveTexture(GL_TEXTURE2);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, width, box_rows(height));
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

// Each stage's programs, built once for every size.
struct stage_programs {
    GLuint picture = 0, values = 0;
};

stage_programs build_stage(picture_stage stage)
{
    gpu_init();
    EXPECT_TRUE(program_setup(stderr, stage));
    return {picture_program, values_program};
}

// Sets up the stage as the exporter does: target, pass, caption.
void begin_export(picture_stage stage, const stage_programs &programs, size s)
{
    bind_strip_target(s.width, s.height);
    picture_program = programs.picture;
    values_program = programs.values;
    begin_export_pass(stage, frame_for(s.width, s.height), box_rows(s.height));
}

// A box the stage begun draws: rows first_row to first_row + rows - 1 of
// the output (a strip's, or a few rows of one) and columns c.
struct box {
    std::string what;
    int first_row, rows;
    columns c;
};

std::vector<float> draw(const box &b)
{
    draw_export_strip(b.first_row, b.rows, b.c.first, b.c.count);
    return read_columns(b.c, b.rows);
}

// Whole strips at the picture's top and bottom, whose margins cross its
// edges, and the paper band between the panes: column slivers at the
// picture's left edge and across the panes' left edge (x = 528).
std::vector<box> strip_boxes(size s)
{
    const columns picture_columns[] = {{0, 24}, {500, 48}};
    const int strips[] = {0, 13, strip_count - 1};
    std::vector<box> boxes;
    for (int strip : strips)
        for (columns in_picture : picture_columns)
            boxes.push_back({"strip " + std::to_string(strip),
                             strip_first_row(strip, s.height),
                             strip_rows(strip, s.height),
                             {in_picture.first * s.width / picture_width,
                              std::max(in_picture.count * s.width / picture_width, 8)}});
    return boxes;
}

// Inside both panes, where every tap is traced: 16x12 output pixels
// centred on a place in the picture's own pixels, inside each pane,
// across each of its edges (the panes' edges lie at x = 528 and 1392,
// y = 108 and 507.6 for the lower pane and 572.4 and 972 for the upper;
// the three-pixel blend into the paper lies just outside them) and at two
// of its corners.
std::vector<box> pane_boxes(size s)
{
    struct place {
        const char *what;
        double x, y;
    };
    const place places[] = {{"lower pane, inside, across a bright edge", 600, 220},
                            {"lower pane, left edge", 528, 300},
                            {"lower pane, right edge", 1392, 250},
                            {"lower pane, bottom edge", 960, 108},
                            {"lower pane, top edge", 800, 507.6},
                            {"lower pane, bottom-left corner", 528, 108},
                            {"lower pane, top-right corner", 1392, 507.6},
                            {"upper pane, inside, across a wire", 1055, 704},
                            {"upper pane, left edge", 528, 800},
                            {"upper pane, right edge", 1392, 700},
                            {"upper pane, bottom edge", 1100, 572.4},
                            {"upper pane, top edge", 700, 972},
                            {"upper pane, top-left corner", 528, 972},
                            {"upper pane, bottom-right corner", 1392, 572.4}};
    double span = double(picture_width) / s.width;
    std::vector<box> boxes;
    for (const place &p : places)
        boxes.push_back({p.what, int(p.y / span) - 6, 12, {int(p.x / span) - 8, 16}});
    return boxes;
}

// Every size the shared stage takes, one of each kind of grid: b a power
// of two, thirds, whose positions are not exact in binary, and four
// picture pixels an output pixel, whose grid holds points no tap takes.
const size shared_sizes[] = {{1920, 1080}, {3840, 2160}, {7680, 4320}, {15360, 8640}, {960, 540},
                             {640, 360},   {1280, 720},  {2560, 1440}, {2880, 1620},  {5760, 3240},
                             {480, 270}};

// Every box drawn by the per-tap stage, then by the shared one, at size s:
// the same bits.
void expect_same_pixels(const stage_programs programs[2], size s, const std::vector<box> &boxes)
{
    const picture_stage stages[2] = {picture_stage::scaled, picture_stage::shared};
    std::vector<std::vector<float>> drawn[2];
    for (int k = 0; k < 2; k++) {
        begin_export(stages[k], programs[k], s);
        for (const box &b : boxes)
            drawn[k].push_back(draw(b));
    }
    for (std::size_t i = 0; i < boxes.size(); i++) {
        const box &b = boxes[i];
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + ", " + b.what + ": rows "
                     + std::to_string(b.first_row) + " to " + std::to_string(b.first_row + b.rows - 1)
                     + ", columns " + std::to_string(b.c.first) + " to " + std::to_string(b.c.first + b.c.count - 1));
        const std::vector<float> &per_tap = drawn[0][i], &shared = drawn[1][i];
        long differing = 0;
        for (int row = 0; row < b.rows; row++)
            for (int x = 0; x < b.c.count; x++) {
                std::size_t at = std::size_t(row) * b.c.count + x;
                if (per_tap[at] != shared[at] && ++differing <= 5)
                    ADD_FAILURE() << "at column " << b.c.first + x << ", row " << b.first_row + row << ": per tap "
                                  << per_tap[at] << ", shared " << shared[at];
            }
        EXPECT_EQ(differing, 0);
    }
}

TEST(SharedOutput, IsThePerTapStagePixelForPixel)
{
    const stage_programs programs[2] = {build_stage(picture_stage::scaled), build_stage(picture_stage::shared)};
    for (size s : shared_sizes) {
        ASSERT_EQ(export_stage(frame_for(s.width, s.height)), picture_stage::shared)
            << s.width << " takes the shared stage";
        std::vector<box> boxes = strip_boxes(s);
        for (const box &b : pane_boxes(s))
            boxes.push_back(b);
        expect_same_pixels(programs, s, boxes);
    }
}

// Where the frame does not fill the output, the paper goes on around it
// and the taps reach across its edges: the shared stage still gives the
// per-tap stage's bits there, below the frame and across its bottom, top
// and left edges, where the positions counted from the frame's corner are
// negative; at each kind of grid with a frame offset across or up.
TEST(SharedOutput, IsThePerTapStageAcrossTheFramesEdges)
{
    const stage_programs programs[2] = {build_stage(picture_stage::scaled), build_stage(picture_stage::shared)};
    for (size s : {size{1920, 1200}, size{3440, 1440}, size{1280, 1024}, size{2560, 1600}, size{5120, 2160},
                   size{2880, 1800}}) {
        export_frame frame = frame_for(s.width, s.height);
        ASSERT_EQ(export_stage(frame), picture_stage::shared) << s.width << "x" << s.height;
        int frame_height = int((long long)picture_height * frame.span.b / frame.span.a);
        int bottom = std::max(frame.offset_y - 6, 0);
        int top = std::min(frame.offset_y + frame_height - 6, s.height - 12);
        int left = std::max(frame.offset_x - 8, 0);
        std::vector<box> boxes = {{"the output's corner", 0, 8, {0, 16}},
                                  {"the frame's bottom edge", bottom, 12, {left, 16}},
                                  {"the frame's top edge", top, 12, {left, 16}},
                                  {"the frame's left edge, halfway up", frame.offset_y + frame_height / 2 - 6, 12,
                                   {left, 16}}};
        expect_same_pixels(programs, s, boxes);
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
                                     + SHADER_FILTER + SHADER_CAPTION + SHADER_SCALED_INTERFACE
                                     + SHADER_TAP_POSITIONS;
    GLuint per_tap = program_from(below_filter + SHADER_SCALED_FILTER + SHADER_OUTPUT_SCALED);
    GLuint values = program_from(below_filter + SHADER_PICTURE_VALUES);
    GLuint shared = program_from(SHARED_FRAGMENT_SOURCE);
    ASSERT_TRUE(per_tap && values && shared);
    // What program_setup would have made besides the programs.
    glGenVertexArrays(1, &quad_vertex_array);
    for (size s : {size{960, 540}, size{3840, 2160}, size{2560, 1440}, size{1920, 1080}, size{2880, 1620}}) {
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
                  row{2560, 1440, 3, 4, true}, row{640, 360, 3, 1, true}, row{480, 270, 4, 1, true},
                  row{384, 216, 5, 1, false}, row{240, 135, 8, 1, false},
                  row{16, 9, 120, 1, false},
                  // Thirds and fifths: positions not exact in binary, the same in both stages.
                  row{2880, 1620, 2, 3, true}, row{5760, 3240, 1, 3, true}, row{2880, 1800, 2, 3, true},
                  row{3200, 1800, 3, 5, true}, row{1600, 900, 6, 5, false}, row{1366, 768, 45, 32, false},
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

// The real picture at a third (2880x1620: s = 2/3), through the shared
// stage, against the picture's own functions evaluated case by case at
// each tap's position as the host computes it, the nearest float to
// ((2p + 1) a + 2 b i) / 2b: 4x2 output pixels at places of each kind,
// with no caption.
TEST(SharedOutput, RealPictureAtThirdsIsItsOwnFunctionsAtTheTapsPositions)
{
    const stage_programs shared = build_stage(picture_stage::shared);
    const size s{2880, 1620};
    export_frame frame = frame_for(s.width, s.height);
    ASSERT_EQ(export_stage(frame), picture_stage::shared);
    const int a = frame.span.a, b = frame.span.b;
    struct place {
        const char *what;
        int x, y; // output pixel at 2880x1620
    };
    const place places[] = {{"paper", 150, 150},          {"upper pane, coils", 1440, 1200},
                            {"lower pane, a door", 1275, 375}, {"a pane's edge", 792, 900},
                            {"between the panes", 1440, 810},  {"a glowing opening", 1725, 570}};
    const columns c{0, 4};
    const int rows = 2;
    auto position = [&](int p, int i) { return float((2 * p + 1) * a + 2 * b * i) / float(2 * b); };
    const float span = std::max(1920.0f / float(s.width), 1080.0f / float(s.height));
    std::vector<std::vector<vec4>> inputs;
    for (const place &pl : places)
        for (int y = 0; y < rows; y++)
            for (int x = 0; x < c.count; x++) {
                float taps[14][2] = {};
                for (int t = 0; t < 13; t++) {
                    taps[t][0] = position(pl.x + x, tap_offsets[t][0]);
                    taps[t][1] = position(pl.y + y, tap_offsets[t][1]);
                }
                std::vector<vec4> in;
                for (int t = 0; t < 14; t += 2)
                    in.push_back({taps[t][0], taps[t][1], t + 1 < 13 ? taps[t + 1][0] : span,
                                  t + 1 < 13 ? taps[t + 1][1] : 0.0f});
                inputs.push_back(in);
            }
    auto expected = run_cases(case_shader({SHADER_PRIMITIVES, SHADER_SCENE, SHADER_SHADING, SHADER_COMPOSITION,
                                           SHADER_TAPS, SHADER_MODE_FILTER, SHADER_FILTER,
                                           "#line 1 100\n"
                                           "void main()\n"
                                           "{\n"
                                           "    float span = caseInput(6).z;\n"
                                           "    float taps[13];\n"
                                           "    for (int t = 0; t < 13; t++) {\n"
                                           "        vec4 two = caseInput(t / 2);\n"
                                           "        taps[t] = tapValue(t % 2 == 0 ? two.xy : two.zw, span);\n"
                                           "    }\n"
                                           "    fragColor = vec4(modeFilter(taps));\n"
                                           "}\n"}),
                              inputs);
    ASSERT_EQ(expected.size(), inputs.size());

    bind_strip_target(s.width, s.height);
    picture_program = shared.picture;
    values_program = shared.values;
    begin_picture_pass();
    begin_shared_pass(frame, rows);
    set_caption_rows(0, 0);
    float darkest = 1.0f, brightest = 0.0f;
    std::size_t k = 0;
    for (const place &pl : places) {
        draw_shared_strip(pl.y, rows, pl.x, c.count);
        std::vector<float> got = read_columns({pl.x, c.count}, rows);
        for (std::size_t i = 0; i < got.size(); i++, k++) {
            EXPECT_NEAR(got[i], expected[k][0], 1e-4) << pl.what << ", output pixel " << pl.x + int(i) % c.count
                                                      << "," << pl.y + int(i) / c.count;
            darkest = std::min(darkest, got[i]);
            brightest = std::max(brightest, got[i]);
        }
    }
    // Panes and paper both: the picture itself was compared.
    EXPECT_LT(darkest, 0.5f);
    EXPECT_GT(brightest, 0.9f);
}

// The exporter's strips: together the whole height, each within the bound
// of values (or one row of tiles); whole rows of 64-pixel tiles but the
// topmost where each gets two or more; one draw where a small output fits
// the bound; a few where the output has tiles enough for each.
TEST(ExportStrips, WholeRowsOfTilesWithinTheBound)
{
    gpu_init();
    struct row {
        int width, height, strips, tallest;
    };
    for (row r : {row{480, 270, 1, 270}, row{16, 9, 1, 9}, row{384, 216, 1, 216}, row{960, 540, 1, 540},
                  row{1366, 768, 2, 384}, row{1920, 1080, 4, 320}, row{2560, 1440, 17, 85},
                  row{2880, 1620, 13, 128}, row{1080, 1920, 4, 512}, row{7680, 4320, 17, 256},
                  row{15360, 8640, 27, 320}, row{16, 16384, 2, 8192}, row{16384, 16, 1, 16}}) {
        std::string name = std::to_string(r.width) + "x" + std::to_string(r.height);
        export_frame frame = frame_for(r.width, r.height);
        picture_stage stage = export_stage(frame);
        int count = export_strip_count(stage, frame);
        EXPECT_EQ(count, r.strips) << name;
        int tallest = export_tallest_strip(count, r.height);
        EXPECT_EQ(tallest, r.tallest) << name;
        int next = 0;
        for (int strip = 0; strip < count; strip++) {
            int first = export_strip_first_row(strip, count, r.height), rows = export_strip_rows(strip, count, r.height);
            EXPECT_EQ(first, next) << name << ", strip " << strip;
            EXPECT_GT(rows, 0) << name << ", strip " << strip;
            EXPECT_LE(rows, tallest) << name << ", strip " << strip;
            // Whole rows of tiles where each strip gets two or more.
            if (strip != count - 1 && 2 * count <= (r.height + 63) / 64) {
                EXPECT_EQ(rows % 64, 0) << name << ", strip " << strip;
            }
            // The bound, 2^21 values; but a strip is at least a row of
            // tiles, and in the shared stage tall enough that the taps'
            // reach above and below it, 4 b grid rows, adds at most a
            // tenth.
            long long values = (long long)rows * r.width;
            int least = 64;
            if (stage == picture_stage::shared) {
                values = std::max(values, (long long)value_target_height(rows, frame.span) * value_target_width(frame));
                least = std::max(least, (40 * frame.span.b + frame.span.a - 1) / frame.span.a / 64 * 64 + 64);
            }
            EXPECT_TRUE(values <= 1 << 21 || rows <= least) << name << ", strip " << strip << ": " << values;
            next = first + rows;
        }
        EXPECT_EQ(next, r.height) << name;
    }
}

} // namespace
