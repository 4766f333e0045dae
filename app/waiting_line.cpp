// SPDX-License-Identifier: GPL-3.0-or-later
// The line that says what the window is waiting for. The picture is drawn
// only into an area at least as wide as it; a window manager that tiles
// the window, keeps it on a narrow monitor or never grants full-screen
// mode would otherwise leave a black window and an idle program with no
// word of why. Where no monitor is wide enough (a HiDPI panel at scale 2),
// it says so, and what to do instead.
#include "app/app.h"
#include "app/monitor.h"
#include "render/picture.h"

#include <cstdio>
#include <string>

namespace {

// Full-screen mode, where it is granted, takes effect as the window maps:
// a few seconds is ample even on a loaded machine.
constexpr guint waiting_line_delay_ms = 5000;
constexpr guint waiting_recheck_ms = 1000;

GtkWidget *watched_window;
GtkWidget *watched_area;

bool narrower_than_picture()
{
    // The window's own size comes with the window manager's configure
    // event; the area's allocation follows on the next frame. Either one
    // wide enough means the window is.
    GdkWindow *own = gtk_widget_get_window(watched_window);
    return gtk_widget_get_allocated_width(watched_area) < picture_width
           && (!own || gdk_window_get_width(own) < picture_width);
}

// The line, and whether no monitor is wide enough: then no window on
// these monitors can ever be, and the line says so rather than that it
// waits (it still waits, for the monitors to change).
std::string waiting_line(bool &none_wide)
{
    std::vector<monitor_info> monitors = list_monitors(gtk_widget_get_display(watched_window));
    const monitor_info *shown_on = monitor_of_window(monitors, watched_window);
    char size[64];
    snprintf(size, sizeof size, "%dx%d", gtk_widget_get_allocated_width(watched_area),
             gtk_widget_get_allocated_height(watched_area));
    std::string line = std::string("it is ") + size;
    if (shown_on) {
        line += " on " + describe(*shown_on);
        if (wide_enough(*shown_on))
            line += ", which is wide enough";
    }
    bool any_wide = false;
    for (const monitor_info &monitor : monitors) {
        any_wide = any_wide || wide_enough(monitor);
        if (&monitor != shown_on)
            line += "; " + describe(monitor) + (wide_enough(monitor) ? " is wide enough" : " is too narrow");
    }
    if (!any_wide)
        line += "; no monitor is wide enough";
    none_wide = !any_wide;
    std::string wide = " a window at least " + std::to_string(picture_width) + " pixels wide: ";
    return (any_wide ? "stillframe: waiting for" + wide : "stillframe: no monitor can show the picture, which needs" + wide)
           + line;
}

gboolean waited(gpointer)
{
    if (picture_pass_begun())
        return G_SOURCE_REMOVE;
    // Wide enough now, but the pass has not begun: the window manager may
    // still narrow the window (awesome puts it full width for a moment,
    // then on the narrow monitor), so the watch goes on until it begins.
    if (!narrower_than_picture()) {
        g_timeout_add(waiting_recheck_ms, waited, nullptr);
        return G_SOURCE_REMOVE;
    }
    bool none_wide = false;
    std::string line = waiting_line(none_wide);
    std::string screen = screen_size(watched_window);
    // With no monitor wide enough, a terminal's user gets what the
    // notification says to do too: the picture at the panel's own pixels,
    // as a file or as the background. One write, the lines whole.
    std::string said = line + "\n" + (none_wide ? advice_lines(screen, true, true) + "\n" : "");
    fprintf(stderr, "%s", said.c_str());
    notify_desktop(std::string("Stillframe needs a ") + (none_wide ? "monitor" : "window") + " at least "
                       + std::to_string(picture_width) + " pixels wide",
                   line, screen, notification_span::waiting, none_wide);
    fullscreen_request_again();
    return G_SOURCE_REMOVE;
}

gboolean first_mapped(GtkWidget *window, GdkEvent *, gpointer)
{
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(first_mapped), nullptr);
    g_timeout_add(waiting_line_delay_ms, waited, nullptr);
    return FALSE;
}

} // namespace

void watch_window_width(GtkWidget *window, GtkWidget *area)
{
    watched_window = window;
    watched_area = area;
    g_signal_connect_data(window, "map-event", G_CALLBACK(first_mapped), nullptr, nullptr, GConnectFlags(0));
}
