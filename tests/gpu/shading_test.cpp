// SPDX-License-Identifier: GPL-3.0-or-later
// Ray casting and shading, evaluated on the GPU.
#include "gpu/gpu_harness.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

const std::vector<std::string> shading = {SHADER_PRIMITIVES, SHADER_SCENE, SHADER_SHADING};

std::vector<float> shade(const std::vector<vec4> &uvs)
{
    std::vector<std::vector<vec4>> inputs;
    for (const vec4 &uv : uvs)
        inputs.push_back({uv});
    auto results = evaluate(shading, "vec4(shadeRay(a.xy))", inputs);
    std::vector<float> values;
    for (const vec4 &r : results)
        values.push_back(r[0]);
    return values;
}

TEST(Shading, RaysThatHitNothingGiveTheBackground)
{
    // Nearly along the row of coils or the wall, or steeply up: the ray runs
    // past the distance limit without coming near a surface.
    const std::vector<vec4> uvs = {{1000.0f, 0.001f, 0, 0}, {-1000.0f, 0.002f, 0, 0}, {0.0f, 100.0f, 0, 0},
                                   {1000.0f, -0.001f, 0, 0}, {-800.0f, -0.003f, 0, 0}};
    auto values = shade(uvs);
    ASSERT_EQ(values.size(), uvs.size());
    for (std::size_t i = 0; i < uvs.size(); i++)
        EXPECT_EQ(values[i], 0.07f) << "uv (" << uvs[i][0] << ", " << uvs[i][1] << ")";
}

TEST(Shading, ZeroHeightTakesTheLowerCamera)
{
    std::vector<vec4> on, below, above;
    for (float u = -0.35f; u < 0.36f; u += 0.1f) {
        on.push_back({u, 0.0f, 0, 0});
        below.push_back({u, -1e-7f, 0, 0});
        above.push_back({u, 1e-7f, 0, 0});
    }
    auto at_zero = shade(on), lower = shade(below), upper = shade(above);
    ASSERT_EQ(at_zero.size(), on.size());
    ASSERT_EQ(lower.size(), on.size());
    ASSERT_EQ(upper.size(), on.size());
    int unlike_upper = 0;
    for (std::size_t i = 0; i < on.size(); i++) {
        EXPECT_NEAR(at_zero[i], lower[i], 1e-4) << "u = " << on[i][0];
        unlike_upper += std::fabs(at_zero[i] - upper[i]) > 1e-2f;
    }
    EXPECT_GE(unlike_upper, int(on.size()) / 2) << "the upper camera sees other things";
}

TEST(Shading, PanelOpeningGlowsAgainstTheLeafAroundIt)
{
    // One leaf of the lower pane: the middle of its panel's opening, and the
    // leaf on either side of the panel at the same height.
    const float y = (471.5f - 540.0f) / 1080.0f;
    auto values = shade({{(585.5f - 960.0f) / 1080.0f, y, 0, 0},
                         {(545.5f - 960.0f) / 1080.0f, y, 0, 0},
                         {(625.5f - 960.0f) / 1080.0f, y, 0, 0}});
    ASSERT_EQ(values.size(), 3u);
    EXPECT_GT(values[0], 3.0f * values[1]);
    EXPECT_GT(values[0], 3.0f * values[2]);
}

// A stand-in scene, so the march and the shading show alone. Per case,
// caseInput(1) = (kind, value, material) and caseInput(2).xy = the
// surfaceCoords it reports; every evaluation is counted.
// - kind 0: the same distance, value, everywhere;
// - kind 1: a wall facing the camera at x = 10, the distance 10 - x within
//   0.05 of it (where the hit and the normal are taken) and value times that
//   further out, where the occlusion term probes 0.1 in front of the hit;
// - kind 2: x * x + y, for the normal's differences.
const std::string stand_in_scene = "#line 1 103\n"
                                   "int sceneCalls = 0;\n"
                                   "int hitMaterial = 0;\n"
                                   "vec2 surfaceCoords = vec2(0.0);\n"
                                   "float sceneDistance(vec3 p)\n"
                                   "{\n"
                                   "    sceneCalls++;\n"
                                   "    vec4 scene = caseInput(1);\n"
                                   "    hitMaterial = int(scene.z);\n"
                                   "    surfaceCoords = caseInput(2).xy;\n"
                                   "    if (scene.x == 0.0)\n"
                                   "        return scene.y;\n"
                                   "    if (scene.x == 2.0)\n"
                                   "        return p.x * p.x + p.y;\n"
                                   "    float r = 10.0 - p.x;\n"
                                   "    return r < 0.05 ? r : r * scene.y;\n"
                                   "}\n";
const std::vector<std::string> shading_alone = {stand_in_scene, SHADER_SHADING};

struct stand_in_case {
    vec4 uv, scene, coords;
};
// shadeRay and the number of scene evaluations it made, per case.
std::vector<std::array<float, 2>> shade_alone(const std::vector<stand_in_case> &cases)
{
    std::vector<std::vector<vec4>> inputs;
    for (const auto &c : cases)
        inputs.push_back({c.uv, c.scene, c.coords});
    auto results = evaluate(shading_alone, "vec4(shadeRay(a.xy), float(sceneCalls), 0.0, 0.0)", inputs);
    std::vector<std::array<float, 2>> values;
    for (const vec4 &r : results)
        values.push_back({r[0], r[1]});
    return values;
}

