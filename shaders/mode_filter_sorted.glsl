// SPDX-License-Identifier: GPL-3.0-or-later
// The exporter's mode filter: the very bits of modeFilter (mode_filter.glsl)
// from the occupied bins alone. An empty bin weighs exactly 0 and adds
// exactly 0 to both sums, so the 13 taps' bins, sorted, summed once per
// run of equal bins in rising order, give the histogram's own sums, with
// no 256-bin array per fragment. The window keeps the histogram.

// Puts the smaller of a and b in a.
void orderPair(inout int a, inout int b)
{
    int low = min(a, b);
    b = max(a, b);
    a = low;
}

// taps as for modeFilter.
float modeFilterSorted(float taps[13])
{
    // bins[13] ends the last run: no tap's bin is 255.
    int bins[14];
    for (int t = 0; t < 13; t++)
        bins[t] = int(taps[t] * 254.0);
    bins[13] = 255;

    // A sorting network for 13 values (Batcher's odd-even merge sort for
    // 16, less the pairs that reach past 13): 48 pairs, fixed places.
    orderPair(bins[0], bins[1]); orderPair(bins[2], bins[3]); orderPair(bins[0], bins[2]);
    orderPair(bins[1], bins[3]); orderPair(bins[1], bins[2]); orderPair(bins[4], bins[5]);
    orderPair(bins[6], bins[7]); orderPair(bins[4], bins[6]); orderPair(bins[5], bins[7]);
    orderPair(bins[5], bins[6]); orderPair(bins[0], bins[4]); orderPair(bins[2], bins[6]);
    orderPair(bins[2], bins[4]); orderPair(bins[1], bins[5]); orderPair(bins[3], bins[7]);
    orderPair(bins[3], bins[5]); orderPair(bins[1], bins[2]); orderPair(bins[3], bins[4]);
    orderPair(bins[5], bins[6]); orderPair(bins[8], bins[9]); orderPair(bins[10], bins[11]);
    orderPair(bins[8], bins[10]); orderPair(bins[9], bins[11]); orderPair(bins[9], bins[10]);
    orderPair(bins[8], bins[12]); orderPair(bins[10], bins[12]); orderPair(bins[9], bins[10]);
    orderPair(bins[11], bins[12]); orderPair(bins[0], bins[8]); orderPair(bins[4], bins[12]);
    orderPair(bins[4], bins[8]); orderPair(bins[2], bins[10]); orderPair(bins[6], bins[10]);
    orderPair(bins[2], bins[4]); orderPair(bins[6], bins[8]); orderPair(bins[10], bins[12]);
    orderPair(bins[1], bins[9]); orderPair(bins[5], bins[9]); orderPair(bins[3], bins[11]);
    orderPair(bins[7], bins[11]); orderPair(bins[3], bins[5]); orderPair(bins[7], bins[9]);
    orderPair(bins[1], bins[2]); orderPair(bins[3], bins[4]); orderPair(bins[5], bins[6]);
    orderPair(bins[7], bins[8]); orderPair(bins[9], bins[10]); orderPair(bins[11], bins[12]);

    // A run of equal bins is one occupied bin; its length, the bin's count.
    float peak = 0.0;
    float run = 0.0;
    for (int t = 0; t < 13; t++) {
        run += 1.0;
        peak = max(peak, run);
        if (bins[t + 1] != bins[t])
            run = 0.0;
    }

    // modeFilter's sums, term for term, over the occupied bins.
    float num = 0.0;
    float den = 0.0;
    run = 0.0;
    for (int t = 0; t < 13; t++) {
        run += 1.0;
        if (bins[t + 1] != bins[t]) {
            float w = run / peak;
            w *= w;
            w *= w;
            w *= w;
            num += float(bins[t]) / 255.0 * w;
            den += w;
            run = 0.0;
        }
    }
    return sqrt(mix(num / den, taps[centreTap], 0.25));
}
