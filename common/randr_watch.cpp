// SPDX-License-Identifier: GPL-3.0-or-later
// The X server's monitors watched: RandR's screen change, CRTC change and
// output change notifications on the root window, each of which may mean
// a monitor came, went, or changed its mode or place.
#include "common/monitor_watch.h"

#include "common/display_monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace {

struct randr_state {
    Display *display = nullptr;
    int event_base = 0;
};

// Handles every event Xlib holds, reading what the socket holds first;
// never waits.
watch_news handle_events(monitor_watch &watch)
{
    auto *state = static_cast<randr_state *>(watch.state);
    bool changed = false;
    while (XPending(state->display)) {
        XEvent event;
        XNextEvent(state->display, &event);
        if (event.type == state->event_base + RRScreenChangeNotify || event.type == state->event_base + RRNotify) {
            // Keeps Xlib's idea of the screen's size current.
            XRRUpdateConfiguration(&event);
            changed = true;
        }
    }
    return changed ? watch_news::changed : watch_news::nothing;
}

watch_news prepare(monitor_watch &watch)
{
    auto *state = static_cast<randr_state *>(watch.state);
    XFlush(state->display);
    // Events read along with a reply are held by Xlib, not the socket.
    return XQLength(state->display) ? handle_events(watch) : watch_news::nothing;
}

void close_watch(monitor_watch &watch)
{
    auto *state = static_cast<randr_state *>(watch.state);
    XCloseDisplay(state->display);
    delete state;
    watch.state = nullptr;
    watch.fd = -1;
}

} // namespace

bool randr_watch(monitor_watch &watch, std::string &error)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        const char *name = XDisplayName(nullptr);
        error = std::string("cannot open the X display ") + (name && *name ? name : "(DISPLAY is not set)");
        return false;
    }
    int event_base = randr_event_base(display);
    if (event_base < 0) {
        XCloseDisplay(display);
        error = "the X server has no RandR 1.5, whose events tell when a monitor changes";
        return false;
    }
    XRRSelectInput(display, DefaultRootWindow(display),
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    XSync(display, False);
    watch.state = new randr_state{display, event_base};
    watch.fd = ConnectionNumber(display);
    watch.prepare = prepare;
    watch.read = handle_events;
    watch.close = close_watch;
    return true;
}
