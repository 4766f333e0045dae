// SPDX-License-Identifier: GPL-3.0-or-later
// --follow: the background set as a run sets it, then kept at each
// monitor's own pixels for the rest of the session. The program sleeps in
// poll on a connection of its own to the window system (common/'s monitor
// watch): nothing runs while nothing changes, and each drawing is made in
// a process of its own, so that none of the GL driver nor the memory a
// drawing takes is kept while it waits. A change starts a short settling
// time, which each further change of the burst starts again; then the
// monitors are asked again, and only where they differ from those last set
// is anything drawn or set, after checking that the background shown is
// still the program's. --restore ends it through the name it holds for
// its session.
#include "wallpaper/program.h"

#include "common/monitor_watch.h"
#include "common/program_names.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// How long the monitors must stay unchanged before they are asked again:
// a dock, or a desktop's daemon giving a new monitor its mode, brings its
// changes closer together than this, so that they make one drawing.
constexpr auto settling_time = std::chrono::milliseconds(500);

monitor_watch watch;

// The follower's name for its session (only_follower), listening: a
// connection to it from the same user is --restore's request to end.
int follower_socket = -1;

// The session has ended: the process ends at once, status 0, and the
// drawing's process with it (its SIGTERM removes the picture it was
// writing), but never in the middle of a change of the desktop's
// settings. Called from the session watch's thread, or from Xlib on a
// connection it lost; the lock is never given back. line: said first,
// where not empty.
[[noreturn]] void session_ended(const char *line = "")
{
    settings_lock.lock();
    if (pid_t child = drawing.load()) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    if (*line) {
        fprintf(stdout, "%s\n", line);
        fflush(stdout);
    }
    _exit(0);
}

// Whether a connection to the follower's name comes from a process of the
// same user: the abstract namespace has no permissions, so anyone can
// connect, and only the user's own --restore may end it.
bool same_user(int connection)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    return getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid();
}

// While the main thread draws or sets the pictures it reads nothing from
// the watch: this thread sees the session end then. It asks poll for the
// hang-up alone, so what the window system sends meanwhile does not wake
// it; and it takes --restore's request to end, whatever the main thread is
// doing. The request's connection stays open until the process ends, so
// that --restore, which waits for it to close, restores only then.
void watch_session(int fd)
{
    pollfd watched[2] = {{fd, POLLRDHUP, 0}, {follower_socket, POLLIN, 0}};
    for (;;) {
        if (poll(watched, follower_socket >= 0 ? 2 : 1, -1) <= 0)
            continue;
        if (watched[0].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))
            session_ended();
        if (!(watched[1].revents & POLLIN))
            continue;
        int request = accept4(follower_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (request < 0)
            continue;
        if (same_user(request))
            session_ended("--restore was run: following ends, and the background is left to it");
        close(request);
    }
}

// Xlib's call when a connection breaks (the watch's, or a desktop's own
// while it sets the root window): the X server has gone with the session.
int x_connection_lost(Display *)
{
    session_ended();
}

