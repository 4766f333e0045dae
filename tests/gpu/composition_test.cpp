// SPDX-License-Identifier: GPL-3.0-or-later
// Picture composition, evaluated on the GPU with a stand-in for the ray
// caster, so the layout, the sampling grid and the tone curve show alone.
#include "gpu/gpu_harness.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// The stand-in returns the case's second input and records how it was
// called: the number of calls, the first sample and the sum of samples.
const std::string stand_in = "#line 1 101\n"
                             "int shadeCalls = 0;\n"
                             "vec2 firstSample = vec2(0.0);\n"
                             "vec2 sampleSum = vec2(0.0);\n"
                             "float shadeRay(vec2 uv)\n"
                             "{\n"
                             "    if (shadeCalls == 0)\n"
                             "        firstSample = uv;\n"
                             "    shadeCalls++;\n"
                             "    sampleSum += uv;\n"
                             "    return caseInput(1).x;\n"
                             "}\n";
const std::vector<std::string> composition = {SHADER_PRIMITIVES, stand_in, SHADER_COMPOSITION};

struct sample {
    float value;
    int calls;
};

// pictureValue at each pixel, with the stand-in returning shade.
std::vector<sample> picture_at(const std::vector<std::array<float, 2>> &pixels, float shade)
{
    std::vector<std::vector<vec4>> inputs;
    for (const auto &p : pixels)
        inputs.push_back({{p[0], p[1], 0, 0}, {shade, 0, 0, 0}});
    auto results = evaluate(composition, "vec4(pictureValue(a.xy), float(shadeCalls), 0.0, 0.0)", inputs);
    std::vector<sample> samples;
    for (const vec4 &r : results)
        samples.push_back({r[0], int(r[1])});
    return samples;
}

TEST(Composition, PanesCoverTheirPixelColumnsAndRows)
{
    // Pixel centres on either side of each pane edge. With a shade of 0 the
    // tone is grain alone (|grain| <= 0.03); the first pixel outside already
    // takes paper in (blend weight 0.07 or more of ~0.99).
    struct edge {
        const char *what;
        std::array<float, 2> inside, outside;
    };
    const std::vector<edge> edges = {
        {"left column 528", {528.5f, 700.5f}, {527.5f, 700.5f}},
        {"right column 1391", {1391.5f, 300.5f}, {1392.5f, 300.5f}},
        {"upper pane, bottom row 572", {960.5f, 572.5f}, {960.5f, 571.5f}},
        {"upper pane, top row 971", {700.5f, 971.5f}, {700.5f, 972.5f}},
        {"lower pane, bottom row 108", {1200.5f, 108.5f}, {1200.5f, 107.5f}},
        {"lower pane, top row 507", {960.5f, 507.5f}, {960.5f, 508.5f}},
    };
    std::vector<std::array<float, 2>> pixels;
    for (const edge &e : edges) {
        pixels.push_back(e.inside);
        pixels.push_back(e.outside);
    }
    auto samples = picture_at(pixels, 0.0f);
    ASSERT_EQ(samples.size(), pixels.size());
    for (std::size_t i = 0; i < edges.size(); i++) {
        EXPECT_LE(std::fabs(samples[2 * i].value), 0.03f) << edges[i].what << ": inside";
        EXPECT_GT(samples[2 * i + 1].value, 0.04f) << edges[i].what << ": outside";
    }
}

