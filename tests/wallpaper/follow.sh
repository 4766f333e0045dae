# SPDX-License-Identifier: GPL-3.0-or-later
# stillframe-wallpaper --follow against the real window system, in its
# build with test hooks drawing the stand-in picture, and --autostart.
# Each capture is compared with the exporter's picture at the monitor's
# pixels, pixel for pixel, after each change.
#   follow.sh PROGRAM EXPORTER DIR x11   Xorg's dummy driver (as root), a
#       1280x1024 monitor left of a 1920x1080 one, the root window's
#       background: the second monitor given a new mode, turned off, turned
#       on again, then a burst of twenty modes from RandR requests sent one
#       after the other: each is one setting, with the sizes not drawn yet
#       drawn once, and the root at each monitor's place its picture;
#       another setter's background, whose pixmap the program's own
#       property is made to name (as when the server hands a freed id out
#       again): the program leaves it, says so, exits 0; the next login's
#       --follow sets it over that one all the same (the server forgets the
#       background as it ends); --restore while it follows ends it first,
#       then gives back the server's own background; then the X server
#       ended while a picture is drawn: the program ends at once, the
#       drawing's process and its temporary file with it
#   follow.sh PROGRAM EXPORTER DIR sway   sway, its outputs windows of a
#       headless sway (its Wayland backend), so that one can be unplugged
#       as a monitor is; as nobody when root: an output created, one's
#       scale changed, one unplugged, one given a new mode, each output's
#       capture (grim) its picture after each; sway's background client
#       gone (the background's owner unknown): a line, nothing set, it goes
#       on; the user's own background on an output: it leaves it and exits
#       0; the next login's --follow sets it all the same (sway forgets the
#       background as it exits); then sway ended: it ends at once
#   follow.sh PROGRAM EXPORTER DIR framework   the tests' own desktop on a
#       headless sway, with the stand-in notification service on a private
#       bus: --autostart --follow writes the entry and follows, and a
#       second --follow says one runs and ends; a burst of
#       twenty modes is one setting that draws only the last size; a burst
#       that ends where it began sets nothing; a desktop that refuses, an
#       owner it cannot tell, a size the driver cannot draw: one line and
#       one notification each, nothing set, and following goes on; the
#       saved settings stay the first run's; the user's own background: it
#       exits 0, leaving it; the next login's --follow (the test desktop
#       keeps its settings, as GNOME's, Plasma's and Xfce's do) leaves it
#       too, in one line, and where the owner cannot be told, with status 1
#       and a notification; a plain run and --autostart --follow set it (the
#       user asked); a login's --follow after a monitor changed since the
#       last setting sets the new one; --restore while it follows, and while
#       it draws, ends it first (its line; the drawing ended, no picture
#       half written), then restores and removes the entry; SIGTERM, SIGINT
#       and SIGHUP end it with their statuses, SIGTERM while it draws with
#       no picture half written and no drawing left running
#   follow.sh PROGRAM EXPORTER DIR autostart   --autostart on each desktop
#       that runs autostart entries: the entry exactly, valid for
#       desktop-file-validate, its Exec read back by GLib as the program's
#       path (one full of quoting characters too); sway's and a plain X
#       session's lines instead; a compositor it cannot set, and no
#       display: refused; --restore removes the entry
# EXPORTER is the exporter's build with test hooks; the test runner sets
# STILLFRAME_PICTURE_AT, the comparison.
source "$(dirname "$0")/../e2e/lib.sh" "$1" "$3"
source "$(dirname "$0")/run.sh"
exporter=$2
mode=$4
picture_at=${STILLFRAME_PICTURE_AT:-}
export STILLFRAME_TEST_PICTURE=stand_in
unset XDG_CURRENT_DESKTOP SWAYSOCK

# The program that follows, started in the background by launch (the
# session's own way to run it), its output in $work/out and $work/err.
follower=
launch=()
start_follower()
{
    # Emptied here, not by the job: what the last one said must not be
    # read as this one's before it starts.
    : >"$work/out"
    : >"$work/err"
    "${launch[@]}" "$@" >"$work/out" 2>"$work/err" &
    follower=$!
    program_pid=$follower
}

# wait_for WHAT COMMAND...: COMMAND until it succeeds, while the program
# follows; a minute at most.
wait_for()
{
    local what=$1 i
    shift
    for ((i = 0; i < 600; i++)); do
        "$@" && return 0
        kill -0 "$follower" 2>/dev/null || { wait "$follower" || true; fail "the program ended before $what"; }
        sleep 0.1
    done
    fail "no $what after a minute"
}

# How many times the program has set the background so far.
settings()
{
    grep -c '^set as the background on ' "$work/out" || true
}
settings_reach()
{
    (($(settings) >= $1))
}
following()
{
    grep -qx 'following the monitors until the session ends' "$work/out" 2>/dev/null
}
line_said()
{
    grep -qxF -- "$1" "$2" 2>/dev/null
}

