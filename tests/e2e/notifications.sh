# SPDX-License-Identifier: GPL-3.0-or-later
# The lines that say why the picture is not shown, also sent as desktop
# notifications, and withdrawn when they no longer hold: a private session
# bus (dbus-daemon with a configuration of the test's own, which starts no
# service) and the test's stand-in for the notification service, which
# keeps what each call brings and which notifications are closed.
#   notifications.sh PROGRAM DIR waiting   a narrow screen: the waiting
#       line, on standard error and in one notification that says what to
#       do; withdrawn after Escape
#   notifications.sh PROGRAM DIR waiting_scaled   the same on a 2560x1600
#       screen at window scale 2: the line with the scale, and the
#       exporter at the screen's own 2560x1600 pixels
#   notifications.sh PROGRAM DIR waiting_terminal   the same with standard
#       error a terminal: the line there, and sent all the same (the
#       window covers the terminal)
#   notifications.sh PROGRAM DIR unmapped   twm holds the X server until a
#       click: the line from its own thread, sent all the same, and
#       withdrawn after SIGTERM, with the main thread still held
#   notifications.sh PROGRAM DIR not_whole   awesome keeps a title bar above
#       the full-screen window: the line about where the picture is; it
#       stays while the picture is shown, and is withdrawn after Escape
#   notifications.sh PROGRAM DIR drawn_after_wait   the tests' own window
#       manager grants full-screen mode only when asked again at the
#       waiting line: the waiting notification is withdrawn as the picture
#       is drawn, the program still running
#   notifications.sh PROGRAM DIR ways_out   each way out (Escape, the window
#       closed, SIGTERM, SIGINT, SIGHUP) ends a waiting run with its
#       status, the run's notification withdrawn; a SIGHUP ignored from
#       the start leaves the run to SIGTERM
#   notifications.sh PROGRAM DIR nohup   a SIGHUP ends a waiting run; under
#       nohup SIGHUP stays ignored (ignored, not blocked), and one
#       sent leaves the run going, its notification in place, to SIGTERM
#   notifications.sh PROGRAM DIR named   the exporter and the wallpaper
#       program in the advice (standard error and notification) as the
#       user can run them: as installed where PATH finds them, else as the
#       program was run (build/stillframe-export beside build/stillframe)
#   notifications.sh PROGRAM DIR id_after_exit   the service answers the
#       Notify call only after SIGTERM has come: the id that arrives then
#       is withdrawn before the process ends
#   notifications.sh PROGRAM DIR no_gl   GL turned off: the line, sent
#       before the process ends by itself, and left, as it explains the end
#   notifications.sh PROGRAM DIR no_gl_terminal   the same on a terminal:
#       nothing sent, as the terminal shows the line once the program ends
#   notifications.sh PROGRAM DIR daemon_escape   a real notification daemon
#       (dunst) on a 1366x768 screen: the notification shown while the
#       program waits, the advice in the body's first 80 characters, and
#       nothing shown once Escape has ended the program
#   notifications.sh PROGRAM DIR daemon_terminal   the same with standard
#       error a terminal, ended by SIGTERM
#   notifications.sh PROGRAM DIR no_service   a bus with no notification
#       service: the lines on standard error alone, as without a bus
#   notifications.sh PROGRAM DIR silent_service   a service that takes the
#       call and never answers: Escape still ends the run, within its short
#       wait for the id, and the run without GL within its own
source "$(dirname "$0")/lib.sh" "$1" "$2"
mode=$3
service_program=${STILLFRAME_NOTIFICATION_SERVICE:-}
[[ -x $service_program ]] || fail "STILLFRAME_NOTIFICATION_SERVICE must be set"
notes=$work/notes
mkdir "$notes"
source "$(dirname "$0")/../support/private_bus.sh"
script_pid= wm_pid=
trap 'private_bus_stop
      [[ -z $script_pid ]] || kill -9 "$script_pid" 2>/dev/null; [[ -z $wm_pid ]] || kill "$wm_pid" 2>/dev/null
      cleanup' EXIT

