// SPDX-License-Identifier: GPL-3.0-or-later
// The monitors the window can go on, and the one the picture goes on.
#include "app/monitor.h"
#include "render/picture.h"

#include <X11/extensions/Xrandr.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A Wayland output as it describes itself: its place in the compositor's
// space and its current mode, in the panel's own pixels. The toolkit keeps
// only the logical size (what xdg-output reports) and a whole-number
// scale, which at 125 % is 2: the mode is what tells that the compositor
// then shows the window at another size than the toolkit draws it.
struct output_mode {
    int x = 0, y = 0;
    int width = 0, height = 0;
    int transform = WL_OUTPUT_TRANSFORM_NORMAL;
    bool current = false;
};

void output_geometry(void *data, wl_output *, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char *,
                     const char *, int32_t transform)
{
    auto *mode = static_cast<output_mode *>(data);
    mode->x = x;
    mode->y = y;
    mode->transform = transform;
}

void output_mode_event(void *data, wl_output *, uint32_t flags, int32_t width, int32_t height, int32_t)
{
    auto *mode = static_cast<output_mode *>(data);
    if (!(flags & WL_OUTPUT_MODE_CURRENT))
        return;
    mode->width = width;
    mode->height = height;
    mode->current = true;
}

void output_done(void *, wl_output *) {}
void output_scale(void *, wl_output *, int32_t) {}
// Sent only from version 4, which is not asked for.
void output_text(void *, wl_output *, const char *) {}

const wl_output_listener output_listener = {output_geometry, output_mode_event, output_done, output_scale,
                                            output_text, output_text};

struct bound_outputs {
    wl_registry *registry = nullptr;
    std::vector<std::pair<wl_output *, output_mode *>> outputs;
};

void registry_global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    if (strcmp(interface, wl_output_interface.name) != 0)
        return;
    auto *bound = static_cast<bound_outputs *>(data);
    auto *output = static_cast<wl_output *>(
        wl_registry_bind(registry, name, &wl_output_interface, std::min<uint32_t>(version, 2)));
    auto *mode = new output_mode;
    wl_output_add_listener(output, &output_listener, mode);
    bound->outputs.emplace_back(output, mode);
}

void registry_global_remove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registry_listener = {registry_global, registry_global_remove};

// The outputs' modes, asked of the compositor on a queue of the program's
// own, so that none of the toolkit's own events is handled here. Empty
// where the compositor does not answer.
std::vector<output_mode> wayland_output_modes(GdkDisplay *display)
{
    std::vector<output_mode> modes;
    wl_display *wayland = gdk_wayland_display_get_wl_display(display);
    wl_event_queue *queue = wl_display_create_queue(wayland);
    auto *wrapped = static_cast<wl_display *>(wl_proxy_create_wrapper(wayland));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapped), queue);
    bound_outputs bound;
    bound.registry = wl_display_get_registry(wrapped);
    wl_registry_add_listener(bound.registry, &registry_listener, &bound);
    // The first round trip brings the outputs, the second their modes.
    if (wl_display_roundtrip_queue(wayland, queue) >= 0 && wl_display_roundtrip_queue(wayland, queue) >= 0)
        for (auto &[output, mode] : bound.outputs)
            if (mode->current)
                modes.push_back(*mode);
    for (auto &[output, mode] : bound.outputs) {
        wl_output_destroy(output);
        delete mode;
    }
    wl_registry_destroy(bound.registry);
    wl_proxy_wrapper_destroy(wrapped);
    wl_event_queue_destroy(queue);
    return modes;
}

// The device sizes of the toolkit's monitors on Wayland: each output's
// mode, turned as the output is, where its place matches the monitor's.
void add_wayland_modes(GdkDisplay *display, std::vector<monitor_info> &monitors)
{
    std::vector<output_mode> modes = wayland_output_modes(display);
    for (monitor_info &monitor : monitors) {
        for (const output_mode &mode : modes) {
            if (mode.x != monitor.geometry.x || mode.y != monitor.geometry.y)
                continue;
            bool turned = mode.transform == WL_OUTPUT_TRANSFORM_90 || mode.transform == WL_OUTPUT_TRANSFORM_270
                          || mode.transform == WL_OUTPUT_TRANSFORM_FLIPPED_90
                          || mode.transform == WL_OUTPUT_TRANSFORM_FLIPPED_270;
            monitor.device_width = turned ? mode.height : mode.width;
            monitor.device_height = turned ? mode.width : mode.height;
            break;
        }
    }
}

