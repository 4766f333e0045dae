// SPDX-License-Identifier: GPL-3.0-or-later
// Output at any size, tap by tap: the exporter's entry point where
// neighbouring output pixels share no picture positions. The same picture
// as the window's, evaluated at each output pixel's place in the 1920x1080
// picture, and its paper around it.

void main()
{
    // Output pixel p's centre tap is grid point a p + a / 2.
    ivec2 pixel = ivec2(floor(framePosition()));
    fragColor = vec4(filteredGridValue(valueGrid.x * pixel + valueGrid.z, outputSpan())
                     * captionFactor(outputPosition()));
}
