# SPDX-License-Identifier: GPL-3.0-or-later
# Several monitors side by side, under a given window manager:
#   monitors.sh PROGRAM DIR narrow_first WM   a 1280x1024 panel left of a
#       1920x1080 monitor, the panel primary: the window goes full-screen
#       on the wide one and draws (openbox, i3, fluxbox; under openbox the
#       whole picture on screen is checked, under the others its corner);
#       under openbox a wide monitor then added and made primary moves
#       nothing
#   monitors.sh PROGRAM DIR primary_second openbox   two monitors exactly
#       1920 wide, the second primary: exactly 1920 is wide enough, so the
#       window stays on the primary one
#   monitors.sh PROGRAM DIR placed_narrow i3   narrow first, and an i3 rule
#       that moves the window to the narrow panel: the program says what
#       the window waits for, names the wide monitor, and Escape ends it
#       with 0
#   monitors.sh PROGRAM DIR stacked openbox   the panel above the wide
#       monitor: the window goes full-screen on the lower one, at 0,1024
#   monitors.sh PROGRAM DIR upright openbox   the panel and right of it a
#       monitor turned upright, 1080x1920 (a mode of that shape: the dummy
#       driver turns no output): none is wide enough, and the line names
#       both
#   monitors.sh PROGRAM DIR stacked_scaled openbox   a 2560x1600 monitor
#       above a 2560x1440 one, the window at scale 2: the line names both,
#       each with the scale and the server's pixels beside its logical
#       size and place
# and, with the build with test hooks, where the first finished strip
# shows that the window is wide enough:
#   monitors.sh PROGRAM DIR race WM   narrow first, the window manager
#       started as soon as xrandr returns, as session scripts do: the
#       window goes full-screen on the wide monitor all the same
#   monitors.sh PROGRAM DIR plugged openbox   the panel alone, and the wide
#       monitor added while the window waits on it: the window follows it
source "$(dirname "$0")/lib.sh" "$1" "$2"
source "$(dirname "$0")/layouts.sh"
layout=$3
xsession_window_manager=$4

# Xorg takes a configuration of its own only from root.
if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: several monitors need Xorg, which must run as root here"
    exit 77
fi

panel="monitor DUMMY0 (1280x1024 at 0,0 in device pixels, scale 1)"
wide="monitor DUMMY1 (1920x1080 at 1280,0 in device pixels, scale 1)"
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
    race)
        xsession_start_monitors --no-wait 1280x1024 1920x1080
        position=1280,0
        ;;
    plugged)
        xsession_start_monitors 1280x1024
        position=1280,0
        ;;
    stacked)
        position=0,1024
        ;;
    upright)
        waiting="it is 1280x1024 on $panel; monitor DUMMY1 (1080x1920 at 1280,0 in device pixels, scale 1) is too narrow; no monitor is wide enough"
        pixels=1280x1024
        ;;
    stacked_scaled)
        waiting="it is 1280x800 on monitor DUMMY0 (2560x1600 at 0,0 in device pixels, scale 2); monitor DUMMY1 (2560x1440 at 0,1600 in device pixels, scale 2) is too narrow; no monitor is wide enough"
        pixels=2560x1600
        ;;
    *) fail "unknown layout $layout" ;;
esac
# The layouts the wallpaper program's tests share.
if xorg_layout "$layout"; then
    xsession_start_monitors "${xorg_monitors[@]}"
fi

if [[ $layout == race || $layout == plugged ]]; then
    # A pass that lasts, so that Escape comes during it.
    start_program STILLFRAME_TEST_STRIP_MS=100
    wait_window
    if [[ $layout == plugged ]]; then
        expect_geometry 0,0 1280x1024
        xsession_add_monitor 1920x1080
    fi
    expect_geometry "$position" 1920x1080
    expect_drawing_then_escape
    echo "ok: $xsession_window_manager, full-screen at $position, $(strips) strips drawn"
    exit 0
fi

[[ $(xrandr --listactivemonitors | sed -n 's/^Monitors: //p') == 2 ]] || fail "the X server has not two monitors"
start_program GDK_SCALE="${xorg_scale:-1}"
wait_window

# No monitor wide enough: the window stays where the window manager put
# it, on the first, and the line names every monitor.
if [[ -n ${waiting:-} ]]; then
    expect_waiting_line "$waiting" "$pixels"
    [[ $(strips) == 0 ]] || fail "strips were drawn into a narrow window"
    expect_quiet_toolkit
    [[ ! -s $work/out ]] || fail "something was printed on standard output"
    press Escape
    expect_exit 0 30
    echo "ok: $layout: the line names both monitors"
    exit 0
fi

if [[ $layout == placed_narrow ]]; then
    expect_geometry 0,0 1280x1024
    expect_waiting_line "it is 1280x1024 on $panel; $wide is wide enough"
    expect_quiet_toolkit
    expect_running
    [[ ! -s $work/out ]] || fail "something was printed on standard output"
    press Escape
    expect_exit 0 30
    echo "ok: placed on the narrow monitor, and said so"
    exit 0
fi

expect_geometry "$position" 1920x1080
wait_timing_line
shot=$artifacts/monitors_${layout}_$xsession_window_manager.png
wait_picture "$shot"
if [[ $xsession_window_manager == openbox ]]; then
    check_picture "$shot"
    # Once drawn, the picture stays where it is: a new wide monitor made
    # primary, which the program would choose now, and openbox would move
    # the window to, moves nothing.
    if [[ $layout == narrow_first ]]; then
        xsession_add_monitor 1920x1080
        xrandr --output DUMMY2 --primary
        sleep 3
        expect_geometry "$position" 1920x1080
    fi
fi
expect_quiet_toolkit
! grep -q '^stillframe: ' "$work/err" || fail "the program complained"
press Escape
expect_exit 0 30
echo "ok: $xsession_window_manager, full-screen at $position, $(cat "$work/out")"
