// SPDX-License-Identifier: GPL-3.0-or-later
// The values of the stand-in picture (stand_in_picture.glsl) on the host,
// for checking what the build with test hooks drew.
#pragma once

#include <cstdint>

// The stand-in's value at column x and row y, both counted from the
// bottom-left (of the picture's frame, negative outside it), before the
// caption; hashed as their 32-bit patterns, as the shader takes them.
inline float stand_in_value(int32_t x, int32_t y)
{
    uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u);
    h ^= h >> 13;
    h *= 1540483477u;
    h ^= h >> 15;
    return float(128u + (h & 127u)) / 255.0f;
}
