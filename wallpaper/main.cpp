// SPDX-License-Identifier: GPL-3.0-or-later
// stillframe-wallpaper: the picture drawn at each monitor's own pixels with
// the exporter's pass, then set as the desktop's background through the
// desktop's own mechanism. Every picture is drawn before any setting is
// changed, and what was set before the first run is kept for --restore.
// The outcome's lines also go out as a desktop notification, for a run
// from the menu whose standard error nobody sees.
#include "wallpaper/program.h"

#include "caption/caption.h"
#include "common/program_names.h"
#include "common/standard_streams.h"
#include "export/export.h"
#include "render/picture.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

const char *const program_name = "stillframe-wallpaper";

namespace {

// The outcome's lines, as said on standard error or output, for the
// notification.
std::vector<std::string> outcome;

} // namespace

void say(FILE *stream, const std::string &line)
{
    fprintf(stream, "%s\n", line.c_str());
    fflush(stream);
    outcome.push_back(line);
}

int failure(const std::string &message)
{
    say(stderr, std::string(program_name) + ": " + message);
    return 1;
}

std::vector<std::string> take_outcome()
{
    std::vector<std::string> taken;
    taken.swap(outcome);
    return taken;
}

std::recursive_mutex settings_lock;

namespace {

// Where the session is a Wayland compositor that is none of the desktops
// the program knows: the pictures are drawn, and the user is told which is
// whose and how to set them.
std::string unknown_compositor(const session &found)
{
    return "this Wayland compositor (XDG_CURRENT_DESKTOP " +
           (found.current_desktop.empty() ? std::string("not set") : "'" + found.current_desktop + "'") +
           ") is none of the desktops the program knows and speaks no sway IPC";
}

// The run's line where it cannot set the pictures itself: each monitor's
// file, and how to set them by hand. A dry run says what a run would say.
int by_hand(const session &found, const wallpaper_set &set, bool dry_run)
{
    say(stderr, std::string(program_name) + ": cannot set the background: " + unknown_compositor(found) + "; the pictures "
                    + (dry_run ? "would be" : "are") + " drawn, one for each monitor:");
    for (std::size_t i = 0; i < set.monitors.size(); i++)
        say(stderr, "  " + monitor_name(set, i) + " (" + size_text(set.monitors[i].width, set.monitors[i].height)
                        + "): " + file_for(set, set.monitors[i]).path);
    say(stderr, "Set each as its monitor's background in the compositor's own settings, or with a background "
                "client it supports (on wlroots compositors: swaybg -o NAME -i FILE -m fill).");
    return 1;
}

// Every check a run makes before it draws or changes anything, in its
// order, which the dry run makes too: the folders it writes, the
// desktop's own, then whether the pictures can be drawn. notes: the
// desktop's lines for after the setting.
bool check_run(const session &found, const wallpaper_set &set, const std::vector<std::size_t> &to_draw,
               std::vector<std::string> &notes, std::string &error, bool drawing_here = true)
{
    if (!check_folder(set.folder, error))
        return false;
    if (found.chosen) {
        const desktop &chosen = *found.chosen;
        std::string saved = saved_settings_path(chosen);
        if (!settings_saved(saved) && !check_saved_folder(saved, error))
            return false;
        if (!chosen.check(set, notes, error)) {
            error = std::string("cannot set the background on ") + chosen.title + ": " + error;
            return false;
        }
    }
    // Drawn apart, the drawing's process makes these checks first.
    return !drawing_here || check_pictures(set, to_draw, error);
}

// Lists what a run would do, after making every check it makes: the
// same line and status where one fails.
int dry_run(const session &found, const wallpaper_set &set, const std::vector<std::size_t> &to_draw)
{
    if (found.chosen)
        printf("desktop: %s (%s)\n", found.chosen->title, found.chosen->name);
    else
        printf("desktop: another Wayland compositor\n");
    // In the words the window program uses for the same monitors.
    bool logical = layout_in_logical_pixels(set.monitors);
    for (std::size_t i = 0; i < set.monitors.size(); i++)
        printf("monitor %s: %s\n", monitor_name(set, i).c_str(), monitor_extent(set.monitors[i], logical).c_str());
    for (std::size_t i = 0; i < set.files.size(); i++) {
        bool drawing = std::find(to_draw.begin(), to_draw.end(), i) != to_draw.end();
        printf("%s %s: %s\n", drawing ? "would draw" : "already drawn",
               size_text(set.files[i].width, set.files[i].height).c_str(), set.files[i].path.c_str());
    }
    fflush(stdout);
    // The check makes a GL context to learn the driver's limits, and Mesa
    // (llvmpipe since Mesa 25) opens its shader cache under ~/.cache as it
    // makes one: a dry run writes nothing, so the cache is kept off.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    std::vector<std::string> notes;
    std::string error;
    if (!check_run(found, set, to_draw, notes, error))
        return failure(error);
    if (!found.chosen) {
        printf("would set nothing: %s; the pictures are for setting by hand\n", unknown_compositor(found).c_str());
        fflush(stdout);
        return by_hand(found, set, true);
    }
    for (const std::string &line : found.chosen->plan(set))
        printf("would set (%s): %s\n", found.chosen->title, line.c_str());
    for (const std::string &note : notes)
        printf("%s\n", note.c_str());
    return 0;
}

int restore(const session &found)
{
    // The session's follower first, so that no change of the monitors
    // after this sets the picture again; then the autostart entry, so that
    // no login does.
    std::string error;
    bool stopped = false, removed = false;
    if (!stop_follower(found, stopped, error))
        return failure("cannot end the monitors' follower, so nothing is restored: " + error);
    if (stopped)
        say(stdout, "ended the " + command_self(program_name) + " --follow of this session");
    if (!remove_autostart(removed, error))
        return failure(error);
    if ((removed || stopped) && found.chosen && !settings_saved(saved_settings_path(*found.chosen)))
        return 0;
    if (!found.chosen && found.system == window_system::none)
        return failure("cannot tell which desktop to restore: no display, and XDG_CURRENT_DESKTOP names none the "
                       "program knows; name it with --desktop");
    if (!found.chosen)
        return failure("nothing to restore on this Wayland compositor: the program sets no background here");
    std::string path = saved_settings_path(*found.chosen);
    std::vector<std::string> lines;
    if (!read_settings(path, *found.chosen, lines, error))
        return failure(error);
    if (!found.chosen->restore(lines, error))
        return failure(std::string("cannot restore the settings of ") + found.chosen->title + ": " + error);
    if (!remove_settings(path, error) || !remove_last_set(*found.chosen, error))
        return failure(error);
    say(stdout, std::string("restored the background settings ") + found.chosen->title + " had before the first run");
    return 0;
}

// Sets the drawn pictures on the chosen desktop, keeping what it had
// before the first run.
int set_pictures(const desktop &chosen, const wallpaper_set &set, const std::vector<std::string> &notes)
{
    // What was there before the first run is kept once, and never
    // overwritten by what a later run set, nor removed by a later run.
    std::lock_guard<std::recursive_mutex> changing(settings_lock);
    std::string saved = saved_settings_path(chosen), error;
    bool saved_now = false;
    if (!settings_saved(saved)) {
        std::vector<std::string> lines;
        if (!chosen.save(set, lines, error))
            return failure(std::string("cannot read the settings of ") + chosen.title + ": " + error);
        if (!save_settings(saved, chosen, lines, error))
            return failure(error);
        saved_now = true;
    }
    std::string failed = std::string("cannot set the background on ") + chosen.title + ": ";
    switch (chosen.apply(set, error)) {
    case apply_outcome::set:
        break;
    case apply_outcome::unchanged: {
        // The desktop is as it was: a first run that set nothing leaves
        // nothing saved either.
        std::string ignored;
        if (saved_now)
            remove_settings(saved, ignored);
        return failure(failed + error);
    }
    case apply_outcome::left_changed:
        // Part of it is set and could not be put back: the saved settings
        // stay, the way back.
        return failure(failed + error + "; " + command_self(program_name) + " --restore puts back the settings from "
                       "before its first run");
    }
    // What the next session's --follow asks the desktop about. Without it,
    // it asks about the monitors it finds then: a record that cannot be
    // written is no failure of the setting.
    std::string ignored;
    save_last_set(chosen, set, ignored);
    say(stdout, std::string("set as the background on ") + chosen.title);
    for (const std::string &note : notes)
        say(stdout, note);
    return 0;
}

// The run past the command line: its status.
int run(const wallpaper_options &options)
{
    session found = find_session(options.desktop);
    if (options.restore)
        return restore(found);
    if (options.autostart) {
        int status = install_autostart(found);
        if (status != 0 || !options.follow)
            return status;
    }
    std::string error;
    std::vector<display_monitor> monitors;
    if (!find_monitors(found.system, monitors, error))
        return failure(error);
    if (options.dry_run) {
        wallpaper_set set = picture_set(monitors, pictures_folder());
        return dry_run(found, set, pictures_to_draw(set));
    }
    bool progress = !options.quiet && isatty(STDERR_FILENO);
    if (options.follow)
        return follow(found, monitors, progress, options.autostart);
    wallpaper_set applied;
    return set_monitors(found, monitors, progress, true, false, applied);
}

// The notification's summary: what was asked, and whether it was done.
std::string outcome_summary(const wallpaper_options &options, bool done)
{
    if (options.autostart && !options.follow)
        return done ? "The picture is set up for every login" : "The picture was not set up for every login";
    if (options.restore)
        return done ? "The background settings are restored" : "The background settings were not restored";
    return done ? "The picture is set as the background" : "The picture was not set as the background";
}

} // namespace

