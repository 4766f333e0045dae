// SPDX-License-Identifier: GPL-3.0-or-later
// Output at any size, tap by tap: the exporter's entry point where
// neighbouring output pixels share no picture positions. The same picture
// as the window's, evaluated at each output pixel's place in the 1920x1080
// picture, and its paper around it.

void main()
{
    float span = outputSpan();
    fragColor = vec4(filteredValue(framePosition() * span, span) * captionFactor(outputPosition()));
}
