#version 430
// SPDX-License-Identifier: GPL-3.0-or-later
// Vertex stage: the full-area quad from four constant clip-space corners,
// picked by gl_VertexID, so the draw needs no vertex data at all.
// Drawn as a four-vertex triangle strip it covers the whole viewport, at the
// far plane; no depth test is enabled.

const vec4 quadCorners[4] = vec4[4](
    vec4(-1.0, -1.0, 1.0, 1.0),
    vec4(1.0, -1.0, 1.0, 1.0),
    vec4(-1.0, 1.0, 1.0, 1.0),
    vec4(1.0, 1.0, 1.0, 1.0));

void main()
{
    gl_Position = quadCorners[gl_VertexID];
}
