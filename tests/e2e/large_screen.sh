# SPDX-License-Identifier: GPL-3.0-or-later
# A screen larger than the picture:
#   large_screen.sh PROGRAM DIR 2560x1440     the picture is the bottom-left
#       1920x1080 pixels of the window
#   large_screen.sh PROGRAM DIR 3840x2160 2   at window scale 2 the area is
#       1920 logical pixels wide, enough, and the picture fills the
#       bottom-left quarter of its 3840x2160 frame buffer
source "$(dirname "$0")/lib.sh" "$1" "$2"
size=$3
scale=${4:-1}

xsession_start "$size"
start_program GDK_SCALE="$scale"
wait_window
expect_geometry 0,0 "$size"
wait_timing_line
wait_picture "$artifacts/large_${size}_$scale.png"
[[ $(identify -format '%wx%h' "$artifacts/large_${size}_$scale.png") == "$size" ]] ||
    fail "the screenshot is not $size"
check_picture "$artifacts/large_${size}_$scale.png"
expect_quiet_run
press Escape
expect_exit 0 30
echo "ok: $size at scale $scale, $(cat "$work/out")"
