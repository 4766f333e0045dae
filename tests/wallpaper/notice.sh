# SPDX-License-Identifier: GPL-3.0-or-later
# The wallpaper program's outcome as one desktop notification, in its build
# with test hooks drawing the stand-in picture, on the tests' own desktop
# (--desktop test) under Xvfb. The session bus is the test's own
# (dbus-daemon with a configuration that starts no service), and on it the
# tests' stand-in for the notification service, which keeps what each
# Notify call brings:
#   notice.sh PROGRAM DIR outcomes   each failure (no display, no X server,
#       a desktop that refuses, nothing to restore) and each success (set,
#       with the desktop's note; restored): one notification each, whose
#       body is exactly the lines the run said, normal urgency, an expiry
#   notice.sh PROGRAM DIR compositor   under weston, a Wayland compositor
#       that is none of the known desktops, with the bus found at
#       $XDG_RUNTIME_DIR/bus alone: the reason, each monitor's file and how
#       to set them by hand, as the body
#   notice.sh PROGRAM DIR daemon   a real notification daemon, dunst, with
#       Debian's stock configuration: a run that sets the background with
#       the desktop's note is shown, its summary and body exact, with the
#       15 s expiry
#   notice.sh PROGRAM DIR silent_runs   --dry-run, --help, --version, a bad
#       option, and runs with standard error a terminal (under script):
#       nothing sent; the run after them is the service's first call
#   notice.sh PROGRAM DIR no_answer   a service that takes the call and
#       never answers: the run still ends with its status and its line,
#       no later than the manual's 3 s wait allows
#   notice.sh PROGRAM DIR no_service   a bus with no notification service,
#       and no bus at all: the lines on standard error, the status as ever
source "$(dirname "$0")/../e2e/lib.sh" "$1" "$2"
source "$(dirname "$0")/weston.sh"
mode=$3
service_program=${STILLFRAME_NOTIFICATION_SERVICE:-}
[[ -x $service_program ]] || fail "STILLFRAME_NOTIFICATION_SERVICE must be set"

export STILLFRAME_TEST_PICTURE=stand_in
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state STILLFRAME_TEST_DESKTOP=$work/settings
unset XDG_CURRENT_DESKTOP SWAYSOCK XDG_RUNTIME_DIR
printf 'before = the user'"'"'s own\n' >"$STILLFRAME_TEST_DESKTOP"
notes=$work/notes
mkdir "$notes"
source "$(dirname "$0")/../support/private_bus.sh"
source "$(dirname "$0")/run.sh"
run_time_limit=60
trap 'private_bus_stop; cleanup' EXIT

# bus_start [--silent | --no-service]: the private bus at $bus_socket, and
# the stand-in service on it unless told otherwise, both run by as_user.
bus_socket=$work/bus
as_user=()
bus_start()
{
    private_bus_start "$bus_socket" "" "${as_user[@]}"
    [[ ${1:-} != --no-service ]] || return 0
    [[ -z ${as_user[*]} ]] || chown nobody:nogroup "$notes"
    notification_service_start "$notes" "${1:-}" "${as_user[@]}"
}

# The calls the service has kept, counted.
calls()
{
    find "$notes" -mindepth 1 -maxdepth 1 -type d -name '[0-9]*' | wc -l
}

# expect_notice N SUMMARY BODY: call N is the program's notification with
# these, at normal urgency, taken off the screen after 15 s.
expect_notice()
{
    local call=$notes/$1 field expected
    [[ -d $call ]] || fail "no notification $1 was sent"
    for field in "app_name:Stillframe" "replaces_id:0" "app_icon:org.stillframe.stillframe" "summary:$2" "body:$3" \
                 "actions:" "urgency:1" "desktop_entry:org.stillframe.stillframe" "expire_timeout:15000"; do
        expected=${field#*:}
        [[ $(cat "$call/${field%%:*}") == "$expected" ]] ||
            fail "notification $1: ${field%%:*} is '$(cat "$call/${field%%:*}")', expected '$expected'"
    done
}

not_set="The picture was not set as the background"
refused="stillframe-wallpaper: cannot set the background on the test desktop: the test desktop refuses"
no_display="stillframe-wallpaper: no display: neither WAYLAND_DISPLAY nor DISPLAY is set"

case $mode in
    outcomes)
        xsession_window_manager=none xsession_start_server 1920x1080
        display=$DISPLAY
        bus_start
        # Each failure: its one line on standard error, and the same line,
        # exactly, as the body.
        count=0
        while IFS='|' read -r name environment arguments summary line; do
            [[ -n $name ]] || continue
            eval "settings=($environment)"
            eval "options=($arguments)"
            run 1 "${settings[@]}" -- "${options[@]}"
            [[ $(cat "$work/err") == "$line" ]] || fail "$name: standard error is not: $line"
            count=$((count + 1))
            expect_notice "$count" "$summary" "$line"
            [[ $(calls) == "$count" ]] || fail "$name: $(calls) notifications in all, expected $count"
            echo "ok: $name"
        done <<END
