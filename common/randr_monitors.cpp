// SPDX-License-Identifier: GPL-3.0-or-later
// The X server's monitors, as RandR 1.5 lists them: what Xinerama reports
// and window managers lay out.
#include "common/display_monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

int randr_event_base(Display *display)
{
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(display, &event_base, &error_base) || !XRRQueryVersion(display, &major, &minor)
        || major * 100 + minor < 105)
        return -1;
    return event_base;
}

std::vector<display_monitor> randr_monitors(Display *display)
{
    std::vector<display_monitor> monitors;
    if (randr_event_base(display) < 0)
        return monitors;
    int count = 0;
    // Active monitors only: one whose output is off holds no place.
    XRRMonitorInfo *found = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    if (!found)
        return monitors;
    for (int i = 0; i < count; i++) {
        display_monitor monitor;
        if (char *name = XGetAtomName(display, found[i].name)) {
            monitor.name = name;
            XFree(name);
        }
        monitor.x = found[i].x;
        monitor.y = found[i].y;
        monitor.width = monitor.layout_width = found[i].width;
        monitor.height = monitor.layout_height = found[i].height;
        monitor.primary = found[i].primary;
        monitors.push_back(monitor);
    }
    XRRFreeMonitors(found);
    return monitors;
}
