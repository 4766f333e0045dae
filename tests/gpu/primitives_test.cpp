// SPDX-License-Identifier: GPL-3.0-or-later
// The shader primitives, evaluated on the GPU one case per fragment.
#include "gpu/gpu_harness.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// signedHash written out on the CPU in single precision from its definition,
// as an independent check of the transcription. Rounding may differ from
// the GPU's in the last bits before the final fract, hence a loose tolerance.
float reference_hash(float x, float y)
{
    // Built on floor, as GLSL's fract is, so negative input also lands in 0 to 1: -0.25 gives
    // 0.75, not -0.25.
    auto fract = [](float v) { return v - std::floor(v); };
    float q0 = fract(x * 0.1031f), q1 = fract(y * 0.1031f), q2 = fract(x * 0.1031f);
    // The sum has to use all three values before k is added to them. Starting to update q0 earlier
    // would change the later terms.
    float k = q0 * (q1 + 19.19f) + q1 * (q2 + 19.19f) + q2 * (q0 + 19.19f);
    q0 += k;
    q1 += k;
    q2 += k;
    // Stretches 0 to 1 into -1 to 1. At the origin q0, q1, q2 and k are all 0, so the result is
    // exactly -1, the low end the range check must admit.
    return 2.0f * fract((q0 + q1) * q2) - 1.0f;
}

// The origin, integer points, fractions and negative coordinates; only x and y are read, the other
// two components are filler.
const std::vector<std::vector<vec4>> hash_points = {
    {{0, 0, 0, 0}},        {{1, 0, 0, 0}},     {{0, 1, 0, 0}},     {{-3, 7, 0, 0}},
    {{12.5, -4.25, 0, 0}}, {{24.4, 24.4, 0, 0}}, {{47.4, 46.4, 0, 0}}, {{-101, 333, 0, 0}},
    {{0.5, 0.25, 0, 0}},   {{-7.75, -2.5, 0, 0}},
};

TEST(Primitives, SignedHashIsRepeatableInRangeAndMatchesItsDefinition)
{
    auto results = evaluate({SHADER_PRIMITIVES}, "vec4(signedHash(a.xy), signedHash(a.xy), 0.0, 0.0)", hash_points);
    // run_cases returns an empty vector when the shader does not build, so this stops the test
    // before the loop indexes into it.
    ASSERT_EQ(results.size(), hash_points.size());
    for (std::size_t i = 0; i < results.size(); i++) {
        float x = hash_points[i][0][0], y = hash_points[i][0][1];
        SCOPED_TRACE(testing::Message() << "signedHash(" << x << ", " << y << ")");
        // Both values come from the same fragment and the same input, so they are compared for
        // equality without a tolerance.
        EXPECT_EQ(results[i][0], results[i][1]);
        EXPECT_GE(results[i][0], -1.0f);
        EXPECT_LT(results[i][0], 1.0f);
        EXPECT_NEAR(results[i][0], reference_hash(x, y), 2e-3);
    }
}

TEST(Primitives, ValueNoiseIsTheHashAtIntegerPointsAndBilinearBetween)
{
    // Per case: the noise at c + (fx, fy) and the hashes of the four corners.
    const std::vector<vec4> points = {{3, -2, 0, 0},     {3, -2, 0.25, 0.75}, {-5, 9, 0.5, 0.5},
                                      {-5, 9, 0.9, 0.1}, {0, 0, 0.5, 0},      {120, -77, 0.3, 0.6}};
    // Each case carries its cell in xy and the offset within it in zw. Both evaluations below take
    // the same inputs, so noise[i] and corners[i] describe the same cell.
    std::vector<std::vector<vec4>> inputs;
    for (const vec4 &p : points)
        inputs.push_back({p});
    auto noise = evaluate({SHADER_PRIMITIVES}, "vec4(valueNoise(a.xy + a.zw), 0.0, 0.0, 0.0)", inputs);
    auto corners = evaluate({SHADER_PRIMITIVES},
                            "vec4(signedHash(a.xy), signedHash(a.xy + vec2(1.0, 0.0)),"
                            " signedHash(a.xy + vec2(0.0, 1.0)), signedHash(a.xy + vec2(1.0, 1.0)))",
                            inputs);
    ASSERT_EQ(noise.size(), points.size());
    ASSERT_EQ(corners.size(), points.size());
    for (std::size_t i = 0; i < points.size(); i++) {
        float fx = points[i][2], fy = points[i][3];
        SCOPED_TRACE(testing::Message() << "valueNoise at cell (" << points[i][0] << ", " << points[i][1]
                                        << ") + (" << fx << ", " << fy << ")");
        const vec4 &h = corners[i];
        // Plain linear weights: at (0.25, 0.75) the corners count 0.1875, 0.0625, 0.5625 and
        // 0.1875. A smoothed weight would turn 0.25 into about 0.156 and fail, though it would
        // pass unnoticed at 0.5, hence the uneven offsets.
        float bottom = h[0] + (h[1] - h[0]) * fx;
        float top = h[2] + (h[3] - h[2]) * fx;
        float expected = bottom + (top - bottom) * fy;
        // On an integer point nothing is blended, so the noise must equal the hash itself. Both
        // sides are computed on the GPU, which allows an exact comparison.
        if (fx == 0 && fy == 0) {
            EXPECT_EQ(noise[i][0], h[0]);
        }
        EXPECT_NEAR(noise[i][0], expected, 1e-5);
    }
}

// One row of a distance table, shared by the two tests below. What a and b hold depends on the
// expression each test evaluates.
struct distance_case {
    const char *what;
    vec4 a;
    // Left at zero by the segment test, which passes only a; the plate test puts the half sizes
    // here.
    vec4 b;
    float expected;
};

