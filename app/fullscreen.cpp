// SPDX-License-Identifier: GPL-3.0-or-later
// Full-screen mode on the monitor the picture fits: asked for before the
// window is first shown, and asked again, a few times at most, while the
// picture still waits for a full-width window: when the window manager
// puts the window full-screen on a narrow monitor although a wide one
// exists, when the monitors change, and when the waiting line is printed.
#include "app/app.h"
#include "app/monitor.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <initializer_list>

namespace {

// Requests after the first: a few, spaced out, never a loop. A window
// manager that keeps the window where it is after these keeps it there.
constexpr int max_requests_again = 3;
constexpr gint64 request_spacing_us = 2 * G_USEC_PER_SEC;
// Monitors change in bursts (one xrandr command sends several
// notifications): the request follows once they have settled.
constexpr guint monitors_settle_ms = 500;
// A window manager's answer comes in a few events within milliseconds;
// its steps of placing, a few tenths of a second apart at most.
constexpr guint window_settle_ms = 250;

GtkWindow *fullscreen_window;
int requests_again;
gint64 last_request_us;
guint monitors_settle_source;
guint window_settle_source;
guint spaced_request_source;

// Whether a window manager will carry out full-screen mode. Only X11 can be
// without one; a Wayland compositor always manages its windows.
bool window_manager_fullscreens(GdkDisplay *display)
{
    if (!GDK_IS_X11_DISPLAY(display))
        return true;
    return gdk_x11_screen_supports_net_wm_hint(gdk_display_get_default_screen(display),
                                               gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"));
}

int toolkit_index(GdkDisplay *display, GdkMonitor *monitor)
{
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; i++)
        if (gdk_display_get_monitor(display, i) == monitor)
            return i;
    return -1;
}

// Asks for the monitor's place and size, and then for full-screen mode
// there. Window managers that place windows by rules of their own (i3,
// fluxbox) take the place and size into account where a position alone is
// ignored.
void request_fullscreen_over(GtkWindow *window, const monitor_info &monitor)
{
    const GdkRectangle &g = monitor.geometry;
    gtk_window_move(window, g.x, g.y);
    GdkWindow *own = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gtk_widget_get_mapped(GTK_WIDGET(window)))
        gtk_window_set_default_size(window, g.width, g.height);
    else if (!own || !(gdk_window_get_state(own) & GDK_WINDOW_STATE_FULLSCREEN))
        gtk_window_resize(window, g.width, g.height);
    // A full-screen window gets no size of its own: a window manager that
    // takes a configure request as leave to float the window (dwm) would
    // make it an oversized window centred on the narrow monitor.
    GdkDisplay *display = gtk_widget_get_display(GTK_WIDGET(window));
    int index = monitor.gdk_monitor ? toolkit_index(display, monitor.gdk_monitor) : -1;
    // On X11 full-screen on a monitor is the move above and full-screen
    // mode; on Wayland it names the output, which needs the toolkit's own.
    // A Wayland compositor takes a request for the output the window is
    // full-screen on already as no change, and keeps the size it gave
    // then: the window leaves full-screen mode first, so that the
    // compositor sizes it anew for where it is now.
    if (!GDK_IS_X11_DISPLAY(display) && own && (gdk_window_get_state(own) & GDK_WINDOW_STATE_FULLSCREEN))
        gtk_window_unfullscreen(window);
    if (index >= 0)
        gtk_window_fullscreen_on_monitor(window, gtk_window_get_screen(window), index);
    else
        gtk_window_fullscreen(window);
    last_request_us = g_get_monotonic_time();
}

gboolean spaced_request(gpointer)
{
    spaced_request_source = 0;
    fullscreen_request_again();
    return G_SOURCE_REMOVE;
}

// The window full-screen exactly over a narrow monitor while a wide one
// exists: the window manager placed it by a layout it had before it knew
// every monitor, or by rules of its own. Or, on Wayland, full-screen on a
// wide monitor yet smaller than it: mutter 48, in its default layout,
// sizes a full-screen window before it is shown by the scale of the
// monitor it first meant it for (the primary), and keeps that size once
// the window is on the monitor asked for, at another scale (960x540 on a
// 1920x1080 monitor at scale 1 beside one at 2). The state alone is not
// enough: it is set before the window manager has placed the window,
// which meanwhile covers no monitor. Nor is a first look: a window manager
// answers in steps (the place, the state, the focus), and the toolkit's
// state holds the program's own wish until the answer's last step is
// read; one that refuses and puts the window over the narrow monitor
// would look, for that moment, as if it had granted it there.
gboolean check_fullscreen_monitor(gpointer)
{
    window_settle_source = 0;
    GtkWidget *window = GTK_WIDGET(fullscreen_window);
    GdkWindow *own = gtk_widget_get_window(window);
    if (picture_pass_begun() || !own || !gdk_window_is_viewable(own)
        || !(gdk_window_get_state(own) & GDK_WINDOW_STATE_FULLSCREEN))
        return G_SOURCE_REMOVE;
    std::vector<monitor_info> monitors = list_monitors(gtk_widget_get_display(window));
    const monitor_info *shown_on = monitor_of_window(monitors, window);
    GdkRectangle frame{};
    gdk_window_get_frame_extents(own, &frame);
    if (shown_on && !wide_enough(*shown_on) && gdk_rectangle_equal(&frame, &shown_on->geometry)
        && choose_monitor(monitors))
        fullscreen_request_again();
    else if (shown_on && wide_enough(*shown_on) && !GDK_IS_X11_DISPLAY(gtk_widget_get_display(window))
             && (frame.width < shown_on->geometry.width || frame.height < shown_on->geometry.height))
        fullscreen_request_again();
    return G_SOURCE_REMOVE;
}

