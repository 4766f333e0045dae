# SPDX-License-Identifier: GPL-3.0-or-later
# Escape while the strips are being drawn: the run ends at once, status 0,
# no timing line, the rest of the strips never drawn.
source "$(dirname "$0")/lib.sh" "$@"

xsession_start 1920x1080
start_program STILLFRAME_TEST_STRIP_MS=200
wait_window
expect_geometry 0,0 1920x1080
expect_escape_ends_pass
