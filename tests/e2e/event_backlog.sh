# SPDX-License-Identifier: GPL-3.0-or-later
# A backlog of events queued during the pass, then Escape: the events pending
# after a strip are all handled before the next strip, so the Escape behind
# a hundred key presses and pointer moves ends the run before another
# strip is drawn. The test build counts finished strips on standard error.
#   event_backlog.sh PROGRAM_WITH_TEST_HOOKS DIR
source "$(dirname "$0")/lib.sh" "$@"

xsession_start 1920x1080
# Strips long enough for the backlog to reach the X server within one.
start_program STILLFRAME_TEST_STRIP_MS=300
wait_window
expect_geometry 0,0 1920x1080
wait_first_strip

moves=()
for ((i = 0; i < 100; i++)); do
    moves+=(mousemove --window "$window" $((100 + i)) $((100 + i % 50)))
done
xdotool "${moves[@]}"
keys=()
for ((i = 0; i < 100; i++)); do
    keys+=(a)
done
press --delay 0 "${keys[@]}" Escape
# xdotool has ended, so the X server has taken all of it: the strip being
# drawn now is the last one there may be.
sent_after=$(strips)
expect_exit 0 120
drawn=$(strips)
((drawn <= sent_after + 1)) ||
    fail "$drawn strips drawn, $sent_after when the events were sent: the backlog held Escape back"
[[ $(timing_lines) == 0 ]] || fail "a timing line was printed"
echo "ok: $drawn strips drawn, $sent_after when the backlog and Escape were sent"
