# SPDX-License-Identifier: GPL-3.0-or-later
# A window that never becomes 1920 pixels wide: nothing is drawn and
# nothing printed on standard output, one line on standard error says what
# the window waits for (where no monitor is wide enough, that none can show
# the picture, and what to do instead: the exporter and the wallpaper
# program at the panel's own pixels), and Escape ends the run with status 0.
#   narrow_screen.sh PROGRAM DIR narrow   a 1280x1024 screen under openbox
#   narrow_screen.sh PROGRAM DIR tiled    a 1920x1080 screen under
#       ratpoison, which tiles the window short of the screen's edges and
#       never grants full-screen mode
#   narrow_screen.sh PROGRAM DIR scaled   a 2560x1600 screen at window
#       scale 2 under openbox: 1280x800 logical pixels, with the scale and
#       the screen's own pixels in the line, the advice at 2560x1600
source "$(dirname "$0")/lib.sh" "$1" "$2"

case $3 in
    narrow)
        screen=1280x1024 window_size=1280x1024 pixels=1280x1024
        expected="it is 1280x1024 on monitor screen (1280x1024 at 0,0 in device pixels, scale 1); no monitor is wide enough"
        ;;
    tiled)
        xsession_window_manager=ratpoison
        screen=1920x1080 window_size=1918x1078
        expected="it is 1918x1078 on monitor screen (1920x1080 at 0,0 in device pixels, scale 1), which is wide enough"
        ;;
    scaled)
        screen=2560x1600 window_size=2560x1600 scale=2 pixels=2560x1600
        expected="it is 1280x800 on monitor screen (2560x1600 at 0,0 in device pixels, scale 2); no monitor is wide enough"
        ;;
    *) fail "unknown case $3" ;;
esac

xsession_start "$screen"
# The exporter and the wallpaper program beside the program, named as
# installed where PATH finds them (how they are named otherwise is
# notifications.sh's named case).
start_program GDK_SCALE="${scale:-1}" PATH="$(dirname "$program"):$PATH"
wait_window
expect_geometry 0,0 "$window_size"
expect_waiting_line "$expected" "${pixels:-}"
expect_running
[[ ! -s $work/out ]] || fail "something was printed"
press Escape
expect_exit 0 30
[[ ! -s $work/out ]] || fail "something was printed"
echo "ok: $(cat "$work/err")"
