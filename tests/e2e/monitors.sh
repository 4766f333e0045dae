# SPDX-License-Identifier: GPL-3.0-or-later
# Several monitors side by side, under a given window manager:
#   monitors.sh PROGRAM DIR narrow_first WM   a 1280x1024 panel left of a
#       1920x1080 monitor, the panel primary: the window goes full-screen
#       on the wide one and draws (openbox, i3, fluxbox; under openbox the
#       whole picture on screen is checked, under the others its corner)
#   monitors.sh PROGRAM DIR primary_second openbox   two monitors exactly
#       1920 wide, the second primary: exactly 1920 is wide enough, so the
#       window stays on the primary one
#   monitors.sh PROGRAM DIR placed_narrow i3   narrow first, and an i3 rule
#       that moves the window to the narrow panel: the program says so on
#       standard error, names the wide monitor, and Escape ends it with 0
source "$(dirname "$0")/lib.sh" "$1" "$2"
layout=$3
xsession_window_manager=$4

# Xorg takes a configuration of its own only from root.
if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: several monitors need Xorg, which must run as root here"
    exit 77
fi

case $layout in
    narrow_first)
        xsession_start_monitors 1280x1024 1920x1080
        position=1280,0
        ;;
    primary_second)
        xsession_start_monitors 1920x1080 1920x1080
        xrandr --output DUMMY1 --primary
        position=1920,0
        ;;
    placed_narrow)
        xsession_i3_config=$work/i3.conf
        cat >"$xsession_i3_config" <<'END'
# i3 config file (v4)
font pango:monospace 8
for_window [class="^Stillframe$"] move container to output DUMMY0
END
        xsession_start_monitors 1280x1024 1920x1080
        ;;
    *) fail "unknown layout $layout" ;;
esac
[[ $(xrandr --listactivemonitors | sed -n 's/^Monitors: //p') == 2 ]] || fail "the X server has not two monitors"

start_program
wait_window

if [[ $layout == placed_narrow ]]; then
    expect_geometry 0,0 1280x1024
    narrow_line() { grep -q '^stillframe: full-screen on ' "$work/err"; }
    wait_until "line about the narrow monitor" narrow_line
    expected="stillframe: full-screen on monitor 0 (DUMMY0, 1280x1024 at 0,0), narrower than the picture's 1920 pixels;\
 monitor 1 (DUMMY1, 1920x1080 at 1280,0) is wide enough, and the picture is drawn once the window is full-screen there"
    [[ $(grep '^stillframe: ' "$work/err") == "$expected" ]] || fail "not the one line about the narrow monitor"
    expect_quiet_toolkit
    press Escape
    expect_exit 0 30
    echo "ok: placed on the narrow monitor, and said so"
    exit 0
fi

expect_geometry "$position" 1920x1080
wait_timing_line
shot=$artifacts/monitors_${layout}_$xsession_window_manager.png
wait_picture "$shot"
[[ $xsession_window_manager != openbox ]] || check_picture "$shot"
expect_quiet_toolkit
! grep -q '^stillframe: ' "$work/err" || fail "the program complained"
press Escape
expect_exit 0 30
echo "ok: $xsession_window_manager, full-screen at $position, $(cat "$work/out")"