// The segment runs from -h to h along the second coordinate, and a holds the point and then h.
// Past an end the distance is to the end point: (3, 5) with h = 1 is 3 across and 4 beyond, so 5.
TEST(Primitives, SegmentDistance)
{
    const std::vector<distance_case> cases = {
        {"|a| while |b| <= h", {-0.7f, 0.3f, 1.0f, 0}, {}, 0.7f},
        {"|a| at the segment's end", {2.0f, -1.0f, 1.0f, 0}, {}, 2.0f},
        {"on the segment", {0.0f, 0.5f, 1.0f, 0}, {}, 0.0f},
        {"past the end: to the end point", {3.0f, 5.0f, 1.0f, 0}, {}, 5.0f},
        {"past the lower end", {0.0f, -3.0f, 1.0f, 0}, {}, 2.0f},
        {"a point segment", {-3.0f, 4.0f, 0.0f, 0}, {}, 5.0f},
    };
    std::vector<std::vector<vec4>> inputs;
    for (const auto &c : cases)
        inputs.push_back({c.a});
    // vec4 of a single float repeats it in all four components, so reading component 0 is enough.
    auto results = evaluate({SHADER_PRIMITIVES}, "vec4(segmentDistance(a.x, a.y, a.z))", inputs);
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); i++)
        EXPECT_NEAR(results[i][0], cases[i].expected, 1e-6) << cases[i].what;
}

TEST(Primitives, PlateDistance)
{
    // Half the thickness along x, then the half extents along y and z before the rounded rim. The
    // expected values follow sqrt(x^2 + e^2) - 0.3, where e is the larger overshoot in y or z, or
    // 0 over the face. For (0, 2.3, 3.3) both overshoots are 1.3, giving 1.0; a round corner would
    // give about 1.54.
    const vec4 size = {0.3f, 1.0f, 2.0f, 0};
    const std::vector<distance_case> cases = {
        {"centre", {0, 0, 0, 0}, size, -0.3f},
        {"over the face, in front", {0.7f, 0.5f, -0.9f, 0}, size, 0.4f},
        {"over the face, behind", {-1.2f, -1.0f, 2.0f, 0}, size, 0.9f},
        {"over the face, inside", {0.1f, 0.9f, 1.9f, 0}, size, -0.2f},
        {"corner point of the outline", {0, 1.3f, 2.3f, 0}, size, 0.0f},
        {"beyond the edge along y: half-round edge", {0, 2.0f, 0, 0}, size, 0.7f},
        {"beyond the edge along z", {0, 0, 3.0f, 0}, size, 0.7f},
        {"beyond a corner: square, not round", {0, 2.3f, 3.3f, 0}, size, 1.0f},
    };
    std::vector<std::vector<vec4>> inputs;
    for (const auto &c : cases)
        inputs.push_back({c.a, c.b});
    auto results = evaluate({SHADER_PRIMITIVES}, "vec4(plateDistance(a.xyz, b.xyz))", inputs);
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); i++)
        EXPECT_NEAR(results[i][0], cases[i].expected, 1e-6) << cases[i].what;
}

// The quarter turns fix the direction of rotation as right-handed. The half turn cannot, since
// either direction gives the same result, but it shows that the part along the axis is kept.
TEST(Primitives, RotateAboutAxis)
{
    const float quarter = float(M_PI / 2);
    struct rotation_case {
        const char *what;
        // The angle takes a whole vec4 because case inputs come in no smaller unit; only its x is
        // used.
        vec4 v, axis, angle, expected;
    };
    // Every axis has unit length, the slanted one included: 0.6^2 + 0.8^2 = 1.
    const std::vector<rotation_case> cases = {
        {"angle 0 returns v", {0.3f, -2.0f, 5.0f, 0}, {0.6f, 0.0f, 0.8f, 0}, {0, 0, 0, 0}, {0.3f, -2.0f, 5.0f, 0}},
        {"quarter turn about z: x to y", {1, 0, 0, 0}, {0, 0, 1, 0}, {quarter, 0, 0, 0}, {0, 1, 0, 0}},
        {"quarter turn about z: y to -x", {0, 1, 0, 0}, {0, 0, 1, 0}, {quarter, 0, 0, 0}, {-1, 0, 0, 0}},
        {"quarter turn about x: y to z", {0, 1, 0, 0}, {1, 0, 0, 0}, {quarter, 0, 0, 0}, {0, 0, 1, 0}},
        {"along the axis: unchanged", {0, 0, 2, 0}, {0, 0, 1, 0}, {1.234f, 0, 0, 0}, {0, 0, 2, 0}},
        {"half turn about z", {1, 2, 3, 0}, {0, 0, 1, 0}, {float(M_PI), 0, 0, 0}, {-1, -2, 3, 0}},
    };
    std::vector<std::vector<vec4>> inputs;
    for (const auto &c : cases)
        inputs.push_back({c.v, c.axis, c.angle});
    auto results = evaluate({SHADER_PRIMITIVES}, "vec4(rotateAboutAxis(a.xyz, b.xyz, c.x), 0.0)", inputs);
    ASSERT_EQ(results.size(), cases.size());
    // A float quarter turn is not exactly pi / 2, so its cosine is about -4e-8 instead of 0; the
    // tolerance absorbs that.
    for (std::size_t i = 0; i < cases.size(); i++)
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(results[i][k], cases[i].expected[k], 1e-6) << cases[i].what << ", component " << k;
}

} // namespace
