// SPDX-License-Identifier: GPL-3.0-or-later
// The wallpaper program's command line, in the GNU style.
#include "wallpaper/program.h"

#include "export/export.h"

#include <getopt.h>

namespace {

void usage_error()
{
    fprintf(stderr,
            "Usage: %s [--desktop=NAME] [--dry-run | --restore | --follow]\n"
            "       [--autostart] [-q] [--help] [--version]\n"
            "Try '%s --help' for more information.\n",
            program_name, program_name);
}

// What getopt found wrong, in the program's own words.
void option_error(int option, char **argv)
{
    // The option as given, where getopt has moved past it.
    std::string given = optind > 0 ? argv[optind - 1] : "";
    if (option == ':')
        fprintf(stderr, "%s: option %s needs a value\n", program_name,
                optopt == 'd' ? "-d (--desktop)" : quoted(given).c_str());
    else if (optopt == 0)
        fprintf(stderr, "%s: unknown option %s\n", program_name, quoted(given).c_str());
    else if (optopt == 'n' || optopt == 'q' || optopt >= 256)
        // A long option that takes no value, given one (--dry-run=yes).
        fprintf(stderr, "%s: option %s takes no value\n", program_name,
                quoted(given.substr(0, given.find('='))).c_str());
    else
        fprintf(stderr, "%s: unknown option %s\n", program_name, quoted(std::string("-") + char(optopt)).c_str());
    usage_error();
}

} // namespace

void print_help(FILE *stream)
{
    fprintf(stream,
            "Usage: %s [OPTION]...\n"
            "Draw stillframe's picture at each monitor's own size and set it as the\n"
            "desktop's background.\n"
            "\n"
            "  -d, --desktop=NAME  set it the way this desktop does, instead of the one\n"
            "                      found from XDG_CURRENT_DESKTOP and the display: one\n"
            "                      of %s\n"
            "  -n, --dry-run       list the monitors, the pictures it would draw and the\n"
            "                      settings it would change; change and write nothing\n"
            "      --restore       end the session's --follow, put back the settings\n"
            "                      the desktop had before the first run, and remove\n"
            "                      the autostart entry\n"
            "      --follow        set it, then stay: after each change of the monitors\n"
            "                      (one plugged in or out, a new mode, scale or place)\n"
            "                      draw the sizes not drawn yet and set it again, until\n"
            "                      the session ends or another background is chosen\n"
            "      --autostart     have --follow run at every login: on GNOME, KDE\n"
            "                      Plasma, Xfce, MATE and Cinnamon, write the entry\n"
            "                      org.stillframe.wallpaper.desktop in\n"
            "                      $XDG_CONFIG_HOME/autostart/ (~/.config/autostart/);\n"
            "                      on sway and plain X11, print the line for sway's\n"
            "                      config or ~/.xsession; with --follow, follow now too\n"
            "  -q, --quiet         draw no progress line on a terminal\n"
            "      --help          display this help and exit\n"
            "      --version       output version information and exit\n"
            "\n"
            "Each monitor gets the picture at its own pixels, the panel's, whatever its\n"
            "scale. The pictures are written to $XDG_DATA_HOME/backgrounds/stillframe/\n"
            "(~/.local/share/backgrounds/stillframe/), one for each size, and a size\n"
            "drawn before by this version is not drawn again. Every picture is drawn\n"
            "before any setting is changed. The settings found before the first run\n"
            "are kept in $XDG_STATE_HOME/stillframe/ (~/.local/state/stillframe/).\n"
            "\n"
            "Exit status: 0 when the background is set, 1 when it cannot be (no\n"
            "display, no monitor, a picture that cannot be drawn or written, a\n"
            "desktop that refuses, or a Wayland compositor it cannot set), 2 for a bad\n"
            "option or desktop name. --follow ends with 0 when its session ends or\n"
            "another background is chosen; a failure while it follows changes\n"
            "nothing, is said in one line, and following goes on. Where the desktop\n"
            "keeps its background from one session to the next and another was\n"
            "chosen since the program set it, --follow leaves it, at login too,\n"
            "and ends with 0.\n",
            program_name, desktop_names().c_str());
}

bool parse_options(int argc, char **argv, wallpaper_options &options)
{
    enum { restore_option = 256, follow_option, autostart_option, help_option, version_option };
    static const option long_options[] = {{"desktop", required_argument, nullptr, 'd'},
                                          {"dry-run", no_argument, nullptr, 'n'},
                                          {"restore", no_argument, nullptr, restore_option},
                                          {"follow", no_argument, nullptr, follow_option},
                                          {"autostart", no_argument, nullptr, autostart_option},
                                          {"quiet", no_argument, nullptr, 'q'},
                                          {"help", no_argument, nullptr, help_option},
                                          {"version", no_argument, nullptr, version_option},
                                          {nullptr, 0, nullptr, 0}};
    // What getopt finds wrong is said here, with the argument quoted:
    // getopt's own messages would echo it as it is, control characters and
    // all.
    opterr = 0;
    int option = 0;
    while ((option = getopt_long(argc, argv, ":d:nq", long_options, nullptr)) != -1) {
        switch (option) {
        case 'd':
            if (!desktop_named(optarg)) {
                fprintf(stderr, "%s: unknown desktop %s: one of %s\n", program_name, quoted(optarg).c_str(),
                        desktop_names().c_str());
                usage_error();
                return false;
            }
            options.desktop = optarg;
            break;
        case 'n': options.dry_run = true; break;
        case restore_option: options.restore = true; break;
        case follow_option: options.follow = true; break;
        case autostart_option: options.autostart = true; break;
        case 'q': options.quiet = true; break;
        case help_option: options.help = true; break;
        case version_option: options.version = true; break;
        default: option_error(option, argv); return false;
        }
    }
    if (optind < argc) {
        fprintf(stderr, "%s: unexpected argument %s\n", program_name, quoted(argv[optind]).c_str());
        usage_error();
        return false;
    }
    // --restore undoes what the others do; a dry run does none of them.
    const struct {
        bool one, other;
        const char *names;
    } apart[] = {{options.dry_run, options.restore, "--dry-run and --restore"},
                 {options.dry_run, options.follow, "--dry-run and --follow"},
                 {options.dry_run, options.autostart, "--dry-run and --autostart"},
                 {options.restore, options.follow, "--restore and --follow"},
                 {options.restore, options.autostart, "--restore and --autostart"}};
    for (const auto &pair : apart)
        if (pair.one && pair.other) {
            fprintf(stderr, "%s: %s do not go together\n", program_name, pair.names);
            usage_error();
            return false;
        }
    return true;
}
