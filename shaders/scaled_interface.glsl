// SPDX-License-Identifier: GPL-3.0-or-later
// What the exporter's stages share: the picture at any 16:9 size, drawn a
// strip at a time into a target the size of a strip, each output pixel
// evaluated at its place in the 1920x1080 picture; the caption comes
// rasterised at the output's size, only the rows that hold ink.

// The whole output's size in pixels, and this strip's bottom-left corner
// in it (GL window coordinates, y up).
uniform vec2 outputSize;
uniform vec2 tileOrigin;
// The caption texture's rows: the first, counted from the output's top,
// and how many. The rows outside it are blank paper. At the picture's own
// size the texture is the window's whole page, and the count is -1.
uniform ivec2 captionRows;

// The fragment's centre in the whole output.
vec2 outputPosition()
{
    return gl_FragCoord.xy + tileOrigin;
}

// How many picture pixels one output pixel spans.
float outputSpan()
{
    return 1920.0 / outputSize.x;
}

// The caption's factor at an output position: the window's own at the
// picture's own size. The texture's rows go from the top down; each
// fragment reads its own texel.
float captionFactor(vec2 position)
{
    if (captionRows.y < 0)
        return pageCaption(position);
    int row = int(outputSize.y - position.y) - captionRows.x;
    if (row < 0 || row >= captionRows.y)
        return 1.0;
    return pow(texelFetch(captionTexture, ivec2(position.x, row), 0).r, 0.8);
}
