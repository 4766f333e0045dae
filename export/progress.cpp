// SPDX-License-Identifier: GPL-3.0-or-later
// The progress line: strips done, time so far and an estimate of the time
// left, redrawn in place with a carriage return, as curl and wget do, and
// no wider than the terminal: on a narrow one, what matters most of it.
#include "export/export.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

bool enabled;
// Read and cleared by the signal handler too.
volatile sig_atomic_t drawn;
std::chrono::steady_clock::time_point pass_start;

} // namespace

void progress_start(bool on)
{
    enabled = on;
    pass_start = std::chrono::steady_clock::now();
}

void progress_update(int done, int total)
{
    if (!enabled)
        return;
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - pass_start).count();
    // Strips differ in cost (the upper pane's most), so this is a rough guide.
    double left = done ? elapsed / done * (total - done) : 0.0;
    // The whole line, then shorter ones for a narrower terminal: without
    // the program's name, then without the time so far; the strip count
    // and the time left are what a waiting user wants.
    char count[64], lines[3][256];
    snprintf(count, sizeof count, "strip %d of %d", done, total);
    snprintf(lines[0], sizeof lines[0], "%s: %s, %.1f s elapsed, about %.0f s left", program_name, count, elapsed,
             left);
    snprintf(lines[1], sizeof lines[1], "%s, %.1f s elapsed, about %.0f s left", count, elapsed, left);
    snprintf(lines[2], sizeof lines[2], "%s, about %.0f s left", count, left);
    // A line wider than the terminal wraps, and the carriage return then
    // goes back only to the start of its last row: the longest that fits
    // is drawn, one column kept free, since a terminal that wraps on
    // reaching the last column would wrap there too. Asked each time: the
    // terminal may be resized meanwhile. Where even the count does not
    // fit, no line (and an earlier one is cleared).
    std::size_t room = sizeof lines[0];
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        room = size.ws_col - 1u;
    const char *line = nullptr;
    const char *candidates[] = {lines[0], lines[1], lines[2], count};
    for (const char *candidate : candidates)
        if (!line && strlen(candidate) <= room)
            line = candidate;
    if (!line) {
        progress_clear();
        return;
    }
    fprintf(stderr, "\r%s\033[K", line);
    fflush(stderr);
    drawn = 1;
}

void progress_clear()
{
    // Only write(2): this also runs in the signal handler.
    if (drawn) {
        static const char clear[] = "\r\033[K";
        ssize_t ignored = write(STDERR_FILENO, clear, sizeof clear - 1);
        (void)ignored;
        drawn = 0;
    }
}
