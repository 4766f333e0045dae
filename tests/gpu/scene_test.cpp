// SPDX-License-Identifier: GPL-3.0-or-later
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

// The lower world is checked at points placed in a cell's own frames, each
// mapped back to a world point by undoing the cell's transforms: the column
// frame (folded into the cell, the column's offset applied: the frame of the
// posts) and the leaf frame (the column frame tilted, turned and pushed: the
// frame of the leaf, its fittings and the wall). Distances are in the
// cell's units (4.8 times world scale).
const std::string cell_frames = "#line 1 102\n"
                                "const vec2 testCellSize = vec2(14.5, 11.0);\n"
                                "vec3 fromColumnFrame(vec2 cell, vec3 q)\n"
                                "{\n"
                                "    float o = signedHash(vec2(cell.x + 24.4, cell.x + 24.4)) * 0.8;\n"
                                "    q.xz -= o;\n"
                                "    return vec3(q.x, (cell + 0.5) * testCellSize + q.yz) / 4.8;\n"
                                "}\n"
                                "vec3 fromLeafFrame(vec2 cell, vec3 q)\n"
                                "{\n"
                                "    float r = signedHash(cell);\n"
                                "    q.x -= r * r * 0.3;\n"
                                "    q = rotateAboutAxis(q, vec3(0.0, 0.0, 1.0), -signedHash(cell + vec2(47.4, 47.4)) * r * 0.01);\n"
                                "    q = rotateAboutAxis(q, vec3(1.0, 0.0, 0.0), -r * r * r * 0.04);\n"
                                "    return fromColumnFrame(cell, q);\n"
                                "}\n"
                                "vec3 framePoint(vec4 a, vec4 b)\n"
                                "{\n"
                                "    return a.z == 0.0 ? fromColumnFrame(a.xy, b.xyz) : fromLeafFrame(a.xy, b.xyz);\n"
                                "}\n";
const std::string in_frame = "vec4(sceneDistance(framePoint(a, b)) * 4.8, float(hitMaterial), surfaceCoords)";
enum frame { column_frame = 0, leaf_frame = 1 };

struct lower_case {
    const char *what;
    frame in;
    vec4 point;
    float distance;
    int material;
};

// Cells whose tilt, turn and push are large (signedHash of the cell about
// 0.82 and -0.88), in two columns with different offsets.
const std::vector<std::array<float, 2>> tilted_cells = {{0.0f, -1.0f}, {-4.0f, -3.0f}};