bool same_monitors(const std::vector<display_monitor> &a, const std::vector<display_monitor> &b)
{
    auto same = [](const display_monitor &m, const display_monitor &n) {
        return m.name == n.name && m.x == n.x && m.y == n.y && m.width == n.width && m.height == n.height &&
               m.scale == n.scale && m.layout_width == n.layout_width && m.layout_height == n.layout_height;
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
}

// Each monitor as the dry run lists it: "DUMMY0 1280x1024 at 0,0 in
// device pixels, scale 1; DUMMY1 ...".
std::string monitors_text(const std::vector<display_monitor> &monitors)
{
    bool logical = layout_in_logical_pixels(monitors);
    std::string text;
    for (std::size_t i = 0; i < monitors.size(); i++)
        text += (i ? "; " : "") + monitor_label(monitors[i].name, i) + " " + monitor_extent(monitors[i], logical);
    return text;
}

// What a setting took from the heap (the desktop's copy of the pictures,
// for the root window's), given back to the system, not kept while the
// program waits.
void give_back_memory()
{
    malloc_trim(0);
}

// The follower's name for its session, in the abstract socket namespace:
// the program, the user and the display.
socklen_t follower_address(const session &found, sockaddr_un &address)
{
    std::string display;
    if (found.system == window_system::x11) {
        const char *name = getenv("DISPLAY");
        display = std::string("x11 ") + (name ? name : "");
    } else {
        const char *runtime = getenv("XDG_RUNTIME_DIR"), *name = getenv("WAYLAND_DISPLAY");
        display = std::string("wayland ") + (name && name[0] == '/' ? "" : std::string(runtime ? runtime : "") + "/") +
                  (name ? name : "wayland-0");
    }
    std::string key = std::string(program_name) + " --follow " + std::to_string(getuid()) + " " + display;
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    std::size_t length = std::min(key.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, key.data(), length);
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
}

// One follower a session: a second would draw and set everything twice.
// The first holds its name, which goes with the process, whatever ends it,
// and listens on it for --restore; false where another process holds it.
bool only_follower(const session &found)
{
    sockaddr_un address;
    socklen_t length = follower_address(found, address);
    int held = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (held < 0)
        return true;
    if (bind(held, reinterpret_cast<sockaddr *>(&address), length) == 0) {
        // Held until the process ends.
        if (listen(held, 4) == 0)
            follower_socket = held;
        return true;
    }
    close(held);
    return errno != EADDRINUSE;
}

// A failure while following has been said: it goes out as a notification
// too, where standard error is no terminal, and following goes on.
void failed_while_following()
{
    send_notice("The picture was not set as the background", take_outcome());
}

// After the monitors settled: nothing where they are those last set; else,
// where the background is still the program's, the pictures for them. -1
// to go on following, or the status to end with.
int monitors_changed(const session &found, wallpaper_set &applied, bool progress)
{
    std::vector<display_monitor> monitors;
    std::string error;
    if (!find_monitors(found.system, monitors, error)) {
        // Every output off (a lid closed, the last monitor unplugged):
        // nothing to draw until one comes back.
        if (error.rfind("no monitor", 0) == 0)
            return -1;
        failure(error);
        failed_while_following();
        return -1;
    }
    if (same_monitors(monitors, applied.monitors))
        return -1;
    const desktop &chosen = *found.chosen;
    switch (chosen.owner(applied, error)) {
    case background_owner::program: break;
    case background_owner::other:
        say(stdout, std::string("the background on ") + chosen.title +
                        " is no longer this program's: another was chosen, and it is left as it is; following ends");
        return 0;
    case background_owner::unknown:
        failure(std::string("cannot tell whether the background on ") + chosen.title +
                " is still this program's, so it is left as it is for these monitors: " + error);
        failed_while_following();
        return -1;
    }
    // Not kept for a notification, which says the failure alone.
    printf("the monitors changed: %s\n", monitors_text(monitors).c_str());
    fflush(stdout);
    wallpaper_set set;
    int status = set_monitors(found, monitors, progress, false, true, set);
    give_back_memory();
    if (status == 0) {
        applied = set;
        take_outcome();
    } else {
        failed_while_following();
    }
    return -1;
}

// At the start of a --follow that the user did not ask for just now (the
// login's), whether it may set the background. Where the desktop keeps
// its background from one session to the next and the program has set it
// before (its saved settings are there): whether the background shown is
// still the one the program last set, for whatever monitors that was
// (else for these). Another chosen since is the user's choice, left as it
// is: false, status 0; where the desktop cannot tell, it is left too:
// false, status 1, as a first setting that fails. On sway and a plain X
// server, which forget the background as the session ends, this run is
// what sets it each login.
bool may_set_at_start(const desktop &chosen, const std::vector<display_monitor> &monitors, int &status)
{
    if (!keeps_background(chosen) || !settings_saved(saved_settings_path(chosen)))
        return true;
    wallpaper_set last;
    if (!read_last_set(chosen, last))
        last = picture_set(monitors, pictures_folder());
    std::string error;
    switch (chosen.owner(last, error)) {
    case background_owner::program: return true;
    case background_owner::other:
        say(stdout, std::string("the background on ") + chosen.title +
                        " is no longer this program's: another was chosen since it was set, and it is left as it "
                        "is; not following the monitors (" + command_self(program_name) + " sets it again)");
        status = 0;
        return false;
    case background_owner::unknown:
        status = failure(std::string("cannot tell whether the background on ") + chosen.title +
                         " is still this program's, so it is left as it is, and the monitors are not followed: " +
                         error);
        return false;
    }
    return true;
}

} // namespace

