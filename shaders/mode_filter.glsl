// SPDX-License-Identifier: GPL-3.0-or-later
// Mode filter: a histogram of the picture's 13 values around a position and
// a mode-seeking average of it, blended with the position's own value and
// brought back to display brightness. The window takes the 13 values from
// the picture tap by tap (filter.glsl); the exporter stores each value once
// and reads them back (output_shared.glsl).

// taps: the picture's values at the 13 offsets of taps.glsl, each clamped
// to [0, 1] and squared.
float modeFilter(float taps[13])
{
    float hist[256];
    for (int s = 0; s < 256; s++)
        hist[s] = 0.0;
    float peak = 0.0;
    for (int t = 0; t < 13; t++) {
        int bin = int(taps[t] * 254.0);
        hist[bin] += 1.0;
        peak = max(peak, hist[bin]);
    }

    // Mode-seeking average: bins weighted by (count / peak)^8. A bin is
    // valued s / 255, not s / 254. den >= 1: the fullest bin weighs 1.
    float num = 0.0;
    float den = 0.0;
    for (int s = 0; s <= 254; s++) {
        float w = hist[s] / peak;
        w *= w;
        w *= w;
        w *= w;
        num += float(s) / 255.0 * w;
        den += w;
    }
    return sqrt(mix(num / den, taps[centreTap], 0.25));
}
