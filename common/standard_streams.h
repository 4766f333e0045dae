// SPDX-License-Identifier: GPL-3.0-or-later
// Process set-up and output shared by both programs.
#pragma once

#include <cstdio>

// Opens any closed standard stream on /dev/null and ignores SIGPIPE, so that
// the program's output can neither go astray nor kill the process.
void standard_streams_setup();

// Writes "render time: SECONDS" (%f, in the locale's form) and flushes it at
// once, so that it reaches a file or a pipe too. When it cannot be written
// in full (a full disk, a reader that has gone) it says so on standard
// error, under the program's name, and returns false.
bool write_timing_line(FILE *stream, double seconds, const char *program);
