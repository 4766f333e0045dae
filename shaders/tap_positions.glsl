// SPDX-License-Identifier: GPL-3.0-or-later
// Where the exporter's taps lie in the picture, the same in both of its
// stages. At a span of s = a / b picture pixels an output pixel, in lowest
// terms, tap i of output pixel p (counted from the frame's corner) lies at
// (p + 0.5) a / b + i = ((2p + 1) a + 2 b i) / 2b picture pixels: on a grid
// of step 1 / b, whose point k = a p + a / 2 + b i is the position
// (2k + (a mod 2)) / 2b. Each position is that one quotient of two whole
// numbers. Where both are below 2^24 (at every size the shared stage
// takes, and every size whose b is a power of two) they are exact in
// float, and the division of the renderers this is built on, llvmpipe
// and lavapipe, is IEEE's, correctly rounded: the stored value of a grid
// point is then the value the tap takes, bit for bit, whatever b, and a
// power of two b gives the exact position. GLSL itself allows a division
// 2.5 ulp of error; a driver that took it would still give both stages
// the same bits, as they make the same division.

// a, b and a / 2 (rounded down).
uniform ivec3 valueGrid;

vec2 gridPosition(ivec2 k)
{
    return vec2(2 * k + (valueGrid.x & 1)) / float(2 * valueGrid.y);
}
