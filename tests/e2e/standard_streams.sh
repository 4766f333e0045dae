# SPDX-License-Identifier: GPL-3.0-or-later
# Standard streams that are closed or cannot be written at start:
#   standard_streams.sh PROGRAM DIR stdin|stdout|stderr   closed: the program
#       draws the picture and Escape ends it with status 0; the closed stream
#       is /dev/null, so nothing else (the display connection) takes its place
#   standard_streams.sh PROGRAM DIR full|broken_pipe   standard output on a
#       full device or a pipe without a reader: the picture is still drawn,
#       the lost timing line is reported on standard error, and Escape ends
#       the run with status 1
source "$(dirname "$0")/lib.sh" "$1" "$2"
mode=$3

xsession_start 1920x1080
case $mode in
    stdin) "$program" <&- >"$work/out" 2>"$work/err" & ;;
    stdout) "$program" >&- 2>"$work/err" & ;;
    stderr) "$program" >"$work/out" 2>&- & ;;
    full) "$program" >/dev/full 2>"$work/err" & ;;
    broken_pipe)
        # The reader opens the pipe, which lets the program's open go
        # through, and leaves at once.
        mkfifo "$work/pipe"
        (exec 5<"$work/pipe") &
        "$program" >"$work/pipe" 2>"$work/err" &
        ;;
    *) fail "unknown mode $mode" ;;
esac
program_pid=$!
wait_window
expect_geometry 0,0 1920x1080

declare -A descriptor=([stdin]=0 [stdout]=1 [stderr]=2)
case $mode in
    stdin | stdout | stderr)
        fd=${descriptor[$mode]}
        [[ $(readlink "/proc/$program_pid/fd/$fd") == /dev/null ]] ||
            fail "descriptor $fd is $(readlink "/proc/$program_pid/fd/$fd"), not /dev/null"
        ;;
esac

wait_picture "$artifacts/streams_$mode.png"
check_picture "$artifacts/streams_$mode.png"
sleep 1
expect_running

case $mode in
    stdin | stderr)
        [[ $(timing_lines) == 1 ]] || fail "no timing line"
        expected=0
        ;;
    stdout) expected=0 ;;
    full | broken_pipe)
        reason=$([[ $mode == full ]] && echo 'No space left on device' || echo 'Broken pipe')
        grep -qx "stillframe: the render time could not be written: $reason" "$work/err" ||
            fail "no line about the lost timing line"
        [[ $(grep -vc '^stillframe-test: ' "$work/err") == 1 ]] || fail "standard error holds more than that line"
        expected=1
        ;;
esac
[[ $mode == stderr ]] || expect_quiet_toolkit

press Escape
expect_exit "$expected" 30
echo "ok: $mode, status $status"