# bus_start [--silent | --held | --no-service]: the private bus, and the
# stand-in service on it unless told otherwise.
bus_start()
{
    private_bus_start "$work/bus" ""
    [[ ${1:-} != --no-service ]] || return 0
    notification_service_start "$notes" "${1:-}"
}

# dunst, the notification daemon, on the private bus and the X server,
# with Debian's stock configuration (none of the user's); dunstctl asks it.
daemon_start()
{
    local i
    mkdir "$work/config"
    XDG_CONFIG_HOME=$work/config dunst >"$work/dunst.log" 2>&1 &
    service_pid=$!
    shown_logs+=("$work/dunst.log")
    for ((i = 0; i < 100; i++)); do
        dunstctl count displayed >/dev/null 2>&1 && return 0
        kill -0 "$service_pid" 2>/dev/null || break
        sleep 0.1
    done
    fail "dunst did not take its name"
}

# expect_daemon DISPLAYED WAITING HISTORY: what dunst counts, shown now,
# held back, and gone from the screen (closed or expired).
expect_daemon()
{
    local kind expected counted
    for kind in displayed:$1 waiting:$2 history:$3; do
        expected=${kind#*:}
        counted=$(dunstctl count "${kind%%:*}")
        [[ $counted == "$expected" ]] || fail "dunst counts $counted ${kind%%:*}, expected $expected"
    done
}

daemon_shown()
{
    [[ $(dunstctl count displayed) == 1 ]]
}

# The bodies in dunst's history, newest first, each followed by a NUL.
daemon_history_bodies()
{
    dunstctl history | /usr/bin/python3 -c '
import json, sys
for entry in json.load(sys.stdin)["data"][0]:
    sys.stdout.write(entry["body"]["data"] + "\0")'
}

# expect_daemon_withdrawn LINE: the one notification the program sent is
# in dunst's history, no longer shown, with the body it was sent with,
# its first 80 characters holding the advice whole.
expect_daemon_withdrawn()
{
    local bodies=() advice="stillframe-export --size 1366x768 saves the picture at the panel's own pixels."
    expect_daemon 0 0 1
    mapfile -d '' bodies < <(daemon_history_bodies)
    ((${#bodies[@]} == 1)) || fail "${#bodies[@]} notifications in dunst's history, expected 1"
    [[ ${bodies[0]} == "$(body 1366x768 yes "$1")" ]] || fail "dunst showed the body '${bodies[0]}'"
    [[ ${bodies[0]:0:80} == "$advice"$'\n'* ]] || fail "the body's first 80 characters are '${bodies[0]:0:80}'"
}

notification_count()
{
    find "$notes" -mindepth 1 -maxdepth 1 -type d -name '[0-9]*' | wc -l
}

notification_sent()
{
    (($(notification_count) >= 1))
}

# notified N: N notifications or more so far.
notified()
{
    (($(notification_count) >= $1))
}

# body SCREEN RUNNING LINE: the body a notification should have: what to
# do first (the exporter at the screen's size, and Escape while the program
# runs; where no monitor is wide enough, the exporter and the wallpaper
# program at the panel's pixels, as on standard error), then the line.
body()
{
    local advice="stillframe-export --size $1 saves the picture at the screen's size."
    [[ $2 == yes ]] && advice+=$'\nEscape ends the program.'
    [[ $3 == "$cannot_show_prefix"* ]] && advice=$(no_monitor_advice "$1")
    printf '%s\n\n%s' "$advice" "$3"
}

# expect_notification SUMMARY LINE SCREEN RUNNING [N]: exactly N
# notifications so far (1 unless given), the last carrying the line and
# what to do; critical urgency while the full-screen window stays
# (desktops hold back the others over it), normal once the program has
# ended.
expect_notification()
{
    local summary=$1 line=$2 screen=$3 running=$4 count=${5:-1} urgency=1 field expected
    (($(notification_count) == count)) || fail "$(notification_count) notifications, expected $count"
    [[ $running == yes ]] && urgency=2
    for field in app_name:Stillframe replaces_id:0 app_icon:org.stillframe.stillframe "summary:$summary" \
        "body:$(body "$screen" "$running" "$line")" actions: urgency:$urgency \
        desktop_entry:org.stillframe.stillframe expire_timeout:-1; do
        expected=${field#*:}
        [[ $(cat "$notes/$count/${field%%:*}") == "$expected" ]] ||
            fail "the notification's ${field%%:*} is '$(cat "$notes/$count/${field%%:*}")', expected '$expected'"
    done
}

# The ids the program has closed, one a line, in order.
closed_ids()
{
    cat "$notes/closed" 2>/dev/null || true
}

# expect_closed IDS: the program closed these notifications (ids one a
# line, "" for none), no more, no fewer.
expect_closed()
{
    [[ $(closed_ids) == "$1" ]] || fail "closed notifications '$(closed_ids)', expected '$1'"
}

# start_on_terminal [ENV=VALUE ...]: the program with both streams on a
# terminal (script's), its output in $work/typescript; $script_pid is the
# script around it.
start_on_terminal()
{
    env "$@" script -qfec "exec $(printf '%q' "$program")" "$work/typescript" </dev/null >/dev/null &
    script_pid=$!
}

# The program itself, under the script, as $program_pid: the script's child
# that runs the program's file, once its shell has exec'd it. Not just its
# first child: under load, Debian 13's script (util-linux 2.41) has been
# seen with another for a moment, gone before the test could wait on it.
find_on_terminal()
{
    local i child file
    file=$(readlink -f "$program")
    for ((i = 0; i < 100; i++)); do
        for child in $(pgrep -P "$script_pid" || true); do
            [[ $(readlink "/proc/$child/exe" 2>/dev/null) != "$file" ]] || { program_pid=$child; return 0; }
        done
        sleep 0.1
    done
    fail "the program did not start under script"
}

on_terminal()
{
    tr -d '\r' <"$work/typescript" | grep -v '^Script '
}

# The tests' own window manager (tests/support/scripted_wm.py) with these
# options, and its log in $wm_log.
scripted_wm_start()
{
    local i
    wm_log=$work/wm.log
    mkfifo "$work/wm.commands"
    shown_logs+=("$wm_log" "$work/wm.err")
    /usr/bin/python3 "$e2e_dir/../support/scripted_wm.py" --log "$wm_log" --commands "$work/wm.commands" "$@" \
        2>"$work/wm.err" &
    wm_pid=$!
    for ((i = 0; i < 200; i++)); do
        grep -q '^[0-9.]* ready ' "$wm_log" 2>/dev/null && return 0
        kill -0 "$wm_pid" 2>/dev/null || break
        sleep 0.05
    done
    fail "the scripted window manager did not start"
}

# For the run that is drawn: a pass under way.
nine_strips_done()
{
    (($(strips) >= 9))
}

# signal_in FIELD NUMBER: whether the signal of that number is in the mask
# FIELD of the program's /proc/PID/status (SigIgn, and the main thread's
# SigBlk; ShdPnd, pending for the process).
signal_in()
{
    local mask
    mask=$(sed -n "s/^$1:[[:space:]]*//p" "/proc/$program_pid/status")
    [[ -n $mask ]] || fail "no $1 in the program's status"
    (((16#$mask >> ($2 - 1)) & 1))
}

narrow_text="it is 1280x1024 on monitor screen (1280x1024 at 0,0 in device pixels, scale 1); no monitor is wide enough"
narrow_line=$(waiting_text "$narrow_text")
waiting_summary="Stillframe needs a window at least 1920 pixels wide"
# Where no monitor is wide enough.
monitor_summary="Stillframe needs a monitor at least 1920 pixels wide"
no_gl_line="stillframe: cannot create an OpenGL context: GL support disabled via GDK_DEBUG"
no_gl_summary="Stillframe needs OpenGL to draw its picture"

case $mode in
    waiting)
        bus_start
        xsession_start 1280x1024
        start_program
        wait_window
        expect_waiting_line "$narrow_text" 1280x1024
        wait_until "notification" notification_sent
        expect_notification "$monitor_summary" "$narrow_line" 1280x1024 yes
        expect_running
        expect_closed ""
        press Escape
        expect_exit 0 30
        expect_notification "$monitor_summary" "$narrow_line" 1280x1024 yes
        expect_closed 1
        ;;
    waiting_scaled)
        bus_start
        xsession_start 2560x1600
        start_program GDK_SCALE=2
        wait_window
        scaled_text="it is 1280x800 on monitor screen (2560x1600 at 0,0 in device pixels, scale 2)"
        scaled_text+="; no monitor is wide enough"
        expect_waiting_line "$scaled_text" 2560x1600
        wait_until "notification" notification_sent
        expect_notification "$monitor_summary" "$(waiting_text "$scaled_text")" 2560x1600 yes
        press Escape
        expect_exit 0 30
        expect_closed 1
        ;;
    waiting_terminal)
        bus_start
        xsession_start 1280x1024
        start_on_terminal
        find_on_terminal
        wait_window
        wait_until "waiting line on the terminal" grep -q "^$cannot_show_prefix" "$work/typescript"
        on_terminal_expected="$narrow_line"$'\n'$(no_monitor_advice 1280x1024)
        [[ $(on_terminal) == "$on_terminal_expected" ]] || fail "not the lines on the terminal: $(on_terminal)"
        wait_until "notification" notification_sent
        expect_notification "$monitor_summary" "$narrow_line" 1280x1024 yes
        press Escape
        program_pid=$script_pid script_pid=
        expect_exit 0 30
        expect_closed 1
        [[ $(on_terminal) == "$on_terminal_expected" ]] || fail "more than the lines on the terminal: $(on_terminal)"
        ;;
    unmapped)
        bus_start
        xsession_window_manager=twm
        xsession_start 1920x1080
        start_program
        # The server is held: no X request, the test's own neither.
        wait_until "line about the window not shown" unmapped_line_written
        wait_until "notification" notification_sent
        expect_notification "Stillframe needs the window manager to show its window" "$unmapped_line" 1920x1080 yes
        # The main thread is held in an X request; the signal is taken all
        # the same.
        kill -TERM "$program_pid"
        expect_exit 143 30
        expect_closed 1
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
        expect_notification "Stillframe needs full-screen mode to show its whole picture" "$not_whole_prefix$text" \
            1920x1080 yes
        # It holds while the picture is drawn.
        wait_until "nine strips" nine_strips_done
        expect_closed ""
        press Escape
        expect_exit 0 30
        expect_closed 1
        ;;
    drawn_after_wait)
        # Xorg takes a configuration of its own only from root.
        if [[ $(id -u) -ne 0 ]]; then
            echo "skipped: two monitors need Xorg, which must run as root here"
            exit 77
        fi
        bus_start
        xsession_window_manager=none xsession_start_monitors 1280x1024 1920x1080
        xrandr --output DUMMY0 --primary
        # The window is kept full-screen on the narrow primary until its
        # request at the waiting line, which is granted on the wide monitor.
        scripted_wm_start --place 0 --fullscreen from:2 --configure ignore
        start_program STILLFRAME_TEST_STRIP_MS=100
        wait_window
        expect_waiting_line "it is 1280x1024 on monitor DUMMY0 (1280x1024 at 0,0 in device pixels, scale 1); monitor \
DUMMY1 (1920x1080 at 1280,0 in device pixels, scale 1) is wide enough"
        wait_until "notification" notification_sent
        expect_notification "$waiting_summary" "$(grep "^$waiting_prefix" "$work/err")" 1280x1024 yes
        # Withdrawn as the pass begins, the program still running.
        wait_until "waiting notification withdrawn" grep -qx 1 "$notes/closed"
        wait_first_strip
        expect_running
        expect_closed 1
        press Escape
        expect_exit 0 30
        expect_closed 1
        ;;
    ways_out)
        # A waiting run for each way out, one notification each, numbered
        # on by the one service: the way, and the status it ends with.
        bus_start
        xsession_start 1280x1024
        number=0 closed=
        for way in Escape:0 close:0 TERM:143 INT:130 HUP:129; do
            # A background job of a script starts with SIGINT ignored.
            start_program --default-signal=INT
            wait_window
            number=$((number + 1))
            wait_until "notification $number" notified "$number"
            expect_notification "$monitor_summary" "$narrow_line" 1280x1024 yes "$number"
            expect_closed "$closed"
            case ${way%:*} in
                Escape) press Escape ;;
                close) wmctrl -i -c "$window" ;;
                *) kill -s "${way%:*}" "$program_pid" ;;
            esac
            expect_exit "${way#*:}" 30
            closed+=${closed:+$'\n'}$number
            expect_closed "$closed"
        done
        # Ignored where the program starts (as nohup starts it), SIGHUP
        # stays ignored: SIGTERM after it is what ends the run.
        start_program --ignore-signal=HUP
        wait_window
        number=$((number + 1))
        wait_until "notification $number" notified "$number"
        kill -s HUP "$program_pid"
        kill -s TERM "$program_pid"
        expect_exit 143 30
        expect_closed "$closed"$'\n'$number
        ;;
    nohup)
        # SIGHUP where it is not ignored ends a waiting run (129), its
        # notification withdrawn. Under nohup, which starts the program with
        # SIGHUP ignored, it stays ignored: set so, and not blocked in the
        # main thread, whose mask the kernel asks of a signal sent to the
        # process (blocked there, it would be kept for the signals' thread,
        # not dropped; the renderer's threads block every signal), so a
        # SIGHUP is dropped as it is sent; the program goes on waiting,
        # its notification still there, and SIGTERM ends it.
        bus_start
        xsession_start 1280x1024
        start_program
        wait_window
        wait_until "notification 1" notified 1
        ! signal_in SigIgn 1 || fail "SIGHUP ignored without nohup"
        kill -s HUP "$program_pid"
        expect_exit 129 30
        expect_closed 1
        nohup "$program" >"$work/out" 2>"$work/err" </dev/null &
        program_pid=$!
        wait_window
        wait_until "notification 2" notified 2
        expect_notification "$monitor_summary" "$narrow_line" 1280x1024 yes 2
        signal_in SigIgn 1 || fail "SIGHUP is no longer ignored under nohup"
        ! signal_in SigBlk 1 || fail "SIGHUP is blocked in the main thread, kept for the signals' thread"
        kill -s HUP "$program_pid"
        # Dropped as it was sent: pending nowhere.
        ! signal_in ShdPnd 1 || fail "SIGHUP is pending"
        # A moment for a program that took it to show it: it would end, or
        # withdraw the notification.
        sleep 1
        expect_running "after SIGHUP under nohup"
        expect_closed 1
        kill -s TERM "$program_pid"
        expect_exit 143 30
        expect_closed $'1\n2'
        ;;
    named)
        # The exporter and the wallpaper program in the advice, on standard
        # error and in the notification, as the user can run them: by
        # their names where PATH finds those very files beside the
        # program, else as the program was run (its path, absolute or
        # from where it was run), also where PATH finds another program of
        # that name. The program and the two beside it lie in $work/bin.
        bus_start
        xsession_start 1280x1024
        bin=$work/bin other=$work/other
        mkdir "$bin" "$other"
        ln -s "$program" "$bin/stillframe"
        ln -s "$(type -P true)" "$bin/stillframe-export"
        ln -s "$(type -P true)" "$bin/stillframe-wallpaper"
        printf '#!/bin/sh\nexit 1\n' >"$other/stillframe-export"
        chmod 0755 "$other/stillframe-export"
        number=0
        # PATH's first folder ("" for neither) | how it is run from $work
        # | the exporter's name | the wallpaper program's
        while IFS='|' read -r first run exporter wallpaper; do
            [[ -n $run ]] || continue
            (cd "$work" && exec env PATH="${first:+$first:}$PATH" "$run" >"$work/out" 2>"$work/err") &
            program_pid=$!
            wait_window
            advised_exporter=$exporter advised_wallpaper=$wallpaper
            expect_waiting_line "$narrow_text" 1280x1024
            number=$((number + 1))
            wait_until "notification $number" notified "$number"
            expect_notification "$monitor_summary" "$narrow_line" 1280x1024 yes "$number"
            press Escape
            expect_exit 0 30
            echo "ok: PATH ${first:-as it was}, run as $run: $exporter, $wallpaper"
        done <<END
