// The scene distance field and its globals, evaluated on the GPU.
#include "gpu/gpu_harness.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

const std::vector<std::string> scene = {SHADER_PRIMITIVES, SHADER_SCENE};
const float pi = float(M_PI);

std::vector<std::vector<vec4>> as_inputs(const std::vector<vec4> &points)
{
    std::vector<std::vector<vec4>> inputs;
    for (const vec4 &p : points)
        inputs.push_back({p});
    return inputs;
}

// Points of the upper world: near the wires, between them, far above.
const std::vector<vec4> upper_points = {
    {0.0f, 0.0f, 1.0f, 0},   {0.45f, 0.1f, 2.3f, 0},  {-0.5f, 0.6f, 0.2f, 0}, {0.2f, -3.7f, 5.5f, 0},
    {-1.5f, 2.2f, 0.8f, 0},  {0.3f, 0.62f, 3.1f, 0},  {-0.1f, 10.4f, 40.0f, 0}, {0.6f, -0.3f, 1.7f, 0},
};

TEST(Scene, UpperWorldRepeatsAlongYAndZ)
{
    // Per point: the field there, two cells along y, pi along z, one cell
    // along y together with a quarter turn along z, and one cell alone.
    auto results = evaluate(scene,
                            "vec4(sceneDistance(a.xyz), sceneDistance(a.xyz + vec3(0.0, 2.5, 0.0)),"
                            " sceneDistance(a.xyz + vec3(0.0, 0.0, acos(-1.0))),"
                            " sceneDistance(a.xyz + vec3(0.0, 1.25, acos(0.0))))",
                            as_inputs(upper_points));
    auto one_cell = evaluate(scene, "vec4(sceneDistance(a.xyz + vec3(0.0, 1.25, 0.0)))", as_inputs(upper_points));
    ASSERT_EQ(results.size(), upper_points.size());
    ASSERT_EQ(one_cell.size(), upper_points.size());
    int changed = 0;
    for (std::size_t i = 0; i < upper_points.size(); i++) {
        SCOPED_TRACE(testing::Message() << "point " << i);
        EXPECT_NEAR(results[i][1], results[i][0], 2e-4) << "moved 2.5 along y";
        EXPECT_NEAR(results[i][2], results[i][0], 2e-4) << "moved pi along z";
        EXPECT_NEAR(results[i][3], results[i][0], 2e-4) << "moved 1.25 along y and pi/2 along z";
        changed += std::fabs(one_cell[i][0] - results[i][0]) > 1e-2f;
    }
    EXPECT_GE(changed, int(upper_points.size()) / 2) << "a move of one cell alone should change the field";
}

// The main sets the globals to markers, evaluates, and reports the distance,
// the material and surfaceCoords afterwards.
const std::string with_markers = "vec4(sceneMarked(a.xyz), float(hitMaterial), surfaceCoords)";
const std::string marker_helper = "float sceneMarked(vec3 p)\n"
                                  "{\n"
                                  "    hitMaterial = 7;\n"
                                  "    surfaceCoords = vec2(123.0, -456.0);\n"
                                  "    return sceneDistance(p);\n"
                                  "}\n";

TEST(Scene, UpperWorldSetsMaterialOneAndLeavesSurfaceCoords)
{
    auto parts = scene;
    parts.push_back(marker_helper);
    auto results = evaluate(parts, with_markers, as_inputs(upper_points));
    ASSERT_EQ(results.size(), upper_points.size());
    for (std::size_t i = 0; i < upper_points.size(); i++) {
        SCOPED_TRACE(testing::Message() << "point " << i);
        EXPECT_EQ(results[i][1], 1.0f);
        EXPECT_EQ(results[i][2], 123.0f);
        EXPECT_EQ(results[i][3], -456.0f);
    }
}

TEST(Scene, PlaneZeroBelongsToTheLowerWorld)
{
    const std::vector<vec4> points = {{-3.0f, 0.4f, 0.0f, 0}, {0.0f, -1.0f, 0.0f, 0}, {-10.0f, 7.7f, 0.0f, 0},
                                      {0.02f, 2.0f, 0.0f, 0}};
    std::vector<vec4> just_above;
    for (vec4 p : points)
        just_above.push_back({p[0], p[1], 1e-6f, 0});
    auto parts = scene;
    parts.push_back(marker_helper);
    auto on = evaluate(parts, with_markers, as_inputs(points));
    auto above = evaluate(parts, with_markers, as_inputs(just_above));
    ASSERT_EQ(on.size(), points.size());
    ASSERT_EQ(above.size(), points.size());
    for (std::size_t i = 0; i < points.size(); i++) {
        SCOPED_TRACE(testing::Message() << "point " << i);
        // Lower-world evaluations write surfaceCoords and a material of 0 or 1.
        EXPECT_NE(on[i][2], 123.0f);
        EXPECT_NE(on[i][3], -456.0f);
        EXPECT_TRUE(on[i][1] == 0.0f || on[i][1] == 1.0f);
        EXPECT_EQ(above[i][2], 123.0f) << "just above the plane is the upper world";
    }
}

} // namespace
