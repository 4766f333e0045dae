// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in picture of the build with test hooks. It takes the place of
// the filtered picture under the real entry points (and, in the
// exporter's two steps, of the picture's values and of the mode filter),
// so the strips, the caption and everything the host does stay the
// programs' own, while a fragment costs a few integer operations instead
// of 208 rays. Each pixel gets a value that encodes its place, so a
// picture drawn shifted, flipped or cut off shows; stand_in_picture.h
// computes the same values on the host. Bright throughout, as the paper
// is where the tests look for it.

// place: whole pixels, negative too (left of the frame and below it),
// hashed as their 32-bit patterns.
float standInValue(ivec2 place)
{
    uvec2 bits = uvec2(place);
    uint h = bits.x * 73856093u ^ bits.y * 19349663u;
    h ^= h >> 13;
    h *= 1540483477u;
    h ^= h >> 15;
    return float(128u + (h & 127u)) / 255.0;
}

// For the window's entry and the exporter's tap by tap, in place of the
// filtered picture: pixel and span as the real one takes them, the output
// pixel being pixel / span, whole pixels counted from the bottom-left of
// the picture's frame.
float filteredValue(vec2 pixel, float span)
{
    return standInValue(ivec2(floor(pixel / span)));
}

// For the exporter's tap by tap, in place of its filter: the output pixel
// whose centre tap is grid point centre (a p + a / 2, tap_positions.glsl).
float filteredGridValue(ivec2 centre, float span)
{
    return standInValue((centre - valueGrid.z) / valueGrid.x);
}

// For the exporter's stored values, in place of the picture's value at a
// tap: the place's own, at a quarter of a picture pixel.
float tapValue(vec2 pixel, float span)
{
    return standInValue(ivec2(floor(pixel * 4.0)));
}

// For the exporter's filter over the stored values, in place of the mode
// filter: the stored value at the output pixel's own place.
float modeFilterSorted(float taps[13])
{
    return taps[centreTap];
}