TEST(Scene, LowerWorldPartsAtChosenPoints)
{
    const std::vector<lower_case> cases = {
        // Posts: 0.3 thick and wide with rounded edges, centred 0.2 behind the
        // leaf's middle at y = +-6.8, upright through the whole cell.
        {"0.3 in front of a post", column_frame, {-0.8f, 6.8f, 2.0f, 0}, 0.3f, 0},
        {"the middle of the left post", column_frame, {-0.2f, -6.8f, -2.0f, 0}, -0.3f, 0},
        {"inside a post, near the cell's edge", column_frame, {-0.2f, 7.2f, 0.0f, 0}, -0.2f, 0},
        {"in front of a post near the cell's top", column_frame, {-0.8f, 6.8f, 5.9f, 0}, 0.3f, 0},
        {"in front of a post near the cell's bottom", column_frame, {-0.8f, -6.8f, -4.8f, 0}, 0.3f, 0},
        // Leaf, faces at x = +-0.25, and the wall from x = 0.4 on.
        {"0.3 in front of the leaf", leaf_frame, {-0.55f, 4.5f, 3.5f, 0}, 0.3f, 0},
        {"inside the leaf", leaf_frame, {0.0f, 4.5f, 3.5f, 0}, -0.25f, 0},
        {"between the leaf and the wall", leaf_frame, {0.3f, -4.5f, 3.5f, 0}, 0.05f, 0},
        {"inside the wall", leaf_frame, {0.6f, 4.5f, -3.0f, 0}, -0.2f, 0},
        // Handle: a strap 0.2 thick and 0.5 + 0.2 high around z = -1.5, its
        // front at x = -1.3 between y = +-1, its legs at y = +-1.8.
        {"inside the strap's front", leaf_frame, {-1.3f, 0.0f, -1.5f, 0}, -0.09f, 1},
        {"0.3 in front of the strap", leaf_frame, {-1.7f, 0.0f, -1.5f, 0}, 0.27f, 1},
        {"0.2 above the strap", leaf_frame, {-1.3f, 0.0f, -0.95f, 0}, 0.18f, 1},
        {"inside a leg", leaf_frame, {-0.4f, 1.8f, -1.5f, 0}, -0.09f, 1},
        {"0.2 outside a leg", leaf_frame, {-0.6f, -2.1f, -1.5f, 0}, 0.184f, 1},
        // Panel: 0.4 deep from x = -0.4, centred at (y, z) = (0, 1), with an
        // opening that leaves a solid frame at 1.2 < |y| < 1.7.
        {"0.1 in front of the panel's side", leaf_frame, {-0.5f, 1.45f, 1.0f, 0}, 0.1f, 1},
        {"the opening, at the panel's front", leaf_frame, {-0.5f, 0.0f, 1.0f, 0}, 0.2f, 1},
        {"the leaf through the opening", leaf_frame, {-0.3f, 0.0f, 1.0f, 0}, 0.05f, 0},
        {"the leaf through the opening, off centre", leaf_frame, {-0.3f, 0.9f, 0.4f, 0}, 0.05f, 0},
        {"the opening's side, just inside it", leaf_frame, {-0.3f, 1.15f, 1.0f, 0}, 0.039023f, 1},
        // Lock: a disc of radius 0.35 + 0.05 from x = -0.45 to -0.35 around
        // (y, z) = (-3.2, -1.5), with an upright slot 0.06 + 0.2 wide and
        // 0.36 + 0.2 high cut through it.
        {"0.1 in front of the lock", leaf_frame, {-0.55f, -2.95f, -1.5f, 0}, 0.1f, 1},
        {"0.1 beyond the lock's rim", leaf_frame, {-0.4f, -3.2f, -1.0f, 0}, 0.1f, 1},
        {"the slot's middle, at the lock's face", leaf_frame, {-0.45f, -3.2f, -1.5f, 0}, 0.05f, 1},
        {"beside the slot's middle", leaf_frame, {-0.45f, -3.1f, -1.5f, 0}, 0.013977f, 1},
        {"beyond the slot's middle: the face", leaf_frame, {-0.45f, -3.05f, -1.5f, 0}, 0.0f, 1},
        {"near the slot's upper end", leaf_frame, {-0.45f, -3.2f, -1.25f, 0}, 0.013977f, 1},
    };
    auto parts = scene;
    parts.push_back(cell_frames);
    for (const auto &cell : tilted_cells) {
        std::vector<std::vector<vec4>> inputs;
        for (const auto &c : cases)
            inputs.push_back({{cell[0], cell[1], float(c.in), 0}, c.point});
        auto results = evaluate(parts, in_frame, inputs);
        ASSERT_EQ(results.size(), cases.size());
        for (std::size_t i = 0; i < cases.size(); i++) {
            SCOPED_TRACE(testing::Message() << "cell (" << cell[0] << ", " << cell[1] << "): " << cases[i].what);
            EXPECT_NEAR(results[i][0], cases[i].distance, 1e-3);
            EXPECT_EQ(results[i][1], float(cases[i].material));
        }
    }
}

TEST(Scene, LowerWorldSurfaceCoordsArePanelRelativeInTheLeafFrame)
{
    const std::vector<vec4> points = {{-0.3f, 0.9f, 0.4f, 0}, {-2.0f, -3.0f, 4.0f, 0}, {0.3f, 5.5f, -4.0f, 0}};
    auto parts = scene;
    parts.push_back(cell_frames);
    for (const auto &cell : tilted_cells) {
        std::vector<std::vector<vec4>> inputs;
        for (const vec4 &p : points)
            inputs.push_back({{cell[0], cell[1], float(leaf_frame), 0}, p});
        auto results = evaluate(parts, in_frame, inputs);
        ASSERT_EQ(results.size(), points.size());
        for (std::size_t i = 0; i < points.size(); i++) {
            EXPECT_NEAR(results[i][2], points[i][1], 1e-3) << "point " << i;
            EXPECT_NEAR(results[i][3], points[i][2] - 1.0f, 1e-3) << "point " << i;
        }
    }
}

