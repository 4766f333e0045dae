// SPDX-License-Identifier: GPL-3.0-or-later
// stillframe-wallpaper: the picture drawn at each monitor's own pixels and
// set as the desktop's background through the desktop's own mechanism.
// Its pieces: the command line, the pictures, the saved settings, and one
// file for each desktop.
#pragma once

#include "common/display_monitors.h"

#include <string>
#include <vector>

// "stillframe-wallpaper", for the lines it writes; declared as the
// exporter's library declares it, whose progress line it shows.
extern const char *const program_name;

// One picture: a monitor size and the PNG drawn at it.
struct wallpaper_file {
    int width = 0, height = 0;
    std::string path; // absolute
};

// What a desktop is given: the monitors, one picture for each distinct
// size among them, and the folder that holds the pictures.
struct wallpaper_set {
    std::vector<display_monitor> monitors;
    std::vector<wallpaper_file> files;
    std::string folder; // $XDG_DATA_HOME/backgrounds/stillframe
};

// The picture drawn for a monitor, by its size.
const wallpaper_file &file_for(const wallpaper_set &set, const display_monitor &monitor);

// A monitor in messages: its name, else "#2", its number in the list from 1.
std::string monitor_name(const wallpaper_set &set, std::size_t index);

// What a failed apply left: nothing changed (none was made, or each change
// was put back and read back as it was before), or changes it could not
// all put back.
enum class apply_outcome { set, unchanged, left_changed };

// Whether the background the desktop shows now is the one the program set
// (for --follow, which never overrides the user's own choice): unknown
// where the desktop cannot tell, with why.
enum class background_owner { program, other, unknown };

// A desktop and how its background is set. Every function that can fail
// returns with a one-line reason in error.
struct desktop {
    const char *name;  // as --desktop takes it: gnome, mate, cinnamon, kde, xfce, sway, x11
    const char *title; // as people call it, in messages: "GNOME", "KDE Plasma"
    // The settings apply would change, one line each, for --dry-run.
    std::vector<std::string> (*plan)(const wallpaper_set &set);
    // Every check a run makes before it draws or changes anything: the
    // desktop's service or shell answers, its backend keeps settings, the
    // settings may be changed. notes: the lines a run prints once the
    // background is set, such as how to make it last where the desktop
    // forgets it, or that it shows a picture resampled; --dry-run prints
    // them too. Changes nothing.
    bool (*check)(const wallpaper_set &set, std::vector<std::string> &notes, std::string &error);
    // What is there now of what apply changes, as lines that restore takes
    // back as they are; kept in the user's state folder before the first
    // run changes anything.
    bool (*save)(const wallpaper_set &set, std::vector<std::string> &saved, std::string &error);
    // Sets the pictures. A failure after the first change puts back what
    // was changed and reads it back: unchanged where it is as it was,
    // left_changed (error saying what could not be put back) where not.
    apply_outcome (*apply)(const wallpaper_set &set, std::string &error);
    bool (*restore)(const std::vector<std::string> &saved, std::string &error);
    // Whether the background shown now is the set's, the one apply set.
    background_owner (*owner)(const wallpaper_set &set, std::string &error);
};

extern const desktop gnome_desktop, mate_desktop, cinnamon_desktop, kde_desktop, xfce_desktop, sway_desktop,
    x11_desktop;
