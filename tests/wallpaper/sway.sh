# SPDX-License-Identifier: GPL-3.0-or-later
# The wallpaper program under a headless sway, its backgrounds drawn by
# swaybg and captured with grim, each output's capture compared with the
# exporter's picture at that output's pixels, pixel for pixel. The build
# with test hooks draws the stand-in picture, and so does the exporter's.
#   sway.sh PROGRAM EXPORTER DIR outputs      a 1280x1024 output at scale 1 and a
#       1600x1200 one that swaymsg has scaled to 2 and turned, both showing
#       the user's own picture first: --dry-run lists the commands and the
#       notes and sets nothing; a first run shows each output its picture,
#       with the layout as it was; a second one draws nothing; --restore
#       gives back the screens from before, the layout still as swaymsg
#       left it; the config lines the program prints show the pictures
#       again in a sway started anew
#   sway.sh PROGRAM EXPORTER DIR fractional   a 2560x1440 output at scale 1.5 beside
#       a 1280x1024 one: the line that says it is shown resampled, once,
#       for that output, from --dry-run as from the run; the other still
#       exact
#   sway.sh PROGRAM EXPORTER DIR injection    the data folder's path full of what
#       sway's command parser and its shell-word expansion take for
#       syntax: no command runs, swaybg gets the path as it is, the
#       picture shows, and so it does from the printed config lines, which
#       the program then reads back as sway does
#   sway.sh PROGRAM EXPORTER DIR checks   what a run checks before it
#       draws anything, each failing with status 1 and one line, from
#       --dry-run as from the run, nothing drawn, set or saved: a line break
#       in the data folder's path, which no sway command can carry; no
#       sway on the socket; a config whose background needs a command run
##   sway.sh PROGRAM EXPORTER DIR refused   real sway accepts every command
#       the program sends, so a stand-in socket (refusing_ipc.py) answers
#       for it, with sway's outputs, and refuses the commands each case
#       names: the first (nothing changed), the second (the first output
#       given its config's background again), the second and the one that
#       puts the first back (the saved settings kept, and the line says
#       --restore); a later run that fails keeps the first run's saved
#       settings
#   sway.sh PROGRAM EXPORTER DIR restore      two configs, each in a sway of
#       three outputs: variables (one from an included file), quotes, a
#       block, a joined line, a relative path, an output with no
#       background, an `output *` line after an output's own, a missing file
#       (its fallback colour shown, or under sway 1.10 its line failed), ~,
#       $$ and a C escape: --restore gives each output back what its config
#       gives in that release's reading, the screen as before, and leaves
#       the layout that swaymsg changed
# EXPORTER is the exporter's build with test hooks; the test runner sets
# STILLFRAME_PICTURE_AT, the comparison.
# sway refuses to run as root: as root sway, swaybg, grim and the program
# run as nobody.
source "$(dirname "$0")/../e2e/lib.sh" "$1" "$3"
source "$(dirname "$0")/run.sh"
exporter=$2
mode=$4
picture_at=${STILLFRAME_PICTURE_AT:?}
export STILLFRAME_TEST_PICTURE=stand_in

# What a release of sway does its own way, as expectations: the names of
# the headless outputs WLR_HEADLESS_OUTPUTS makes, in the order they are
# made; whether sway then lists them (in GET_OUTPUTS, and as Wayland
# outputs, the program's order) last made first; what an output with no
# background shows, in grim's capture: the colour its renderer clears to,
# or, from 1.10, the black under the scene (sway 1.10 also always starts a
# swaybg, given nothing where no output has a background); and how it
# stores its config's output lines (wallpaper/sway_config.h).
sway_version=$(sway --version | awk '{ print $3 }')
case $sway_version in
    1.7 | 1.7.*) h1=HEADLESS-1 h2=HEADLESS-2 h3=HEADLESS-3 newest_first= no_background='#3F3F3F' reads_as=1.7 ;;
    1.10 | 1.10.*) h1=HEADLESS-1 h2=HEADLESS-2 h3=HEADLESS-3 newest_first=1 no_background='#000000' reads_as=1.10 ;;
    *) fail "sway $sway_version: its outputs' names and order and what it shows with no background are not measured; measure them and add them here" ;;
