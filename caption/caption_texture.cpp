// SPDX-License-Identifier: GPL-3.0-or-later
// The caption texture: created on unit 0 and filled with a rasterised page.
#include "caption/caption.h"

#include <epoxy/gl.h>

void create_caption_texture()
{
    // The name lives only here: the texture stays bound to unit 0 (the
    // default active unit) for the life of the process.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Only level 0 exists: a mipmapping min filter would leave the texture
    // incomplete and every lookup 0. The wrap stays repeat: the output stage
    // samples at negative t to show the page upright.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void upload_caption_page(const unsigned char *page)
{
    // Bytes read as blue, green, red, alpha, rows of 7680 bytes with the
    // default unpack settings, stored as a 32-bit float per channel. The
    // page's top row becomes the texture's first row (t = 0).
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, CAPTION_WIDTH, CAPTION_HEIGHT, 0, GL_BGRA, GL_UNSIGNED_BYTE, page);
}
