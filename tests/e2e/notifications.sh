# SPDX-License-Identifier: GPL-3.0-or-later
# The lines that say why the picture is not shown, also sent as desktop
# notifications when standard error is not a terminal: a private session
# bus (dbus-daemon with a configuration of the test's own, which starts no
# service) and the test's stand-in for the notification service, which
# keeps what each call brings.
#   notifications.sh PROGRAM DIR waiting   a narrow screen: the waiting
#       line, on standard error and in one notification that says what to do
#   notifications.sh PROGRAM DIR waiting_scaled   the same on a 2560x1600
#       screen at window scale 2: the line with the scale, and the
#       exporter at the screen's own 2560x1600 pixels
#   notifications.sh PROGRAM DIR waiting_terminal   the same with standard
#       error a terminal: the line there, nothing sent
#   notifications.sh PROGRAM DIR unmapped   twm holds the X server until a
#       click: the line from its own thread, sent all the same
#   notifications.sh PROGRAM DIR not_whole   awesome keeps a title bar above
#       the full-screen window: the line about where the picture is
#   notifications.sh PROGRAM DIR no_gl   GL turned off: the line, sent
#       before the process ends by itself
#   notifications.sh PROGRAM DIR no_gl_terminal   the same on a terminal:
#       nothing sent
#   notifications.sh PROGRAM DIR no_service   a bus with no notification
#       service: the lines on standard error alone, as without a bus
#   notifications.sh PROGRAM DIR silent_service   a service that takes the
#       call and never answers: Escape still ends the run at once, and the
#       run without GL ends within its short wait
source "$(dirname "$0")/lib.sh" "$1" "$2"
mode=$3
service_program=${STILLFRAME_NOTIFICATION_SERVICE:-}
[[ -x $service_program ]] || fail "STILLFRAME_NOTIFICATION_SERVICE must be set"
notes=$work/notes
mkdir "$notes"
bus_pid= service_pid= script_pid=
trap '[[ -z $service_pid ]] || kill "$service_pid" 2>/dev/null; [[ -z $bus_pid ]] || kill "$bus_pid" 2>/dev/null
      [[ -z $script_pid ]] || kill -9 "$script_pid" 2>/dev/null; cleanup' EXIT

# bus_start [--silent | --no-service]: the private bus, and the stand-in
# service on it unless told otherwise.
bus_start()
{
    local i
    cat >"$work/bus.conf" <<END
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
END
    dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile 2>"$work/bus.log" &
    bus_pid=$!
    for ((i = 0; i < 100; i++)); do
        [[ -S $work/bus ]] && break
        sleep 0.1
    done
    [[ -S $work/bus ]] || fail "the private bus did not start"
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus
    [[ ${1:-} != --no-service ]] || return 0
    "$service_program" "$notes" ${1:+"$1"} &
    service_pid=$!
    for ((i = 0; i < 100; i++)); do
        [[ -e $notes/ready ]] && return 0
        kill -0 "$service_pid" 2>/dev/null || break
        sleep 0.1
    done
    fail "the stand-in notification service did not take its name"
}

notification_count()
{
    find "$notes" -mindepth 1 -maxdepth 1 -type d -name '[0-9]*' | wc -l
}

notification_sent()
{
    (($(notification_count) >= 1))
}

