// SPDX-License-Identifier: GPL-3.0-or-later
// The mode filter's result from its definition, for checking the shaders'
// filter on the host.
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// taps: squared values (clamped to [0, 1]), each with how many of the 13
// taps have it; centre: the centre tap's. Bins weighted by (count /
// peak)^8 and valued s / 255, then a quarter of the centre's own value.
inline float filter_reference(const std::vector<std::pair<float, int>> &taps, float centre)
{
    std::vector<int> hist(255, 0);
    for (auto [v, n] : taps)
        hist[int(v * 254.0f)] += n;
    int peak = *std::max_element(hist.begin(), hist.end());
    double num = 0, den = 0;
    for (int s = 0; s < 255; s++) {
        double w = std::pow(double(hist[s]) / peak, 8.0);
        num += s / 255.0 * w;
        den += w;
    }
    return float(std::sqrt(0.75 * num / den + 0.25 * centre));
}
