// Regression test of the whole picture: the real fragment stage drawn in 27
// strips offscreen, without a caption (a white page), against the committed
// golden picture. STILLFRAME_UPDATE_GOLDEN=1 rewrites the golden instead.
#include "gpu/gpu_harness.h"

#include "shaders/shader_sources.h"
#include "support/picture_compare.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

const std::string golden_path = std::string(STILLFRAME_SOURCE_DIR) + "/tests/golden/picture.png";

// Drivers and processors may round a few operations differently (fused
// multiply-adds, for one), which can flip single rays at silhouettes: a few
// pixels may differ, the picture as a whole may not.
constexpr float level = 1.0f / 255.0f;
constexpr float threshold = 2 * level;  // per-pixel difference counted as a miss
constexpr double largest_share = 0.001; // of all pixels, at most this many misses
constexpr double largest_mean = 0.25 * level;

TEST(Golden, WholePictureMatches)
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
        GTEST_SKIP() << "golden rewritten: " << golden_path;
    }
    grey_image golden;
    ASSERT_TRUE(read_png(golden_path, golden, error)) << error;
    ASSERT_EQ(golden.width, picture_width);
    ASSERT_EQ(golden.height, picture_height);

    picture_difference d = compare_pictures(golden, actual, threshold);
    bool matches = d.over <= long(largest_share * double(d.pixels)) && d.mean <= largest_mean;
    EXPECT_TRUE(matches) << d.over << " pixels differ by more than 2 levels (at most "
                         << long(largest_share * double(d.pixels)) << " may), mean difference " << d.mean / level
                         << " levels (at most " << largest_mean / level << "), largest " << d.largest / level
                         << " levels\n"
                         << (matches ? "" : write_failure_images("golden_picture", golden, actual));
    printf("golden: %ld pixels over 2 levels, mean %.4f levels, largest %.2f levels\n", d.over, d.mean / level,
           d.largest / level);
}

} // namespace
