// SPDX-License-Identifier: GPL-3.0-or-later
// The monitors the window can go on, as the window manager sees them, and
// the one the picture goes on.
#pragma once

#include "common/display_monitors.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

struct monitor_info {
    int index = 0;           // its place in the list
    GdkRectangle geometry{}; // in the toolkit's logical pixels, the size a full-screen window gets
    // The panel's own pixels: on X11 the server's, on Wayland the output's
    // mode (at 125 % not geometry times scale), else geometry times scale.
    int device_width = 0, device_height = 0;
    bool primary = false;
    GdkMonitor *gdk_monitor = nullptr; // the toolkit's own, when it lists this one
    // As the window system reports it, for the program's messages: its
    // connector, its place and size in the window system's layout, and
    // the scale the window is drawn at there.
    display_monitor shown;
    bool logical_layout = false; // the layout is in logical pixels, not device ones
};

// On X11 the server's active monitors, the ones window managers place
// windows on; the toolkit leaves out a monitor whose output the server
// still reports disconnected (a mode set on it since the last probe),
// though the screen shows it. Elsewhere the toolkit's monitors.
std::vector<monitor_info> list_monitors(GdkDisplay *display);

bool wide_enough(const monitor_info &monitor);

// The primary monitor where it is wide enough, otherwise the first wide one;
// null when none is.
const monitor_info *choose_monitor(const std::vector<monitor_info> &monitors);

// "monitor DUMMY1 (1920x1080 at 1280,0 in device pixels, scale 1)";
// in a layout in logical pixels, "monitor HEADLESS-2 (1280x800 at 1280,0
// in logical pixels, scale 2, 2560x1600 device pixels)"; "monitor #2 (...)"
// where the window system gives it no name. The wallpaper program's words.
std::string describe(const monitor_info &monitor);

// The monitor that holds most of the window, or null.
const monitor_info *monitor_of_window(const std::vector<monitor_info> &monitors, GtkWidget *window);

// "WIDTHxHEIGHT" in device pixels of the screen the window is on (the
// monitor that holds most of it, else the one the picture would go on,
// else the primary or the first): the size of a picture that fills it.
// Empty where no monitor is known.
std::string screen_size(GtkWidget *window);

// Calls changed whenever the monitors may have changed: the toolkit's
// monitors-changed, and on X11 the server's screen change notifications,
// which also tell of the monitors the toolkit leaves out.
void watch_monitors(GdkDisplay *display, void (*changed)());