TEST(Composition, TracesSixteenSamplesOnlyWhereTheBlendNeedsThem)
{
    struct place {
        const char *what;
        std::array<float, 2> pixel;
        int calls;
        bool paper_alone;
    };
    const float left = 960.0f - 1080.0f * 0.405f; // frame 0.405: traced, yet all paper
    const std::vector<place> places = {
        {"inside the upper pane", {900.5f, 800.5f}, 16, false},
        {"inside the lower pane", {1300.5f, 200.5f}, 16, false},
        {"within 0.41 of the frame", {left, 800.0f}, 16, true},
        {"band between the panes", {960.5f, 540.5f}, 0, true},
        {"paper beside the panes", {200.5f, 540.5f}, 0, true},
        {"paper in a corner", {10.5f, 1070.5f}, 0, true},
    };
    std::vector<std::array<float, 2>> pixels;
    for (const place &p : places)
        pixels.push_back(p.pixel);
    // A shade of 100 puts the tone at about 1, so paper (around 0.99) and
    // tone are told apart by comparing runs with two shades.
    auto bright = picture_at(pixels, 100.0f);
    auto dark = picture_at(pixels, 0.0f);
    ASSERT_EQ(bright.size(), places.size());
    ASSERT_EQ(dark.size(), places.size());
    for (std::size_t i = 0; i < places.size(); i++) {
        SCOPED_TRACE(places[i].what);
        EXPECT_EQ(dark[i].calls, places[i].calls);
        if (places[i].paper_alone) {
            EXPECT_EQ(bright[i].value, dark[i].value);
            EXPECT_GE(dark[i].value, 0.97f);
            EXPECT_LE(dark[i].value, 1.01f);
        } else {
            EXPECT_GT(bright[i].value - dark[i].value, 0.9f);
        }
    }
}

TEST(Composition, SamplesAQuarterPixelGridFromThePixelItself)
{
    const std::vector<std::array<float, 2>> pixels = {{900.5f, 800.5f}, {600.25f, 150.75f}};
    std::vector<std::vector<vec4>> inputs;
    for (const auto &p : pixels)
        inputs.push_back({{p[0], p[1], 0, 0}, {0, 0, 0, 0}});
    auto first = evaluate(composition, "vec4(pictureValue(a.xy), 0.0, firstSample)", inputs);
    auto sums = evaluate(composition, "vec4(pictureValue(a.xy), 0.0, sampleSum)", inputs);
    ASSERT_EQ(first.size(), pixels.size());
    ASSERT_EQ(sums.size(), pixels.size());
    for (std::size_t i = 0; i < pixels.size(); i++) {
        for (int k = 0; k < 2; k++) {
            float f = (pixels[i][k] - (k == 0 ? 960.0f : 540.0f)) / 1080.0f;
            EXPECT_NEAR(first[i][2 + k], f, 1e-6) << "first sample, component " << k;
            // Offsets 0, 0.25, 0.5, 0.75 pixels, each four times: mean 0.375.
            EXPECT_NEAR(sums[i][2 + k] / 16.0f - f, 0.375f / 1080.0f, 1e-6) << "mean offset, component " << k;
        }
    }
}

// An output pixel of another size spans 1920 / width picture pixels: its
// 4x4 rays spread over that span from its place, not over one pixel.
TEST(Composition, RaysSpreadOverTheOutputPixelsSpan)
{
    const std::array<float, 2> pixel = {900.5f, 800.5f};
    for (float span : {0.5f, 2.0f, 0.125f, 1.5f}) {
        SCOPED_TRACE("span " + std::to_string(span));
        std::vector<std::vector<vec4>> inputs = {{{pixel[0], pixel[1], span, 0}, {0, 0, 0, 0}}};
        auto first = evaluate(composition, "vec4(pictureValueOver(a.xy, a.z), 0.0, firstSample)", inputs);
        auto sums = evaluate(composition, "vec4(pictureValueOver(a.xy, a.z), 0.0, sampleSum)", inputs);
        ASSERT_EQ(sums.size(), 1u);
        for (int k = 0; k < 2; k++) {
            float f = (pixel[k] - (k == 0 ? 960.0f : 540.0f)) / 1080.0f;
            EXPECT_NEAR(first[0][2 + k], f, 1e-6) << "first ray, component " << k;
            EXPECT_NEAR(sums[0][2 + k] / 16.0f - f, 0.375f * span / 1080.0f, 1e-6) << "mean offset, component " << k;
        }
    }
}

