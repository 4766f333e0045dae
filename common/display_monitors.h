// SPDX-License-Identifier: GPL-3.0-or-later
// The monitors of the running desktop as the window system itself reports
// them, without the toolkit: the X server's RandR monitors and the Wayland
// compositor's outputs. The window program matches them to the toolkit's
// monitors; the wallpaper program draws a picture for each. Both name and
// describe them with the same words, written here.
#pragma once

#include <string>
#include <vector>

struct _XDisplay;
struct wl_display;

struct display_monitor {
    // The output's connector (DUMMY0, HDMI-A-1, HEADLESS-1, Meta-0): the
    // RandR output on X11; on Wayland from wl_output 4 or xdg-output 2,
    // where the compositor offers either; may be empty.
    std::string name;
    // Its place in the window system's layout: the server's pixels on
    // X11; on Wayland the compositor's space, xdg-output's where the
    // compositor offers it, as the toolkit places its monitors (logical
    // pixels under sway and weston, device pixels in mutter's default).
    int x = 0, y = 0;
    int width = 0, height = 0; // the panel's own (device) pixels, a turned output's sides swapped
    // The scale as the desktop's settings give it: the mode over the
    // logical size where the compositor lays out in logical pixels (1.25
    // where the output reports the whole number 2), else the output's own
    // whole number; 1 on X11.
    double scale = 1;
    // Its size in that layout: the server's pixels on X11; on Wayland
    // xdg-output's logical size, which in GNOME's default layout, in
    // device pixels, is the mode's; without xdg-output the mode over the
    // output's scale.
    int layout_width = 0, layout_height = 0;
    bool primary = false; // the server's primary monitor; never on Wayland
};

// RandR 1.5's active monitors. Empty where the server has no RandR 1.5.
std::vector<display_monitor> randr_monitors(_XDisplay *display);

// Where the server has RandR 1.5, the first of its event numbers (a screen
// change is this plus RRScreenChangeNotify); else -1.
int randr_event_base(_XDisplay *display);

// Each output's current mode, asked on an event queue of its own so that
// none of a toolkit's events is handled here. Empty where the compositor
// does not answer.
std::vector<display_monitor> wayland_outputs(wl_display *display);

// Whether the layout is in logical pixels, not the panels' own: where some
// monitor's size there is not its device size (sway, weston, a scale above
// 1). X11 and GNOME's default layout are in device pixels.
bool layout_in_logical_pixels(const std::vector<display_monitor> &monitors);

// A monitor in messages: its connector, else "#2", its place in the
// window system's list counted from 1, which no connector's name is.
std::string monitor_label(const std::string &name, std::size_t index);

// "1920x1080", as sizes are written in file names and messages.
std::string size_text(int width, int height);
// A scale to two decimals at most, as desktops offer scales (1.25, 1.5,
// 1.75), with a point whatever LC_NUMERIC says: a comma would read as a
// place.
std::string scale_text(double scale);

// Its size and place in the layout's unit, said, and its scale; in
// logical pixels its device size too. "1920x1080 at 1280,0 in device
// pixels, scale 1"; "1280x800 at 1280,0 in logical pixels, scale 2,
// 2560x1600 device pixels". The scale written with a point in any locale.
std::string monitor_extent(const display_monitor &monitor, bool logical_layout);
