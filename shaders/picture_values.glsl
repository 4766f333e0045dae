// SPDX-License-Identifier: GPL-3.0-or-later
// The exporter's first step where output pixels share picture positions:
// the picture's value at each grid point the filter's taps reach
// (tap_positions.glsl), once, into a single-channel float target. Texel
// (0, 0) of the target is grid point valueOrigin.

uniform ivec2 valueOrigin;

void main()
{
    ivec2 k = ivec2(gl_FragCoord.xy) + valueOrigin;
    fragColor = vec4(tapValue(gridPosition(k), outputSpan()));
}
