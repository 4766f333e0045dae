// SPDX-License-Identifier: GPL-3.0-or-later
// Output: the window's entry point. Each fragment is the mode-filtered
// picture at its own pixel, with the caption multiplied in. The output is
// grey.

void main()
{
    float value = filteredValue(gl_FragCoord.xy, 1.0);

    // The negative vertical divisor with the texture's repeat wrap puts the
    // page's top row at the top of the picture; dividing by the picture size
    // lands each fragment on the centre of its own texel.
    float caption = pow(texture(captionTexture, gl_FragCoord.xy / vec2(1920.0, -1080.0)).r, 0.8);
    fragColor = vec4(value * caption);
}
