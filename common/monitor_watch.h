// SPDX-License-Identifier: GPL-3.0-or-later
// Watching the monitors of the running desktop for changes, without the
// toolkit: the X server's RandR notify events, and the Wayland
// compositor's outputs coming, going and changing. Each watch is a
// connection of its own whose descriptor the caller sleeps on in poll, so
// nothing runs until the window system sends something.
#pragma once

#include <string>

// What reading a watch found.
enum class watch_news { nothing, changed, gone };

struct monitor_watch {
    // The connection's descriptor: readable when something has come,
    // hung up when the window system has gone.
    int fd = -1;
    // Before the caller sleeps: sends what is queued, handles what was
    // read already. changed where that changed a monitor; gone where the
    // connection has failed.
    watch_news (*prepare)(monitor_watch &watch) = nullptr;
    // Once fd is readable: reads and handles what came.
    watch_news (*read)(monitor_watch &watch) = nullptr;
    void (*close)(monitor_watch &watch) = nullptr;
    void *state = nullptr;
};

// On the X server DISPLAY names: RandR's screen change, CRTC and output
// notifications, selected on the root window. False with why (no server,
// no RandR 1.5).
bool randr_watch(monitor_watch &watch, std::string &error);

// On the Wayland compositor WAYLAND_DISPLAY names: wl_output globals added
// and removed, each output's geometry, mode, scale and done, and
// xdg-output's logical place and size where the compositor offers it.
// False with why.
bool wayland_watch(monitor_watch &watch, std::string &error);
