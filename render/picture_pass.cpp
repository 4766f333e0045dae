// SPDX-License-Identifier: GPL-3.0-or-later
// Part of the toolkit-free core: the strips of the picture, the full-area
// quad under a scissor box.
#include "render/picture.h"

void begin_picture_pass()
{
    glUseProgram(picture_program);
    glBindVertexArray(quad_vertex_array);
    // The quad's corners come from gl_VertexID; attribute 0 gets a current
    // value, and no attribute array is enabled.
    glVertexAttrib1f(0, 0.0f);
    glEnable(GL_SCISSOR_TEST);
}

void draw_strip(int index)
{
    glScissor(0, index * strip_height, picture_width, strip_height);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
}