TEST(Composition, ToneCurveOfTheMeanShade)
{
    // The grain does not depend on the shade, so two runs differ by the tone
    // curve alone: smoothstep(0.05, 1.1, sqrt(mean shade)).
    const std::array<float, 2> pixel = {1000.5f, 750.5f};
    auto smoothstep = [](float x) {
        float t = std::fmin(std::fmax((x - 0.05f) / (1.1f - 0.05f), 0.0f), 1.0f);
        return t * t * (3.0f - 2.0f * t);
    };
    float grain = picture_at({pixel}, 0.0f).at(0).value;
    EXPECT_LE(std::fabs(grain), 0.03f);
    for (float shade : {0.0025f, 0.04f, 0.25f, 0.36f, 0.81f, 1.21f, 4.0f}) {
        float value = picture_at({pixel}, shade).at(0).value;
        EXPECT_NEAR(value - grain, smoothstep(std::sqrt(shade)), 1e-5) << "shade " << shade;
    }
}

// Noise at its lattice points is the hash of the point itself, so paper and
// grain are checked against signedHash where the picture's pixel positions
// fall on their noise cells' corners.
struct lattice_case {
    std::array<float, 2> pixel;
    std::array<float, 2> corner;
};

std::vector<vec4> value_and_hash(const std::vector<lattice_case> &cases)
{
    std::vector<std::vector<vec4>> inputs;
    for (const auto &c : cases)
        inputs.push_back({{c.pixel[0], c.pixel[1], 0, 0}, {0, 0, 0, 0}, {c.corner[0], c.corner[1], 0, 0}});
    return evaluate(composition, "vec4(pictureValue(a.xy), signedHash(c.xy), 0.0, 0.0)", inputs);
}

TEST(Composition, PaperStreaksOnCellsTwoAndAHalfPixelsWideAndOneHigh)
{
    // Corner k of the paper's noise is at pixel (960 + 2.5 k.x, 540 + k.y):
    // there the paper is 0.99 + 0.02 signedHash(k).
    std::vector<lattice_case> cases;
    for (std::array<float, 2> k : std::vector<std::array<float, 2>>{
             {-300, 100}, {200, -450}, {0, 500}, {10, 0}, {-383, -530}, {377, 17}})
        cases.push_back({{960.0f + 2.5f * k[0], 540.0f + k[1]}, k});
    auto results = value_and_hash(cases);
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); i++)
        EXPECT_NEAR(results[i][0], 0.99f + 0.02f * results[i][1], 1e-4)
            << "noise corner (" << cases[i].corner[0] << ", " << cases[i].corner[1] << ")";
}

TEST(Composition, GrainOfThreeHundredthsOnCellsOfOneAndAHalfPixels)
{
    // With a shade of 0 the tone curve gives 0 and the panes show the grain
    // alone: at corner k, pixel (960, 540) + 1.5 k, it is 0.03 signedHash(k).
    std::vector<lattice_case> cases;
    for (std::array<float, 2> k : std::vector<std::array<float, 2>>{
             {-100, 150}, {200, -200}, {0, 100}, {-250, -60}, {33, 211}, {-1, -41}})
        cases.push_back({{960.0f + 1.5f * k[0], 540.0f + 1.5f * k[1]}, k});
    auto results = value_and_hash(cases);
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); i++)
        EXPECT_NEAR(results[i][0], 0.03f * results[i][1], 1e-5)
            << "grain corner (" << cases[i].corner[0] << ", " << cases[i].corner[1] << ")";
}

TEST(Composition, PaneBlendsIntoPaperOverThreePixels)
{
    // Along the upper pane's left edge, frame = 0.4 + t * 3 / 1080 at
    // x = 528 - 3 t. A bright and a dark shade differ by 1 in tone, so their
    // values differ by the tone's share: 1 - smoothstep, t^2 (3 - 2 t).
    for (float t : {-0.5f, 0.0f, 1.0f / 3, 0.5f, 2.0f / 3, 1.0f, 1.5f}) {
        const std::array<float, 2> pixel = {528.0f - 3.0f * t, 771.5f};
        float bright = picture_at({pixel}, 100.0f).at(0).value;
        float dark = picture_at({pixel}, 0.0f).at(0).value;
        float u = std::fmin(std::fmax(t, 0.0f), 1.0f);
        EXPECT_NEAR(bright - dark, 1.0f - u * u * (3.0f - 2.0f * u), 1e-4) << "t = " << t;
    }
}

} // namespace
