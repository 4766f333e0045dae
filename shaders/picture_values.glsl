// SPDX-License-Identifier: GPL-3.0-or-later
// The exporter's first step where output pixels share picture positions:
// the picture's value at each position the filter's taps reach, once, into
// a single-channel float target. At size S the taps of output pixel p lie
// at (p + 0.5) * 1920 / S + (i, j); with 1920 / S = a / b in lowest terms
// they lie on a grid of step 1 / b, and grid point k is the position
// (2k + (a mod 2)) / 2b. Texel (0, 0) of the target is grid point
// valueOrigin.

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
