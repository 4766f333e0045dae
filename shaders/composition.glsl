// SPDX-License-Identifier: GPL-3.0-or-later
// Picture composition: two panes, one above the other, set in faintly
// streaked paper; inside the panes 4x4 supersampled rays, a tone curve and
// grain, blended into the paper over a three-pixel edge.

// pixel is in the 1920x1080 picture's pixels, origin at its bottom-left;
// span is how many of them one pixel of the output covers (1 in the
// window; 0.5 in a 3840x2160 export), so the 4x4 rays spread over the
// output pixel. The result is a brightness, not clamped.
float pictureValueOver(vec2 pixel, float span)
{
    // Picture coordinates: origin at the centre, one unit the picture height.
    vec2 f = (pixel - vec2(960.0, 540.0)) / 1080.0;
    // Below 0.4 inside a pane: |f.x| < 0.4 and 0.03 < |f.y| < 0.4.
    float frame = max(max(abs(f.x), abs(f.y)), 0.43 - abs(f.y));
    // Noise cells 2.5 pixels wide and 1 high: horizontal streaks around 0.99.
    float paper = 0.99 + valueNoise(f * 1080.0 * vec2(0.4, 1.0)) * 0.02;
    // Past 0.41 the blend below is all paper, so nothing is traced.
    if (frame > 0.41)
        return paper;

    float sum = 0.0;
    float count = 0.0;
    for (float a = 0.0; a < 1.0; a += 0.25) {
        for (float b = 0.0; b < 1.0; b += 0.25) {
            count += 1.0;
            sum += shadeRay(f + vec2(a, b) * span / 1080.0);
        }
    }
    // Grain with cells of 1.5 pixels.
    float tone = smoothstep(0.05, 1.1, sqrt(sum / count)) + valueNoise(f * 1080.0 / 1.5) * 0.03;
    return mix(tone, paper, smoothstep(0.4, 0.4 + 3.0 / 1080.0, frame));
}

// The picture at one output pixel per picture pixel, as the window has it.
float pictureValue(vec2 pixel)
{
    return pictureValueOver(pixel, 1.0);
}
