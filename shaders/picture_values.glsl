// SPDX-License-Identifier: GPL-3.0-or-later
// The exporter's first step where output pixels share picture positions:
// the picture's value at each position the filter's taps reach, once, into
// a single-channel float target. At a span of s = a / b picture pixels an
// output pixel, in lowest terms, the taps of output pixel p (counted from
// the frame's corner) lie at (p + 0.5) a / b + (i, j): on a grid of step
// 1 / b, where grid point k is the position (2k + (a mod 2)) / 2b. Texel
// (0, 0) of the target is grid point valueOrigin.

uniform ivec2 valueOrigin;
// a, b and a / 2 (rounded down).
uniform ivec3 valueGrid;

void main()
{
    ivec2 k = ivec2(gl_FragCoord.xy) + valueOrigin;
    // Exact where b is a power of two: the very position the tap computes.
    vec2 pixel = vec2(2 * k + (valueGrid.x & 1)) / float(2 * valueGrid.y);
    fragColor = vec4(tapValue(pixel, outputSpan()));
}