TEST(Shading, MarchStopsAtFiftyStepsOrAHundredUnits)
{
    // A field that is never small: the march takes full steps of d until it
    // is more than 100 from the camera (tested before each step) or has
    // made 50. Whether the five evaluations of a hit are made for a miss
    // too is left open: they change nothing.
    struct march_case {
        float d;
        int march_calls;
    };
    const std::vector<march_case> cases = {
        {1.0f, 50}, {1.9f, 50}, {2.4f, 43}, {3.0f, 35}, {3.9f, 27}, {-1.0f, 50}};
    std::vector<stand_in_case> inputs;
    for (const auto &c : cases)
        inputs.push_back({{0.1f, -0.2f, 0, 0}, {0, c.d, 0, 0}, {}});
    auto results = shade_alone(inputs);
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(testing::Message() << "steps of " << cases[i].d);
        EXPECT_EQ(results[i][0], 0.07f);
        int calls = int(results[i][1]);
        EXPECT_TRUE(calls == cases[i].march_calls || calls == cases[i].march_calls + 5) << calls << " evaluations";
    }
}

TEST(Shading, HitWhereTheSquaredDistanceIsBelowTenToTheMinusFive)
{
    // A hit stops the march at once: one evaluation, four for the normal,
    // one for the occlusion. The test looks at the size of d alone.
    const std::vector<std::array<float, 2>> cases = {
        {0.0031f, 1}, {-0.0031f, 1}, {0.0032f, 0}, {-0.0032f, 0}, {0.0f, 1}};
    std::vector<stand_in_case> inputs;
    for (const auto &c : cases)
        inputs.push_back({{0.0f, -0.1f, 0, 0}, {0, c[0], 0, 0}, {}});
    auto results = shade_alone(inputs);
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(testing::Message() << "d = " << cases[i][0]);
        int calls = int(results[i][1]);
        if (cases[i][1] != 0) {
            EXPECT_EQ(calls, 6);
        } else {
            EXPECT_TRUE(calls == 50 || calls == 55) << calls << " evaluations";
            EXPECT_EQ(results[i][0], 0.07f);
        }
    }
}

TEST(Shading, NormalFromBackwardDifferencesOfAThousandth)
{
    // For x * x + y at the origin the backward differences are (-e * e, e,
    // 0): the normal leans by e towards -x, where a forward difference or
    // another step would lean otherwise.
    std::vector<std::vector<vec4>> inputs = {{{0, 0, 0, 0}, {2.0f, 0, 0, 0}, {}}};
    auto results = evaluate(shading_alone, "vec4(surfaceNormal(a.xyz), 0.0)", inputs);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NEAR(results[0][0], -0.001f, 2e-6);
    EXPECT_NEAR(results[0][1], 1.0f, 1e-6);
    EXPECT_NEAR(results[0][2], 0.0f, 1e-7);
}

TEST(Shading, WeightsOcclusionGlowAndHighlightOfAHit)
{
    // The wall's normal is (-1, 0, 0) and, looking straight at it, the
    // mirror direction is (-1, 0, 0) too, so diffuse and highlight have
    // known values: length(sin(3 N) / 2 + 1/2) / sqrt(3) = 0.477640 and
    // (length(sin(4 R) / 2 + 1/2) / sqrt(3))^10 = 0.0136813.
    const float diffuse = 0.477640f, highlight = 0.0136813f;
    const vec4 lower = {0, 0, 0, 0}, upper = {0, 1e-6f, 0, 0};
    const vec4 leaf = {5.0f, 5.0f, 0, 0};
    // The occlusion probe reads value x 0.1: occlusion (0.1 v + 0.1) / 0.2.
    struct hit_case {
        const char *what;
        stand_in_case in;
        float expected;
    };
    const std::vector<hit_case> cases = {
        {"body, open", {lower, {1, 1.0f, 0, 0}, leaf}, 1.0f * diffuse * 0.15f + highlight},
        {"body, occluded to 0.75", {lower, {1, 0.5f, 0, 0}, leaf}, 0.75f * diffuse * 0.15f + highlight},
        {"body, occluded to 0.6", {lower, {1, 0.2f, 0, 0}, leaf}, 0.6f * diffuse * 0.15f + highlight},
        {"body, probe past clamping", {lower, {1, 1.8f, 0, 0}, leaf}, 1.0f * diffuse * 0.15f + highlight},
        {"opening's middle", {lower, {1, 0.5f, 0, 0}, {0, 0, 0, 0}}, 0.75f * 8 * diffuse * 0.15f + highlight},
        {"opening, near its side", {lower, {1, 1.0f, 0, 0}, {-1.19f, 0.99f, 0, 0}}, 8 * diffuse * 0.15f + highlight},
        {"just past the opening's side", {lower, {1, 1.0f, 0, 0}, {1.21f, 0, 0, 0}}, diffuse * 0.15f + highlight},
        {"just past the opening's top", {lower, {1, 1.0f, 0, 0}, {0, -1.01f, 0, 0}}, diffuse * 0.15f + highlight},
        {"fitting, lower pane", {lower, {1, 0.5f, 1, 0}, leaf}, diffuse * 0.6f + highlight * 1.5f},
        {"fitting in the opening: no glow", {lower, {1, 0.5f, 1, 0}, {0, 0, 0, 0}}, diffuse * 0.6f + highlight * 1.5f},
        {"coil, upper pane", {upper, {1, 0.5f, 1, 0}, leaf}, diffuse * 0.35f + highlight * 1.5f},
    };
    std::vector<stand_in_case> inputs;
    for (const auto &c : cases)
        inputs.push_back(c.in);
    auto results = shade_alone(inputs);
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); i++)
        EXPECT_NEAR(results[i][0], cases[i].expected, 2e-6) << cases[i].what;
}

} // namespace