TEST(Scene, LowerWorldColumnsShareTheirOffsetAndCellsTheirOwnTransforms)
{
    // In front of a post in three rows of one column, the same world depth:
    // the posts stand at the column's own depth in every row.
    auto parts = scene;
    parts.push_back(cell_frames);
    const float row = 11.0f / 4.8f;
    std::vector<std::vector<vec4>> inputs;
    for (float column : {0.0f, 2.0f, 3.0f})
        for (float shift : {0.0f, row, 2 * row})
            inputs.push_back({{column, -1.0f, 0, 0}, {-0.8f, 6.8f, 2.0f, 0}, {0, 0, shift, 0}});
    auto posts = evaluate(parts, "vec4(sceneDistance(framePoint(a, b) - c.xyz) * 4.8)", inputs);
    ASSERT_EQ(posts.size(), 9u);
    for (std::size_t i = 0; i < posts.size(); i++)
        EXPECT_NEAR(posts[i][0], 0.3f, 1e-3) << "column " << i / 3 << ", row " << i % 3;

    // The same leaf-frame point in the same column's rows lies at different
    // world points: the tilt, turn and push are each cell's own.
    std::vector<std::vector<vec4>> leaf_inputs;
    for (float cell_row : {-1.0f, -2.0f, -3.0f})
        leaf_inputs.push_back({{0.0f, cell_row, float(leaf_frame), 0}, {-0.55f, 4.5f, 3.5f, 0}});
    auto world = evaluate(parts, "vec4(framePoint(a, b) - vec3(0.0, 0.0, (a.y + 1.0) * 11.0 / 4.8), 0.0)",
                          leaf_inputs);
    ASSERT_EQ(world.size(), 3u);
    for (std::size_t i = 1; i < world.size(); i++)
        EXPECT_GT(std::fabs(world[i][0] - world[0][0]) * 4.8f, 0.05f) << "rows 0 and " << i << " pushed alike";
}

TEST(Scene, LowerWorldEvaluatesOnlyThePointsOwnCell)
{
    // Points inside a neighbour's part where it reaches past the neighbour's
    // cell: the cell they fall in is evaluated alone, so they are well clear
    // of any surface. Per case: the neighbour, the point in its frame, and
    // the cell the point falls in.
    struct cut_case {
        const char *what;
        vec4 neighbour;
        vec4 point;
        std::array<float, 2> falls_in;
    };
    const std::vector<cut_case> cases = {
        // The column to the right stands 1.28 nearer than this one: its left
        // post reaches 0.15 past its cell's edge, in front of this leaf.
        {"the next column's post", {3.0f, -1.0f, float(column_frame), 0}, {-0.2f, -7.3f, 1.0f, 0}, {2.0f, -1.0f}},
        // A column offset of 0.64 lowers the leaf past its cell's bottom.
        {"the leaf of the cell above", {-4.0f, -2.0f, float(leaf_frame), 0}, {0.0f, 4.5f, -5.2f, 0},
         {-4.0f, -3.0f}},
    };
    auto parts = scene;
    parts.push_back(cell_frames);
    std::vector<std::vector<vec4>> inputs;
    for (const auto &c : cases)
        inputs.push_back({c.neighbour, c.point});
    auto cut = evaluate(parts,
                        "vec4(sceneDistance(framePoint(a, b)) * 4.8, 0.0, floor(framePoint(a, b).yz * 4.8 / testCellSize))",
                        inputs);
    ASSERT_EQ(cut.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(cut[i][2], cases[i].falls_in[0]);
        EXPECT_EQ(cut[i][3], cases[i].falls_in[1]);
        EXPECT_GT(cut[i][0], 0.1f) << "the neighbour's part reaches into this cell";
    }
}

} // namespace
