// SPDX-License-Identifier: GPL-3.0-or-later
// Tells whether the pointer is hidden: reads the X server's current cursor
// image (the one shown where the pointer is) through XFIXES and counts the
// pixels that are not fully transparent. Exit status 0 when there are none.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>

int main()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "cursor_check: cannot open the display\n");
        return 2;
    }
    int event_base = 0, error_base = 0;
    if (!XFixesQueryExtension(display, &event_base, &error_base)) {
        fprintf(stderr, "cursor_check: the X server has no XFIXES extension\n");
        return 2;
    }
    XFixesCursorImage *image = XFixesGetCursorImage(display);
    if (!image) {
        fprintf(stderr, "cursor_check: no cursor image\n");
        return 2;
    }
    // Pixels are ARGB, one to a long, alpha in bits 24 to 31.
    long visible = 0;
    for (long i = 0; i < long(image->width) * image->height; i++)
        visible += ((image->pixels[i] >> 24) & 0xff) != 0;
    printf("cursor %dx%d, %ld visible pixels\n", image->width, image->height, visible);
    return visible == 0 ? 0 : 1;
}
