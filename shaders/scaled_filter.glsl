// SPDX-License-Identifier: GPL-3.0-or-later
// The mode filter of the exporter's tap by tap stage: each of the 13 taps
// taken from the picture at its grid point's position (tap_positions.glsl),
// the very position the shared stage stores there.

// centre: the grid point of the output pixel's centre tap; span: how many
// picture pixels the output pixel covers.
float filteredGridValue(ivec2 centre, float span)
{
    float taps[13];
    for (int t = 0; t < 13; t++)
        taps[t] = tapValue(gridPosition(centre + valueGrid.y * tapOffsets[t]), span);
    return modeFilter(taps);
}
