// SPDX-License-Identifier: GPL-3.0-or-later
// Output: a 13-tap mode filter over the picture around each fragment,
// blended with the fragment's own value, back to display brightness, with
// the caption multiplied in. The output is grey.

void main()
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
            float v = clamp(pictureValue(gl_FragCoord.xy + vec2(i, j)), 0.0, 1.0);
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
    float value = sqrt(mix(num / den, centre, 0.25));

    // The negative vertical divisor with the texture's repeat wrap puts the
    // page's top row at the top of the picture; dividing by the picture size
    // lands each fragment on the centre of its own texel.
    float caption = pow(texture(captionTexture, gl_FragCoord.xy / vec2(1920.0, -1080.0)).r, 0.8);
    fragColor = vec4(value * caption);
}
