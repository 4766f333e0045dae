# SPDX-License-Identifier: GPL-3.0-or-later
# One row of the window manager table: the build with test hooks under
# MANAGER on SCREEN must show the row's outcome; window_managers.table
# says what each outcome means.
#   window_managers.sh PROGRAM DIR TABLE MANAGER SCREEN
source "$(dirname "$0")/lib.sh" "$1" "$2"
table=$3
xsession_window_manager=$4
screen=$5

table_row "$table" "$4" "$5"

case $screen in
    one) xsession_start 1920x1080 ;;
    two)
        # Xorg takes a configuration of its own only from root.
        if [[ $(id -u) -ne 0 ]]; then
            echo "skipped: several monitors need Xorg, which must run as root here"
            exit 77
        fi
        xsession_start_monitors --no-wait 1280x1024 1920x1080
        ;;
    *) fail "unknown screen $screen" ;;
esac

# A pass of a few seconds, as the real one lasts, for a window manager
# that moves the window once it has begun.
start_program STILLFRAME_TEST_STRIP_MS=100

case $outcome in
    unmapped)
        # The window manager holds the X server: any X request, a test's
        # too, would wait for the click. Only the output is looked at.
        wait_until "line about the window not shown" unmapped_line_written
        [[ $(grep -v '^stillframe-test: ' "$work/err") == "$unmapped_line" ]] ||
            fail "not the one line saying that the window manager has not shown the window"
        ;;
    whole)
        wait_window
        expect_geometry "$text" 1920x1080
        expect_drawing_then_escape
        ;;
    waiting)
        wait_window
        expect_waiting_line "it is $text"
        [[ $(strips) == 0 ]] || fail "strips were drawn into a narrow window"
        press Escape
        expect_exit 0 30
        ;;
    not_whole)
        wait_window
        wait_until "line about where the picture is" not_whole_line_written
        [[ $(grep -v '^stillframe-test: ' "$work/err") == "$not_whole_prefix$text" ]] ||
            fail "not the one line saying where the picture is"
        # Drawn all the same, where it is.
        wait_first_strip
        expect_quiet_toolkit
        press Escape
        expect_exit 0 30
        ;;
    *) fail "unknown outcome $outcome" ;;
esac
[[ ! -s $work/out ]] || fail "something was printed on standard output"
echo "ok: $xsession_window_manager on $screen: $outcome${text:+ $text}"
