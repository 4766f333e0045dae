// SPDX-License-Identifier: GPL-3.0-or-later
// Which desktop sets the background: the one named by --desktop, or the
// session's, from XDG_CURRENT_DESKTOP (a colon-separated list, the first
// known name winning) and the display it runs on.
#include "wallpaper/program.h"

#include <cctype>
#include <cstdlib>

#ifdef STILLFRAME_TEST_HOOKS
// Test builds only: a desktop whose settings are a file of the test's.
extern const desktop test_desktop;
#endif

namespace {

const desktop *const desktops[] = {&gnome_desktop, &mate_desktop, &cinnamon_desktop, &kde_desktop,
                                   &xfce_desktop,  &sway_desktop, &x11_desktop,
#ifdef STILLFRAME_TEST_HOOKS
                                   &test_desktop,
#endif
};

// The names the desktops give themselves in XDG_CURRENT_DESKTOP, compared
// without case. GNOME's own sessions (Classic, Flashback) and Unity keep
// GNOME's background keys.
const struct {
    const char *current;
    const desktop *chosen;
} current_names[] = {{"gnome", &gnome_desktop},    {"gnome-classic", &gnome_desktop},
                     {"gnome-flashback", &gnome_desktop}, {"unity", &gnome_desktop},
                     {"mate", &mate_desktop},      {"x-cinnamon", &cinnamon_desktop},
                     {"cinnamon", &cinnamon_desktop}, {"kde", &kde_desktop},
                     {"xfce", &xfce_desktop},      {"sway", &sway_desktop}};

std::string lower(std::string text)
{
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool set(const char *variable)
{
    const char *value = getenv(variable);
    return value && *value;
}

const desktop *from_current_desktop(const std::string &current)
{
    std::size_t start = 0;
    while (start <= current.size()) {
        std::size_t end = current.find(':', start);
        if (end == std::string::npos)
            end = current.size();
        std::string name = lower(current.substr(start, end - start));
        for (const auto &known : current_names)
            if (name == known.current)
                return known.chosen;
        start = end + 1;
    }
    return nullptr;
}

} // namespace

const desktop *desktop_named(const std::string &name)
{
    // In any case: the desktops write their own names in capitals (GNOME,
    // KDE), and so do the pages that name them.
    std::string wanted = lower(name);
    for (const desktop *known : desktops)
        if (wanted == known->name)
            return known;
    return nullptr;
}

std::string desktop_names()
{
    std::string names;
    for (const desktop *known : desktops) {
#ifdef STILLFRAME_TEST_HOOKS
        if (known == &test_desktop)
            continue;
#endif
        names += (names.empty() ? "" : ", ") + std::string(known->name);
    }
    return names;
}

session find_session(const std::string &named)
{
    session found;
    const char *current = getenv("XDG_CURRENT_DESKTOP");
    found.current_desktop = current ? current : "";
    found.chosen = named.empty() ? from_current_desktop(found.current_desktop) : desktop_named(named);
    // The root window's pixmap is the X server's; every other desktop's
    // monitors are the compositor's where there is one.
    if (found.chosen == &x11_desktop)
        found.system = set("DISPLAY") ? window_system::x11 : window_system::none;
    else if (set("WAYLAND_DISPLAY"))
        found.system = window_system::wayland;
    else if (set("DISPLAY"))
        found.system = window_system::x11;
    if (!found.chosen) {
        // Any other X11 desktop has the root window; any other Wayland
        // compositor that speaks sway's IPC says where in SWAYSOCK. Else a
        // Wayland compositor the program cannot set: chosen stays null.
        if (found.system == window_system::x11)
            found.chosen = &x11_desktop;
        else if (found.system == window_system::wayland && set("SWAYSOCK"))
            found.chosen = &sway_desktop;
    }
    return found;
}
