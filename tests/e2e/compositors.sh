# SPDX-License-Identifier: GPL-3.0-or-later
# One row of the compositor table: the build with test hooks, drawing the
# stand-in picture, under a Wayland compositor run headless, must show the
# row's outcome; compositors.table says what each outcome means.
#   compositors.sh PROGRAM DIR TABLE COMPOSITOR
# A resampled picture is also looked for on the compositor's screenshot
# (grim), where it must cover just the size the line gives. The program
# runs in a locale whose decimal point is a comma: its scales must still
# read 1.25.
# sway, mutter and cage refuse to run as root: as root the compositors run
# as nobody, and so does the program, which cage starts itself.
source "$(dirname "$0")/lib.sh" "$1" "$2"
table=$3
compositor=$4

table_row "$table" "$compositor"

source "$(dirname "$0")/layouts.sh"
# The program writes its output here as the compositors' user.
: >"$work/out"
: >"$work/err"
chmod 0666 "$work/out" "$work/err"

# The program, as the compositor or cage starts it.
cat >"$work/program.sh" <<END
#!/bin/sh
exec env GDK_BACKEND=wayland STILLFRAME_TEST_PICTURE=stand_in STILLFRAME_TEST_STRIPS=1 \\
    STILLFRAME_TEST_STRIP_MS=100 $(printf '%q' "$program") >$(printf '%q' "$work/out") 2>$(printf '%q' "$work/err")
END
chmod 0755 "$work/program.sh"
comma_locale

case $compositor in
    sway* | mutter*)
        if [[ $compositor == sway* ]]; then
            sway_layout "$compositor" || fail "unknown compositor $compositor"
            start_sway
        else
            mutter_layout "$compositor" || fail "unknown compositor $compositor"
            start_mutter
        fi
        # Through exec all the way down: the program's own pid.
        in_session WAYLAND_DISPLAY=wayland-1 "${comma_numbers[@]}" "$work/program.sh" &
        program_pid=$!
        parent=
        ;;
    cage | cage_ssd)
        # wlroots' headless backend fixes its output at 1280x720, which cage
        # cannot change: cage runs on sway's Wayland output instead, sway's
        # own output 1920x1080, cage's window full-screen there.
        sway_layout sway
        start_sway 'for_window [title=".*"] fullscreen enable'
        decorations=()
        [[ $compositor == cage_ssd ]] && decorations=(-d)
        in_session WAYLAND_DISPLAY=wayland-1 WLR_RENDERER=pixman "${comma_numbers[@]}" cage "${decorations[@]}" -- \
            "$work/program.sh" >"$work/cage.log" 2>&1 &
        parent=$!
        xsession_pids+=($parent)
        ;;
    *) fail "unknown compositor $compositor" ;;
esac

# Under cage, the program is one of cage's children (Xwayland is another)
# once program.sh has exec'd it.
for ((i = 0; i < 200; i++)); do
    [[ -n $parent && -z $program_pid ]] || break
    for child in $(pgrep -P "$parent" || true); do
        [[ $(readlink "/proc/$child/exe" 2>/dev/null) == "$(readlink -f "$program")" ]] && program_pid=$child
    done
    sleep 0.05
