// SPDX-License-Identifier: GPL-3.0-or-later
// The window program's render driver: the drawing area's render handler
// with its strip pass. What it draws with is in picture.h.
#pragma once

#include "render/picture.h"

#include <gtk/gtk.h>

// "render" handler of the drawing area: draws the picture once, in strips.
gboolean on_render(GtkGLArea *area, GdkGLContext *context, gpointer user_data);

// Whether the area has been full width and the picture is being drawn or
// has been: from then on the window stays where it is.
bool picture_under_way();
