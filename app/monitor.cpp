// SPDX-License-Identifier: GPL-3.0-or-later
// The monitors the window can go on, and the one the picture goes on.
#include "app/monitor.h"
#include "common/display_monitors.h"
#include "render/picture.h"

#include <X11/extensions/Xrandr.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <string>

namespace {

// The toolkit's monitors on Wayland with what the compositor's outputs
// tell of them: each output's mode, turned as the output is, and its
// connector, where its place matches the monitor's. The toolkit keeps only
// the logical size and a whole-number scale, which at 125 % is 2: the mode
// is what tells that the compositor then shows the window at another size
// than the toolkit draws it. In GNOME's default layout, which is in device
// pixels, the toolkit's size is the mode's; a full-screen window gets the
// mode over the scale.
void add_wayland_outputs(GdkDisplay *display, std::vector<monitor_info> &monitors)
{
    std::vector<display_monitor> outputs = wayland_outputs(gdk_wayland_display_get_wl_display(display));
    for (monitor_info &monitor : monitors) {
        for (const display_monitor &output : outputs) {
            if (output.x != monitor.geometry.x || output.y != monitor.geometry.y)
                continue;
            monitor.device_width = output.width;
            monitor.device_height = output.height;
            monitor.shown = output;
            if (output.scale > 1 && output.layout_width == output.width && output.layout_height == output.height) {
                monitor.geometry.width = output.width / int(output.scale);
                monitor.geometry.height = output.height / int(output.scale);
            }
            break;
        }
    }
}

std::vector<monitor_info> toolkit_monitors(GdkDisplay *display)
{
    std::vector<monitor_info> monitors;
    GdkMonitor *primary = gdk_display_get_primary_monitor(display);
    bool x11 = GDK_IS_X11_DISPLAY(display);
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; i++) {
        GdkMonitor *monitor = gdk_display_get_monitor(display, i);
        monitor_info info;
        info.index = i;
        gdk_monitor_get_geometry(monitor, &info.geometry);
        int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
        info.device_width = info.geometry.width * scale;
        info.device_height = info.geometry.height * scale;
        info.primary = monitor == primary;
        info.gdk_monitor = monitor;
        // What the window system would say, as the toolkit has it: on X11
        // the output's name is its model there, and the server counts in
        // device pixels; a Wayland output's model is no connector.
        const GdkRectangle &g = info.geometry;
        display_monitor &shown = info.shown;
        const char *model = gdk_monitor_get_model(monitor);
        shown.name = x11 && model ? model : "";
        shown.width = info.device_width;
        shown.height = info.device_height;
        shown.scale = scale;
        int layout_scale = x11 ? scale : 1;
        shown.x = g.x * layout_scale;
        shown.y = g.y * layout_scale;
        shown.layout_width = g.width * layout_scale;
        shown.layout_height = g.height * layout_scale;
        monitors.push_back(info);
    }
    return monitors;
}

// The server's monitors, in the toolkit's logical pixels beside the
// server's own. Empty where the server has no RandR 1.5.
std::vector<monitor_info> server_monitors(GdkDisplay *display, const std::vector<monitor_info> &toolkit)
{
    std::vector<monitor_info> monitors;
    std::vector<display_monitor> found = randr_monitors(GDK_DISPLAY_XDISPLAY(display));
    // The toolkit counts in logical pixels, one scale for the whole screen
    // on X11; the server in device pixels.
    int scale = toolkit.empty() ? 1 : std::max(1, gdk_monitor_get_scale_factor(toolkit.front().gdk_monitor));
    for (size_t i = 0; i < found.size(); i++) {
        monitor_info info;
        info.index = int(i);
        info.geometry = {found[i].x / scale, found[i].y / scale, found[i].width / scale, found[i].height / scale};
        info.device_width = found[i].width;
        info.device_height = found[i].height;
        info.primary = found[i].primary;
        for (const monitor_info &listed : toolkit)
            if (gdk_rectangle_equal(&listed.geometry, &info.geometry))
                info.gdk_monitor = listed.gdk_monitor;
        // The server has no scale of its own: the window's is the toolkit's.
        info.shown = found[i];
        info.shown.scale = scale;
        monitors.push_back(info);
    }
    return monitors;
}