|$bin/stillframe|$bin/stillframe-export|$bin/stillframe-wallpaper
|bin/stillframe|bin/stillframe-export|bin/stillframe-wallpaper
$bin|stillframe|stillframe-export|stillframe-wallpaper
$bin|$bin/stillframe|stillframe-export|stillframe-wallpaper
$other|$bin/stillframe|$bin/stillframe-export|$bin/stillframe-wallpaper
END
        ;;
    id_after_exit)
        bus_start --held
        xsession_start 1280x1024
        start_program
        wait_window
        expect_waiting_line "$narrow_text" 1280x1024
        wait_until "notification" notification_sent
        expect_running
        # The exit begins with the id still on its way; it comes at once.
        kill -TERM "$program_pid"
        : >"$notes/release"
        expect_exit 143 30
        expect_closed 1
        ;;
    daemon_escape)
        bus_start --no-service
        xsession_start 1366x768
        daemon_start
        start_program
        wait_window
        text="it is 1366x768 on monitor screen (1366x768 at 0,0 in device pixels, scale 1); no monitor is wide enough"
        line=$(waiting_text "$text")
        expect_waiting_line "$text" 1366x768
        wait_until "notification shown" daemon_shown
        expect_daemon 1 0 0
        expect_running
        press Escape
        expect_exit 0 30
        expect_daemon_withdrawn "$line"
        ;;
    daemon_terminal)
        bus_start --no-service
        xsession_start 1366x768
        daemon_start
        start_on_terminal
        find_on_terminal
        wait_window
        line=$(waiting_text "it is 1366x768 on monitor screen (1366x768 at 0,0 in device pixels, scale 1); no monitor is wide enough")
        wait_until "waiting line on the terminal" grep -q "^$cannot_show_prefix" "$work/typescript"
        [[ $(on_terminal) == "$line"$'\n'"$(no_monitor_advice 1366x768)" ]] ||
            fail "not the lines on the terminal: $(on_terminal)"
        wait_until "notification shown" daemon_shown
        expect_daemon 1 0 0
        # script ends with the program's status.
        kill -TERM "$program_pid"
        program_pid=$script_pid script_pid=
        expect_exit 143 30
        expect_daemon_withdrawn "$line"
        ;;
    no_gl)
        bus_start
        xsession_start 1920x1080
        start_program GDK_GL=disable
        expect_exit 1 60
        [[ $(cat "$work/err") == "$no_gl_line" ]] || fail "not the one line naming the reason"
        # The process ends by itself, after the notification is delivered.
        expect_notification "$no_gl_summary" "$no_gl_line" 1920x1080 no
        expect_closed ""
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
        # up: Escape ends the run (with a service that never answers,
        # within its short wait for the id), and the run without GL ends
        # within its short wait for the answer. The manual's bound on
        # each wait is 2 s; the run may take a little longer than its
        # wait, and a wait without a bound of its own would be D-Bus's
        # 25 s, so each is held to its wait and 2 s more.
        if [[ $mode == no_service ]]; then bus_start --no-service; else bus_start --silent; fi
        xsession_start 1280x1024
        start_program
        wait_window
        expect_waiting_line "$narrow_text" 1280x1024
        if [[ $mode == silent_service ]]; then
            # The call is with the service, unanswered: the program goes on.
            wait_until "notification" notification_sent
            expect_running
        fi
        expect_quiet_toolkit
        started=$EPOCHREALTIME
        press Escape
        expect_exit 0 10
        expect_within 4 "$started" "Escape"
        started=$EPOCHREALTIME
        start_program GDK_GL=disable
        expect_exit 1 15
        expect_within 4 "$started" "the run without GL"
        [[ $(cat "$work/err") == "$no_gl_line" ]] || fail "no GL: not the one line naming the reason"
        ;;
    *) fail "unknown mode $mode" ;;
esac
[[ ! -s $work/out ]] || fail "something was printed on standard output"
echo "ok: $mode"
