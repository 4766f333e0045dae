// SPDX-License-Identifier: GPL-3.0-or-later
// Checks a screenshot of the real window against the golden picture with
// the caption multiplied in as the output stage does it:
//   screenshot_check SCREENSHOT GOLDEN
//   screenshot_check SCREENSHOT --stand-in   against the stand-in picture of
//       the build with test hooks, computed here, held to the bound of
//       the renderer that made the golden
// Away from the caption the screenshot must be the golden picture itself;
// on the caption's ink it must be darker, upright and in place. The bounds
// are those of the golden test, tight on the renderer that made the golden
// (the window's renderer is the one the offscreen context here reports).
#include "caption/caption.h"
#include "gpu/gpu_harness.h"
#include "support/picture_compare.h"
#include "support/stand_in_picture.h"

#include <cmath>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s SCREENSHOT GOLDEN|--stand-in\n", argv[0]);
        return 2;
    }
    grey_image shot, golden;
    std::string error;
    bool stand_in = std::string(argv[2]) == "--stand-in";
    if (stand_in) {
        // Rows from the top down, as a screenshot reads; the stand-in counts
        // them from the bottom.
        golden.width = 1920;
        golden.height = 1080;
        golden.values.resize(std::size_t(1920) * 1080);
        for (int row = 0; row < 1080; row++)
            for (int x = 0; x < 1920; x++)
                golden.values[std::size_t(row) * 1920 + x] = stand_in_value(x, 1079 - row);
    }
    if (!read_png(argv[1], shot, error) || (!stand_in && !read_png(argv[2], golden, error))) {
        fprintf(stderr, "FAIL: %s\n", error.c_str());
        return 1;
    }
    if (shot.width != 1920 || shot.height != 1080 || golden.width != 1920 || golden.height != 1080) {
        fprintf(stderr, "FAIL: screenshot %dx%d, golden %dx%d; both must be 1920x1080\n", shot.width, shot.height,
                golden.width, golden.height);
        return 1;
    }

    // The caption through the program's own rasterisation; page rows and
    // screenshot rows both count from the top.
    const unsigned char *page = rasterise_caption(CAPTION_PAGE, CAPTION_PAGE_LENGTH);
    grey_image expected = golden;
    long ink_pixels = 0, dark_ink = 0;
    for (int row = 0; row < 1080; row++) {
        for (int x = 0; x < 1920; x++) {
            float red = page[std::size_t(row) * CAPTION_ROW_BYTES + x * 4 + 2] / 255.0f;
            std::size_t i = std::size_t(row) * 1920 + x;
            expected.values[i] = golden.values[i] * std::pow(red, 0.8f);
            // Where the glyphs are solid the picture must be well darkened.
            if (red < 0.25f) {
                ink_pixels++;
                dark_ink += shot.values[i] < 0.5f * golden.values[i];
            }
        }
    }

    // The screenshot has 8 bits a channel, and the golden 16: the expected
    // value is rounded to the nearest level, as the window's framebuffer
    // and the exporter round it, so that the renderer's own differences are
    // all that is left to measure. Unrounded, rounding alone would make a
    // mean difference of a quarter level, the whole of another renderer's
    // bound. Within one level of it.
    const float level = 1.0f / 255.0f;
    for (float &value : expected.values)
        value = std::round(value * 255.0f) * level;
    picture_verdict v = judge_picture(expected, shot, 1.5f * level, stand_in || renderer_made_golden(argv[2]));
    printf("screenshot (threshold 1.5 levels):\n%s%ld of %ld solid caption pixels darkened\n", v.report.c_str(),
           dark_ink, ink_pixels);
    bool ok = v.ok && ink_pixels > 500 && dark_ink == ink_pixels;
    if (!ok)
        printf("FAIL\n%s\n", write_failure_images("screenshot", expected, shot).c_str());
    return ok ? 0 : 1;
}
