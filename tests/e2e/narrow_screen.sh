# A screen narrower than 1920 pixels: nothing is drawn or printed, and
# Escape still ends the run.
source "$(dirname "$0")/lib.sh" "$@"

xsession_start 1280x1024
start_program
wait_window
sleep 8
expect_running
geometry=$(xdotool getwindowgeometry "$window")
grep -q 'Geometry: 1280x1024' <<<"$geometry" || fail "window not full-screen: $geometry"
[[ ! -s $work/out ]] || fail "something was printed"
press Escape
expect_exit 0 30
[[ ! -s $work/out ]] || fail "something was printed"
echo "ok"