esac
# The lines given, one for each output in the order made, in sway's order.
in_sway_order()
{
    if [[ -n $newest_first ]]; then
        tac
    else
        cat
    fi
}

session_user
runtime=$work/runtime
home=$work/home
shots=$work/shots
mkdir -m 0700 "$runtime"
mkdir -m 0755 "$home" "$shots"
chown "$owner" "$runtime" "$home" "$shots"
data=$home/data
pictures=$data/backgrounds/stillframe
saved=$home/state/stillframe/wallpaper-sway.saved
# The session's user's own environment, nothing of this one's.
in_session()
{
    "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$runtime" LC_ALL=C "$@"
}

sway_pid=
# start_sway OUTPUTS LINE...: sway with that many headless outputs and a
# config of those lines, in $sway_config; its IPC socket in $swaysock.
sway_config=$work/sway.conf
start_sway()
{
    local count=$1 i
    shift
    printf '%s\n' "$@" >"$sway_config"
    chmod 0644 "$sway_config"
    rm -f "$runtime"/sway-ipc.*.sock
    # Not through in_session, whose subshell would be $!: sway's own pid,
    # swaybg's parent.
    "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$runtime" LC_ALL=C \
        WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS="$count" WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        sway -c "$sway_config" >"$work/sway.log" 2>&1 &
    sway_pid=$!
    xsession_pids+=("$sway_pid")
    shown_logs=("$work/sway.log")
    for ((i = 0; i < 200; i++)); do
        swaysock=$(compgen -G "$runtime/sway-ipc.*.sock" || true)
        [[ -S $runtime/wayland-1 && -n $swaysock ]] && return 0
        sleep 0.05
    done
    fail "sway made no sockets"
}

# This session's swaybg processes: sway starts each detached from itself,
# so they are found by their runtime folder.
session_backgrounds()
{
    local pid
    for pid in $(pgrep -x swaybg); do
        tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "XDG_RUNTIME_DIR=$runtime" && echo "$pid"
    done
    return 0
}

stop_sway()
{
    local backgrounds i
    backgrounds=$(session_backgrounds)
    kill "$sway_pid" 2>/dev/null || true
    wait "$sway_pid" 2>/dev/null || true
    # swaybg ends with its compositor.
    for ((i = 0; i < 100; i++)); do
        [[ -n $backgrounds ]] && kill -0 $backgrounds 2>/dev/null || return 0
        sleep 0.05
    done
}

# A command to sway, as the user gives one with swaymsg.
sway_command()
{
    in_session SWAYSOCK="$swaysock" swaymsg "$@" >/dev/null || fail "swaymsg $* failed"
}

# Each output's mode, scale, transform and place, as GET_OUTPUTS gives
# them, by name.
outputs_layout()
{
    in_session SWAYSOCK="$swaysock" swaymsg -t get_outputs -r | /usr/bin/python3 -c '
import json, sys
for o in sorted(json.load(sys.stdin), key=lambda o: o["name"]):
    m, r = o["current_mode"], o["rect"]
    print("%s %dx%d scale %g %s at %d,%d %dx%d" % (o["name"], m["width"], m["height"], o["scale"], o["transform"],
                                                  r["x"], r["y"], r["width"], r["height"]))'
}

# Runs the program in the session with ARGS; its status in $status.
run_program()
{
    status=0
    in_session "${sanitizers[@]}" WAYLAND_DISPLAY=wayland-1 SWAYSOCK="$swaysock" XDG_CURRENT_DESKTOP=sway \
        XDG_DATA_HOME="$data" XDG_STATE_HOME="$home/state" STILLFRAME_TEST_PICTURE=stand_in "$program" "$@" \
        >"$work/out" 2>"$work/err" || status=$?
}

expect_success()
{
    [[ $status == 0 ]] || fail "exit status $status, expected 0"
}

# The lines saved for --restore, as the program reads them back.
saved_lines()
{
    tail -n +3 "$saved" | sed 's/\\\\/\\/g'
}

