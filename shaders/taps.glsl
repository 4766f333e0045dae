// SPDX-License-Identifier: GPL-3.0-or-later
// The mode filter's taps: the 13 offsets of length at most 2 around a
// position, in whole picture pixels, in the order they are taken.

const ivec2 tapOffsets[13] = ivec2[13](
    ivec2(-2, 0),
    ivec2(-1, -1), ivec2(-1, 0), ivec2(-1, 1),
    ivec2(0, -2), ivec2(0, -1), ivec2(0, 0), ivec2(0, 1), ivec2(0, 2),
    ivec2(1, -1), ivec2(1, 0), ivec2(1, 1),
    ivec2(2, 0));
// The position's own.
const int centreTap = 6;
