// SPDX-License-Identifier: GPL-3.0-or-later
// Output at any 16:9 size: the exporter's entry point for sizes other than
// the picture's own. The same picture as the window's, evaluated at each
// output pixel's place in the 1920x1080 picture, drawn a tile at a time
// into a target the size of a tile. The caption comes rasterised at the
// output's size, only the rows that hold ink.

// The whole output's size in pixels, and this tile's bottom-left corner in
// it (GL window coordinates, y up).
uniform vec2 outputSize;
uniform vec2 tileOrigin;
// The caption texture's rows: the first, counted from the output's top,
// and how many. The rows outside it are blank paper.
uniform ivec2 captionRows;

void main()
{
    vec2 position = gl_FragCoord.xy + tileOrigin;
    float span = 1920.0 / outputSize.x;
    float value = filteredValue(position * span, span);

    // The texture's rows go from the top down; each fragment reads its own
    // texel.
    int row = int(outputSize.y - position.y) - captionRows.x;
    float caption = 1.0;
    if (row >= 0 && row < captionRows.y)
        caption = pow(texelFetch(captionTexture, ivec2(position.x, row), 0).r, 0.8);
    fragColor = vec4(value * caption);
}
