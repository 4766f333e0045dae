# SPDX-License-Identifier: GPL-3.0-or-later
# The wallpaper program on a plain X server, no window manager: Xorg's
# dummy driver with two monitors (as root), or Xvfb. The build with test
# hooks draws the stand-in picture, and so does the exporter's.
#   x11.sh PROGRAM EXPORTER DIR monitors   a 1280x1024 monitor left of a
#       1920x1080 one; and stacked, a 1920x1080 monitor above a 1280x1024
#       one: --dry-run lists what it would set, with the run's note, and
#       publishes nothing; the note names --autostart, which prints the
#       ~/.xsession line for --follow; after a run, at each monitor's place
#       the root window is the exporter's picture at that size, pixel for
#       pixel, black where no monitor is, and both properties name one
#       pixmap of the root's size; a second run draws nothing and frees the first
#       run's pixmap; another setter's background, then a run again, which
#       frees the setter's pixmap; --restore gives back the server's own
#       background, the screen from before pixel for pixel, and frees the
#       last pixmap
#   x11.sh PROGRAM EXPORTER DIR previous_setter   another setter's background
#       first, published in both properties, in one of them, or two
#       setters' in one each: the run frees the previous pixmap only where
#       both properties name it, and --restore puts back the picture that
#       _XROOTPMAP_ID named; a run whose picture does not read frees and
#       publishes nothing
#   x11.sh PROGRAM EXPORTER DIR pseudo_color   Xvfb at 8 bits, whose root is
#       not TrueColor: the run and --dry-run fail at their checks with the
#       one line, nothing drawn or saved
# EXPORTER is the exporter's build with test hooks; the test runner sets
# STILLFRAME_PICTURE_AT, the comparison.
source "$(dirname "$0")/../e2e/lib.sh" "$1" "$3"
source "$(dirname "$0")/run.sh"
exporter=$2
mode=$4
picture_at=${STILLFRAME_PICTURE_AT:?}
root_pixmap=(/usr/bin/python3 "$(dirname "$0")/root_pixmap.py")
export STILLFRAME_TEST_PICTURE=stand_in
xsession_window_manager=none
pictures=$work/data/backgrounds/stillframe
state=$work/state

# run_program STATUS ARG...: the program, its status checked.
run_program()
{
    local expected=$1 status=0
    shift
    env -u XDG_CURRENT_DESKTOP XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$state" "$program" "$@" \
        >"$work/out" 2>"$work/err" || status=$?
    [[ $status == "$expected" ]] || fail "$*: exit status $status, expected $expected"
}

if [[ $mode == pseudo_color ]]; then
    xsession_start_server 1280x1024 -screen 0 1280x1024x8
    line="stillframe-wallpaper: cannot set the background on X11: the root window's visual is not TrueColor, for which the pictures cannot be written"
    for run in --dry-run ""; do
        run_program 1 --desktop x11 $run
        [[ $(cat "$work/err") == "$line" ]] || fail "${run:-the run}: not the one line saying why"
        [[ -z $(find "$work/data" "$state" -type f 2>/dev/null) ]] || fail "${run:-the run}: files written"
    done
    echo "ok: a root that is not TrueColor refused before anything is drawn, by --dry-run too"
    exit 0
fi

# Xorg takes a configuration of its own only from root.
if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: several monitors need Xorg, which must run as root here"
    exit 77
fi

# The server's monitors: NAME:WIDTHxHEIGHT:X:Y each, and the root's size.
start_server()
{
    local sizes=("$@")
    xsession_start_monitors "${sizes[@]}"
    [[ $(xrandr --listactivemonitors | sed -n 's/^Monitors: //p') == "$#" ]] || fail "the X server has not $# monitors"
    root_size=$(xdpyinfo | awk '/dimensions:/ { print $2 }')
}

# Both properties name one pixmap, of the root window's size and depth;
# its id in $pixmap.
expect_published()
{
    local ids
    mapfile -t ids < <("${root_pixmap[@]}" ids)
    [[ ${ids[0]} != none && ${ids[0]} == "${ids[1]}" ]] ||
        fail "_XROOTPMAP_ID (${ids[0]}) and ESETROOT_PMAP_ID (${ids[1]}) do not name one pixmap"
    pixmap=${ids[0]}
    [[ $("${root_pixmap[@]}" geometry "$pixmap") == "$root_size 24" ]] ||
        fail "the pixmap $pixmap is not the root window's $root_size at depth 24"
}

