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

} // namespace
