// SPDX-License-Identifier: GPL-3.0-or-later
// The exporter's second step where output pixels share picture positions:
// each output pixel's 13 taps read back from the values the first step
// stored (picture_values.glsl, on the grid of tap_positions.glsl),
// filtered from their occupied bins (mode_filter_sorted.glsl), with the
// caption multiplied in.

uniform sampler2D pictureValues;
uniform ivec2 valueOrigin;
// As for the first step (picture_values.glsl): 0, or the blocks' size.
uniform ivec2 valueBlocks;

// The stored value of grid point g from valueOrigin.
float storedValue(ivec2 g)
{
    if (valueBlocks.x > 0)
        g = g % valueGrid.x * valueBlocks + g / valueGrid.x;
    return texelFetch(pictureValues, g, 0).r;
}

void main()
{
    vec2 position = outputPosition();
    // Tap (i, j) of output pixel p, counted from the frame's corner, is
    // grid point a p + a / 2 + b (i, j).
    ivec2 centre = valueGrid.x * (ivec2(position) - frameOffset) + valueGrid.z - valueOrigin;
    float taps[13];
    for (int t = 0; t < 13; t++)
        taps[t] = storedValue(centre + valueGrid.y * tapOffsets[t]);
    fragColor = vec4(modeFilterSorted(taps) * captionFactor(position));
}