expect_freed()
{
    ! "${root_pixmap[@]}" geometry "$1" >/dev/null || fail "the pixmap $1 $2 is still there"
}

expect_kept()
{
    "${root_pixmap[@]}" geometry "$1" >/dev/null || fail "the pixmap $1 $2 was freed"
}

root_capture()
{
    import -window root "png:$work/${1:-root}.png" || fail "no capture of the root window"
    cp "$work/${1:-root}.png" "$artifacts/wallpaper_x11_${mode}_${1:-root}.png"
}

colours()
{
    convert "$1" "${@:2}" -unique-colors -depth 8 txt:- | sed -n '2,$s/.*\(#[0-9A-F]\{6\}\).*/\1/p'
}

# Each monitor's picture at its place, black where no monitor is (the
# region WIDTHxHEIGHT+X+Y given).
expect_pictures()
{
    local monitor name size x y
    root_capture
    for monitor in "${monitors[@]}"; do
        IFS=: read -r name size x y <<<"$monitor"
        "$picture_at" "$work/root.png" "$x" "$y" "$(reference "$size")" || fail "$name does not show the $size picture"
    done
    [[ $(colours "$work/root.png" -crop "$uncovered" +repage) == "#000000" ]] ||
        fail "where no monitor is ($uncovered), the root is not black"
}

