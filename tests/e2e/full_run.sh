# SPDX-License-Identifier: GPL-3.0-or-later
# A whole run on a 1920x1080 screen, with command-line arguments that would
# matter if they reached the toolkit, and keys other than Escape pressed
# during and after the pass; the pointer must be hidden over the window.
# Leaves the screenshot for the picture check.
source "$(dirname "$0")/lib.sh" "$@"

xsession_start 1920x1080
start_program -- --display=:999 --gtk-debug=all --help extra
wait_window
expect_geometry 0,0 1920x1080
expect_hidden_pointer "once full-screen"

press a space Return q ctrl+w F1
wait_timing_line
wait_picture "$artifacts/screenshot.png"
expect_hidden_pointer "after the picture"
press x Tab BackSpace
sleep 1
expect_running

[[ $(wc -l <"$work/out") == 1 ]] || fail "standard output holds more than the timing line"
grep -Eqx 'render time: [0-9]+\.[0-9]{6}' "$work/out" || fail "timing line not in %f form"
expect_quiet_run

# Escape ends it whatever modifier is held.
press shift+Escape
expect_exit 0 30
[[ $(timing_lines) == 1 ]] || fail "not exactly one timing line"
echo "ok: $(cat "$work/out")"