int main(int argc, char **argv)
{
    program_names_setup(argv[0]);
    standard_streams_setup();
    caption_warning_name = program_name;
    shader_log_name = program_name;
    setlocale(LC_ALL, "");
    // The follower's drawing, started again in an image of its own.
    if (int status = 0; drawing_requested(status))
        return status;

    wallpaper_options options;
    if (!parse_options(argc, argv, options))
        return 2;
    if (options.help) {
        print_help(stdout);
        return 0;
    }
    if (options.version) {
        print_version();
        return 0;
    }
    int status = run(options);
    // A dry run changes nothing and is run from a terminal or a script
    // that reads its lines: nothing to tell the desktop.
    // --follow says each failure while it follows as it comes, and ends
    // without one when the session or the user ends it.
    if (!options.dry_run && !(options.follow && status == 0)) {
        fflush(stdout);
        send_notice(outcome_summary(options, status == 0), outcome);
    }
    return status;
}

int set_monitors(const session &found, const std::vector<display_monitor> &monitors, bool progress, bool first,
                 bool apart, wallpaper_set &applied)
{
    wallpaper_set set = picture_set(monitors, pictures_folder());
    std::vector<std::size_t> to_draw = pictures_to_draw(set);
    // Every check first, then every picture: a failure on the way leaves
    // every setting as it was.
    std::vector<std::string> notes;
    std::string error;
    if (!check_run(found, set, to_draw, notes, error, !apart) ||
        !(apart ? draw_apart(set, to_draw, progress, error)
                : prepare_folder(set.folder, error) && draw_pictures(set, to_draw, progress, error)))
        return failure(error);
    for (std::size_t i = 0; i < set.files.size(); i++) {
        bool drawn = std::find(to_draw.begin(), to_draw.end(), i) != to_draw.end();
        printf("%s %s: %s\n", drawn ? "drew" : "already drawn",
               size_text(set.files[i].width, set.files[i].height).c_str(), set.files[i].path.c_str());
    }
    fflush(stdout);
    if (!found.chosen)
        return by_hand(found, set, false);
    int status = set_pictures(*found.chosen, set, first ? notes : std::vector<std::string>());
    if (status == 0)
        applied = set;
    return status;
}
