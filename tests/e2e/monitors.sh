# Several monitors side by side:
#   monitors.sh PROGRAM DIR narrow_first   a 1280x1024 panel left of a
#       1920x1080 monitor: the window goes full-screen on the wide one
#   monitors.sh PROGRAM DIR two_wide       two 1920x1080 monitors: on the
#       first, the one the window maps on
source "$(dirname "$0")/lib.sh" "$1" "$2"
layout=$3

# Xorg takes a configuration of its own only from root.
if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: several monitors need Xorg, which must run as root here"
    exit 77
fi

case $layout in
    narrow_first) xsession_start_monitors 1280x1024 1920x1080 && position=1280,0 ;;
    two_wide) xsession_start_monitors 1920x1080 1920x1080 && position=0,0 ;;
    *) fail "unknown layout $layout" ;;
esac
start_program
wait_window
expect_geometry "$position" 1920x1080
wait_timing_line
wait_picture "$artifacts/monitors_$layout.png"
check_picture "$artifacts/monitors_$layout.png"
expect_quiet_toolkit
press Escape
expect_exit 0 30
echo "ok: full-screen at $position, $(cat "$work/out")"
