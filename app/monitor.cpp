// SPDX-License-Identifier: GPL-3.0-or-later
// Which monitor the picture goes on, the window placed there before it is
// first shown, and one line on standard error when the window manager puts
// it full-screen on a monitor too narrow for it all the same.
#include "app/app.h"
#include "render/picture.h"

#include <gdk/gdkx.h>

#include <cstdio>
#include <initializer_list>

namespace {

struct monitor_choice {
    int index = -1; // -1: no monitor is wide enough
    GdkMonitor *monitor = nullptr;
};

bool wide_enough(GdkMonitor *monitor)
{
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    return geometry.width >= picture_width;
}

// The primary monitor, the one the desktop opens windows on, where it is
// wide enough; otherwise the first wide one. Widths are in the toolkit's
// logical pixels, the unit of the render handler's width test.
monitor_choice choose_monitor(GdkDisplay *display)
{
    GdkMonitor *primary = gdk_display_get_primary_monitor(display);
    monitor_choice first_wide;
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; i++) {
        GdkMonitor *monitor = gdk_display_get_monitor(display, i);
        if (!wide_enough(monitor))
            continue;
        if (monitor == primary)
            return {i, monitor};
        if (first_wide.index < 0)
            first_wide = {i, monitor};
    }
    return first_wide;
}

// Whether a window manager will carry out full-screen mode. Only X11 can be
// without one; a Wayland compositor always manages its windows.
bool window_manager_fullscreens(GdkDisplay *display)
{
    if (!GDK_IS_X11_DISPLAY(display))
        return true;
    return gdk_x11_screen_supports_net_wm_hint(gdk_display_get_default_screen(display),
                                               gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"));
}

void describe(char *text, std::size_t size, GdkDisplay *display, GdkMonitor *monitor)
{
    int index = 0;
    for (int n = gdk_display_get_n_monitors(display); index < n; index++)
        if (gdk_display_get_monitor(display, index) == monitor)
            break;
    GdkRectangle g{};
    gdk_monitor_get_geometry(monitor, &g);
    const char *model = gdk_monitor_get_model(monitor);
    snprintf(text, size, "monitor %d (%s%s%dx%d at %d,%d)", index, model ? model : "", model ? ", " : "", g.width,
             g.height, g.x, g.y);
}

// Only ever goes from 0 to 1.
unsigned char narrow_reported;

// The monitor the window exactly covers, if any.
GdkMonitor *covered_monitor(GdkDisplay *display, GdkWindow *window)
{
    GdkRectangle frame{};
    gdk_window_get_frame_extents(window, &frame);
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; i++) {
        GdkMonitor *monitor = gdk_display_get_monitor(display, i);
        GdkRectangle geometry{};
        gdk_monitor_get_geometry(monitor, &geometry);
        if (gdk_rectangle_equal(&frame, &geometry))
            return monitor;
    }
    return nullptr;
}

// On every change of the window's state or place: full-screen over a narrow
// monitor while a wide one exists means the window manager placed it by
// rules of its own. Nothing would be drawn there and nothing said, so the
// user is told where the picture can be had. The state alone is not
// enough: it is set before the window manager has placed the window, which
// meanwhile covers no monitor.
gboolean check_fullscreen_monitor(GtkWidget *window, GdkEvent *, gpointer)
{
    GdkWindow *own = gtk_widget_get_window(window);
    if (narrow_reported || !own || !gdk_window_is_viewable(own)
        || !(gdk_window_get_state(own) & GDK_WINDOW_STATE_FULLSCREEN))
        return FALSE;
    GdkDisplay *display = gtk_widget_get_display(window);
    GdkMonitor *shown_on = covered_monitor(display, own);
    monitor_choice wide = choose_monitor(display);
    if (!shown_on || wide_enough(shown_on) || wide.index < 0)
        return FALSE;
    narrow_reported = 1;
    char narrow[160];
    char better[160];
    describe(narrow, sizeof narrow, display, shown_on);
    describe(better, sizeof better, display, wide.monitor);
    fprintf(stderr,
            "stillframe: full-screen on %s, narrower than the picture's %d pixels; %s is wide enough, and the "
            "picture is drawn once the window is full-screen there\n",
            narrow, picture_width, better);
    return FALSE;
}

// Asks for the monitor's place and size, before the window is first shown.
void place_over(GtkWindow *window, GdkMonitor *monitor)
{
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gtk_window_move(window, geometry.x, geometry.y);
    gtk_window_set_default_size(window, geometry.width, geometry.height);
}

} // namespace

void fullscreen_on_wide_monitor(GtkWindow *window)
{
    GdkDisplay *display = gtk_widget_get_display(GTK_WIDGET(window));
    monitor_choice chosen = choose_monitor(display);

    // Asked before the window is first shown, so that the window manager
    // places it on that monitor from the start: not every one honours a
    // move of a window it has already placed. The window also asks for the
    // monitor's place and size, which window managers that place new
    // windows by rules of their own (i3, fluxbox) take into account where
    // a position alone is ignored.
    //
    // With no window manager full-screen mode is never granted, and the
    // window would stay at its default size for ever; that same place and
    // size, which a bare X server grants at once, then covers the monitor.
    // With no wide monitor it covers the primary or the first one there.
    GdkMonitor *target = chosen.monitor;
    if (!target && !window_manager_fullscreens(display)) {
        target = gdk_display_get_primary_monitor(display);
        if (!target)
            target = gdk_display_get_monitor(display, 0);
    }
    if (target)
        place_over(window, target);
    if (chosen.index >= 0)
        gtk_window_fullscreen_on_monitor(window, gtk_window_get_screen(window), chosen.index);
    else
        gtk_window_fullscreen(window);

    // Before the window's own handlers, which may stop the emission.
    for (const char *signal : {"window-state-event", "configure-event"})
        g_signal_connect_data(window, signal, G_CALLBACK(check_fullscreen_monitor), nullptr, nullptr,
                              GConnectFlags(0));
}
