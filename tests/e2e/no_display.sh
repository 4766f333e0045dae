# SPDX-License-Identifier: GPL-3.0-or-later
# No display at all: the toolkit says so and ends the process itself, with a
# failure status, not a crash.
source "$(dirname "$0")/lib.sh" "$@"

start_program -u DISPLAY -u WAYLAND_DISPLAY
wait_exit 60
((status != 0 && status < 128)) || fail "exit status $status"
grep -q 'cannot open display' "$work/err" || fail "no message about the display"
echo "ok: status $status"
