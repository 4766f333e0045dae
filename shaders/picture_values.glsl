// SPDX-License-Identifier: GPL-3.0-or-later
// The exporter's first step where output pixels share picture positions:
// the picture's value at each grid point the filter's taps reach
// (tap_positions.glsl), once, into a single-channel float target. Texel
// (0, 0) of the target is grid point valueOrigin.

uniform ivec2 valueOrigin;
// Where an output pixel has more grid points than taps (a * a of 13 or
// more, with b 1), the target holds them in a blocks a side, each this
// many texels: grid point a q + r from valueOrigin at texel r valueBlocks
// + q. 0 where the grid lies as it is.
uniform ivec2 valueBlocks;

// Whether grid points r from valueOrigin, r mod a, are some output
// pixel's taps, where b is 1: tap (i, j) of pixel p0 + q is grid point
// a q + 2 + (i, j) from valueOrigin (a p0 + a / 2 - 2), so r - 2 is (i, j)
// give or take a, and the taps are those within 2 steps, across and up
// together, of the pixel's centre.
bool tapResidue(ivec2 r)
{
    int a = valueGrid.x;
    ivec2 d = r - 2;
    ivec2 steps = min(abs(d), min(abs(d - a), abs(d + a)));
    return steps.x + steps.y <= 2;
}

void main()
{
    ivec2 k = ivec2(gl_FragCoord.xy);
    if (valueBlocks.x > 0) {
        ivec2 r = k / valueBlocks;
        // A whole block of points no tap takes: nothing is traced.
        if (!tapResidue(r)) {
            fragColor = vec4(0.0);
            return;
        }
        k = valueGrid.x * (k - r * valueBlocks) + r;
    }
    fragColor = vec4(tapValue(gridPosition(k + valueOrigin), outputSpan()));
}
