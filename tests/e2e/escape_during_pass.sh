# Escape while the strips are being drawn: the run ends at once, status 0,
# no timing line. One renderer thread makes the pass long; a few seconds of
# CPU time used means set-up is over and the pass is under way.
source "$(dirname "$0")/lib.sh" "$@"

xsession_start 1920x1080
start_program LP_NUM_THREADS=1
wait_window
expect_geometry 0,0 1920x1080
wait_cpu 5
press Escape
expect_exit 0 120
[[ $(timing_lines) == 0 ]] || fail "a timing line was printed"
expect_quiet_toolkit
echo "ok: ended during the pass"
