# SPDX-License-Identifier: GPL-3.0-or-later
# The window moved by someone else once the pass has begun, twice:
#   moved_during_pass.sh PROGRAM DIR
# With no window manager (a kiosk started with xinit) the program covers
# the 1920x1080 screen itself, and nothing stops another client from moving
# its window. After the first strip the window is moved half off the
# screen, then again. The program says once, after the first move and not
# before, where the picture is and where the monitor is; the second move
# gets no second line; the pass goes on and the timing line comes. Run
# with the stand-in picture, each strip slowed, so the pass lasts.
source "$(dirname "$0")/lib.sh" "$@"

xsession_window_manager=none
xsession_start 1920x1080
start_program STILLFRAME_TEST_STRIP_MS=150
wait_window
expect_geometry 0,0 1920x1080
wait_first_strip
# Drawn whole at the first look: nothing said yet.
! grep -q '^stillframe: ' "$work/err" || fail "a line before the window was moved"

moved_to()
{
    [[ $(window_geometry) == "$1 1920x1080" ]]
}
xdotool windowmove "$window" 100 50
wait_until "window at 100,50" moved_to 100,50
wait_until "line about the moved picture" not_whole_line_written
expected="${not_whole_prefix}100,50 (1920x1080); monitor screen (1920x1080 at 0,0 in device pixels, scale 1)"
[[ $(grep '^stillframe: ' "$work/err") == "$expected" ]] || fail "not the one line naming where the picture is"
(($(strips) < strip_count)) || fail "the pass was over before the window was moved"

xdotool windowmove "$window" 300 200
wait_until "window at 300,200" moved_to 300,200
wait_timing_line
[[ $(grep -c '^stillframe: ' "$work/err") == 1 ]] || fail "the second move was said again"
[[ $(grep '^stillframe: ' "$work/err") == "$expected" ]] || fail "the line changed"
expect_quiet_toolkit
press Escape
expect_exit 0 30
echo "ok: $(grep '^stillframe: ' "$work/err")"
