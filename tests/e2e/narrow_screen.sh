# SPDX-License-Identifier: GPL-3.0-or-later
# A screen narrower than 1920 pixels: nothing is drawn or printed, and
# Escape still ends the run.
source "$(dirname "$0")/lib.sh" "$@"

xsession_start 1280x1024
start_program
wait_window
sleep 8
expect_running
expect_geometry 0,0 1280x1024
[[ ! -s $work/out ]] || fail "something was printed"
press Escape
expect_exit 0 30
[[ ! -s $work/out ]] || fail "something was printed"
echo "ok"
