// SPDX-License-Identifier: GPL-3.0-or-later
// Asks KDE Plasma's setter whose background the desktops show, as the
// program will before it follows a change: prints "program", or "other:"
// or "unknown:" and why. For the tests against a real Plasma session.
#include "wallpaper/wallpaper.h"

#include <cstdio>

// The program's name, which its pieces write.
const char *const program_name = "stillframe-wallpaper";

int main()
{
    std::string error;
    switch (kde_desktop.owner(wallpaper_set{}, error)) {
    case background_owner::program:
        std::printf("program\n");
        break;
    case background_owner::other:
        std::printf("other: %s\n", error.c_str());
        break;
    case background_owner::unknown:
        std::printf("unknown: %s\n", error.c_str());
        break;
    }
    return 0;
}
