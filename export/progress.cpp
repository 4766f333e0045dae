// SPDX-License-Identifier: GPL-3.0-or-later
// The progress line: strips done, time so far and an estimate of the time
// left, redrawn in place with a carriage return, as curl and wget do, and
// no wider than the terminal.
#include "export/export.h"

#include <algorithm>
#include <chrono>
#include <csignal>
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
    char line[256];
    int length = snprintf(line, sizeof line, "%s: strip %d of %d, %.1f s elapsed, about %.0f s left", program_name,
                          done, total, elapsed, left);
    length = std::clamp(length, 0, int(sizeof line) - 1);
    // A line wider than the terminal wraps, and the carriage return then
    // goes back only to the start of its last row: cut short, it is
    // redrawn in place. One column is kept free, since a terminal that
    // wraps on reaching the last column would wrap there too. Asked each
    // time: the terminal may be resized meanwhile.
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        length = std::min(length, size.ws_col - 1);
    fprintf(stderr, "\r%.*s\033[K", length, line);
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