no display|DISPLAY= WAYLAND_DISPLAY=|--desktop test|$not_set|$no_display
no X server|DISPLAY=:999|--desktop test|$not_set|stillframe-wallpaper: cannot open the X display ':999'
a desktop that refuses|DISPLAY=$display STILLFRAME_TEST_DESKTOP_REFUSE=1|--desktop test|$not_set|$refused
nothing to restore|DISPLAY=$display|--desktop test --restore|The background settings were not restored|stillframe-wallpaper: nothing to restore for the test desktop: no settings were saved ($XDG_STATE_HOME/stillframe/wallpaper-test.saved)
END
        # A markup character in a path is sent escaped, as some services
        # read the body as markup.
        : >"$work/a<b>&c"
        run 1 DISPLAY="$display" XDG_DATA_HOME="$work/a<b>&c" -- --desktop test
        count=$((count + 1))
        expect_notice "$count" "$not_set" \
            "stillframe-wallpaper: cannot make the folder $work/a&lt;b&gt;&amp;c/backgrounds: Not a directory"
        echo "ok: markup characters escaped"
        # Success: what the run said on standard output, the desktop's
        # note with it; then --restore's line.
        run 0 DISPLAY="$display" -- --desktop test
        count=$((count + 1))
        expect_notice "$count" "The picture is set as the background" "set as the background on the test desktop
the test desktop forgets nothing"
        [[ $(tail -n 2 "$work/out") == "$(cat "$notes/$count/body")" ]] ||
            fail "the body is not the last lines on standard output"
        echo "ok: set, with the note"
        run 0 DISPLAY="$display" -- --desktop test --restore
        count=$((count + 1))
        expect_notice "$count" "The background settings are restored" \
            "restored the background settings the test desktop had before the first run"
        [[ $(cat "$STILLFRAME_TEST_DESKTOP") == "before = the user's own" ]] || fail "--restore put back nothing"
        [[ $(calls) == "$count" ]] || fail "$(calls) notifications in all, expected $count"
        echo "ok: restored"
        ;;
    compositor)
        start_weston
        bus_socket=$runtime/bus
        bus_start
        status=0
        timeout 60 "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$work/user" XDG_RUNTIME_DIR="$runtime" \
            WAYLAND_DISPLAY=wayland-test XDG_CURRENT_DESKTOP=weston STILLFRAME_TEST_PICTURE=stand_in \
            "${sanitizers[@]}" "$program" >"$work/out" 2>"$work/err" </dev/null || status=$?
        ((status == 1)) || fail "another Wayland compositor: exit status $status, expected 1"
        user_pictures=$work/user/.local/share/backgrounds/stillframe
        name=$(sed -n 's/^  \([^ ]*\) (1600x900): .*/\1/p' "$work/err")
        by_hand="stillframe-wallpaper: cannot set the background: this Wayland compositor (XDG_CURRENT_DESKTOP 'weston') is none of the desktops the program knows and speaks no sway IPC; the pictures are drawn, one for each monitor:
  $name (1600x900): $user_pictures/stillframe-1600x900.png
Set each as its monitor's background in the compositor's own settings, or with a background client it supports (on wlroots compositors: swaybg -o NAME -i FILE -m fill)."
        [[ -n $name && $(cat "$work/err") == "$by_hand" ]] || fail "standard error is not the lines for setting by hand"
        expect_notice 1 "$not_set" "$by_hand"
        [[ $(calls) == 1 ]] || fail "$(calls) notifications, expected 1"
        echo "ok: another Wayland compositor: the reason and the files, as the body"
        ;;
    daemon)
        xsession_window_manager=none xsession_start_server 1920x1080
        display=$DISPLAY
        bus_start --no-service
        mkdir "$work/config"
        XDG_CONFIG_HOME=$work/config dunst >"$work/dunst.log" 2>&1 &
        service_pid=$!
        shown_logs+=("$work/dunst.log")
        for ((i = 0; i < 100; i++)); do
            dunstctl count displayed >/dev/null 2>&1 && break
            kill -0 "$service_pid" 2>/dev/null || fail "dunst ended"
            sleep 0.1
        done
        run 0 DISPLAY="$display" -- --desktop test
        # The call has been answered, so dunst has it, shown or about to be.
        for ((i = 0; i < 50; i++)); do
            [[ $(dunstctl count displayed) == 1 ]] && break
            sleep 0.1
        done
        [[ $(dunstctl count displayed) == 1 && $(dunstctl count waiting) == 0 ]] ||
            fail "dunst shows $(dunstctl count displayed) notifications and holds $(dunstctl count waiting) back"
        # Closed by the test, it goes to the history, which dunstctl reads.
        dunstctl close
        dunstctl history | /usr/bin/python3 -c '