done
[[ -n $program_pid ]] || { cat "$work"/*.log >&2 2>/dev/null; fail "the program did not start"; }

if [[ $outcome == waiting ]]; then
    # The window is on the first output: its mode, turned where the
    # output is, is the panel's size in the advice.
    if [[ -n ${mutter_monitors[*]:-} ]]; then
        # mutter's monitors are "SIZE X Y SCALE", the size the mode's.
        pixels=${mutter_monitors[0]%% *}
    else
        # The output the line puts the window on (sway 1.10 opens it on
        # the second of two), HEADLESS-N being the Nth of sway_outputs.
        output=0
        [[ ! $text =~ ^\ *it\ is\ [0-9]+x[0-9]+\ on\ monitor\ HEADLESS-([0-9]+) ]] || output=$((BASH_REMATCH[1] - 1))
        [[ ${sway_outputs[output]} =~ mode\ ([0-9]+)x([0-9]+) ]] || fail "no mode in '${sway_outputs[output]}'"
        pixels=${BASH_REMATCH[1]}x${BASH_REMATCH[2]}
        if [[ ${sway_outputs[output]} =~ transform\ (90|270) ]]; then pixels=${pixels#*x}x${pixels%x*}; fi
    fi
    expect_waiting_line "$text" "$pixels"
    [[ $(strips) == 0 ]] || fail "strips were drawn in a narrow window"
    [[ ! -s $work/out ]] || fail "something was printed on standard output"
    echo "ok: $compositor: the waiting line"
    exit 0
fi

pass_line()
{
    grep -q '^stillframe-test: pass begins in a ' "$work/err"
}
wait_until "pass to begin" pass_line
area=$(sed -n 's/^stillframe-test: pass begins in a \(.*\) area$/\1/p' "$work/err")
case $outcome in
    whole)
        [[ $area == 1920x1080 ]] || fail "the pass began in a $area area, not a 1920x1080 one"
        expect_quiet_run
        ;;
    not_whole)
        [[ $(grep -v '^stillframe-test: ' "$work/err") == "stillframe: the picture is not wholly shown: $text" ]] ||
            fail "not the one line saying what is not shown"
        ;;
    resampled | resampled_blended)
        [[ $(grep -v '^stillframe-test: ' "$work/err") == "stillframe: the picture is shown resampled: $text" ]] ||
            fail "not the one line saying the picture is resampled"
        ;;
    *) fail "unknown outcome $outcome" ;;
esac
# strip_values GEOMETRY: the screenshot's levels in that rectangle, one a line.
strip_values()
{
    convert "$work/shot.png" -crop "$1" -colorspace gray -depth 8 gray:- | od -An -v -tu1 | tr -s ' ' '\n' | grep .
}
# dimmer_than EDGE INSIDE: each level of the strip EDGE at most half the one
# beside it in the strip INSIDE, as a filter's blend into black makes it.
dimmer_than()
{
    local edge inside i
    mapfile -t edge < <(strip_values "$1")
    mapfile -t inside < <(strip_values "$2")
    ((${#edge[@]} > 0 && ${#edge[@]} == ${#inside[@]})) || return 1
    for ((i = 0; i < ${#edge[@]}; i++)); do
        ((2 * edge[i] <= inside[i])) || return 1
    done
}
if [[ $outcome == resampled* ]]; then
    # The whole of the picture on the screenshot: at the bottom left, as
    # large as the line says, the rest of the output black.
    wait_timing_line
    shown=$(sed -n 's/.* is shown at \([0-9]*x[0-9]*\) pixels .*/\1/p' <<<"$text")
    chmod 0777 "$work"
    # A frame after the last strip's, for the compositor to have shown it.
    sleep 1
    # in_session execs: a subshell of its own.
    (in_session WAYLAND_DISPLAY=wayland-1 grim "$work/shot.png") || fail "no screenshot"
    cp "$work/shot.png" "$artifacts/compositor_$compositor.png"
    # grim's size is the output's logical size at its scale, which at 1.75
    # may be a row short of the mode.
    shot_height=$(identify -format '%h' "$work/shot.png")
    # Framed in black first, so that the picture is trimmed from a black
    # corner: the place is one pixel off the frame's.
    covered=$(convert "$work/shot.png" -bordercolor black -border 1 -format '%@' info:)
    width=${shown%x*}
    height=${shown#*x}
    top=$((shot_height - height))
    if [[ $outcome == resampled ]]; then
        [[ $covered == "${shown}+1+$((top + 1))" ]] ||
            fail "the screenshot's picture covers $covered of the framed screenshot, not $shown at the bottom left"
    else
        # One more column right of the picture and one more row above it,
        # each a blend into black, the picture's own size inside them.
        [[ $covered == "$((width + 1))x$((height + 1))+1+$top" ]] ||
            fail "the screenshot's picture covers $covered of the framed screenshot, not $shown at the bottom left" \
                "with a column and a row of its edges blended"
        dimmer_than "1x$height+$width+$top" "1x$height+$((width - 1))+$top" ||
            fail "the column right of the picture is not a blend of its edge into black"
        dimmer_than "${width}x1+0+$((top - 1))" "${width}x1+0+$top" ||
            fail "the row above the picture is not a blend of its edge into black"
    fi
    echo "ok: $compositor: resampled, shown at $shown"
    exit 0
fi
wait_first_strip
[[ ! -s $work/out ]] || fail "something was printed on standard output before the pass ended"
echo "ok: $compositor: $outcome, the pass began in a $area area"
