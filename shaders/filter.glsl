// SPDX-License-Identifier: GPL-3.0-or-later
// Mode filter: 13 taps of the picture around a position, a histogram of
// their brightness and a mode-seeking average of it, blended with the
// position's own value and brought back to display brightness.

// pixel and span as for pictureValueOver; the taps are whole picture
// pixels apart.
float filteredValue(vec2 pixel, float span)
{
    float hist[256];
    for (int s = 0; s < 256; s++)
        hist[s] = 0.0;
    float peak = 0.0;
    float centre = 0.0;

    // The 13 offsets of length at most 2.
    for (int i = -2; i <= 2; i++) {
        for (int j = -2; j <= 2; j++) {
            if (i * i + j * j > 4)
                continue;
            float v = clamp(pictureValueOver(pixel + vec2(i, j), span), 0.0, 1.0);
            v = v * v;
            if (i == 0 && j == 0)
                centre = v;
            int bin = int(v * 254.0);
            hist[bin] += 1.0;
            peak = max(peak, hist[bin]);
        }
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
    return sqrt(mix(num / den, centre, 0.25));
}