// Every monitor told in the layout's one unit.
std::vector<monitor_info> in_layout_unit(std::vector<monitor_info> monitors)
{
    std::vector<display_monitor> shown;
    for (const monitor_info &monitor : monitors)
        shown.push_back(monitor.shown);
    bool logical = layout_in_logical_pixels(shown);
    for (monitor_info &monitor : monitors)
        monitor.logical_layout = logical;
    return monitors;
}

} // namespace

std::vector<monitor_info> list_monitors(GdkDisplay *display)
{
    std::vector<monitor_info> toolkit = toolkit_monitors(display);
    if (GDK_IS_WAYLAND_DISPLAY(display))
        add_wayland_outputs(display, toolkit);
    if (!GDK_IS_X11_DISPLAY(display))
        return in_layout_unit(toolkit);
    std::vector<monitor_info> server = server_monitors(display, toolkit);
    return in_layout_unit(server.empty() ? toolkit : server);
}

bool wide_enough(const monitor_info &monitor)
{
    return monitor.geometry.width >= picture_width;
}

const monitor_info *choose_monitor(const std::vector<monitor_info> &monitors)
{
    const monitor_info *first_wide = nullptr;
    for (const monitor_info &monitor : monitors) {
        if (!wide_enough(monitor))
            continue;
        if (monitor.primary)
            return &monitor;
        if (!first_wide)
            first_wide = &monitor;
    }
    return first_wide;
}

std::string describe(const monitor_info &monitor)
{
    return "monitor " + monitor_label(monitor.shown.name, std::size_t(monitor.index)) + " ("
           + monitor_extent(monitor.shown, monitor.logical_layout) + ")";
}

const monitor_info *monitor_of_window(const std::vector<monitor_info> &monitors, GtkWidget *window)
{
    GdkWindow *own = gtk_widget_get_window(window);
    if (!own)
        return nullptr;
    // A Wayland client cannot know where its window is; the toolkit knows
    // which outputs it has entered.
    GdkDisplay *display = gtk_widget_get_display(window);
    if (!GDK_IS_X11_DISPLAY(display)) {
        GdkMonitor *entered = gdk_display_get_monitor_at_window(display, own);
        for (const monitor_info &monitor : monitors)
            if (monitor.gdk_monitor == entered)
                return &monitor;
        return nullptr;
    }
    GdkRectangle frame{};
    gdk_window_get_frame_extents(own, &frame);
    const monitor_info *most = nullptr;
    int most_area = 0;
    for (const monitor_info &monitor : monitors) {
        GdkRectangle overlap{};
        if (!gdk_rectangle_intersect(&frame, &monitor.geometry, &overlap))
            continue;
        if (overlap.width * overlap.height > most_area) {
            most_area = overlap.width * overlap.height;
            most = &monitor;
        }
    }
    return most;
}

std::string screen_size(GtkWidget *window)
{
    std::vector<monitor_info> monitors = list_monitors(gtk_widget_get_display(window));
    if (monitors.empty())
        return "";
    const monitor_info *screen = monitor_of_window(monitors, window);
    if (!screen)
        screen = choose_monitor(monitors);
    if (!screen) {
        auto primary = std::find_if(monitors.begin(), monitors.end(), [](auto &m) { return m.primary; });
        screen = primary != monitors.end() ? &*primary : &monitors.front();
    }
    return size_text(screen->device_width, screen->device_height);
}

namespace {

void (*monitors_changed)();
int screen_change_event = -1;

void toolkit_monitors_changed(GdkScreen *, gpointer)
{
    monitors_changed();
}

// The toolkit already selects these on the root window; this only looks.
GdkFilterReturn server_event(GdkXEvent *xevent, GdkEvent *, gpointer)
{
    if (static_cast<XEvent *>(xevent)->type == screen_change_event)
        monitors_changed();
    return GDK_FILTER_CONTINUE;
}

} // namespace

void watch_monitors(GdkDisplay *display, void (*changed)())
{
    monitors_changed = changed;
    g_signal_connect_data(gdk_display_get_default_screen(display), "monitors-changed",
                          G_CALLBACK(toolkit_monitors_changed), nullptr, nullptr, GConnectFlags(0));
    if (!GDK_IS_X11_DISPLAY(display))
        return;
    int events = randr_event_base(GDK_DISPLAY_XDISPLAY(display));
    if (events < 0)
        return;
    screen_change_event = events + RRScreenChangeNotify;
    gdk_window_add_filter(nullptr, server_event, nullptr);
}
