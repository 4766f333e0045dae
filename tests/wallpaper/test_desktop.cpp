// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' own desktop, in the wallpaper program's build with test hooks
// (--desktop test): its settings are the lines of the file named in
// STILLFRAME_TEST_DESKTOP, one "MONITOR = FILE" a monitor, so that a test
// can see what the program saved, set and put back. Set in the
// environment, STILLFRAME_TEST_DESKTOP_ ...
//   UNAVAILABLE  fails the check a run makes first (as a desktop whose
//                service does not answer);
//   REFUSE       refuses the setting before changing anything;
//   HALFWAY      writes the first monitor's line, then fails, and puts
//                back what was there;
//   NO_WAY_BACK  with HALFWAY: putting it back fails too.
// And, for a program that stays (--follow), whose environment is set once,
// each naming a file whose presence turns it on:
//   REFUSING       refuses as REFUSE does, while the file is there;
//   OWNER_UNKNOWN  cannot tell whose the background is, while it is there;
//   SLOW           while it is there, waits two seconds before it sets
//                  anything (a setting under way, for --restore to wait for).
#include "wallpaper/wallpaper.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

// Whether the knob STILLFRAME_TEST_DESKTOP_<name> names a file that is there.
bool file_knob(const char *name)
{
    const char *file = getenv((std::string("STILLFRAME_TEST_DESKTOP_") + name).c_str());
    return file && access(file, F_OK) == 0;
}

std::string settings_file()
{
    const char *file = getenv("STILLFRAME_TEST_DESKTOP");
    return file ? file : "";
}

bool write_lines(const std::vector<std::string> &lines, std::string &error)
{
    std::ofstream out(settings_file(), std::ios::trunc);
    for (const std::string &line : lines)
        out << line << '\n';
    out.close();
    if (!out) {
        error = "cannot write the test desktop's settings " + settings_file();
        return false;
    }
    return true;
}

std::vector<std::string> plan(const wallpaper_set &set)
{
    std::vector<std::string> lines;
    for (const display_monitor &monitor : set.monitors)
        lines.push_back(monitor.name + " = " + file_for(set, monitor).path);
    return lines;
}

bool save(const wallpaper_set &, std::vector<std::string> &saved, std::string &error)
{
    std::ifstream in(settings_file());
    if (!in) {
        error = "cannot read the test desktop's settings " + settings_file();
        return false;
    }
    saved.clear();
    for (std::string line; std::getline(in, line);)
        saved.push_back(line);
    return true;
}

bool check(const wallpaper_set &, std::vector<std::string> &notes, std::string &error)
{
    if (getenv("STILLFRAME_TEST_DESKTOP_UNAVAILABLE")) {
        error = "the test desktop does not answer";
        return false;
    }
    notes.push_back("the test desktop forgets nothing");
    return true;
}

bool restore(const std::vector<std::string> &saved, std::string &error)
{
    return write_lines(saved, error);
}

apply_outcome apply(const wallpaper_set &set, std::string &error)
{
    if (getenv("STILLFRAME_TEST_DESKTOP_REFUSE") || file_knob("REFUSING")) {
        error = "the test desktop refuses";
        return apply_outcome::unchanged;
    }
    if (file_knob("SLOW"))
        std::this_thread::sleep_for(std::chrono::seconds(2));
    if (!getenv("STILLFRAME_TEST_DESKTOP_HALFWAY"))
        return write_lines(plan(set), error) ? apply_outcome::set : apply_outcome::unchanged;
    std::vector<std::string> before, now;
    if (!save(set, before, error) || !write_lines({plan(set).front()}, error))
        return apply_outcome::unchanged;
    error = "the test desktop failed halfway";
    std::string why;
    if (getenv("STILLFRAME_TEST_DESKTOP_NO_WAY_BACK")) {
        error += "; putting back what was set failed too: the test desktop does not take it back";
        return apply_outcome::left_changed;
    }
    if (restore(before, why) && save(set, now, why) && now == before)
        return apply_outcome::unchanged;
    error += "; putting back what was set failed too: " + why;
    return apply_outcome::left_changed;
}

// The program's where the file holds what apply writes.
background_owner owner(const wallpaper_set &set, std::string &error)
{
    if (file_knob("OWNER_UNKNOWN")) {
        error = "the test desktop cannot tell";
        return background_owner::unknown;
    }
    std::vector<std::string> now;
    if (!save(set, now, error))
        return background_owner::unknown;
    return now == plan(set) ? background_owner::program : background_owner::other;
}

} // namespace

extern const desktop test_desktop;
const desktop test_desktop = {"test", "the test desktop", plan, check, save, apply, restore, owner};