// The window's place or state changed: looked at once it has settled.
gboolean window_changed(GtkWidget *, GdkEvent *, gpointer)
{
    if (picture_pass_begun())
        return FALSE;
    if (window_settle_source)
        g_source_remove(window_settle_source);
    window_settle_source = g_timeout_add(window_settle_ms, check_fullscreen_monitor, nullptr);
    return FALSE;
}

gboolean monitors_settled(gpointer)
{
    monitors_settle_source = 0;
    // Within the same spacing as any other request: a layout changed again
    // and again is asked for a few times, spaced out, not at every change.
    fullscreen_request_again();
    return G_SOURCE_REMOVE;
}

void monitors_changed()
{
    if (monitors_settle_source)
        g_source_remove(monitors_settle_source);
    monitors_settle_source = g_timeout_add(monitors_settle_ms, monitors_settled, nullptr);
}

} // namespace

void fullscreen_on_wide_monitor(GtkWindow *window)
{
    // Held for good: a timer of those below may come due in the same turn
    // of the main loop as the window's destruction.
    fullscreen_window = GTK_WINDOW(g_object_ref(window));
    GdkDisplay *display = gtk_widget_get_display(GTK_WIDGET(window));
    std::vector<monitor_info> monitors = list_monitors(display);
    const monitor_info *chosen = choose_monitor(monitors);

    // Asked before the window is first shown, so that the window manager
    // places it on that monitor from the start: not every one honours a
    // move of a window it has already placed.
    if (chosen) {
        request_fullscreen_over(window, *chosen);
    } else if (!window_manager_fullscreens(display) && !monitors.empty()) {
        // With no window manager full-screen mode is never granted, and the
        // window would stay at its default size for ever; the monitor's place
        // and size, which a bare X server grants at once, then cover it. With
        // no wide monitor that is the primary or the first one.
        auto primary = std::find_if(monitors.begin(), monitors.end(), [](auto &m) { return m.primary; });
        request_fullscreen_over(window, primary != monitors.end() ? *primary : monitors.front());
    } else {
        gtk_window_fullscreen(window);
        last_request_us = g_get_monotonic_time();
    }

    // Before the window's own handlers, which may stop the emission.
    for (const char *signal : {"window-state-event", "configure-event"})
        g_signal_connect_data(window, signal, G_CALLBACK(window_changed), nullptr, nullptr, GConnectFlags(0));
    watch_monitors(display, monitors_changed);
}

bool fullscreen_request_placement()
{
    GtkWindow *window = fullscreen_window;
    if (!window || picture_pass_begun())
        return false;
    std::vector<monitor_info> monitors = list_monitors(gtk_widget_get_display(GTK_WIDGET(window)));
    const monitor_info *chosen = choose_monitor(monitors);
    if (!chosen)
        return false;
    request_fullscreen_over(window, *chosen);
    return true;
}

// Asks once more for the chosen monitor, within the limits above; nothing
// once the pass has begun: the picture stays where it is drawn.
void fullscreen_request_again()
{
    GtkWindow *window = fullscreen_window;
    if (!window || picture_pass_begun() || requests_again >= max_requests_again)
        return;
    // Too soon after the last one: once the spacing is over, then.
    gint64 wait_us = last_request_us + request_spacing_us - g_get_monotonic_time();
    if (wait_us > 0) {
        if (!spaced_request_source)
            spaced_request_source = g_timeout_add(guint(wait_us / 1000 + 1), spaced_request, nullptr);
        return;
    }
    std::vector<monitor_info> monitors = list_monitors(gtk_widget_get_display(GTK_WIDGET(window)));
    const monitor_info *chosen = choose_monitor(monitors);
    if (!chosen)
        return;
    requests_again++;
    // Where the window already is full-screen, the window manager may move
    // it or keep it: openbox moves it; i3 and fluxbox keep a full-screen
    // window where it is, and the waiting line then says where it waits.
    request_fullscreen_over(window, *chosen);
}
