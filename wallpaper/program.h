// SPDX-License-Identifier: GPL-3.0-or-later
// The wallpaper program's own pieces beside the desktops' setters: the
// command line, which desktop, its monitors, the pictures and the saved
// settings.
#pragma once

#include "wallpaper/wallpaper.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <sys/types.h>
#include <string>
#include <vector>

struct wallpaper_options {
    std::string desktop; // --desktop NAME; empty: found from the session
    bool dry_run = false;
    bool restore = false;
    bool follow = false;    // --follow: set, then keep each monitor at its own pixels
    bool autostart = false; // --autostart: have --follow run at every login
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// Parses the command line. On a bad option, argument or desktop name it
// writes the reason and a usage line on standard error and returns false.
bool parse_options(int argc, char **argv, wallpaper_options &options);
void print_help(FILE *stream);

// The desktops by their --desktop names, and the names for messages.
const desktop *desktop_named(const std::string &name);
std::string desktop_names();

// The window system the monitors are asked of.
enum class window_system { none, x11, wayland };

// The running session: its desktop (null for a Wayland compositor that is
// none of the known desktops and speaks no sway IPC) and its window
// system, from XDG_CURRENT_DESKTOP, WAYLAND_DISPLAY and DISPLAY, or the
// desktop named on the command line.
struct session {
    const desktop *chosen = nullptr;
    window_system system = window_system::none;
    std::string current_desktop; // XDG_CURRENT_DESKTOP, for messages
};
session find_session(const std::string &named);

// The session's monitors, in the window system's order; false with why
// (no display, no monitor).
bool find_monitors(window_system system, std::vector<display_monitor> &monitors, std::string &error);

// A folder of the user's: the absolute path in the XDG variable, else
// fallback under the home folder (".local/share"); without a slash at its
// end (the root is ""), for "/NAME" to follow.
std::string user_folder(const char *variable, const char *fallback);
// Whether the folder is there, or could be made with the folders on the
// way to it; false with the line making it would give. Leaves nothing.
bool folder_could_be_made(const std::string &folder, std::string &error);
// The folder and each missing one on the way to it made private (0700),
// as the XDG base directories ask for a missing data home; false with the
// line at the first that cannot be made.
bool make_folders(const std::string &folder, std::string &error);

// The pictures' folder, $XDG_DATA_HOME/backgrounds/stillframe, and the
// set: one file for each distinct monitor size, in the order met.
std::string pictures_folder();
wallpaper_set picture_set(const std::vector<display_monitor> &monitors, const std::string &folder);
// Whether a file is there at its size, complete, written by this version.
bool already_drawn(const wallpaper_file &file);
// The files not drawn yet, by their place in the set's files.
std::vector<std::size_t> pictures_to_draw(const wallpaper_set &set);
// The folder made (0700 for what is new) and writable; false with why.
bool prepare_folder(const std::string &folder, std::string &error);
// The same, for the run's checks: whether prepare_folder would succeed,
// with the line it would give; makes nothing.
bool check_folder(const std::string &folder, std::string &error);
// Whether the pictures can be drawn: an OpenGL context (made once, and
// kept for the drawing), each size one the driver draws, and nothing but
// a regular file under each name. False with why.
bool check_pictures(const wallpaper_set &set, const std::vector<std::size_t> &to_draw, std::string &error);
// Draws those files with the exporter's pass, each written under a
// temporary name and renamed into place, once check_pictures has passed
// them all; false with why at the first that fails.
bool draw_pictures(const wallpaper_set &set, const std::vector<std::size_t> &to_draw, bool progress,
                   std::string &error);

// The settings a desktop had before its first run, in the user's state
// folder ($XDG_STATE_HOME/stillframe/): one file a desktop.
std::string saved_settings_path(const desktop &chosen);
// Whether a saved file is there (of any content).
bool settings_saved(const std::string &path);
// Whether save_settings could write the file, with the line it would give
// where not; makes nothing.
bool check_saved_folder(const std::string &path, std::string &error);
// All of text written to fd, through short writes and interruptions;
// false where a write fails.
bool write_all(int fd, const std::string &text);
// Writes the lines atomically, mode 0600, the folder made 0700.
bool save_settings(const std::string &path, const desktop &chosen, const std::vector<std::string> &lines,
                   std::string &error);
// Reads them back; refuses a file that is not the user's own regular
// file, or not one this program wrote for that desktop.
bool read_settings(const std::string &path, const desktop &chosen, std::vector<std::string> &lines,
                   std::string &error);
bool remove_settings(const std::string &path, std::string &error);
// The monitors and the pictures' folder of the background the program last
// set on a desktop, kept after each setting beside the saved settings
// (wallpaper-NAME.last), so that a --follow in a new session asks the
// desktop whether it still shows that set, whatever monitors the session
// has now. save_last_set writes it as save_settings does, and leaves the
// file as it is where it holds that set already (a second run changes
// nothing); read_last_set gives the set back, false where there is none,
// or none this program wrote for that desktop; remove_last_set, for
// --restore, leaves none.
std::string last_set_path(const desktop &chosen);
bool save_last_set(const desktop &chosen, const wallpaper_set &set, std::string &error);
bool read_last_set(const desktop &chosen, wallpaper_set &set);
bool remove_last_set(const desktop &chosen, std::string &error);

// The outcome as one desktop notification, where standard error is not a
// terminal (so that nobody sees its lines): summary, and lines as the body,
// one a line. Sends nothing where there is no session bus; waits a few
// seconds at most for the service's answer.
void send_notice(const std::string &summary, const std::vector<std::string> &lines);

// A line of the outcome: written to the stream, flushed, and kept for the
// notification.
void say(FILE *stream, const std::string &line);
// The program's line for a failure, said on standard error; returns 1.
int failure(const std::string &message);
// The lines said since the last call, taken for a notification.
std::vector<std::string> take_outcome();

// One setting of the background for these monitors, as a run makes it:
// every check, the pictures not drawn yet, then the desktop's setting,
// with the run's lines; notes (how to make it last, what is shown
// resampled) where first. apart: the pictures are drawn, and the GL
// driver's checks made, in a process of their own (draw_apart), so that
// this one never loads the driver. The status: 0 once set, with the set in
// applied; else 1, the failure said.
int set_monitors(const session &found, const std::vector<display_monitor> &monitors, bool progress, bool first,
                 bool apart, wallpaper_set &applied);
// Held while a desktop's settings are changed (saved, set or put back),
// so that --follow, when its session ends, ends the process between
// changes, never in the middle of one.
extern std::recursive_mutex settings_lock;
// draw_pictures in a child process, which ends with this one: for
// --follow, which stays, and so keeps neither the GL driver nor the memory
// a drawing takes. The child is this program started again, which
// drawing_requested tells.
bool draw_apart(const wallpaper_set &set, const std::vector<std::size_t> &to_draw, bool progress,
                std::string &error);
// The process draw_apart is drawing in, while there is one.
extern std::atomic<pid_t> drawing;
// Whether this process was started by draw_apart: then it has drawn what
// it was asked, said any failure to the follower, and status is its exit
// status. Called in main before the options are read.
bool drawing_requested(int &status);

// --follow: the background set for the monitors, then set again after each
// change of them until the session ends (status 0), the user chooses
// another background (0), --restore stops it (0), or a signal ends the
// process. Its first setting failing is its status. Where the desktop
// keeps its background from one session to the next and the program has
// set it before, another background chosen since is left as it is, status
// 0, unless asked: the user asked for it now (--autostart --follow, the
// menu entry's), not the login's --follow.
int follow(const session &found, const std::vector<display_monitor> &monitors, bool progress, bool asked);
// Whether the desktop keeps its background from one session to the next:
// not sway, nor a plain X server, which forget it as they end.
bool keeps_background(const desktop &chosen);
// The session's follower ended, for --restore, before anything is
// restored, so that no later change sets the background again: it ends
// as when its session ends, between changes of the desktop's settings,
// never in one. stopped: whether one ran. False with why where it did not
// end.
bool stop_follower(const session &found, bool &stopped, std::string &error);

// --autostart: the desktop's autostart entry, which runs --follow at every
// login, written; where the desktop has no autostart (sway, a plain X
// session), the line for its own start-up file printed instead. The
// status.
int install_autostart(const session &found);
// The entry removed where it is there, for --restore: removed says
// whether it was. False with why.
bool remove_autostart(bool &removed, std::string &error);
