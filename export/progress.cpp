// SPDX-License-Identifier: GPL-3.0-or-later
// The progress line: strips done, time so far and an estimate of the time
// left, redrawn in place with a carriage return, as curl and wget do.
#include "export/export.h"

#include <chrono>
#include <csignal>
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
    fprintf(stderr, "\r%s: strip %d of %d, %.1f s elapsed, about %.0f s left\033[K", program_name, done, total,
            elapsed, left);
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
