// SPDX-License-Identifier: GPL-3.0-or-later
// Process set-up shared by both programs.
#pragma once

// Opens any closed standard stream on /dev/null and ignores SIGPIPE, so that
// the program's output can neither go astray nor kill the process.
void standard_streams_setup();
