// SPDX-License-Identifier: GPL-3.0-or-later
// The window program: process entry, the window, its render handler, and
// the one way out.
#pragma once

#include <gtk/gtk.h>

#include <string>

// Wall time since process start; read once, when the picture is finished.
extern GTimer *run_timer;

// Starts the toolkit, shows the full-screen window and runs the main loop.
[[noreturn]] void app_start();

// Asks for full-screen mode on the monitor the picture fits (the primary one
// when it is wide enough, else the first wide one), before the window is
// first shown, and covers that monitor itself when no window manager runs.
// Asks again, a few times at most, while the picture has not begun: when
// the window is full-screen on a narrow monitor though a wide one exists,
// and when the monitors change.
void fullscreen_on_wide_monitor(GtkWindow *window);

// One more request of the same kind, within the same limits.
void fullscreen_request_again();

// The request made when the picture would not be wholly on one monitor,
// outside the limits above: once, just before the pass. Whether one was
// made (there is a wide monitor to ask for).
bool fullscreen_request_placement();

// "render" handler of the drawing area (render_handler.cpp): draws the
// picture once, in strips, with the toolkit-free core in render/picture.h.
gboolean on_render(GtkGLArea *area, GdkGLContext *context, gpointer user_data);

// Whether the strip pass has begun: the picture is being drawn or has
// been, and from then on the window stays where it is. A window that was
// full width only for a moment has not begun it.
bool picture_pass_begun();

// Watches where the window is put and how large it is, for the check
// below, and says once on standard error when the picture is not wholly
// shown: the area too short to hold it, or on X11 the picture not wholly
// on one monitor (a Wayland client cannot know where it is).
void watch_window_placement(GtkWidget *window, GtkWidget *area);

// Called by the render handler just before the pass, with the area full
// width. True at once where the picture is whole. Else false while the
// window manager may still be placing the window, and while it gets a
// moment to answer the one request made for full-screen mode; the area is
// queued for a render when the check is due again. Then true. As it
// first becomes true, says once on standard error where the compositor
// shows the window resampled (a fractional scale on Wayland).
bool picture_placement_settled();

// Says once on standard error, from a thread of its own, when the window
// has not been mapped a few seconds after it is shown: the window manager
// may hold the X server until a click places the window.
void watch_window_mapped(GtkWidget *window);

// A few seconds after the window is first shown, while the drawing area is
// still narrower than the picture, says once on standard error what the
// window is waiting for, and asks for full-screen mode once more.
void watch_window_width(GtkWidget *window, GtkWidget *area);

// The lines above, and the one for a missing GL context, also go to the
// desktop's notification service: started from the menu, the program's
// standard error reaches nobody, and started from a terminal, the
// full-screen window covers it. notifications_setup reads where the
// session bus is, once, on the main thread, before any line.
// notify_desktop sends the summary (what is needed) and a body that says
// first what the user can do (the exporter at the screen's size,
// "WIDTHxHEIGHT" as the program sees it, or empty where unknown; Escape,
// while the window stays), then the line; it never blocks and may be
// called from any thread. The span says how long it holds: while the
// window waits for the picture to begin, while the window stays, or past
// the process's end (the line said as it ends by itself, sent only where
// standard error is not a terminal). Where there is no bus or no
// notification service, nothing is sent.
enum class notification_span { waiting, window, beyond_exit };
void notifications_setup();
// Whether a bus is named, for what is worth finding out only for a
// notification.
bool notifications_on();
// none_wide: no monitor is wide enough, and the body names the wallpaper
// program too (advice_lines).
void notify_desktop(const std::string &summary, const std::string &line, const std::string &screen,
                    notification_span span, bool none_wide = false);
// What the user can do, one a line, as a notification's body begins: the
// exporter at the screen's size, in device pixels (screen as above); where
// no monitor is wide enough (none_wide), the same at the panel's own
// pixels and the wallpaper program; while the window stays (running),
// Escape. The programs are named as the user can run them.
std::string advice_lines(const std::string &screen, bool running, bool none_wide);
// Waits at most most_ms until every notification sent has been answered:
// for a line said just before the process ends by itself.
void notifications_wait(int most_ms);
// The pass has begun: the waiting notifications are withdrawn, without
// waiting for it.
void notifications_picture_begun();
// The process ends: every notification about the window is withdrawn,
// those whose id is still on its way as it comes. Waits for that a
// moment at most (app_exit and the signals' thread call it).
void notifications_withdraw();

// SIGTERM, SIGINT and SIGHUP, where not ignored, are taken by a thread of
// their own, which withdraws the notifications and then lets the signal
// end the process as it would have. Called first, before any other thread
// starts: every thread inherits the signals blocked.
void signals_setup();

// Ends the process at once, without the runtime's exit processing. The
// notifications are withdrawn and standard output is flushed first, so its
// lines also reach a file or a pipe. The status is the one given (1 for a
// failed shader build), or 1 once app_fail_on_exit has been called, else 0.
[[noreturn]] void app_exit(int status = 0);

// Makes every later exit report failure: the run could not deliver all of
// its output, though the picture goes on being shown.
void app_fail_on_exit();
