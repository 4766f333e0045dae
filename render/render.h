// SPDX-License-Identifier: GPL-3.0-or-later
// The window's render handler (strip_pass.cpp), the one part of render/
// that is the window program's own and uses the toolkit. What it draws
// with is the toolkit-free core in picture.h, which the exporter and the
// GPU tests share.
#pragma once

#include "render/picture.h"

#include <gtk/gtk.h>

// "render" handler of the drawing area: draws the picture once, in strips.
gboolean on_render(GtkGLArea *area, GdkGLContext *context, gpointer user_data);

// Whether the strip pass has begun: the picture is being drawn or has
// been, and from then on the window stays where it is. A window that was
// full width only for a moment has not begun it.
bool picture_pass_begun();
