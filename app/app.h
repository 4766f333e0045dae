// The application shell: process entry, the window, and the one way out.
#pragma once

#include <glib.h>

// Wall time since process start; read once, when the picture is finished.
extern GTimer *run_timer;

// Starts the toolkit, shows the full-screen window and runs the main loop.
[[noreturn]] void app_start();

// Ends the process at once, without the runtime's exit processing. Standard
// output is flushed first so its lines also reach a file or a pipe. Every
// exit is status 0 but a failed shader build, which reports 1.
[[noreturn]] void app_exit(int status = 0);