# expect_notification SUMMARY LINE SCREEN RUNNING: exactly one
# notification so far, carrying the line and what to do: Escape while the
# program runs, and the exporter at the screen's size; critical urgency
# while the full-screen window stays (desktops hold back the others over
# it), normal once the program has ended.
expect_notification()
{
    local summary=$1 line=$2 screen=$3 running=$4 advice urgency=1 field expected
    (($(notification_count) == 1)) || fail "$(notification_count) notifications, expected 1"
    advice="stillframe-export --size $screen saves the picture at the screen's size."
    if [[ $running == yes ]]; then
        advice="Escape ends the program. $advice"
        urgency=2
    fi
    for field in app_name:Stillframe replaces_id:0 app_icon:org.stillframe.stillframe "summary:$summary" \
        "body:$line"$'\n\n'"$advice" actions: urgency:$urgency desktop_entry:org.stillframe.stillframe \
        expire_timeout:-1; do
        expected=${field#*:}
        [[ $(cat "$notes/1/${field%%:*}") == "$expected" ]] ||
            fail "the notification's ${field%%:*} is '$(cat "$notes/1/${field%%:*}")', expected '$expected'"
    done
}

# start_on_terminal [ENV=VALUE ...]: the program with both streams on a
# terminal (script's), its output in $work/typescript; $script_pid is the
# script around it.
start_on_terminal()
{
    env "$@" script -qfec "exec $(printf '%q' "$program")" "$work/typescript" </dev/null >/dev/null &
    script_pid=$!
}

# The program itself, under the script, as $program_pid.
find_on_terminal()
{
    local i
    for ((i = 0; i < 100; i++)); do
        program_pid=$(pgrep -P "$script_pid" | head -n 1 || true)
        [[ -n $program_pid ]] && return 0
        sleep 0.1
    done
    fail "the program did not start under script"
}

on_terminal()
{
    tr -d '\r' <"$work/typescript" | grep -v '^Script '
}

narrow_line="${waiting_prefix}it is 1280x1024 on monitor 0 (screen, 1280x1024 at 0,0); no monitor is wide enough"
waiting_summary="Stillframe is waiting for a window 1920 pixels wide"
no_gl_line="stillframe: cannot create an OpenGL context: GL support disabled via GDK_DEBUG"
no_gl_summary="Stillframe cannot draw its picture"

case $mode in
    waiting)
        bus_start
        xsession_start 1280x1024
        start_program
        wait_window
        expect_waiting_line "${narrow_line#"$waiting_prefix"}"
        wait_until "notification" notification_sent
        expect_notification "$waiting_summary" "$narrow_line" 1280x1024 yes
        expect_running
        press Escape
        expect_exit 0 30
        expect_notification "$waiting_summary" "$narrow_line" 1280x1024 yes
        ;;
    waiting_scaled)
        bus_start
        xsession_start 2560x1600
        start_program GDK_SCALE=2
        wait_window
        scaled_line="${waiting_prefix}it is 1280x800 on monitor 0 (screen, 1280x800 at scale 2 (2560x1600 pixels) at 0,0)"
        scaled_line+="; no monitor is wide enough"
        expect_waiting_line "${scaled_line#"$waiting_prefix"}"
        wait_until "notification" notification_sent
        expect_notification "$waiting_summary" "$scaled_line" 2560x1600 yes
        press Escape
        expect_exit 0 30
        ;;
    waiting_terminal)
        bus_start
        xsession_start 1280x1024
        start_on_terminal
        find_on_terminal
        wait_window
        wait_until "waiting line on the terminal" grep -q "^$waiting_prefix" "$work/typescript"
        [[ $(on_terminal) == "$narrow_line" ]] || fail "not the one line on the terminal: $(on_terminal)"
        # Sent, a notification reaches the stand-in within a moment of the
        # line (the case above); a few seconds show that none comes.
        sleep 3
        (($(notification_count) == 0)) || fail "a notification was sent with standard error a terminal"
        press Escape
        program_pid=$script_pid script_pid=
        expect_exit 0 30
        ;;
    unmapped)
        bus_start
        xsession_window_manager=twm
        xsession_start 1920x1080
        start_program
        # The server is held: no X request, the test's own neither.
        wait_until "line about the window not shown" unmapped_line_written
        wait_until "notification" notification_sent
        expect_notification "Stillframe is waiting for its window to be shown" "$unmapped_line" 1920x1080 yes
        ;;
    not_whole)
        bus_start
        xsession_window_manager=awesome
        table_row "$e2e_dir/window_managers.table" awesome one
        [[ $outcome == not_whole ]] || fail "the table has no line about the picture under awesome"
        xsession_start 1920x1080
        start_program STILLFRAME_TEST_STRIP_MS=100
        wait_window
        wait_until "line about where the picture is" not_whole_line_written
        wait_until "notification" notification_sent
        expect_notification "Stillframe's picture is not wholly shown" "$not_whole_prefix$text" 1920x1080 yes
        press Escape
        expect_exit 0 30
        ;;
    no_gl)
        bus_start
        xsession_start 1920x1080
        start_program GDK_GL=disable
        expect_exit 1 60
        [[ $(cat "$work/err") == "$no_gl_line" ]] || fail "not the one line naming the reason"
        # The process ends by itself, after the notification is delivered.
        expect_notification "$no_gl_summary" "$no_gl_line" 1920x1080 no
        ;;
    no_gl_terminal)
        bus_start
        xsession_start 1920x1080
        start_on_terminal GDK_GL=disable
        program_pid=$script_pid script_pid=
        expect_exit 1 60
        [[ $(on_terminal) == "$no_gl_line" ]] || fail "not the one line on the terminal: $(on_terminal)"
        # Had one been sent, the process would have waited for it to come.
        (($(notification_count) == 0)) || fail "a notification was sent with standard error a terminal"
        ;;
    no_service | silent_service)
        # The lines on standard error as ever, and the program never held
        # up: Escape ends the run at once, and the run without GL ends
        # within its short wait for the answer.
        if [[ $mode == no_service ]]; then bus_start --no-service; else bus_start --silent; fi
        xsession_start 1280x1024
        start_program
        wait_window
        expect_waiting_line "${narrow_line#"$waiting_prefix"}"
        if [[ $mode == silent_service ]]; then
            # The call is with the service, unanswered: the program goes on.
            wait_until "notification" notification_sent
            expect_running
        fi
        expect_quiet_toolkit
        press Escape
        expect_exit 0 10
        start_program GDK_GL=disable
        expect_exit 1 15
        [[ $(cat "$work/err") == "$no_gl_line" ]] || fail "no GL: not the one line naming the reason"
        ;;
    *) fail "unknown mode $mode" ;;
esac
[[ ! -s $work/out ]] || fail "something was printed on standard output"
echo "ok: $mode"