int follow(const session &found, const std::vector<display_monitor> &monitors, bool progress, bool asked)
{
    std::string error;
    if (!only_follower(found)) {
        say(stdout, "already following the monitors in this session: another " + std::string(program_name) +
                        " --follow is running");
        return 0;
    }
    int status = -1;
    if (!asked && found.chosen && !may_set_at_start(*found.chosen, monitors, status))
        return status;
    bool watching = found.system == window_system::x11 ? randr_watch(watch, error) : wayland_watch(watch, error);
    if (!watching)
        return failure("cannot follow the monitors: " + error);
    if (found.system == window_system::x11)
        XSetIOErrorHandler(x_connection_lost);
    try {
        // Detached: the process ends through exit or _exit, which end it too.
        std::thread(watch_session, watch.fd).detach();
    } catch (const std::system_error &) {
        return failure("cannot follow the monitors: no thread to watch for the session's end");
    }
    // Asked again now that the watch is there, so that no change between
    // the two is missed.
    std::vector<display_monitor> now = monitors;
    if (!find_monitors(found.system, now, error))
        return failure(error);
    wallpaper_set applied;
    status = set_monitors(found, now, progress, true, true, applied);
    give_back_memory();
    if (status != 0)
        return status;
    say(stdout, "following the monitors until the session ends");
    take_outcome();

    using clock = std::chrono::steady_clock;
    bool settling = false;
    clock::time_point settled;
    auto changed = [&] {
        settling = true;
        settled = clock::now() + settling_time;
    };
    for (;;) {
        switch (watch.prepare(watch)) {
        case watch_news::gone: return 0;
        case watch_news::changed: changed(); break;
        case watch_news::nothing: break;
        }
        // A timeout only while a burst settles; else poll sleeps until the
        // window system sends something.
        int timeout = -1;
        if (settling)
            timeout = int(std::max<long long>(
                0, std::chrono::ceil<std::chrono::milliseconds>(settled - clock::now()).count()));
        pollfd connection = {watch.fd, POLLIN | POLLRDHUP, 0};
        int ready = poll(&connection, 1, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return failure(std::string("cannot follow the monitors: ") + strerror(errno));
        }
        if (connection.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))
            return 0;
        if (connection.revents & POLLIN) {
            switch (watch.read(watch)) {
            case watch_news::gone: return 0;
            case watch_news::changed: changed(); break;
            case watch_news::nothing: break;
            }
        }
        if (settling && clock::now() >= settled) {
            settling = false;
            int outcome = monitors_changed(found, applied, progress);
            if (outcome >= 0)
                return outcome;
        }
    }
}

bool keeps_background(const desktop &chosen)
{
    return &chosen != &sway_desktop && &chosen != &x11_desktop;
}

bool stop_follower(const session &found, bool &stopped, std::string &error)
{
    stopped = false;
    if (found.system == window_system::none)
        return true; // no session to have one
    sockaddr_un address;
    socklen_t length = follower_address(found, address);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("cannot ask for the session's follower: ") + strerror(errno);
        return false;
    }
    // Nobody listening: no follower runs. A name another user holds is not
    // the user's follower.
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || !same_user(fd)) {
        close(fd);
        return true;
    }
    // It ends as its session's end ends it, once a change of the desktop's
    // settings under way is made; its end closes the connection. A change
    // takes a few seconds at most: much longer is a follower that hangs.
    constexpr int longest_ms = 30000;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(longest_ms);
    for (;;) {
        int left = int(std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
        pollfd connection = {fd, POLLIN | POLLRDHUP, 0};
        int ready = poll(&connection, 1, std::max(left, 0));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            close(fd);
            error = "the " + command_self(program_name) + " --follow of this session did not end within " +
                    std::to_string(longest_ms / 1000) + " seconds";
            return false;
        }
        char byte;
        ssize_t got = read(fd, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // closed: it has ended
    }
    close(fd);
    stopped = true;
    return true;
}
