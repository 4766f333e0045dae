// The caption texture: created on unit 0, filled with the rasterised page,
// and left bound there for the life of the process.
#include "caption/caption.h"

#include <epoxy/gl.h>

void caption_setup()
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Only level 0 exists: a mipmapping min filter would leave the texture
    // incomplete and every lookup 0. The wrap stays repeat: the output stage
    // samples at negative t to show the page upright.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    const unsigned char *page = rasterise_caption(CAPTION_PAGE, CAPTION_PAGE_LENGTH);
    // The page's top row becomes the texture's first row (t = 0). Stored as
    // 32-bit floats per channel.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, CAPTION_WIDTH, CAPTION_HEIGHT, 0, GL_BGRA, GL_UNSIGNED_BYTE, page);
}