capture()
{
    in_session WAYLAND_DISPLAY=wayland-1 grim -o "$1" "$shots/$1.png" 2>/dev/null
}

# expect_shown OUTPUT SIZE: grim's capture of OUTPUT is the exporter's
# picture at SIZE, pixel for pixel. swaybg draws a moment after sway
# starts it: the capture is taken again until it matches, for a while.
expect_shown()
{
    local output=$1 reference i
    reference=$(reference "$2")
    for ((i = 0; i < 100; i++)); do
        capture "$output" && "$picture_at" "$shots/$output.png" 0 0 "$reference" >"$work/compare" 2>&1 && break
        sleep 0.1
    done
    cp "$shots/$output.png" "$artifacts/wallpaper_sway_${mode}_$output.png" 2>/dev/null || true
    "$picture_at" "$shots/$output.png" 0 0 "$reference" || fail "$output does not show the $2 picture"
}

# The one colour of a capture, #RRGGBB; several where it has more.
colours()
{
    convert "$1" -unique-colors -depth 8 txt:- | sed -n '2,$s/.*\(#[0-9A-F]\{6\}\).*/\1/p'
}

same_pixels()
{
    [[ $(identify -format %wx%h "$1") == "$(identify -format %wx%h "$2")" ]] &&
        cmp -s <(convert "$1" -depth 8 rgb:-) <(convert "$2" -depth 8 rgb:-)
}

