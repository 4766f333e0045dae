// SPDX-License-Identifier: GPL-3.0-or-later
// The picture's value at one tap of the mode filter, and the filter over
// the 13 taps around a position, each taken from the picture in turn.

// pixel and span as for pictureValueOver: the value the filter counts,
// clamped and squared.
float tapValue(vec2 pixel, float span)
{
    float v = clamp(pictureValueOver(pixel, span), 0.0, 1.0);
    return v * v;
}

// The taps are whole picture pixels apart, whatever the span.
float filteredValue(vec2 pixel, float span)
{
    float taps[13];
    for (int t = 0; t < 13; t++)
        taps[t] = tapValue(pixel + vec2(tapOffsets[t]), span);
    return modeFilter(taps);
}
