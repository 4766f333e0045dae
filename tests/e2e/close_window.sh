# SPDX-License-Identifier: GPL-3.0-or-later
# Closing the window through the window manager ends the run with status 0:
#   close_window.sh PROGRAM DIR during   while the strips are being drawn
#   close_window.sh PROGRAM DIR after    once the picture is shown
source "$(dirname "$0")/lib.sh" "$1" "$2"
when=$3

xsession_start 1920x1080
if [[ $when == during ]]; then
    start_program STILLFRAME_TEST_STRIP_MS=200
    wait_window
    expect_geometry 0,0 1920x1080
    wait_first_strip
else
    start_program
    wait_window
    expect_geometry 0,0 1920x1080
    wait_timing_line
fi
wmctrl -i -c "$window"
expect_exit 0 120
expect_quiet_toolkit
if [[ $when == during ]]; then
    expect_unfinished_pass "the close"
else
    [[ $(timing_lines) == 1 ]] || fail "not exactly one timing line"
fi
echo "ok: closed $when the pass"
