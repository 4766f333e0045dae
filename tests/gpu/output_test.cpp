// SPDX-License-Identifier: GPL-3.0-or-later
// The output stage: the real entry point over a stand-in picture, drawn into
// a float target as the program draws it, with test caption pages.
#include "gpu/gpu_harness.h"

#include "caption/caption.h"
#include "support/filter_reference.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Stand-in picture: the centre tap, the taps to one side (right, or straight
// up), the taps to the other side, and offsets off the 13-tap disc (which
// must never be read) each give their own uniform.
const std::string stand_in = "#line 1 102\n"
                             "uniform float centreValue;\n"
                             "uniform float sideValue;\n"
                             "uniform float otherValue;\n"
                             "uniform float offDiscValue;\n"
                             "float pictureValueOver(vec2 pixel, float span)\n"
                             "{\n"
                             "    vec2 d = pixel - gl_FragCoord.xy;\n"
                             "    if (dot(d, d) > 4.0)\n"
                             "        return offDiscValue;\n"
                             "    if (d == vec2(0.0))\n"
                             "        return centreValue;\n"
                             "    return d.x > 0.0 || (d.x == 0.0 && d.y > 0.0) ? sideValue : otherValue;\n"
                             "}\n";

class Output : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        target = make_picture_target();
        std::string log;
        program = build_program(std::string(SHADER_INTERFACE) + stand_in + SHADER_TAPS + SHADER_MODE_FILTER
                                    + SHADER_FILTER + SHADER_CAPTION + SHADER_OUTPUT,
                                &log);
        ASSERT_NE(program, 0u) << log;
    }

    // One fragment's output with 1 + 6 + 6 taps of the given values.
    static float one_fragment(float centre, float side, float other, float off_disc = 0.0f)
    {
        glUseProgram(program);
        glUniform1f(glGetUniformLocation(program, "centreValue"), centre);
        glUniform1f(glGetUniformLocation(program, "sideValue"), side);
        glUniform1f(glGetUniformLocation(program, "otherValue"), other);
        glUniform1f(glGetUniformLocation(program, "offDiscValue"), off_disc);
        return draw_box(target, program, 700, 300, 1, 1).at(0);
    }

    static picture_target target;
    static GLuint program;
};
picture_target Output::target;
GLuint Output::program;

TEST_F(Output, ThirteenEqualTaps)
{
    bind_white_caption();
    // Picture values before the square: v = clamp(value, 0, 1)^2 per tap.
    for (float value : {0.0f, 0.3f, 0.5f, 0.77f, 0.99f, 1.0f, 1.7f, -0.4f}) {
        float c = std::fmin(std::fmax(value, 0.0f), 1.0f);
        float v = c * c;
        float b = std::floor(v * 254.0f);
        float expected = std::sqrt(0.75f * b / 255.0f + 0.25f * v);
        EXPECT_NEAR(one_fragment(value, value, value), expected, 2e-6) << "value " << value;
    }
    EXPECT_NEAR(one_fragment(1.0f, 1.0f, 1.0f), std::sqrt(0.75f * 254.0f / 255.0f + 0.25f), 2e-6);
}

TEST_F(Output, ModeSeekingAverageWithTheCentreBlendedIn)
{
    bind_white_caption();
    struct mixed {
        const char *what;
        float centre, side, other;
    };
    const std::vector<mixed> cases = {
        {"an outlier centre is mostly outvoted", 0.2f, 0.8f, 0.8f},
        {"seven against six", 0.6f, 0.6f, 0.9f},
        {"three groups", 0.1f, 0.5f, 0.7f},
        {"dark and bright halves", 0.95f, 0.0f, 0.95f},
    };
    for (const mixed &c : cases) {
        auto sq = [](float x) { return x * x; };
        float expected = filter_reference({{sq(c.centre), 1}, {sq(c.side), 6}, {sq(c.other), 6}}, sq(c.centre));
        EXPECT_NEAR(one_fragment(c.centre, c.side, c.other), expected, 1e-5) << c.what;
    }
}

TEST_F(Output, ReadsOnlyTheThirteenTapDisc)
{
    bind_white_caption();
    float v = 0.8f * 0.8f;
    float expected = std::sqrt(0.75f * std::floor(v * 254.0f) / 255.0f + 0.25f * v);
    EXPECT_NEAR(one_fragment(0.8f, 0.8f, 0.8f, 0.0f), expected, 2e-6);
    EXPECT_NEAR(one_fragment(0.8f, 0.8f, 0.8f, 1.0f), expected, 2e-6);
}

TEST_F(Output, CaptionShowsUprightPixelForPixel)
{
    // A page that is white but for a one-pixel checkerboard in its top-left
    // quadrant (page rows counted from the top, as the library returns them).
    std::vector<unsigned char> page(std::size_t(CAPTION_ROW_BYTES) * CAPTION_HEIGHT, 0xff);
    auto dark = [](int column, int row) { return column < 960 && row < 540 && (column + row) % 2 == 0; };
    for (int row = 0; row < CAPTION_HEIGHT; row++)
        for (int column = 0; column < CAPTION_WIDTH; column++)
            if (dark(column, row))
                for (int k = 0; k < 3; k++)
                    page[std::size_t(row) * CAPTION_ROW_BYTES + column * 4 + k] = 0x40;
    bind_caption_page(page.data());

    float white = one_fragment(1.0f, 1.0f, 1.0f, 1.0f);
    float shaded = white * std::pow(float(0x40) / 255.0f, 0.8f);
    // Boxes in window coordinates (y up): the page's top-left is the
    // picture's top-left, each texel lands on its own pixel.
    struct box {
        const char *what;
        int x, y;
    };
    for (const box &b : std::vector<box>{{"top left", 100, 900}, {"top right", 1500, 900},
                                         {"bottom left", 100, 100}, {"bottom right", 1500, 100},
                                         {"top left, at the quadrant's corner", 958, 538}}) {
        auto values = draw_box(target, program, b.x, b.y, 4, 4);
        for (int j = 0; j < 4; j++) {
            for (int i = 0; i < 4; i++) {
                int column = b.x + i, row = CAPTION_HEIGHT - 1 - (b.y + j);
                float expected = dark(column, row) ? shaded : white;
                // Division rounding puts the lookup a hair off the texel's
                // centre; half a texel off would be off by about 0.3 here.
                EXPECT_NEAR(values[std::size_t(j) * 4 + i], expected, 1e-4)
                    << b.what << ": pixel (" << column << ", " << b.y + j << ")";
            }
        }
    }
}

} // namespace
