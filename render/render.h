// SPDX-License-Identifier: GPL-3.0-or-later
// The render driver: the drawing area's render handler with its strip pass,
// and the one-time shader program set-up.
#pragma once

#include <epoxy/gl.h>
#include <gtk/gtk.h>

// The picture's size in pixels. The drawing area must be at least this wide
// before anything is drawn; the picture fills its bottom-left corner.
inline constexpr int picture_width = 1920;
inline constexpr int picture_height = 1080;

// The linked picture program and the empty vertex array of the full-area quad.
extern GLuint picture_program;
extern GLuint quad_vertex_array;

// "render" handler of the drawing area: draws the picture once, in strips.
gboolean on_render(GtkGLArea *area, GdkGLContext *context, gpointer user_data);

// Compiles and links the embedded shaders into picture_program and creates
// quad_vertex_array. On a build failure it prints the GL log and ends the
// process with status 1.
void program_setup();
