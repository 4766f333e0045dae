// SPDX-License-Identifier: GPL-3.0-or-later
// Output: the window's entry point. Each fragment is the mode-filtered
// picture at its own pixel, with the caption multiplied in. The output is
// grey.

void main()
{
    float value = filteredValue(gl_FragCoord.xy, 1.0);
    float caption = pageCaption(gl_FragCoord.xy);
    fragColor = vec4(value * caption);
}