# A setting's lines in an order of their own: the monitors, and the
# pictures drawn or already drawn, sorted, as the window system may list
# its outputs in another order (sway 1.10 does), then the setting's line.
in_order()
{
    local first rest
    first=$(head -n 1 <<<"$1")
    rest=$(tail -n +2 <<<"$1")
    printf '%s: %s\n' "${first%%: *}" "$(sed 's/; /\n/g' <<<"${first#*: }" | sort | sed ':a;N;s/\n/; /;ta')"
    grep -v '^set as the background' <<<"$rest" | sort || true
    grep '^set as the background' <<<"$rest" || true
}

# expect_setting N TEXT: the Nth setting comes, and the lines since the
# last "the monitors changed" line (itself included) are TEXT, in any
# order of the monitors.
expect_setting()
{
    wait_for "setting $1" settings_reach "$1"
    local block
    block=$(awk '/^the monitors changed: / { block = "" } { block = block $0 "\n" } END { printf "%s", block }' \
        "$work/out")
    [[ $(in_order "$block") == "$(in_order "${2%$'\n'}")" ]] || fail "setting $1 is not as expected; it is:
$block"
}

# No further setting comes of the changes so far: the count stays N a while
# after the last, long past the settling time.
expect_settings_stay()
{
    sleep 2
    [[ $(settings) == "$1" ]] || fail "$(settings) settings, expected $1: a burst of changes was not one setting"
}

# The program ends with STATUS, within a generous bound; how long it took
# from START (date +%s%N) is printed, a measure, not a check.
expect_end()
{
    local status=$1 start=$2 what=$3 i got=0
    for ((i = 0; i < 2000; i++)); do
        kill -0 "$follower" 2>/dev/null || break
        sleep 0.005
    done
    kill -0 "$follower" 2>/dev/null && fail "the program did not end after $what"
    wait "$follower" || got=$?
    program_pid=
    ((got == status)) || fail "after $what: exit status $got, expected $status"
    echo "measured: the program ended $((($(date +%s%N) - start) / 1000000)) ms after $what"
}

file_of()
{
    echo "$pictures/stillframe-$1.png"
}

# sway and the program run as nobody where the test runs as root: sway
# refuses root. in_session runs a command in the session's own
# environment.
sway_session()
{
    session_user
    runtime=$work/runtime
    home=$work/home
    mkdir -m 0700 "$runtime"
    mkdir -m 0755 "$home"
    chown "$owner" "$runtime" "$home"
    pictures=$home/data/backgrounds/stillframe
}
in_session()
{
    "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$runtime" LC_ALL=C "$@"
}

# start_sway NAME BACKEND-SETTINGS CONFIG-LINE...: a sway of the session
# whose IPC socket is $runtime/NAME.sock, its Wayland socket the next free
# one; its pid in ${sway_pids[NAME]}.
declare -A sway_pids
start_sway()
{
    local name=$1 settings i sockets
    read -ra settings <<<"$2"
    shift 2
    printf '%s\n' "xwayland disable" "$@" >"$work/$name.conf"
    chmod 0644 "$work/$name.conf"
    sockets=$(compgen -G "$runtime/wayland-?" | wc -l || true)
    # Not through in_session, whose subshell would be $!.
    "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$runtime" LC_ALL=C \
        SWAYSOCK="$runtime/$name.sock" WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 "${settings[@]}" \
        sway -c "$work/$name.conf" >"$work/$name.log" 2>&1 &
    sway_pids[$name]=$!
    xsession_pids+=($!)
    shown_logs+=("$work/$name.log")
    for ((i = 0; i < 200; i++)); do
        [[ -S $runtime/$name.sock && $(compgen -G "$runtime/wayland-?" | wc -l) -gt $sockets ]] && return 0
        sleep 0.05
    done
    fail "sway ($name) made no sockets"
}

# swaymsg NAME ARG...: a message to that sway.
sway_message()
{
    local name=$1
    shift
    in_session SWAYSOCK="$runtime/$name.sock" swaymsg "$@" >/dev/null || fail "swaymsg $*: refused"
}

# This session's swaybg processes.
session_backgrounds()
{
    local pid
    for pid in $(pgrep -x swaybg); do
        { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "SWAYSOCK=$runtime/$1.sock" && echo "$pid"
    done
    return 0
}

case $mode in
    x11)
        if [[ $(id -u) -ne 0 ]]; then
            echo "skipped: several monitors need Xorg, which must run as root here"
            exit 77
        fi
        [[ -x $picture_at ]] || fail "STILLFRAME_PICTURE_AT must be set"
        xsession_window_manager=none
        xsession_start_monitors 1280x1024 1920x1080
        xorg=${xsession_pids[0]}
        export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state
        pictures=$XDG_DATA_HOME/backgrounds/stillframe
        launch=(env "$program" --desktop x11 --follow)
        # expect_root SIZE X,Y SIZE X,Y...: the root window is the size of
        # the monitors' bounds, and each monitor's picture is at its place.
        expect_root()
        {
            import -window root "png:$work/root.png" || fail "no capture of the root window"
            cp "$work/root.png" "$artifacts/wallpaper_follow_x11_$1.png"
            shift
            while (($#)); do
                "$picture_at" "$work/root.png" "${2%,*}" "${2#*,}" "$(reference "$1")" ||
                    fail "the root window at $2 is not the $1 picture"
                shift 2
            done
        }
        set_line="set as the background on X11"
        import -window root "png:$work/before.png" || fail "no capture of the root window"
        start_follower
        wait_for "first setting" following
        expect_root first 1280x1024 0,0 1920x1080 1280,0

        xsession_set_mode DUMMY1 1680x1050
        expect_setting 2 "the monitors changed: DUMMY0 1280x1024 at 0,0 in device pixels, scale 1; DUMMY1 1680x1050 at 1280,0 in device pixels, scale 1
already drawn 1280x1024: $(file_of 1280x1024)
drew 1680x1050: $(file_of 1680x1050)
$set_line
"
        expect_root new_mode 1280x1024 0,0 1680x1050 1280,0
        echo "ok: a new mode drawn and set"

        xrandr --output DUMMY1 --off
        expect_setting 3 "the monitors changed: DUMMY0 1280x1024 at 0,0 in device pixels, scale 1
already drawn 1280x1024: $(file_of 1280x1024)
$set_line
"
        expect_root off 1280x1024 0,0
        xrandr --output DUMMY1 --mode "$(xsession_mode DUMMY1 1680x1050)" --pos 1280x0
        expect_setting 4 "the monitors changed: DUMMY0 1280x1024 at 0,0 in device pixels, scale 1; DUMMY1 1680x1050 at 1280,0 in device pixels, scale 1
already drawn 1280x1024: $(file_of 1280x1024)
already drawn 1680x1050: $(file_of 1680x1050)
$set_line
"
        expect_root on_again 1280x1024 0,0 1680x1050 1280,0
        echo "ok: turned off and on again, nothing drawn twice"

        # Twenty modes, within the screen, the last one new.
        small=$(xsession_mode DUMMY1 1600x900)
        large=$(xsession_mode DUMMY1 1680x1050)
        burst=()
        for ((i = 0; i < 10; i++)); do
            burst+=("$small" "$large")
        done
        burst[19]=$(xsession_mode DUMMY1 1440x900)
        /usr/bin/python3 "$(dirname "$0")/randr_burst.py" DUMMY1 "${burst[@]}" || fail "the burst of modes failed"
        expect_setting 5 "the monitors changed: DUMMY0 1280x1024 at 0,0 in device pixels, scale 1; DUMMY1 1440x900 at 1280,0 in device pixels, scale 1
already drawn 1280x1024: $(file_of 1280x1024)
drew 1440x900: $(file_of 1440x900)
$set_line
"
        expect_settings_stay 5
        [[ ! -e $(file_of 1600x900) ]] || fail "a size of the burst's middle was drawn"
        expect_root burst 1280x1024 0,0 1440x900 1280,0
        echo "ok: a burst of twenty changes, one setting"

        # Another setter's background, and the program's own property made
        # to name its pixmap.
        theirs=$(/usr/bin/python3 "$(dirname "$0")/root_pixmap.py" set 128)
        /usr/bin/python3 -c '
import sys
from Xlib import Xatom, display
d = display.Display()
d.screen().root.change_property(d.intern_atom("_STILLFRAME_WALLPAPER_PMAP"), Xatom.CARDINAL, 32, [int(sys.argv[1], 16), 0, 0])
d.sync()' "$theirs"
        start=$(date +%s%N)
        xrandr --output DUMMY1 --mode "$large"
        expect_end 0 "$start" "another background was chosen and a monitor changed"
        [[ $(tail -n 1 "$work/out") == "the background on X11 is no longer this program's: another was chosen, and it is left as it is; following ends" ]] ||
            fail "not the line saying the user chose another background"
        [[ $(settings) == 5 ]] || fail "the program set its background over the other setter's"
        [[ ! -s $work/err ]] || fail "the program complained"
        import -window root "png:$work/root.png" || fail "no capture of the root window"
        [[ $(convert "$work/root.png" -unique-colors -depth 8 txt:- | sed -n '2,$s/.*\(#[0-9A-F]\{6\}\).*/\1/p') == \
            "#808080" ]] || fail "the other setter's grey background is not what is shown"
        [[ $(/usr/bin/python3 "$(dirname "$0")/root_pixmap.py" ids | sort -u) == "$theirs" ]] ||
            fail "the root's properties no longer name the other setter's pixmap"
        echo "ok: another setter's background left as it is"

        # The next login's --follow: the X server forgets the background as
        # it ends, so the run at login is what sets it, whatever another
        # setter showed since the program's saved settings were kept.
        [[ -f $XDG_STATE_HOME/stillframe/wallpaper-x11.saved ]] || fail "no saved settings before the login's --follow"
        start_follower
        wait_for "first setting" following
        expect_root login 1280x1024 0,0 1680x1050 1280,0
        echo "ok: a login's --follow on the X server's root sets it over another setter's"
        # --restore while it follows: the follower ends first, with its
        # line, then the server's own background is given back.
        "$program" --desktop x11 --restore >"$work/restore_out" 2>"$work/restore_err" ||
            fail "--restore failed: $(cat "$work/restore_err")"
        [[ $(cat "$work/restore_out") == "ended the $program --follow of this session
restored the background settings X11 had before the first run" && ! -s $work/restore_err ]] ||
            fail "--restore while following: not the lines: $(cat "$work/restore_out" "$work/restore_err")"
        expect_end 0 "$(date +%s%N)" "--restore"
        [[ $(tail -n 1 "$work/out") == "--restore was run: following ends, and the background is left to it" ]] ||
            fail "the follower did not say that --restore ended it"
        # The screen is smaller now than before the first run (the second
        # monitor's mode): the server's own background is its one colour.
        import -window root "png:$work/restored.png" || fail "no capture of the root window"
        unique_colours()
        {
            convert "$1" -unique-colors -depth 8 txt:- | sed -n '2,$s/.*\(#[0-9A-F]\{6\}\).*/\1/p'
        }
        [[ $(unique_colours "$work/before.png") == "#000000" && $(unique_colours "$work/restored.png") == "#000000" ]] ||
            fail "--restore did not give back the server's own background: $(unique_colours "$work/restored.png")"
        [[ $(/usr/bin/python3 "$(dirname "$0")/root_pixmap.py" ids | sort -u) == none ]] ||
            fail "--restore left the root's properties"
        echo "ok: --restore ends the follower, then gives back the server's own background"

        # The X server ends while a picture is drawn (each strip made to last).
        launch=(env STILLFRAME_TEST_STRIP_MS=400 "$program" --desktop x11 --follow)
        start_follower
        wait_for "first setting" following
        xsession_set_mode DUMMY1 1366x768
        drawing_file()
        {
            compgen -G "$pictures/.stillframe-*" >/dev/null
        }
        wait_for "a picture being drawn" drawing_file
        drawing=$(pgrep -P "$follower")
        [[ -n $drawing ]] || fail "no process of the program's draws"
        start=$(date +%s%N)
        kill "$xorg"
        expect_end 0 "$start" "the X server was ended while a picture was drawn"
        ! kill -0 "$drawing" 2>/dev/null || fail "the drawing's process is still there"
        ! drawing_file || fail "a half-written picture was left: $(compgen -G "$pictures/.stillframe-*")"
        [[ ! -e $(file_of 1366x768) ]] || fail "the picture was finished after the session ended"
        echo "ok: the X server ended, and with it the program, its drawing and its temporary file"
        ;;
    sway)
        [[ -x $picture_at ]] || fail "STILLFRAME_PICTURE_AT must be set"
        sway_session
        # The outer sway shows the inner one's outputs as floating windows,
        # each as large as the inner sway makes it.
        start_sway outer "WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=1" "output HEADLESS-1 mode 4000x2200" \
            'for_window [app_id=".*"] floating enable'
        start_sway inner "WAYLAND_DISPLAY=wayland-1 WLR_BACKENDS=wayland WLR_WL_OUTPUTS=2" \
            "output WL-1 mode 1280x1024 position 0 0" "output WL-2 mode 1920x1080 position 1280 0"
        launch=("${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$runtime" LC_ALL=C
                "${sanitizers[@]}" WAYLAND_DISPLAY=wayland-2 SWAYSOCK="$runtime/inner.sock" XDG_CURRENT_DESKTOP=sway
                XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" STILLFRAME_TEST_PICTURE=stand_in
                "$program" --follow)
        shots=$work/shots
        mkdir -m 0755 "$shots"
        chown "$owner" "$shots"
        # expect_shown OUTPUT SIZE...: each output's capture is the
        # exporter's picture at its size; swaybg draws a moment after sway
        # starts it, so each is captured again until it is, for a while.
        expect_shown()
        {
            local output reference i
            while (($#)); do
                output=$1
                reference=$(reference "$2")
                for ((i = 0; i < 100; i++)); do
                    in_session WAYLAND_DISPLAY=wayland-2 grim -o "$output" "$shots/$output.png" 2>/dev/null &&
                        "$picture_at" "$shots/$output.png" 0 0 "$reference" >/dev/null 2>&1 && break
                    sleep 0.1
                done
                cp "$shots/$output.png" "$artifacts/wallpaper_follow_sway_$output.png" 2>/dev/null || true
                "$picture_at" "$shots/$output.png" 0 0 "$reference" || fail "$output does not show the $2 picture"
                shift 2
            done
        }
        set_line="set as the background on sway"
        start_follower
        wait_for "first setting" following
        expect_shown WL-1 1280x1024 WL-2 1920x1080

        sway_message inner "create_output; output WL-3 position 3200 0"
        expect_setting 2 "the monitors changed: WL-1 1280x1024 at 0,0 in device pixels, scale 1; WL-2 1920x1080 at 1280,0 in device pixels, scale 1; WL-3 1280x720 at 3200,0 in device pixels, scale 1
already drawn 1280x1024: $(file_of 1280x1024)
already drawn 1920x1080: $(file_of 1920x1080)
drew 1280x720: $(file_of 1280x720)
$set_line
"
        expect_shown WL-1 1280x1024 WL-2 1920x1080 WL-3 1280x720
        echo "ok: an output created gets its picture"

        sway_message inner output WL-2 scale 2
        expect_setting 3 "the monitors changed: WL-1 1280x1024 at 0,0 in logical pixels, scale 1, 1280x1024 device pixels; WL-2 960x540 at 1280,0 in logical pixels, scale 2, 1920x1080 device pixels; WL-3 1280x720 at 3200,0 in logical pixels, scale 1, 1280x720 device pixels
already drawn 1280x1024: $(file_of 1280x1024)
already drawn 1920x1080: $(file_of 1920x1080)
already drawn 1280x720: $(file_of 1280x720)
$set_line
"
        expect_shown WL-1 1280x1024 WL-2 1920x1080 WL-3 1280x720
        echo "ok: a scale changed, the same pixels"

        # Unplugged: its window closed, which ends the output.
        sway_message outer '[title="WL-1$"] kill'
        expect_setting 4 "the monitors changed: WL-2 960x540 at 1280,0 in logical pixels, scale 2, 1920x1080 device pixels; WL-3 1280x720 at 3200,0 in logical pixels, scale 1, 1280x720 device pixels
already drawn 1920x1080: $(file_of 1920x1080)
already drawn 1280x720: $(file_of 1280x720)
$set_line
"
        expect_shown WL-2 1920x1080 WL-3 1280x720
        echo "ok: an output unplugged"

        sway_message inner output WL-3 mode 1680x1050
        expect_setting 5 "the monitors changed: WL-2 960x540 at 1280,0 in logical pixels, scale 2, 1920x1080 device pixels; WL-3 1680x1050 at 3200,0 in logical pixels, scale 1, 1680x1050 device pixels
already drawn 1920x1080: $(file_of 1920x1080)
drew 1680x1050: $(file_of 1680x1050)
$set_line
"
        expect_shown WL-2 1920x1080 WL-3 1680x1050
        echo "ok: a new mode drawn and set"

        # Without sway's background client the background's owner cannot
        # be told: nothing is set, and the program goes on.
        backgrounds=$(session_backgrounds inner)
        [[ -n $backgrounds ]] || fail "sway runs no swaybg"
        # shellcheck disable=SC2086
        kill $backgrounds
        sway_message inner output WL-3 mode 1280x720
        unknown="stillframe-wallpaper: cannot tell whether the background on sway is still this program's, so it is left as it is for these monitors: no background client (swaybg) of this sway session is running"
        wait_for "the line saying it cannot tell" line_said "$unknown" "$work/err"
        [[ $(cat "$work/err") == "$unknown" ]] || fail "not the one line saying it cannot tell"
        [[ $(settings) == 5 && -z $(session_backgrounds inner) ]] || fail "a background was set"
        echo "ok: the owner unknown, nothing set, and it goes on"

        # The user's own background on one output.
        sway_message inner output WL-2 bg "#123456" solid_color
        backgrounds_running()
        {
            [[ -n $(session_backgrounds inner) ]]
        }
        wait_for "the user's swaybg" backgrounds_running
        backgrounds=$(session_backgrounds inner)
        start=$(date +%s%N)
        sway_message inner output WL-3 mode 1600x900
        expect_end 0 "$start" "the user chose a background and a monitor changed"
        [[ $(tail -n 1 "$work/out") == "the background on sway is no longer this program's: another was chosen, and it is left as it is; following ends" ]] ||
            fail "not the line saying the user chose another background"
        [[ $(settings) == 5 && $(session_backgrounds inner) == "$backgrounds" ]] ||
            fail "the program set its background over the user's"
        in_session WAYLAND_DISPLAY=wayland-2 grim -o WL-2 "$shots/WL-2.png" || fail "no capture of WL-2"
        [[ $(convert "$shots/WL-2.png" -unique-colors -depth 8 txt:- | sed -n '2,$s/.*\(#[0-9A-F]\{6\}\).*/\1/p') == \
            "#123456" ]] || fail "WL-2 does not show the user's colour"
        echo "ok: the user's own background left as it is"

        # The next login's --follow: sway forgets the background as it
        # exits, so the run at login is what sets it, whatever was shown
        # since the program's saved settings were kept.
        [[ -f $home/state/stillframe/wallpaper-sway.saved ]] || fail "no saved settings before the login's --follow"
        start_follower
        wait_for "first setting" following
        expect_shown WL-2 1920x1080 WL-3 1600x900
        echo "ok: a login's --follow on sway sets it over the background shown since"

        # sway ends.
        start=$(date +%s%N)
        kill "${sway_pids[inner]}"
        expect_end 0 "$start" "sway was ended"
        echo "ok: sway ended, and with it the program"
        ;;
    framework)
        [[ -x ${STILLFRAME_NOTIFICATION_SERVICE:-} ]] || fail "STILLFRAME_NOTIFICATION_SERVICE must be set"
        sway_session
        source "$(dirname "$0")/../support/private_bus.sh"
        trap 'private_bus_stop; cleanup' EXIT
        start_sway headless "WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=1" "output HEADLESS-1 mode 1280x1024"
        notes=$work/notes
        mkdir "$notes"
        chown "$owner" "$notes"
        private_bus_start "$runtime/bus" "" "${as_user[@]}"
        notification_service_start "$notes" "" "${as_user[@]}"
        desktop=$home/settings
        saved=$home/state/stillframe/wallpaper-test.saved
        entry=$home/config/autostart/org.stillframe.wallpaper.desktop
        printf 'before = the user'"'"'s own\n' >"$desktop"
        chown "$owner" "$desktop"
        # follower_with ENV=VALUE... -- ARG...: how the program is started
        # in the session, standard error no terminal.
        follower_with()
        {
            local settings=()
            while [[ $1 != -- ]]; do
                settings+=("$1")
                shift
            done
            shift
            # A job of a shell without job control starts with SIGINT
            # ignored; the program is started as a session starts it.
            launch=("${as_user[@]}" env -i --default-signal PATH=/usr/bin:/bin HOME="$home"
                    XDG_RUNTIME_DIR="$runtime" LC_ALL=C "${sanitizers[@]}" WAYLAND_DISPLAY=wayland-1
                    DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" XDG_DATA_HOME="$home/data"
                    XDG_STATE_HOME="$home/state" XDG_CONFIG_HOME="$home/config" STILLFRAME_TEST_PICTURE=stand_in
                    STILLFRAME_TEST_DESKTOP="$desktop" "${settings[@]}" "$program" --desktop test "$@")
        }
        follower_with STILLFRAME_TEST_DESKTOP_REFUSING="$home/refusing" \
            STILLFRAME_TEST_DESKTOP_OWNER_UNKNOWN="$home/unknown" -- --autostart --follow
        set_line="set as the background on the test desktop"
        calls()
        {
            find "$notes" -mindepth 1 -maxdepth 1 -type d -name '[0-9]*' | wc -l
        }
        expect_desktop()
        {
            [[ $(cat "$desktop") == "$1" ]] || fail "the test desktop's settings are not: $1"
        }
        start_follower
        wait_for "first setting" following
        [[ $(head -n 1 "$work/out") == "wrote the autostart entry $entry: the test desktop runs $(readlink -f "$program") --follow at every login" ]] ||
            fail "not the line on the autostart entry"
        [[ -f $entry ]] || fail "--autostart --follow wrote no entry"
        expect_desktop "HEADLESS-1 = $(file_of 1280x1024)"
        echo "ok: --autostart --follow writes the entry, then follows"
        # A second one in the session says so and ends, setting nothing.
        follower_with -- --follow
        timeout 30 "${launch[@]}" >"$work/second" 2>&1 || fail "a second --follow failed: $(cat "$work/second")"
        [[ $(cat "$work/second") == "already following the monitors in this session: another stillframe-wallpaper --follow is running" ]] ||
            fail "a second --follow: not the line: $(cat "$work/second")"
        [[ $(settings) == 1 ]] || fail "a second --follow set the background"
        echo "ok: one follower a session"

        # Twenty modes in one message, the last one new; only it is drawn.
        burst=
        for ((i = 0; i < 9; i++)); do
            burst+="output HEADLESS-1 mode 1024x768; output HEADLESS-1 mode 1280x720; "
        done
        burst+="output HEADLESS-1 mode 1024x768; output HEADLESS-1 mode 1680x1050"
        sway_message headless "$burst"
        expect_setting 2 "the monitors changed: HEADLESS-1 1680x1050 at 0,0 in device pixels, scale 1
drew 1680x1050: $(file_of 1680x1050)
$set_line
"
        expect_settings_stay 2
        [[ $(ls "$pictures") == "stillframe-1280x1024.png
stillframe-1680x1050.png" ]] || fail "a size of the burst's middle was drawn: $(ls "$pictures")"
        expect_desktop "HEADLESS-1 = $(file_of 1680x1050)"
        echo "ok: a burst of twenty changes, one setting"

        # Twenty scales that end where they began: nothing, as the next
        # change, a while after, is the next setting.
        burst=
        for ((i = 0; i < 9; i++)); do
            burst+="output HEADLESS-1 scale 2; output HEADLESS-1 scale 1; "
        done
        burst+="output HEADLESS-1 scale 3; output HEADLESS-1 scale 1"
        sway_message headless "$burst"
        expect_settings_stay 2
        sway_message headless output HEADLESS-1 mode 1280x1024
        expect_setting 3 "the monitors changed: HEADLESS-1 1280x1024 at 0,0 in device pixels, scale 1
already drawn 1280x1024: $(file_of 1280x1024)
$set_line
"
        echo "ok: a burst that ends as it began sets nothing"

        # Failures while following: one line, one notification, nothing
        # set; then the next change is set again.
        count=0
        # fails_with WHAT LINE DESKTOP: the change made, the line said alone
        # since the last, the notification with it, the settings DESKTOP.
        fails_with()
        {
            local before
            before=$(wc -l <"$work/err")
            wait_for "line for $1" line_said "$2" "$work/err"
            [[ $(sed -n "$((before + 1)),\$p" "$work/err") == "$2" ]] || fail "$1: not the one line: $(cat "$work/err")"
            count=$((count + 1))
            wait_for "notification for $1" test -d "$notes/$count"
            [[ $(cat "$notes/$count/summary") == "The picture was not set as the background" &&
               $(cat "$notes/$count/body") == "$2" ]] ||
                fail "$1: not the notification: $(cat "$notes/$count/summary"): $(cat "$notes/$count/body")"
            expect_desktop "$3"
            echo "ok: $1: said, notified, nothing set"
        }
        as_owner()
        {
            "${as_user[@]}" "$@"
        }
        as_owner touch "$home/refusing"
        sway_message headless output HEADLESS-1 mode 1024x768
        fails_with "a desktop that refuses" \
            "stillframe-wallpaper: cannot set the background on the test desktop: the test desktop refuses" \
            "HEADLESS-1 = $(file_of 1280x1024)"
        rm "$home/refusing"
        as_owner touch "$home/unknown"
        sway_message headless output HEADLESS-1 mode 1280x720
        fails_with "an owner it cannot tell" \
            "stillframe-wallpaper: cannot tell whether the background on the test desktop is still this program's, so it is left as it is for these monitors: the test desktop cannot tell" \
            "HEADLESS-1 = $(file_of 1280x1024)"
        rm "$home/unknown"
        sway_message headless output HEADLESS-1 mode 17000x800
        fails_with "a size the driver cannot draw" \
            "stillframe-wallpaper: cannot draw 17000x800 (monitor HEADLESS-1): the GL driver draws at most 16384 pixels a side" \
            "HEADLESS-1 = $(file_of 1280x1024)"
        sway_message headless output HEADLESS-1 mode 1024x768
        expect_setting 4 "the monitors changed: HEADLESS-1 1024x768 at 0,0 in device pixels, scale 1
already drawn 1024x768: $(file_of 1024x768)
$set_line
"
        expect_desktop "HEADLESS-1 = $(file_of 1024x768)"
        [[ $(sed -n '3,$p' "$saved") == "before = the user's own" ]] || fail "the saved settings are not the first run's"
        echo "ok: following went on, the saved settings the first run's"

        # The user's own background.
        printf 'HEADLESS-1 = the user'"'"'s choice\n' >"$desktop"
        start=$(date +%s%N)
        sway_message headless output HEADLESS-1 mode 1280x1024
        expect_end 0 "$start" "the user chose a background and a monitor changed"
        [[ $(tail -n 1 "$work/out") == "the background on the test desktop is no longer this program's: another was chosen, and it is left as it is; following ends" ]] ||
            fail "not the line saying the user chose another background"
        expect_desktop "HEADLESS-1 = the user's choice"
        [[ $(calls) == "$count" ]] || fail "$(calls) notifications, expected $count: only the failures are sent"
        echo "ok: the user's own background left as it is, and no notification but the failures"

        # The next login's --follow, the user's choice still there: the
        # test desktop keeps its settings from one session to the next, as
        # GNOME's, Plasma's and Xfce's do, so it leaves it, says so and
        # ends, nothing set and nothing sent.
        follower_with -- --follow
        timeout 30 "${launch[@]}" >"$work/out" 2>"$work/err" || fail "a login's --follow: status $?: $(cat "$work/err")"
        [[ $(cat "$work/out") == "the background on the test desktop is no longer this program's: another was chosen since it was set, and it is left as it is; not following the monitors ($program sets it again)" &&
           ! -s $work/err ]] || fail "a login's --follow over the user's choice: not the line: $(cat "$work/out" "$work/err")"
        expect_desktop "HEADLESS-1 = the user's choice"
        [[ $(calls) == "$count" ]] || fail "a login's --follow that left the user's choice sent a notification"
        echo "ok: a login's --follow leaves the user's choice, in one line"
        # Where the desktop cannot tell whose it is: left too, status 1, the
        # line and its notification.
        follower_with STILLFRAME_TEST_DESKTOP_OWNER_UNKNOWN="$home/unknown" -- --follow
        as_owner touch "$home/unknown"
        status=0
        timeout 30 "${launch[@]}" >"$work/out" 2>"$work/err" || status=$?
        rm "$home/unknown"
        unknown="stillframe-wallpaper: cannot tell whether the background on the test desktop is still this program's, so it is left as it is, and the monitors are not followed: the test desktop cannot tell"
        [[ $status == 1 && $(cat "$work/err") == "$unknown" && ! -s $work/out ]] ||
            fail "a login's --follow, the owner unknown: status $status: $(cat "$work/out" "$work/err")"
        count=$((count + 1))
        wait_for_notice()
        {
            local i
            for ((i = 0; i < 300; i++)); do
                [[ -d $notes/$count ]] && return 0
                sleep 0.1
            done
            fail "no notification for $1"
        }
        wait_for_notice "a login's --follow, the owner unknown"
        [[ $(cat "$notes/$count/summary") == "The picture was not set as the background" &&
           $(cat "$notes/$count/body") == "$unknown" ]] || fail "a login's --follow, the owner unknown: not the notification"
        expect_desktop "HEADLESS-1 = the user's choice"
        echo "ok: a login's --follow where the owner cannot be told: left as it is, status 1, said and sent"
        # The user asks for it: a plain run sets it over the choice, and so
        # does --autostart --follow (the menu entry's), which then follows.
        follower_with --
        timeout 30 "${launch[@]}" >"$work/out" 2>"$work/err" || fail "a run over the user's choice failed: $(cat "$work/err")"
        expect_desktop "HEADLESS-1 = $(file_of 1280x1024)"
        printf 'HEADLESS-1 = the user'"'"'s choice\n' >"$desktop"
        follower_with -- --autostart --follow
        start_follower
        wait_for "first setting" following
        expect_desktop "HEADLESS-1 = $(file_of 1280x1024)"
        echo "ok: a run, and --autostart --follow, set it over the user's choice: the user asked"
        # A monitor changed while nothing followed: the next login's
        # --follow asks the desktop about the monitors it last set, not
        # these, and sets these.
        kill -TERM "$follower"
        expect_end 143 "$(date +%s%N)" "SIGTERM"
        sway_message headless output HEADLESS-1 mode 1024x768
        follower_with STILLFRAME_TEST_DESKTOP_SLOW="$home/slow" -- --follow
        start_follower
        wait_for "first setting" following
        expect_desktop "HEADLESS-1 = $(file_of 1024x768)"
        echo "ok: a login's --follow after a monitor changed since the last setting sets the new one"

        # --restore while it follows, a setting under way: the follower
        # ends first, as when its session ends, once that setting is made,
        # with its line; only then are the settings from before the first
        # run put back, and the entry removed.
        restore_now()
        {
            follower_with -- --restore
            "${launch[@]}" >"$work/restore_out" 2>"$work/restore_err" ||
                fail "--restore failed: $(cat "$work/restore_err")"
        }
        ended="--restore was run: following ends, and the background is left to it"
        as_owner touch "$home/slow"
        sway_message headless output HEADLESS-1 mode 1280x1024
        changing()
        {
            grep -q '^the monitors changed: HEADLESS-1 1280x1024 ' "$work/out"
        }
        wait_for "the change" changing
        restore_now
        rm "$home/slow"
        [[ $(tail -n 2 "$work/out") == "$set_line
$ended" ]] || fail "the follower did not make the setting under way, then end: $(tail -n 2 "$work/out")"
        [[ $(cat "$work/restore_out") == "ended the $program --follow of this session
removed the autostart entry $entry
restored the background settings the test desktop had before the first run" && ! -s $work/restore_err ]] ||
            fail "--restore while following: not the lines: $(cat "$work/restore_out" "$work/restore_err")"
        expect_end 0 "$(date +%s%N)" "--restore"
        [[ $(tail -n 1 "$work/out") == "$ended" ]] || fail "the follower did not say that --restore ended it"
        [[ ! -e $entry ]] || fail "--restore left the autostart entry"
        [[ ! -e $saved && ! -e ${saved%.saved}.last ]] || fail "--restore left the saved settings or the last setting's record"
        expect_desktop "before = the user's own"
        echo "ok: --restore ends the follower, then restores and removes the entry"
        # And while it draws: the drawing ended with it, no picture half
        # written, nothing set after the restore.
        follower_with STILLFRAME_TEST_STRIP_MS=400 -- --follow
        start_follower
        wait_for "first setting" following
        sway_message headless output HEADLESS-1 mode 1440x900
        drawing_file()
        {
            compgen -G "$pictures/.stillframe-*" >/dev/null
        }
        wait_for "a picture being drawn" drawing_file
        drawing=$(pgrep -P "$follower")
        [[ -n $drawing ]] || fail "no process of the program's draws"
        restore_now
        [[ $(cat "$work/restore_out") == "ended the $program --follow of this session
restored the background settings the test desktop had before the first run" ]] ||
            fail "--restore while drawing: not the lines: $(cat "$work/restore_out" "$work/restore_err")"
        expect_end 0 "$(date +%s%N)" "--restore while a picture is drawn"
        [[ $(tail -n 1 "$work/out") == "$ended" ]] || fail "the follower did not say that --restore ended it"
        ! kill -0 "$drawing" 2>/dev/null || fail "the drawing's process is still there"
        ! drawing_file || fail "a half-written picture was left: $(compgen -G "$pictures/.stillframe-*")"
        [[ ! -e $(file_of 1440x900) ]] || fail "the picture was finished after --restore"
        expect_desktop "before = the user's own"
        echo "ok: --restore while drawing: the follower and its drawing ended, then the settings restored"

        # The signals end it with their statuses.
        for signal in TERM:143 INT:130 HUP:129; do
            follower_with -- --follow
            start_follower
            wait_for "first setting" following
            kill -"${signal%:*}" "$follower"
            expect_end "${signal#*:}" "$(date +%s%N)" "SIG${signal%:*}"
            echo "ok: SIG${signal%:*}, status ${signal#*:}"
        done
        # SIGTERM while a picture is drawn, each strip made to last.
        follower_with STILLFRAME_TEST_STRIP_MS=400 -- --follow
        start_follower
        wait_for "first setting" following
        sway_message headless output HEADLESS-1 mode 1366x768
        wait_for "a picture being drawn" drawing_file
        drawing=$(pgrep -P "$follower")
        [[ -n $drawing ]] || fail "no process of the program's draws"
        kill -TERM "$follower"
        expect_end 143 "$(date +%s%N)" "SIGTERM while a picture is drawn"
        for ((i = 0; i < 100; i++)); do
            kill -0 "$drawing" 2>/dev/null || break
            sleep 0.05
        done
        ! kill -0 "$drawing" 2>/dev/null || fail "the drawing's process is still there"
        ! drawing_file || fail "a half-written picture was left: $(compgen -G "$pictures/.stillframe-*")"
        [[ ! -e $(file_of 1366x768) ]] || fail "the picture was finished after the program ended"
        echo "ok: SIGTERM while drawing: the drawing ended, no picture half written"
        ;;
    autostart)
        config=$work/config
        entry=$config/autostart/org.stillframe.wallpaper.desktop
        run_time_limit=30
        # The entry for the program at PATH.
        expected_entry()
        {
            printf '%s\n' "[Desktop Entry]" \
                "# Written by stillframe-wallpaper --autostart; stillframe-wallpaper --restore removes it." \
                "Type=Application" "Name=Stillframe Wallpaper" \
                "Comment=Keep the picture as the background at each monitor's own pixels" "Exec=$1 --follow" \
                "Icon=org.stillframe.stillframe" "Terminal=false" "NoDisplay=true" "X-GNOME-Autostart-enabled=true" \
                "X-KDE-autostart-phase=2"
        }
        # The entry's Exec as GLib reads it to start it: the key's string,
        # then its words as a shell's.
        exec_words()
        {
            /usr/bin/python3 -c '
import sys
import gi
gi.require_version("GLib", "2.0")
from gi.repository import GLib
keys = GLib.KeyFile()
keys.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)
print("\n".join(GLib.shell_parse_argv(keys.get_string("Desktop Entry", "Exec"))[1]))' "$entry"
        }
        expect_valid()
        {
            desktop-file-validate "$entry" >"$work/validate" 2>&1 || fail "$1: desktop-file-validate: $(cat "$work/validate")"
            [[ ! -s $work/validate ]] || fail "$1: desktop-file-validate: $(cat "$work/validate")"
            [[ $(stat -c %a "$entry") == 644 ]] || fail "$1: the entry is not 0644"
        }
        self=$(readlink -f "$program")
        # Each desktop that runs autostart entries, by the name it gives in
        # XDG_CURRENT_DESKTOP and the title the program calls it by.
        while IFS='|' read -r current title; do
            [[ -n $current ]] || continue
            rm -rf "$config"
            run 0 XDG_CONFIG_HOME="$config" XDG_CURRENT_DESKTOP="$current" -- --autostart
            [[ $(cat "$work/out") == "wrote the autostart entry $entry: $title runs $self --follow at every login" &&
               ! -s $work/err ]] || fail "$current: not the line on the entry"
            [[ $(cat "$entry") == "$(expected_entry "$self")" ]] || fail "$current: not the entry: $(cat "$entry")"
            expect_valid "$current"
            [[ $(exec_words) == "$self
--follow" ]] || fail "$current: GLib reads the Exec as $(exec_words)"
            [[ $(stat -c %a "$config/autostart") == 700 ]] || fail "$current: the autostart folder made is not private"
            echo "ok: $current: the entry"
        done <<'END'
GNOME|GNOME
ubuntu:GNOME|GNOME
KDE|KDE Plasma
XFCE|Xfce
MATE|MATE
X-Cinnamon|Cinnamon
END
        # A second --autostart replaces the entry; --restore removes it, on
        # a desktop with nothing saved too; then there is nothing to remove.
        run 0 XDG_CONFIG_HOME="$config" XDG_CURRENT_DESKTOP=GNOME -- --autostart
        expect_valid "again"
        run 0 XDG_CONFIG_HOME="$config" XDG_STATE_HOME="$work/state" XDG_CURRENT_DESKTOP=GNOME -- --restore
        [[ $(cat "$work/out") == "removed the autostart entry $entry" && ! -s $work/err ]] || fail "--restore: not the line"
        [[ ! -e $entry ]] || fail "--restore left the entry"
        run 1 XDG_CONFIG_HOME="$config" XDG_STATE_HOME="$work/state" XDG_CURRENT_DESKTOP=GNOME -- --restore
        [[ $(cat "$work/err") == "stillframe-wallpaper: nothing to restore for GNOME: no settings were saved ($work/state/stillframe/wallpaper-gnome.saved)" ]] ||
            fail "--restore with nothing: not the line"
        echo "ok: replaced, then removed by --restore"

        # Installed, found on PATH: named as installed.
        mkdir "$work/bin"
        cp "$program" "$work/bin/stillframe-wallpaper"
        rm -rf "$config"
        installed=$program
        program=$work/bin/stillframe-wallpaper
        run 0 PATH="$work/bin:$PATH" XDG_CONFIG_HOME="$config" XDG_CURRENT_DESKTOP=MATE -- --autostart
        [[ $(cat "$entry") == "$(expected_entry stillframe-wallpaper)" ]] || fail "on PATH: not the entry: $(cat "$entry")"
        expect_valid "on PATH"
        run 0 PATH="$work/bin:$PATH" XDG_CURRENT_DESKTOP=sway -- --autostart
        [[ $(sed -n '2p' "$work/out") == "    exec stillframe-wallpaper --follow" ]] || fail "on PATH: not sway's line"
        program=$installed
        echo "ok: on PATH, named as installed"
        # A path full of what the Exec key and a shell take for syntax.
        odd="$work/a dir \$HOME \"q\" \`b\` \\c 'd' ;&|<>*?#()~"
        mkdir -p "$odd"
        cp "$program" "$odd/stillframe-wallpaper"
        program=$odd/stillframe-wallpaper
        rm -rf "$config"
        run 0 XDG_CONFIG_HOME="$config" XDG_CURRENT_DESKTOP=KDE -- --autostart
        expect_valid "a path to quote"
        [[ $(exec_words) == "$program
--follow" ]] || fail "a path to quote: GLib reads the Exec as $(exec_words)"
        echo "ok: a path to quote, read back as it is"
        # sway and a plain X session: the line for their own start-up,
        # with the path quoted for its shell; nothing written.
        # read_back TEXT: the words a shell makes of TEXT, one a line.
        read_back()
        {
            bash -c "printf '%s\\n' $1"
        }
        rm -rf "$config"
        run 0 XDG_CONFIG_HOME="$config" XDG_CURRENT_DESKTOP=sway -- --autostart
        [[ $(head -n 1 "$work/out") == "to follow the monitors at every login, add this line to sway's config (~/.config/sway/config):" ]] ||
            fail "sway: not the line on sway's config"
        line=$(sed -n '2p' "$work/out")
        [[ $line == "    exec "*" --follow" && $(wc -l <"$work/out") == 2 ]] || fail "sway: not the exec line: $line"
        line=${line#    exec }
        [[ $(read_back "$line") == "$program
--follow" ]] || fail "sway: the shell does not read the path back: $line"
        run 0 XDG_CONFIG_HOME="$config" -- --desktop x11 --autostart
        [[ $(head -n 1 "$work/out") == "to follow the monitors at every login, add this line to ~/.xsession, before the line that starts the window manager:" ]] ||
            fail "x11: not the line on ~/.xsession"
        line=$(sed -n '2p' "$work/out")
        [[ $line == "    "*" --follow &" && $(wc -l <"$work/out") == 2 ]] || fail "x11: not the ~/.xsession line: $line"
        line=${line#    }
        [[ $(read_back "${line% &}") == "$program
--follow" ]] || fail "x11: the shell does not read the path back: $line"
        [[ ! -e $config ]] || fail "an entry was written for sway or X11"
        echo "ok: sway's and X11's lines, nothing written"
        # Where no entry can be written, or none would do anything.
        cp "$program" "$work/per%cent"
        program=$work/per%cent
        run 1 XDG_CONFIG_HOME="$config" XDG_CURRENT_DESKTOP=GNOME -- --autostart
        [[ $(cat "$work/err") == "stillframe-wallpaper: cannot write the autostart entry $entry: the program's path $program holds a '%' or a character other than printable ASCII, which the entry cannot name" ]] ||
            fail "a path with a percent sign: not the line"
        program=$self
        mkdir -p "$entry"
        run 1 XDG_CONFIG_HOME="$config" XDG_CURRENT_DESKTOP=GNOME -- --autostart
        [[ $(cat "$work/err") == "stillframe-wallpaper: cannot write the autostart entry $entry: it is not a regular file" ]] ||
            fail "a folder in the entry's place: not the line"
        run 1 XDG_CONFIG_HOME="$config" XDG_CURRENT_DESKTOP=GNOME -- --restore
        [[ $(cat "$work/err") == "stillframe-wallpaper: cannot remove the autostart entry $entry: Is a directory" ]] ||
            fail "--restore, a folder in the entry's place: not the line"
        rmdir "$entry"
        run 1 XDG_CONFIG_HOME="$config" WAYLAND_DISPLAY=wayland-9 XDG_CURRENT_DESKTOP=Hyprland -- --autostart
        [[ $(cat "$work/err") == "stillframe-wallpaper: nothing to start at login on this Wayland compositor: the program sets no background here" ]] ||
            fail "another compositor: not the line"
        run 1 XDG_CONFIG_HOME="$config" DISPLAY= WAYLAND_DISPLAY= -- --autostart
        [[ $(cat "$work/err") == "stillframe-wallpaper: cannot tell which desktop to start it on at login: no display, and XDG_CURRENT_DESKTOP names none the program knows; name it with --desktop" ]] ||
            fail "no desktop: not the line"
        [[ -z $(find "$config" -type f) ]] || fail "a refused --autostart wrote something"
        echo "ok: refused where no entry can be written or none would run"
        ;;
    *) fail "unknown mode $mode" ;;
esac
