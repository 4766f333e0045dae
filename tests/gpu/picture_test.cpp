// SPDX-License-Identifier: GPL-3.0-or-later
// The real fragment stage, drawn offscreen without a caption (a white page):
// the paper's final value, and a regression test of the whole picture drawn
// in 27 strips against the committed golden picture
// (STILLFRAME_UPDATE_GOLDEN=1 rewrites the golden instead).
#include "gpu/gpu_harness.h"

#include "shaders/shader_sources.h"
#include "support/picture_compare.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

const std::string golden_path = std::string(STILLFRAME_SOURCE_DIR) + "/tests/golden/picture.png";

constexpr float level = 1.0f / 255.0f;

TEST(Picture, PaperFarFromThePanesComesOutNearItsFilteredValue)
{
    // All 13 taps are paper around 0.99; each tap is rounded down to a bin
    // valued s / 255, so the result is slightly darker on average: a paper
    // of 0.99 everywhere would give sqrt(0.75 * 248 / 255 + 0.25 * 0.99^2).
    const double flat = std::sqrt(0.75 * 248.0 / 255.0 + 0.25 * 0.99 * 0.99);
    picture_target target = make_picture_target();
    bind_white_caption();
    std::string log;
    GLuint program = build_program(FRAGMENT_SOURCE, &log);
    ASSERT_NE(program, 0u) << log;
    struct box {
        const char *what;
        int x, y;
    };
    for (const box &b : std::vector<box>{{"bottom left", 20, 20}, {"beside the panes", 200, 600},
                                         {"top right", 1850, 1020}, {"band between the panes", 900, 536}}) {
        auto values = draw_box(target, program, b.x, b.y, 32, 8);
        double sum = 0;
        for (float v : values) {
            EXPECT_GE(v, 0.97f) << b.what;
            EXPECT_LE(v, 1.01f) << b.what;
            sum += v;
        }
        EXPECT_NEAR(sum / double(values.size()), flat, 0.003) << b.what;
    }
}

TEST(Picture, WholePictureMatchesTheGolden)
{
    picture_target target = make_picture_target();
    bind_white_caption();
    std::string log;
    GLuint program = build_program(FRAGMENT_SOURCE, &log);
    ASSERT_NE(program, 0u) << log;
    grey_image actual{picture_width, picture_height, draw_strips(target, program)};

    std::string error;
    if (getenv("STILLFRAME_UPDATE_GOLDEN")) {
        ASSERT_TRUE(write_png(golden_path, actual, 16, error)) << error;
        // The renderer that made it: on that one the picture must come out
        // exact, on others only within their rounding.
        const std::string renderer_path = golden_renderer_path(golden_path);
        FILE *file = fopen(renderer_path.c_str(), "w");
        ASSERT_TRUE(file) << renderer_path;
        fprintf(file, "%s\n", gpu_renderer().c_str());
        fclose(file);
        GTEST_SKIP() << "golden rewritten: " << golden_path;
    }
    grey_image golden;
    ASSERT_TRUE(read_png(golden_path, golden, error)) << error;
    ASSERT_EQ(golden.width, picture_width);
    ASSERT_EQ(golden.height, picture_height);

    picture_verdict v = judge_picture(golden, actual, 2 * level, renderer_made_golden(golden_path));
    printf("golden (threshold 2 levels):\n%s", v.report.c_str());
    EXPECT_TRUE(v.ok) << v.report << (v.ok ? "" : write_failure_images("golden_picture", golden, actual));
}

} // namespace
