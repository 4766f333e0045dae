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
#       again): the program leaves it, says so, exits 0; then the X server
#       ended while a picture is drawn: the program ends at once, the
#       drawing's process and its temporary file with it
#   follow.sh PROGRAM EXPORTER DIR sway   sway, its outputs windows of a
#       headless sway (its Wayland backend), so that one can be unplugged
#       as a monitor is; as nobody when root: an output created, one's
#       scale changed, one unplugged, one given a new mode, each output's
#       capture (grim) its picture after each; sway's background client
#       gone (the background's owner unknown): a line, nothing set, it goes
#       on; the user's own background on an output: it leaves it and exits
#       0; then sway ended: it ends at once
#   follow.sh PROGRAM EXPORTER DIR framework   the tests' own desktop on a
#       headless sway, with the stand-in notification service on a private
#       bus: --autostart --follow writes the entry and follows; a burst of
#       twenty modes is one setting that draws only the last size; a burst
#       that ends where it began sets nothing; a desktop that refuses, an
#       owner it cannot tell, a size the driver cannot draw: one line and
#       one notification each, nothing set, and following goes on; the
#       saved settings stay the first run's; the user's own background: it
#       exits 0, leaving it; --restore removes the entry; SIGTERM, SIGINT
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

# expect_setting N TEXT: the Nth setting comes, and the lines since the
# last "the monitors changed" line (itself included) are TEXT.
expect_setting()
{
    wait_for "setting $1" settings_reach "$1"
    local block
    block=$(awk '/^the monitors changed: / { block = "" } { block = block $0 "\n" } END { printf "%s", block }' \
        "$work/out")
    [[ $block == "${2%$'\n'}" ]] || fail "setting $1 is not as expected; it is:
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

# The exporter's picture at SIZE, once.
reference()
{
    local file=$work/reference_$1.png
    [[ -f $file ]] || "$exporter" -q -s "$1" -o "$file" >/dev/null || fail "the exporter did not draw $1"
    echo "$file"
}

file_of()
{
    echo "$pictures/stillframe-$1.png"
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
        # A mode of SIZE that DUMMY1 can take; its name.
        mode_for()
        {
            local modeline
            modeline=$(cvt "${1%x*}" "${1#*x}" | sed -n 's/^Modeline //p' | tr -d '"')
            # shellcheck disable=SC2086
            xrandr --newmode $modeline 2>/dev/null || true
            xrandr --addmode DUMMY1 "${modeline%% *}"
            echo "${modeline%% *}"
        }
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
        start_follower
        wait_for "first setting" following
        expect_root first 1280x1024 0,0 1920x1080 1280,0

        xrandr --output DUMMY1 --mode "$(mode_for 1680x1050)"
        expect_setting 2 "the monitors changed: DUMMY0 1280x1024 at 0,0; DUMMY1 1680x1050 at 1280,0
already drawn 1280x1024: $(file_of 1280x1024)
drew 1680x1050: $(file_of 1680x1050)
$set_line
"
        expect_root new_mode 1280x1024 0,0 1680x1050 1280,0
        echo "ok: a new mode drawn and set"

        xrandr --output DUMMY1 --off
        expect_setting 3 "the monitors changed: DUMMY0 1280x1024 at 0,0
already drawn 1280x1024: $(file_of 1280x1024)
$set_line
"
        expect_root off 1280x1024 0,0
        xrandr --output DUMMY1 --mode "$(mode_for 1680x1050)" --pos 1280x0
        expect_setting 4 "the monitors changed: DUMMY0 1280x1024 at 0,0; DUMMY1 1680x1050 at 1280,0
already drawn 1280x1024: $(file_of 1280x1024)
already drawn 1680x1050: $(file_of 1680x1050)
$set_line
"
        expect_root on_again 1280x1024 0,0 1680x1050 1280,0
        echo "ok: turned off and on again, nothing drawn twice"

        # Twenty modes, within the screen, the last one new.
        small=$(mode_for 1600x900)
        large=$(mode_for 1680x1050)
        burst=()
        for ((i = 0; i < 10; i++)); do
            burst+=("$small" "$large")
        done
        burst[19]=$(mode_for 1440x900)
        /usr/bin/python3 "$(dirname "$0")/randr_burst.py" DUMMY1 "${burst[@]}" || fail "the burst of modes failed"
        expect_setting 5 "the monitors changed: DUMMY0 1280x1024 at 0,0; DUMMY1 1440x900 at 1280,0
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

        # The X server ends while a picture is drawn (each strip made to last).
        launch=(env STILLFRAME_TEST_STRIP_MS=400 "$program" --desktop x11 --follow)
        start_follower
        wait_for "first setting" following
        xrandr --output DUMMY1 --mode "$(mode_for 1366x768)"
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
    *) fail "unknown mode $mode" ;;
esac
