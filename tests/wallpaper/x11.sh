# SPDX-License-Identifier: GPL-3.0-or-later
# The wallpaper program on a plain X server: Xorg's dummy driver with a
# 1280x1024 monitor left of a 1920x1080 one, no window manager. The build
# with test hooks draws the stand-in picture, and so does the exporter's.
#   x11.sh PROGRAM EXPORTER DIR monitors   --dry-run lists what it would set and
#       publishes nothing; at each monitor's place the root window
#       is the exporter's picture at that size, pixel for pixel, black
#       where no monitor is; both properties name one pixmap, which a
#       second run frees; --restore then gives back the server's own
#       background and frees the last
#   x11.sh PROGRAM EXPORTER DIR previous_setter   another setter's background first:
#       the run frees its pixmap, and --restore puts its picture back
# EXPORTER is the exporter's build with test hooks; the test runner sets
# STILLFRAME_PICTURE_AT, the comparison.
source "$(dirname "$0")/../e2e/lib.sh" "$1" "$3"
exporter=$2
mode=$4
picture_at=${STILLFRAME_PICTURE_AT:?}
root_pixmap=(/usr/bin/python3 "$(dirname "$0")/root_pixmap.py")
export STILLFRAME_TEST_PICTURE=stand_in

# Xorg takes a configuration of its own only from root.
if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: several monitors need Xorg, which must run as root here"
    exit 77
fi
xsession_window_manager=none
xsession_start_monitors 1280x1024 1920x1080
[[ $(xrandr --listactivemonitors | sed -n 's/^Monitors: //p') == 2 ]] || fail "the X server has not two monitors"

run_program()
{
    status=0
    env -u XDG_CURRENT_DESKTOP XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" "$program" "$@" \
        >"$work/out" 2>"$work/err" || status=$?
    [[ $status == 0 ]] || fail "$*: exit status $status, expected 0"
}

reference()
{
    local file=$work/reference_$1.png
    [[ -f $file ]] || "$exporter" -q -s "$1" -o "$file" >/dev/null || fail "the exporter did not draw $1"
    echo "$file"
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
    [[ $("${root_pixmap[@]}" geometry "$pixmap") == "3200x1080 24" ]] ||
        fail "the pixmap $pixmap is not the root window's 3200x1080 at depth 24"
}

expect_freed()
{
    ! "${root_pixmap[@]}" geometry "$1" >/dev/null || fail "the pixmap $1 $2 is still there"
}

root_capture()
{
    import -window root "png:$work/root.png" || fail "no capture of the root window"
    cp "$work/root.png" "$artifacts/wallpaper_x11_$mode.png"
}

# Each monitor's picture at its place, black below the shorter monitor.
expect_pictures()
{
    root_capture
    "$picture_at" "$work/root.png" 0 0 "$(reference 1280x1024)" || fail "DUMMY0 does not show the 1280x1024 picture"
    "$picture_at" "$work/root.png" 1280 0 "$(reference 1920x1080)" ||
        fail "DUMMY1 does not show the 1920x1080 picture"
    [[ $(convert "$work/root.png" -crop 1280x56+0+1024 +repage -unique-colors -depth 8 txt:- |
        sed -n '2,$s/.*\(#[0-9A-F]\{6\}\).*/\1/p') == "#000000" ]] || fail "where no monitor is, the root is not black"
}

case $mode in
    monitors)
        run_program --desktop x11 --dry-run
        pictures=$work/data/backgrounds/stillframe
        [[ $(grep '^would set' "$work/out") == "would set (X11): the root window's background at 0,0: $pictures/stillframe-1280x1024.png
would set (X11): the root window's background at 1280,0: $pictures/stillframe-1920x1080.png
would set (X11): _XROOTPMAP_ID and ESETROOT_PMAP_ID name the new background; the previous one is freed" ]] ||
            fail "--dry-run: not the settings"
        [[ $("${root_pixmap[@]}" ids | sort -u) == none ]] || fail "--dry-run published a pixmap"
        run_program --desktop x11
        expect_published
        first=$pixmap
        expect_pictures
        grep -qxF "the X server keeps this background until it ends; to set it at each login, run $program from the desktop's autostart or ~/.xsession" \
            <(sed 's/^stillframe-wallpaper: //' "$work/out" "$work/err") || fail "not the line on how to keep it"
        run_program --desktop x11
        expect_published
        [[ $pixmap != "$first" ]] || fail "the second run published the first run's pixmap $first again"
        expect_freed "$first" "of the first run"
        expect_pictures
        run_program --desktop x11 --restore
        [[ $("${root_pixmap[@]}" ids | sort -u) == none ]] || fail "--restore left the properties: $("${root_pixmap[@]}" ids)"
        expect_freed "$pixmap" "of the second run"
        echo "ok: each monitor's picture at its place, one pixmap in both properties, the first freed by the second run"
        ;;
    previous_setter)
        theirs=$("${root_pixmap[@]}" set 128)
        run_program --desktop x11
        expect_published
        expect_freed "$theirs" "of the previous setter"
        expect_pictures
        ours=$pixmap
        run_program --desktop x11 --restore
        expect_published
        expect_freed "$ours" "of this program"
        root_capture
        [[ $(convert "$work/root.png" -unique-colors -depth 8 txt:- | sed -n '2,$s/.*\(#[0-9A-F]\{6\}\).*/\1/p') == \
            "#808080" ]] || fail "--restore did not put back the previous setter's grey"
        echo "ok: the previous setter's pixmap freed, and its picture put back"
        ;;
    *) fail "unknown mode $mode" ;;
esac
