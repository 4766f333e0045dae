// SPDX-License-Identifier: GPL-3.0-or-later
// What the exporter's stages share: the picture at any size, drawn a strip
// at a time into a target the size of a strip. The whole picture is shown,
// as large as the output holds it, its frame centred and its paper going
// on around it; each output pixel is evaluated at its place in the
// 1920x1080 picture. The caption comes rasterised at the output's scale,
// only the rows that hold ink.

// The whole output's size in pixels, and this strip's bottom-left corner
// in it (GL window coordinates, y up).
uniform vec2 outputSize;
uniform vec2 tileOrigin;
// The frame's bottom-left corner: the picture's, in whole output pixels
// from the output's (0 at every 16:9 size).
uniform ivec2 frameOffset;
// The caption texture's rows: the first, counted from the output's top,
// and how many. The rows outside it are blank paper. At the picture's own
// span the texture is the window's whole page, and the count is -1.
uniform ivec2 captionRows;

// The fragment's centre in the whole output.
vec2 outputPosition()
{
    return gl_FragCoord.xy + tileOrigin;
}

// The same counted from the frame's corner, in output pixels: negative to
// the left of the frame and below it.
vec2 framePosition()
{
    return outputPosition() - vec2(frameOffset);
}

// How many picture pixels one output pixel spans: the whole picture fits
// across and up.
float outputSpan()
{
    return max(1920.0 / outputSize.x, 1080.0 / outputSize.y);
}

// The caption's factor at an output position: the window's own at the
// picture's own span; none outside the page. The texture's rows go from
// the top down; each fragment reads its own texel.
float captionFactor(vec2 position)
{
    ivec2 inFrame = ivec2(position) - frameOffset;
    if (captionRows.y < 0) {
        if (inFrame.x < 0 || inFrame.y < 0 || inFrame.x >= 1920 || inFrame.y >= 1080)
            return 1.0;
        return pageCaption(position - vec2(frameOffset));
    }
    int row = int(outputSize.y - position.y) - captionRows.x;
    if (row < 0 || row >= captionRows.y || inFrame.x < 0 || inFrame.x >= textureSize(captionTexture, 0).x)
        return 1.0;
    return pow(texelFetch(captionTexture, ivec2(inFrame.x, row), 0).r, 0.8);
}