import json, sys
entries = json.load(sys.stdin)["data"][0]
for entry in entries:
    for field in ("appname", "summary", "body", "timeout"):
        sys.stdout.write("%s=%s\n" % (field, entry[field]["data"]))' >"$work/history"
        [[ $(cat "$work/history") == "appname=Stillframe
summary=The picture is set as the background
body=set as the background on the test desktop
the test desktop forgets nothing
timeout=15000000" ]] || fail "dunst's history is: $(cat "$work/history")"
        echo "ok: dunst showed the notification, its lines exact, with its expiry"
        ;;
    silent_runs)
        xsession_window_manager=none xsession_start_server 1920x1080
        display=$DISPLAY
        bus_start
        run 0 DISPLAY="$display" -- --desktop test --dry-run
        run 1 DISPLAY= WAYLAND_DISPLAY= -- --desktop test --dry-run
        run 0 -- --help
        run 0 -- --version
        run 2 -- --no-such-option
        run 2 -- --desktop nowhere
        [[ $(calls) == 0 ]] || fail "$(calls) notifications for dry runs, help, version and bad options"
        echo "ok: nothing sent for --dry-run, --help, --version and usage errors"
        # Standard error a terminal: the line is seen there, nothing sent,
        # whether the run fails or succeeds.
        for case_name in failure success; do
            settings=(DISPLAY="$display")
            [[ $case_name == success ]] || settings+=(STILLFRAME_TEST_DESKTOP_REFUSE=1)
            status=0
            env "${settings[@]}" script -qec "$(printf '%q' "$program") -q --desktop test" "$work/typescript" \
                </dev/null >/dev/null || status=$?
            tr -d '\r' <"$work/typescript" >"$work/lines"
            if [[ $case_name == failure ]]; then
                ((status == 1)) || fail "a failure under a terminal: exit status $status"
                grep -qxF "$refused" "$work/lines" || fail "a failure under a terminal: the line is not there"
            else
                ((status == 0)) || fail "a success under a terminal: exit status $status"
                grep -qx "set as the background on the test desktop" "$work/lines" ||
                    fail "a success under a terminal: the line is not there"
            fi
            [[ $(calls) == 0 ]] || fail "a $case_name with standard error a terminal sent a notification"
            echo "ok: a $case_name under a terminal, nothing sent"
        done
        # The service was there all along: the next run is its first call.
        run 1 DISPLAY= WAYLAND_DISPLAY= -- --desktop test
        expect_notice 1 "$not_set" "$no_display"
        echo "ok: the next run sent, as the service's first call"
        ;;
    no_answer)
        bus_start --silent
        # The manual's bound on the wait for the answer is 3 s: the run,
        # which fails at once, ends within that and 2 s more (a wait
        # without a bound of its own would be D-Bus's 25 s).
        started=$EPOCHREALTIME
        run 1 DISPLAY= WAYLAND_DISPLAY= -- --desktop test
        expect_within 5 "$started" "the run"
        [[ $(cat "$work/err") == "$no_display" ]] || fail "standard error is not: $no_display"
        # The call came, and was never answered.
        [[ $(cat "$notes/1/body") == "$no_display" ]] || fail "the service did not get the notification"
        echo "ok: the run ends with its line though the service never answers, within the wait's bound"
        ;;
    no_service)
        bus_start --no-service
        run 1 DISPLAY= WAYLAND_DISPLAY= -- --desktop test
        [[ $(cat "$work/err") == "$no_display" ]] || fail "no service: standard error is not: $no_display"
        echo "ok: no service, the line alone"
        # No bus at all, neither named nor at $XDG_RUNTIME_DIR/bus.
        mkdir -m 0700 "$work/runtime"
        run 1 DISPLAY= WAYLAND_DISPLAY= DBUS_SESSION_BUS_ADDRESS= XDG_RUNTIME_DIR="$work/runtime" -- --desktop test
        [[ $(cat "$work/err") == "$no_display" ]] || fail "no bus: standard error is not: $no_display"
        echo "ok: no bus, the line alone"
        ;;
    *)
        fail "unknown mode $mode"
        ;;
esac