# capture_before [OUTPUT COLOUR]...: each output's screen as the config
# gives it, kept as $shots/before_OUTPUT.png, once swaybg has drawn: each
# output with a COLOUR shows it, and each other one (a COLOUR of -) shows
# a picture, not what sway shows with no background, the same in two
# captures in a row.
capture_before()
{
    local args=("$@") output colour i k ready
    for ((i = 0; i < 100; i++)); do
        ready=1
        for ((k = 0; k < ${#args[@]}; k += 2)); do
            output=${args[k]} colour=${args[k + 1]}
            [[ ! -f $shots/before_$output.png ]] || cp "$shots/before_$output.png" "$shots/previous_$output.png"
            capture "$output" || { ready=0; continue; }
            cp "$shots/$output.png" "$shots/before_$output.png"
            if [[ $colour != - ]]; then
                [[ $(colours "$shots/$output.png") == "$colour" ]] || ready=0
            else
                [[ $(colours "$shots/$output.png") != "$no_background" && -f $shots/previous_$output.png ]] &&
                    same_pixels "$shots/previous_$output.png" "$shots/$output.png" || ready=0
            fi
        done
        ((ready)) && return 0
        sleep 0.2
    done
    fail "the outputs do not show their config's backgrounds: $(for ((k = 0; k < ${#args[@]}; k += 2)); do
        echo -n "${args[k]}: $(colours "$shots/before_${args[k]}.png" | head -3 | tr '\n' ' ')"; done)"
}

# expect_as_before OUTPUT...: each output's screen as it was before the
# first run, pixel for pixel, waiting for swaybg to draw it.
expect_as_before()
{
    local output i
    for output; do
        for ((i = 0; i < 100; i++)); do
            capture "$output" && same_pixels "$shots/$output.png" "$shots/before_$output.png" && break
            sleep 0.1
        done
        cp "$shots/$output.png" "$artifacts/wallpaper_sway_${mode}_restored_$output.png" 2>/dev/null || true
        same_pixels "$shots/$output.png" "$shots/before_$output.png" ||
            fail "$output is not as before the first run: $(compare -metric AE "$shots/$output.png" \
                "$shots/before_$output.png" null: 2>&1) pixels differ"
    done
}

# The arguments of this session's newest swaybg, one a line.
swaybg_arguments()
{
    local pids pid
    pids=$(session_backgrounds)
    [[ -n $pids ]] || return 0
    # shellcheck disable=SC2086
    pid=$(ps -o etimes=,pid= -p "$(tr '\n' , <<<"$pids" | sed 's/,$//')" | sort -n | awk 'NR == 1 { print $2 }')
    tr '\0' '\n' <"/proc/$pid/cmdline"
}

# expect_swaybg_has ARGUMENTS OUTPUT ARG...: swaybg's ARGUMENTS (one a
# line) give the output these, in a row after its -o.
expect_swaybg_has()
{
    local arguments=$1 wanted
    shift
    wanted=$(printf '%s\037' -o "$@")
    tr '\n' '\037' <<<"$arguments" | grep -qF -- "$wanted" ||
        fail "swaybg is not given $* for $1: $(tr '\n' ' ' <<<"$arguments")"
}

# The program's printed config lines, which must show the same pictures in
# a sway started anew from them, after the outputs' lines and LINE....
restart_from_notes()
{
    local count=$1 lines=()
    shift
    mapfile -t lines < <(sed -n 's/^ *\(output .* bg .*\)$/\1/p' "$work/out" "$work/err")
    ((${#lines[@]} == count)) || fail "not $count config lines printed"
    stop_sway
    start_sway "$count" "${outputs[@]}" "$@" "${lines[@]}"
}

# The notes a run printed, and --dry-run's: the lines after its last
# "set as the background" or "would set" line.
notes_of()
{
    awk '/^(set as the background|would set) / { n = 0; next } { note[++n] = $0 } END { for (i = 1; i <= n; i++) print note[i] }' \
        "$work/out"
}

# stand_in REFUSED OUTPUT...: the stand-in socket in sway's place, with
# the config $work/stand_in.conf, refusing the commands REFUSED names;
# what it is sent in $work/commands.
stand_in_pid=
stand_in()
{
    local refused=$1 i
    shift
    [[ -z $stand_in_pid ]] || { kill "$stand_in_pid"; wait "$stand_in_pid" 2>/dev/null || true; }
    swaysock=$runtime/refusing.sock
    rm -f "$swaysock"
    : >"$work/commands"
    chmod 0666 "$work/commands"
    chmod 0644 "$work/stand_in.conf"
    # As sway is started: its own pid in $!, its output not the test's.
    local ipc=$(dirname "$0")/refusing_ipc.py
    reachable ipc
    "${as_user[@]}" env -i PATH=/usr/bin:/bin LC_ALL=C /usr/bin/python3 "$ipc" \
        "$swaysock" "$work/commands" "$work/stand_in.conf" "$refused" "$@" >"$work/ipc.log" 2>&1 &
    stand_in_pid=$!
    xsession_pids+=("$stand_in_pid")
    for ((i = 0; i < 100; i++)); do
        [[ -S $swaysock ]] && return 0
        sleep 0.05
    done
    fail "the stand-in socket did not start"
}

resampled='the picture is shown resampled: '
config_note="sway forgets this background when it exits; to keep it, add these lines to sway's config (~/.config/sway/config):"
case $mode in
    outputs)
        # The user's own background: a picture of theirs, by a variable.
        mkdir -p "$home/pictures"
        convert -size 96x64 gradient:'#304050-#c0a080' "$home/pictures/my picture.png"
        chown -R "$owner" "$home/pictures"
        outputs=("output $h1 mode 1280x1024 scale 1 position 0 0"
                 "output $h2 mode 1600x1200 scale 1 position 1280 0")
        start_sway 2 "${outputs[@]}" 'set $mine ~/pictures' 'output * bg "$mine/my picture.png" fill'
        # Scaled and turned with swaymsg, which the config does not say.
        turned=("output $h2 scale 2 transform 90")
        sway_command "${turned[0]}"
        layout=$(outputs_layout)
        [[ $layout == *"$h2 1600x1200 scale 2 90 at 1280,0 600x800"* ]] ||
            fail "swaymsg did not scale and turn $h2: $layout"
        capture_before "$h1" - "$h2" -
        before_swaybg=$(swaybg_arguments)

        run_program --desktop sway --dry-run
        expect_success
        commands=$(in_sway_order <<<"output \"$h1\" bg \"$pictures/stillframe-1280x1024.png\" fill
output \"$h2\" bg \"$pictures/stillframe-1200x1600.png\" fill")
        [[ $(sed -n 's/^would set (sway): //p' "$work/out") == "$commands" ]] || fail "--dry-run: not the commands"
        notes="$config_note
$(sed 's/^/    /' <<<"$commands")"
        [[ $(notes_of) == "$notes" ]] || fail "--dry-run: not the run's notes: $(notes_of)"
        [[ $(swaybg_arguments) == "$before_swaybg" ]] || fail "--dry-run set a background"
        [[ ! -e $home/state && ! -e $data ]] || fail "--dry-run wrote something"

        run_program --desktop sway
        expect_success
        [[ $(grep -c '^drew ' "$work/out") == 2 ]] || fail "the first run did not draw both pictures"
        [[ $(notes_of) == "$notes" ]] || fail "the run's notes are not --dry-run's"
        expect_shown "$h1" 1280x1024
        expect_shown "$h2" 1200x1600
        [[ $(outputs_layout) == "$layout" ]] || fail "the run changed the layout: $(outputs_layout)"
        files=$(stat -c '%i %Y %n' "$pictures"/*.png)
        echo "ok: each output its own picture, the layout as it was"

        run_program --desktop sway
        expect_success
        [[ $(grep -c '^already drawn ' "$work/out") == 2 && $(grep -c '^drew ' "$work/out") == 0 ]] ||
            fail "the second run drew again"
        [[ $(stat -c '%i %Y %n' "$pictures"/*.png) == "$files" ]] || fail "the second run changed the pictures"
        expect_shown "$h1" 1280x1024
        expect_shown "$h2" 1200x1600
        echo "ok: a second run draws nothing"

        run_program --desktop sway --restore
        expect_success
        expect_as_before "$h1" "$h2"
        [[ $(outputs_layout) == "$layout" ]] || fail "--restore changed the layout: $(outputs_layout)"
        [[ ! -e $saved ]] || fail "--restore left the saved settings"
        echo "ok: --restore gives back the screens from before, the layout as swaymsg left it"

        # A new session from the printed lines, with the layout made lasting.
        run_program --desktop sway
        expect_success
        restart_from_notes 2 "${turned[@]}"
        expect_shown "$h1" 1280x1024
        expect_shown "$h2" 1200x1600
        echo "ok: the printed config lines show each picture again in a sway started anew"
        ;;
    fractional)
        outputs=("output $h1 mode 1280x1024 scale 1 position 0 0"
                 "output $h2 mode 2560x1440 scale 1.5 position 1280 0")
        start_sway 2 "${outputs[@]}"
        line="${resampled}the 2560x1440 picture is shown on output $h2 at scale 1.5, for which sway draws its background at another size and scales it to the output's pixels"
        run_program --desktop sway --dry-run
        expect_success
        [[ $(grep -c "^$resampled" "$work/out") == 1 && $(grep "^$resampled" "$work/out") == "$line" ]] ||
            fail "--dry-run: not the one line saying that $h2 shows it resampled"
        dry_notes=$(notes_of)
        run_program --desktop sway
        expect_success
        lines=$(grep -h "$resampled" "$work/out" "$work/err" || true)
        [[ $lines == "$line" ]] || fail "not the one line saying that $h2 shows it resampled: $lines"
        [[ $(notes_of) == "$dry_notes" ]] || fail "--dry-run's notes are not the run's: $dry_notes"
        expect_shown "$h1" 1280x1024
        # As the line says: not the picture's own pixels.
        capture "$h2"
        ! "$picture_at" "$shots/$h2.png" 0 0 "$(reference 2560x1440)" 2>/dev/null ||
            fail "$h2 shows the picture exactly, which the line says it does not"
        echo "ok: resampled at scale 1.5, and said so, by --dry-run too"
        ;;
    injection)
        # A variable of sway's config among the names, which sway would
        # replace in a command.
        outputs=("set \$pics /nowhere" "output $h1 mode 1280x1024")
        start_sway 1 "${outputs[@]}"
        injected=$home/injected
        data="$home/data \"; exec touch $injected, \$(touch $injected) \`touch $injected\` ' \$pics ~ * {a,b} \\"
        pictures=$data/backgrounds/stillframe
        mkdir -p "$data"
        chown -R "$owner" "$home"
        run_program --desktop sway
        expect_success
        [[ ! -e $injected ]] || fail "the path ran a command"
        expect_shown "$h1" 1280x1024
        files=("$pictures"/*.png)
        ((${#files[@]} == 1)) || fail "not one picture written"
        grep -qxF -- "${files[0]}" <(swaybg_arguments) || fail "swaybg was not given the path as it is: $(swaybg_arguments)"
        run_program --desktop sway --dry-run
        command=$(sed -n 's/^would set (sway): //p' "$work/out")
        restart_from_notes 1
        [[ ! -e $injected ]] || fail "the printed config lines ran a command"
        expect_shown "$h1" 1280x1024
        # The config's lines read back as sway read them: what a first run
        # in this session keeps is the command that set the picture.
        rm -rf "$home/state"
        run_program --desktop sway
        expect_success
        [[ ! -e $injected ]] || fail "reading the config ran a command"
        [[ $(saved_lines) == "$command" ]] || fail "the config's line read back is not the picture's: $(saved_lines)"
        echo "ok: the path as it is, nothing run, and read back from the config as sway reads it"
        ;;
    checks)
        # check_case WHAT LINE: the run and --dry-run both stop at their
        # checks with status 1 and the one line, nothing drawn and nothing
        # saved, no background set.
        check_case()
        {
            local what=$1 line="stillframe-wallpaper: cannot set the background on sway: $2" run before
            before=$(swaybg_arguments)
            for run in --dry-run ""; do
                run_program --desktop sway $run
                [[ $status == 1 ]] || fail "$what ${run:-run}: exit status $status, expected 1"
                [[ $(cat "$work/err") == "$line" ]] || fail "$what ${run:-run}: not the one line saying why"
                [[ -z $(find "$data" "$home/state" -type f 2>/dev/null) ]] ||
                    fail "$what ${run:-run}: files written: $(find "$data" "$home/state" -type f)"
            done
            [[ $(swaybg_arguments) == "$before" ]] || fail "$what: a background was set: $(swaybg_arguments)"
            echo "ok: $what, before anything is drawn, by --dry-run too"
        }
        start_sway 1 "output $h1 mode 1280x1024"
        real_data=$data real_socket=$swaysock
        data=$home/$'data\nfolder'
        mkdir -p "$data"
        chown -R "$owner" "$home"
        check_case "a line break in the path" \
            "the picture's path holds a control character, which a sway command cannot carry"
        data=$real_data swaysock=$work/no-sway.sock
        check_case "no sway on the socket" "cannot connect to sway's IPC socket $swaysock: No such file or directory"
        # What the config gives back needs a command run, which sway does
        # and the program does not.
        stop_sway
        start_sway 1 "output $h1 mode 1280x1024" "output $h1 bg \$(echo /usr/share/x.png) fill"
        check_case "a command substitution in the config's background" \
            "sway's config gives output $h1 a background that its path holds a command substitution (\$(echo /usr/share/x.png)), which is not run here"
        ;;
    refused)
        outputs=("output $h1 mode 800x600 position 0 0" "output $h2 mode 640x480 position 800 0")
        start_sway 2 "${outputs[@]}"
        printf '%s\n' "output $h1 bg #204060 solid_color" "output $h2 bg #406080 solid_color" >"$work/stand_in.conf"
        # The program sends the outputs' commands in sway's order.
        declare -A size=(["$h1"]=800x600 ["$h2"]=640x480) colour=(["$h1"]='#204060' ["$h2"]='#406080')
        mapfile -t listed < <(printf '%s\n' "$h1" "$h2" | in_sway_order)
        first="output \"${listed[0]}\" bg \"$pictures/stillframe-${size[${listed[0]}]}.png\" fill"
        second="output \"${listed[1]}\" bg \"$pictures/stillframe-${size[${listed[1]}]}.png\" fill"
        back=("output \"${listed[0]}\" bg ${colour[${listed[0]}]} solid_color"
              "output \"${listed[1]}\" bg ${colour[${listed[1]}]} solid_color")
        failed="stillframe-wallpaper: cannot set the background on sway: sway refused"
        by_restore="; $program --restore puts back the settings from before its first run"
        # refuse_case REFUSED STATUS SENT ERROR: the commands sent, one a
        # line, and the one line on standard error.
        refuse_case()
        {
            stand_in "$1" "${listed[@]}"
            run_program --desktop sway
            [[ $status == "$2" ]] || fail "refusing $1: exit status $status, expected $2"
            [[ $(cat "$work/commands") == "$3" ]] || fail "refusing $1: not the commands: $(cat "$work/commands")"
            [[ $(cat "$work/err") == "$4" ]] || fail "refusing $1: not the line"
        }
        refuse_case all 1 "$first" "$failed \`$first\`: refused by the test"
        [[ ! -e $saved ]] || fail "settings were saved though nothing was changed"
        echo "ok: the first command refused, nothing changed, nothing saved"
        refuse_case 2 1 "$first
$second
${back[0]}" "$failed \`$second\`: refused by the test"
        [[ ! -e $saved ]] || fail "settings were saved though the first output was put back"
        echo "ok: the second refused, the first output given its config's background again, nothing saved"
        refuse_case 2,3 1 "$first
$second
${back[0]}" "$failed \`$second\`: refused by the test; putting back the backgrounds set before it failed too: sway refused \`${back[0]}\`: refused by the test$by_restore"
        [[ $(saved_lines) == "$(printf '%s\n' "${back[@]}")" ]] || fail "not the saved settings: $(saved_lines)"
        echo "ok: the put-back refused too, the saved settings kept, and the line says --restore"
        cp "$saved" "$work/first.saved"
        inode=$(stat -c %i "$saved")
        refuse_case 2 1 "$first
$second
${back[0]}" "$failed \`$second\`: refused by the test"
        cmp -s "$saved" "$work/first.saved" && [[ $(stat -c %i "$saved") == "$inode" ]] ||
            fail "a later run that failed changed the first run's saved settings"
        stand_in none "${listed[@]}"
        run_program --desktop sway --restore
        expect_success
        [[ $(cat "$work/commands") == "$(printf '%s\n' "${back[@]}")" ]] ||
            fail "--restore did not send the saved backgrounds: $(cat "$work/commands")"
        echo "ok: a later run that failed kept them, and --restore puts them back"
        # A saved line that is not one the program writes (a second command
        # after it) is sent as nothing.
        tampered="${back[0]}; exec touch $home/ran"
        { head -n 2 "$work/first.saved"; printf '%s\n' "$tampered"; } >"$saved"
        chown "$owner" "$saved"
        chmod 0600 "$saved"
        stand_in none "${listed[@]}"
        run_program --desktop sway --restore
        [[ $status == 1 ]] || fail "--restore of a line not the program's: exit status $status, expected 1"
        [[ $(cat "$work/err") == "stillframe-wallpaper: cannot restore the settings of sway: the saved sway settings hold a line that is not an output's background: $tampered" ]] ||
            fail "--restore of a line not the program's: not the one line"
        [[ ! -s $work/commands && ! -e $home/ran ]] || fail "--restore sent a line not the program's"
        echo "ok: a saved line that is not the program's is refused, nothing sent"
        ;;
    restore)
        config=$home/config
        mkdir -p "$config/pictures" "$config/vars.d"
        convert -size 96x64 gradient:'#405060-#a08070' "$config/pictures/old  picture.png"
        convert -size 48x32 gradient:'#804020-#20a0c0' "$home/b.png"
        convert -size 64x40 gradient:'#102030-#e0d0c0' "$home/cA.png"
        printf 'set $dark #203040\n' >"$config/vars.d/colours.conf"
        chown -R "$owner" "$home"
        chmod -R a+rX "$home"
        sway_config=$config/sway.conf
        outputs=()
        # escaped PATH: the path as the program writes it in a command.
        escaped() { sed 's/[^a-zA-Z0-9/._+-]/\\&/g' <<<"$1"; }
        # restore_case CAPTURES EXPECTED: with the session's config in
        # place, before and after a run and --restore; EXPECTED, the saved
        # lines, one for each output in the order made.
        restore_case()
        {
            local captures=("${@:1:6}") expected=$7
            capture_before "${captures[@]}"
            layout=$(outputs_layout)
            before_swaybg=$(swaybg_arguments)
            rm -rf "$home/state"
            run_program --desktop sway
            expect_success
            [[ $(saved_lines) == "$(in_sway_order <<<"$expected")" ]] || fail "not what the config gives: $(saved_lines)"
            expect_shown "$h1" 800x600
            expect_shown "$h2" 640x480
            expect_shown "$h3" 1024x768
            run_program --desktop sway --restore
            expect_success
            expect_as_before "$h1" "$h2" "$h3"
            [[ $(outputs_layout) == "$layout" ]] || fail "--restore changed the layout: $(outputs_layout)"
        }
        # Variables (one from an included file), quotes, a block whose
        # brace is on a line of its own, a joined line, a path relative to
        # the config, and an output with no background: what sway shows
        # there.
        start_sway 3 'include vars.d/*.conf' 'set $pictures pictures' \
            "output $h1 mode 800x600 position 0 0" \
            "output $h2 mode 640x480 position 800 0 \\" '    bg $dark solid_color' \
            "output $h3 mode 1024x768 position 1440 0" \
            "output $h1" '{' '    # the picture of the user'"'"'s own' '    bg "$pictures/old  picture.png" fill' '}'
        sway_command output "$h3" transform 180
        restore_case "$h1" - "$h2" '#203040' "$h3" "$no_background" "output \"$h1\" bg \"$(escaped "$config/pictures/old  picture.png")\" fill
output \"$h2\" bg #203040 solid_color
output \"$h3\" bg ${no_background,,} solid_color"
        # sway's own reading of it, and the program's put back.
        expect_swaybg_has "$before_swaybg" "$h1" -i "$config/pictures/old  picture.png" -m fill
        expect_swaybg_has "$(swaybg_arguments)" "$h1" -i "$config/pictures/old  picture.png" -m fill
        echo "ok: variables, an include, quotes, a block, a joined line, a relative path, and no background"
        # An output's own line before the `output *` one, which then
        # counts; a missing file (and no swaynag bar saying so), on a line
        # of its own, which sway 1.10 fails whole; ~; $$ and a C escape.
        stop_sway
        start_sway 3 'swaynag_command -' "output $h1 mode 800x600 position 0 0 bg #ff0000 solid_color" \
            'output * bg ~/b.png center #102030' \
            "output $h2 mode 640x480 position 800 0" "output $h2 bg /nonexistent.png fill #00ff00" \
            "output $h3 mode 1024x768 position 1440 0" \
            "output $h3 background \$\$HOME/c\\x41.png stretch"
        sway_command output "$h2" scale 2
        if [[ $reads_as == 1.7 ]]; then
            # The missing file's fallback colour; the output's own settings
            # start from the `output *` ones, whose fallback colour then
            # stays with the file of the output's own.
            restore_case "$h1" - "$h2" '#00FF00' "$h3" - "output \"$h1\" bg \"$(escaped "$home/b.png")\" center #102030
output \"$h2\" bg #00ff00 solid_color
output \"$h3\" bg \"$(escaped "$home/cA.png")\" stretch #102030"
            h3_fallback=(-c '#102030')
        else
            # The missing file's line fails, and the output shows the
            # `output *` picture; the output's own settings start empty,
            # with no fallback colour.
            restore_case "$h1" - "$h2" - "$h3" - "output \"$h1\" bg \"$(escaped "$home/b.png")\" center #102030
output \"$h2\" bg \"$(escaped "$home/b.png")\" center #102030
output \"$h3\" bg \"$(escaped "$home/cA.png")\" stretch"
            h3_fallback=()
        fi
        # In sway's reading as in the program's.
        expect_swaybg_has "$before_swaybg" '*' -i "$home/b.png" -m center -c '#102030'
        expect_swaybg_has "$before_swaybg" "$h3" -i "$home/cA.png" -m stretch "${h3_fallback[@]}"
        expect_swaybg_has "$(swaybg_arguments)" "$h3" -i "$home/cA.png" -m stretch "${h3_fallback[@]}"
        echo "ok: output * after an output's own line, a fallback colour, ~, \$\$ and an escape"
        ;;
    *) fail "unknown mode $mode" ;;
esac