// Where the server has RandR 1.5, the first of its event numbers; else -1.
int randr_events(Display *xdisplay)
{
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(xdisplay, &event_base, &error_base) || !XRRQueryVersion(xdisplay, &major, &minor)
        || major * 100 + minor < 105)
        return -1;
    return event_base;
}

std::vector<monitor_info> toolkit_monitors(GdkDisplay *display)
{
    std::vector<monitor_info> monitors;
    GdkMonitor *primary = gdk_display_get_primary_monitor(display);
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; i++) {
        GdkMonitor *monitor = gdk_display_get_monitor(display, i);
        monitor_info info;
        info.index = i;
        const char *model = gdk_monitor_get_model(monitor);
        info.model = model ? model : "";
        gdk_monitor_get_geometry(monitor, &info.geometry);
        info.scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
        info.device_width = info.geometry.width * info.scale;
        info.device_height = info.geometry.height * info.scale;
        info.primary = monitor == primary;
        info.gdk_monitor = monitor;
        monitors.push_back(info);
    }
    return monitors;
}

// RandR 1.5's monitors, active ones only: what Xinerama reports and window
// managers lay out. Empty where the server has no RandR 1.5.
std::vector<monitor_info> server_monitors(GdkDisplay *display, const std::vector<monitor_info> &toolkit)
{
    std::vector<monitor_info> monitors;
    Display *xdisplay = GDK_DISPLAY_XDISPLAY(display);
    if (randr_events(xdisplay) < 0)
        return monitors;
    int count = 0;
    XRRMonitorInfo *found = XRRGetMonitors(xdisplay, DefaultRootWindow(xdisplay), True, &count);
    if (!found)
        return monitors;
    // The toolkit counts in logical pixels, one scale for the whole screen
    // on X11; the server in device pixels.
    int scale = toolkit.empty() ? 1 : std::max(1, gdk_monitor_get_scale_factor(toolkit.front().gdk_monitor));
    for (int i = 0; i < count; i++) {
        monitor_info info;
        info.index = i;
        if (char *name = XGetAtomName(xdisplay, found[i].name)) {
            info.model = name;
            XFree(name);
        }
        info.geometry = {found[i].x / scale, found[i].y / scale, found[i].width / scale, found[i].height / scale};
        info.scale = scale;
        info.device_width = found[i].width;
        info.device_height = found[i].height;
        info.primary = found[i].primary;
        for (const monitor_info &listed : toolkit)
            if (gdk_rectangle_equal(&listed.geometry, &info.geometry))
                info.gdk_monitor = listed.gdk_monitor;
        monitors.push_back(info);
    }
    XRRFreeMonitors(found);
    return monitors;
}

} // namespace

std::vector<monitor_info> list_monitors(GdkDisplay *display)
{
    std::vector<monitor_info> toolkit = toolkit_monitors(display);
    if (GDK_IS_WAYLAND_DISPLAY(display))
        add_wayland_modes(display, toolkit);
    if (!GDK_IS_X11_DISPLAY(display))
        return toolkit;
    std::vector<monitor_info> server = server_monitors(display, toolkit);
    return server.empty() ? toolkit : server;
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
    const GdkRectangle &g = monitor.geometry;
    // Beside the logical size the user's own numbers: the scale as the
    // desktop's settings give it (1.25 for 125 %) and the panel's pixels.
    std::string scaled;
    if (monitor.scale > 1 || monitor.device_width != g.width || monitor.device_height != g.height) {
        char scale[32];
        if (monitor.device_width == g.width * monitor.scale || g.width <= 0)
            snprintf(scale, sizeof scale, "%d", monitor.scale);
        else
            snprintf(scale, sizeof scale, "%g", std::round(100.0 * monitor.device_width / g.width) / 100);
        scaled = std::string(" at scale ") + scale + " (" + std::to_string(monitor.device_width) + "x"
                 + std::to_string(monitor.device_height) + " pixels)";
    }
    char text[384];
    snprintf(text, sizeof text, "monitor %d (%s%s%dx%d%s at %d,%d)", monitor.index, monitor.model.c_str(),
             monitor.model.empty() ? "" : ", ", g.width, g.height, scaled.c_str(), g.x, g.y);
    return text;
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
    return std::to_string(screen->device_width) + "x" + std::to_string(screen->device_height);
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
    int events = randr_events(GDK_DISPLAY_XDISPLAY(display));
    if (events < 0)
        return;
    screen_change_event = events + RRScreenChangeNotify;
    gdk_window_add_filter(nullptr, server_event, nullptr);
}
