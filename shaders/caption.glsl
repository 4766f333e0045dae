// SPDX-License-Identifier: GPL-3.0-or-later
// The caption's factor at the picture's own size, from the whole page on
// texture unit 0, as the window multiplies it in.

float pageCaption(vec2 pixel)
{
    // The negative vertical divisor with the texture's repeat wrap puts the
    // page's top row at the top of the picture; dividing by the picture size
    // lands each fragment on the centre of its own texel.
    return pow(texture(captionTexture, pixel / vec2(1920.0, -1080.0)).r, 0.8);
}
