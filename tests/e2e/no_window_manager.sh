# SPDX-License-Identifier: GPL-3.0-or-later
# A bare X server, as a kiosk started with xinit has it: no window manager
# grants full-screen mode, so the program covers the screen by itself. The
# window is at 0,0 over the whole screen, the pointer hidden, the picture
# right, and Escape ends the run with status 0.
source "$(dirname "$0")/lib.sh" "$@"

xsession_window_manager=none
xsession_start 1920x1080
wmctrl -m >/dev/null 2>&1 && fail "a window manager is running"
start_program
wait_window
expect_geometry 0,0 1920x1080
expect_hidden_pointer "with no window manager"
wait_timing_line
wait_picture "$artifacts/no_window_manager.png"
check_picture "$artifacts/no_window_manager.png"
expect_quiet_run
# No window manager gives focus: keys go to the window under the pointer.
press Escape
expect_exit 0 30
[[ $(timing_lines) == 1 ]] || fail "not exactly one timing line"
echo "ok: $(cat "$work/out")"
