// SPDX-License-Identifier: GPL-3.0-or-later
// Output at any 16:9 size, tap by tap: the exporter's entry point where
// neighbouring output pixels share no picture positions. The same picture
// as the window's, evaluated at each output pixel's place in the 1920x1080
// picture.

void main()
{
    vec2 position = outputPosition();
    float span = outputSpan();
    fragColor = vec4(filteredValue(position * span, span) * captionFactor(position));
}