case $mode in
    monitors)
        # layout_case NAME:SIZE:X:Y... -- UNCOVERED: the whole sequence on
        # one server with these monitors.
        layout_case()
        {
            monitors=()
            while [[ $1 != -- ]]; do
                monitors+=("$1")
                shift
            done
            uncovered=$2
            local sizes=() monitor name size x y plan=
            for monitor in "${monitors[@]}"; do
                IFS=: read -r name size x y <<<"$monitor"
                sizes+=("$size+$x+$y")
                plan+="would set (X11): the root window's background at $x,$y: $pictures/stillframe-$size.png"$'\n'
            done
            rm -rf "$work/data" "$state"
            start_server "${sizes[@]}"
            root_capture before
            note="the X server keeps this background until it ends; for every login, $program --autostart prints the line that runs $program --follow from ~/.xsession, which sets it again and keeps each monitor at its own pixels as the monitors change"

            run_program 0 --desktop x11 --dry-run
            [[ $(grep '^would set' "$work/out") == "${plan}would set (X11): _XROOTPMAP_ID and ESETROOT_PMAP_ID name the new background; the previous one is freed" ]] ||
                fail "--dry-run: not the settings"
            [[ $(tail -n 1 "$work/out") == "$note" ]] || fail "--dry-run: not the run's note"
            [[ $("${root_pixmap[@]}" ids | sort -u) == none ]] || fail "--dry-run published a pixmap"

            run_program 0 --desktop x11
            expect_published
            first=$pixmap
            expect_pictures
            [[ $(tail -n 1 "$work/out") == "$note" ]] || fail "not the note on how to keep it"
            # What the note says --autostart does: the ~/.xsession line for
            # the --follow it names.
            run_program 0 --desktop x11 --autostart
            [[ $(head -n 1 "$work/out") == *" ~/.xsession, "* && $(tail -n +2 "$work/out") == "    $program --follow &" ]] ||
                fail "--autostart does not print the ~/.xsession line the note says: $(cat "$work/out")"
            files=$(stat -c '%i %Y %n' "$pictures"/*.png)

            run_program 0 --desktop x11
            [[ $(grep -c '^already drawn ' "$work/out") == "${#monitors[@]}" ]] || fail "the second run drew again"
            [[ $(stat -c '%i %Y %n' "$pictures"/*.png) == "$files" ]] || fail "the second run changed the pictures"
            expect_published
            [[ $pixmap != "$first" ]] || fail "the second run published the first run's pixmap $first again"
            expect_freed "$first" "of the first run"
            expect_pictures

            theirs=$("${root_pixmap[@]}" set 128)
            run_program 0 --desktop x11
            expect_published
            expect_freed "$theirs" "of the setter after the second run"
            expect_pictures

            run_program 0 --desktop x11 --restore
            [[ $("${root_pixmap[@]}" ids | sort -u) == none ]] || fail "--restore left the properties: $("${root_pixmap[@]}" ids)"
            expect_freed "$pixmap" "of the last run"
            root_capture restored
            cmp -s <(convert "$work/before.png" rgb:-) <(convert "$work/restored.png" rgb:-) ||
                fail "--restore did not give back the screen from before"
            xsession_stop
            echo "ok: ${monitors[*]}: each picture at its place, a second run drawing nothing, a run after another setter, --restore"
        }
        layout_case DUMMY0:1280x1024:0:0 DUMMY1:1920x1080:1280:0 -- 1280x56+0+1024
        layout_case DUMMY0:1920x1080:0:0 DUMMY1:1280x1024:0:1080 -- 640x1024+1280+1080
        ;;
    previous_setter)
        monitors=(DUMMY0:1280x1024:0:0 DUMMY1:1920x1080:1280:0)
        uncovered=1280x56+0+1024
        start_server 1280x1024 1920x1080
        root_capture own
        # A picture that does not read, though its size and version say it
        # is drawn: the run fails before the server is asked anything.
        run_program 0 --desktop x11
        run_program 0 --desktop x11 --restore
        broken=$pictures/stillframe-1920x1080.png
        size=$(stat -c %s "$broken")
        printf '\377%.0s' {1..64} | dd of="$broken" bs=1 seek=$((size / 2)) conv=notrunc status=none
        theirs=$("${root_pixmap[@]}" set 96)
        run_program 1 --desktop x11
        [[ $(wc -l <"$work/err") == 1 && $(cat "$work/err") == "stillframe-wallpaper: cannot set the background on X11: cannot read the picture $broken: "* ]] ||
            fail "not the one line saying that the picture does not read"
        expect_kept "$theirs" "of the setter, by a run that failed"
        [[ $("${root_pixmap[@]}" ids | sort -u) == "$theirs" ]] || fail "a run that failed changed the properties"
        [[ ! -e $state/stillframe/wallpaper-x11.saved ]] || fail "a run that failed saved settings"
        rm "$broken"
        echo "ok: a picture that does not read: nothing freed, nothing published"

        # setter_case PROPERTIES FREED: a setter's pixmap in each of the
        # properties the words name (both, _XROOTPMAP_ID, ESETROOT_PMAP_ID,
        # or two setters': different), freed by the run or not.
        setter_case()
        {
            local properties=$1 freed=$2 theirs=()
            "${root_pixmap[@]}" clear
            rm -rf "$state"
            case $properties in
                both) theirs=("$("${root_pixmap[@]}" set 192)") ;;
                different) theirs=("$("${root_pixmap[@]}" set 64 _XROOTPMAP_ID)"
                                   "$("${root_pixmap[@]}" set 160 ESETROOT_PMAP_ID)") ;;
                *) theirs=("$("${root_pixmap[@]}" set 128 "$properties")") ;;
            esac
            run_program 0 --desktop x11
            expect_published
            expect_pictures
            local ours=$pixmap id
            for id in "${theirs[@]}"; do
                if [[ $freed == freed ]]; then
                    expect_freed "$id" "of the setter ($properties)"
                else
                    expect_kept "$id" "of the setter ($properties), which the convention does not let be freed"
                fi
            done
            run_program 0 --desktop x11 --restore
            expect_freed "$ours" "of this program"
            root_capture restored
        }
        setter_case both freed
        expect_published
        [[ $(colours "$work/restored.png") == "#C0C0C0" ]] || fail "--restore did not put back the setter's grey"
        echo "ok: both properties naming the setter's pixmap: freed, and its picture put back"
        setter_case _XROOTPMAP_ID kept
        expect_published
        [[ $(colours "$work/restored.png") == "#808080" ]] || fail "--restore did not put back _XROOTPMAP_ID's grey"
        echo "ok: only _XROOTPMAP_ID naming it: kept, and its picture put back"
        setter_case ESETROOT_PMAP_ID kept
        [[ $("${root_pixmap[@]}" ids | sort -u) == none ]] || fail "--restore left the properties"
        cmp -s <(convert "$work/own.png" rgb:-) <(convert "$work/restored.png" rgb:-) ||
            fail "--restore did not give back the server's own background"
        echo "ok: only ESETROOT_PMAP_ID naming it: kept, and the server's own background put back"
        setter_case different kept
        expect_published
        [[ $(colours "$work/restored.png") == "#404040" ]] || fail "--restore did not put back _XROOTPMAP_ID's grey"
        echo "ok: the two properties naming two setters' pixmaps: both kept"
        ;;
    *) fail "unknown mode $mode" ;;
esac
