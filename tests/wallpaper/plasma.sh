# SPDX-License-Identifier: GPL-3.0-or-later
# The wallpaper program on a real Plasma session (tests/support/
# plasma_session.sh: KWin and Plasma's own shell, headless, as an
# unprivileged user), its build with test hooks drawing the stand-in
# picture. Each monitor's part of the screen, outside Plasma's panel, is
# compared with the exporter's picture at that monitor's pixels, pixel
# for pixel. One session for each mode, several cases in it:
#   plasma.sh PROGRAM EXPORTER OWNER DIR wayland   kwin_wayland's outputs
#       at scales 1, 2 and 1.5 (virtual ones under KWin 5, windowed ones
#       on Xvfb under KWin 6: tests/support/plasma_session.sh): --dry-run's
#       lines and the note that the monitor at 1.5 shows the picture
#       resampled, with nothing written; a first run, each monitor at 1
#       and 2 exact (a centred FillMode at 2 made scaled and cropped), the
#       one at 1.5 resampled, as said (on Plasma 6 pixel for pixel as the
#       shell shows the picture's own file); the background the program's,
#       then another's once the user picks another wallpaper; the
#       setting stopped after its first desktop, put back and read back
#       (the screen as the user left it, the saved settings kept); stopped
#       with no way back, the line that says --restore, the saved settings
#       kept; a second run that draws nothing; the shell restarted, the
#       setting kept; --restore, the screen as before the first run;
#       without the shell, one line for a first and a later run and the
#       dry run alike, nothing drawn or saved, and the owner unknown
#   plasma.sh PROGRAM EXPORTER OWNER DIR x11   kwin_x11 on Xorg's dummy
#       driver (as root), a 1920x1080 and a 1280x1024 monitor: a first run,
#       each exact; the second monitor made 1024x768, and a second run
#       exact at once; a shell its administrator forbids scripts, one line
#       in the run and the dry run, nothing drawn or saved; the shell
#       restarted, the setting kept; --follow, the second monitor given a
#       1440x900 mode and then its own again, each exact at once;
#       --restore, the screen as before
# OWNER is tests/wallpaper/kde_owner.cpp's build. The test runner sets
# STILLFRAME_PICTURE_AT, the comparison.
source "$(dirname "$0")/../e2e/lib.sh" "$1" "$4"
exporter=$2
owner_tool=$3
mode=$5
picture_at=${STILLFRAME_PICTURE_AT:?}
export STILLFRAME_TEST_PICTURE=stand_in
source "$(dirname "$0")/../support/plasma_session.sh"
source "$(dirname "$0")/run.sh"
trap 'plasma_session_stop; cleanup' EXIT

shots=$work/shots
mkdir -m 0755 "$shots"
chown "$plasma_owner" "$shots"
data=$plasma_home/.local/share
saved=$plasma_home/.local/state/stillframe/wallpaper-kde.saved
package=$data/wallpapers/stillframe
url=file://$package/

# run_plasma STATUS [ENV=VALUE...] [-- ARG...]: run's, the program in the
# session, as its user.
run_in=(in_plasma)
run_plasma()
{
    run "$1" STILLFRAME_TEST_PICTURE=stand_in "${@:2}"
}

# Each desktop's screen, plugin, Image and FillMode, as the user's own
# script reads them, one desktop a line.
wallpapers()
{
    plasma_script <<'END'
desktops().forEach(function (d) {
    d.currentConfigGroup = ["Wallpaper", "org.kde.image", "General"];
    print(d.id + " screen " + d.screen + " " + d.wallpaperPlugin + " Image=" + d.readConfig("Image") +
          " FillMode=" + d.readConfig("FillMode") + "\n");
});
END
}

# Sets a key of the image wallpaper on the desktop of screen SCREEN, as
# the user does in its settings: set_wallpaper SCREEN KEY VALUE.
set_wallpaper()
{
    plasma_script >/dev/null <<END || fail "the user's script did not run"
desktops().forEach(function (d) {
    if (d.screen !== $1)
        return;
    d.wallpaperPlugin = "org.kde.image";
    d.currentConfigGroup = ["Wallpaper", "org.kde.image", "General"];
    d.writeConfig("$2", "$3");
    d.reloadConfig();
});
END
}

owner_is()
{
    local got
    got=$(in_plasma "$owner_tool") || fail "the owner tool failed"
    [[ $got == "$1" ]] || fail "the background's owner: '$got', expected '$1'"
}

# The rows of monitor SCREEN at SCALE that Plasma's panels leave: their
# first and count in $top and $rows, of HEIGHT. Plasma 5's panel lies on
# the edge, and its shadow darkens the desktop beside it (six rows at
# scale 1 with Breeze): a band as thick as the panel is left out with it.
# Plasma 6's floating panel lies 8 logical pixels from the edge; where
# KWin composites with OpenGL its shadow darkens six rows beyond that
# (kwin_x11), where it composites on the CPU (QPainter) it draws none and
# the rows between the panel and the edge show the desktop: the panel, the
# gap and the shadow are left out.
panel_free_rows()
{
    local screen=$1 scale=$2 height=$3 location thickness floating shadow=0
    top=0 rows=$height
    [[ $plasma_compositing == QPainter ]] || shadow=6
    while read -r on location thickness floating; do
        [[ -n $on && $on == "$screen" ]] || continue
        case $panel_band:$floating in
            shadowed:*) ((thickness = 2 * thickness * scale)) ;;
            floating:true) ((thickness = (thickness + 8 + shadow) * scale)) ;;
            *) fail "a panel of Plasma $plasma_release that does not float: its band is not measured" ;;
        esac
        case $location in
            bottom) ((rows -= thickness)) ;;
            top) ((top += thickness, rows -= thickness)) ;;
            *) fail "a panel on the $location of screen $screen: not left out here" ;;
        esac
    done <<<"$panels"
}

# The shell's panels, "SCREEN LOCATION THICKNESS FLOATING" each, asked
# once the shell runs: they stay where it put them. And how KWin
# composites, in its own words (OpenGL, QPainter).
read_panels()
{
    plasma_compositing=$(in_plasma gdbus call --session -d org.kde.KWin -o /KWin -m org.kde.KWin.supportInformation |
                             grep -o 'Compositing Type: [A-Za-z]*' | sed 's/.*: //') ||
        fail "KWin did not say how it composites"
    panels=$(plasma_script <<'END'
panels().forEach(function (p) { print(p.screen + " " + p.location + " " + p.height + " " + p.floating + "\n"); });
END
            ) || fail "the shell did not list its panels"
}

# capture NAME FILE: the monitor as KWin shows it now, at its own pixels;
# on X11 its part of the screen.
capture()
{
    local where=$1 monitor name size x
    for monitor in "${monitors[@]}"; do
        IFS=: read -r name size x <<<"$monitor"
        [[ $name == "$1" ]] && where=$x,0,$size
    done
    plasma_screenshot "$where" "$2" || fail "no screenshot of $1"
}

# part_of IMAGE SCREEN SCALE: the part of IMAGE, a monitor's picture or
# capture, that Plasma's panels leave on that screen, made once, as the
# file $part; its place is $top.
part_of()
{
    local image=$1 size
    part=${image%.png}_part_$2.png
    size=$(identify -format %wx%h "$image")
    panel_free_rows "$2" "$3" "${size#*x}"
    [[ -f $part ]] || convert "$image" -crop "${size%x*}x$rows+0+$top" +repage "png:$part"
}

# Whether CAPTURE holds IMAGE where Plasma's panels leave it, pixel for
# pixel: holds SCREEN SCALE IMAGE CAPTURE.
holds()
{
    part_of "$3" "$1" "$2"
    "$picture_at" "$4" 0 "$top" "$part" >"$work/compared" 2>&1
}

# Whether the part of CAPTURE that Plasma's panels leave is the exporter's
# picture at SIZE, pixel for pixel: shown SCREEN SCALE SIZE CAPTURE.
shown()
{
    holds "$1" "$2" "$(reference "$3")" "$4"
}

# Plasma loads and fades in a new wallpaper in its own time, within a
# second or two: the monitor is read until it shows what is waited for,
# for half a minute at most.
# expect_shown NAME SCREEN SCALE SIZE: the picture, exact.
expect_shown()
{
    local start=$SECONDS
    until capture "$1" "$shots/$1.png" && shown "$2" "$3" "$4" "$shots/$1.png"; do
        ((SECONDS - start < 30)) || fail "$1 does not show its $4 picture: $(sed 's/^FAIL: //' "$work/compared")"
        sleep 0.5
    done
}

# Whether two captures are the same, pixel for pixel: the screenshots'
# PNG writer gives the same pixels the same bytes.
same_pixels()
{
    cmp -s "$1" "$2"
}

# expect_screen NAME SCREEN SCALE FILE: the monitor shows what FILE, a
# capture from before, shows outside the panels (whose clock moves on).
expect_screen()
{
    local start=$SECONDS
    until capture "$1" "$shots/$1.png" && holds "$2" "$3" "$4" "$shots/$1.png"; do
        ((SECONDS - start < 30)) || fail "$1 is not as it was: $(sed 's/^FAIL: //' "$work/compared")"
        sleep 0.5
    done
}

# settled NAME FILE [COMMAND...]: a capture of the monitor once two in a
# row, half a second apart, are the same and COMMAND, given the capture,
# says it shows what is waited for (the shell's start over, a new
# wallpaper loaded).
settled()
{
    local name=$1 file=$2 start=$SECONDS
    shift 2
    capture "$name" "$file"
    for ((;;)); do
        sleep 0.5
        capture "$name" "$shots/next.png"
        same_pixels "$file" "$shots/next.png" && { (($# == 0)) || "$@" "$file"; } && return 0
        mv "$shots/next.png" "$file"
        ((SECONDS - start < 30)) || fail "$name does not settle${1:+ on what $1 waits for}"
    done
}

# Conditions for settled: a capture that is not of one colour (the
# shell's wallpaper drawn); one that is not the same as FILE.
drawn()
{
    [[ $(identify -format %k "$1") -gt 1 ]]
}

not_the_same()
{
    ! same_pixels "$1" "$2"
}

not_shown()
{
    ! shown "$@"
}

# Whether CAPTURE does not hold PICTURE at its top left, pixel for pixel.
not_at_top_left()
{
    ! "$picture_at" "$2" 0 0 "$1" >/dev/null 2>&1
}

# How the program names itself where it tells the user to run it with
# --restore, as its own framework does for every desktop: asked of the
# tests' own desktop, made to fail with no way back in a scratch folder.
restore_advice()
{
    local scratch=$work/advice
    mkdir -p "$scratch"
    : >"$scratch/desktop"
    chown -R "$plasma_owner" "$scratch"
    in_plasma STILLFRAME_TEST_PICTURE=stand_in STILLFRAME_TEST_DESKTOP="$scratch/desktop" \
        STILLFRAME_TEST_DESKTOP_HALFWAY=1 STILLFRAME_TEST_DESKTOP_NO_WAY_BACK=1 XDG_DATA_HOME="$scratch/data" \
        XDG_STATE_HOME="$scratch/state" "$program" --desktop test >/dev/null 2>"$scratch/err" </dev/null || true
    sed -n 's/.*; \(.*\) --restore puts back the settings from before its first run$/\1/p' "$scratch/err"
}

# The line a run without a usable shell gives: expect_refused LINE ARG...,
# run twice, with nothing saved and with the first run's saved settings
# (a later run), and as a dry run; each the one line, status 1, with
# nothing drawn, written or saved.
expect_refused()
{
    local line=$1 fresh=$work/fresh before
    shift
    rm -rf "$fresh"
    mkdir -p "$fresh/state/stillframe"
    chown -R "$plasma_owner" "$fresh"
    chmod 0700 "$fresh/state" "$fresh/state/stillframe"
    run_plasma 1 XDG_DATA_HOME="$fresh/data" XDG_STATE_HOME="$fresh/state" -- "$@"
    [[ $(cat "$work/err") == "$line" ]] || fail "a first run without a usable shell: not the line '$line'"
    [[ ! -e $fresh/data && -z $(ls -A "$fresh/state/stillframe") ]] || fail "a first run without a usable shell left files"
    printf '# stillframe-wallpaper: the settings before its first run, for --restore\nkde\ndesktop 1 org.kde.image  \n' \
        >"$fresh/state/stillframe/wallpaper-kde.saved"
    chown "$plasma_owner" "$fresh/state/stillframe/wallpaper-kde.saved"
    chmod 0600 "$fresh/state/stillframe/wallpaper-kde.saved"
    before=$(cat "$fresh/state/stillframe/wallpaper-kde.saved")
    run_plasma 1 XDG_DATA_HOME="$fresh/data" XDG_STATE_HOME="$fresh/state" -- "$@"
    [[ $(cat "$work/err") == "$line" ]] || fail "a later run without a usable shell: not the same line"
    [[ ! -e $fresh/data && $(cat "$fresh/state/stillframe/wallpaper-kde.saved") == "$before" ]] ||
        fail "a later run without a usable shell changed files"
    run_plasma 1 XDG_DATA_HOME="$fresh/data" XDG_STATE_HOME="$fresh/state" -- "$@" --dry-run
    [[ $(cat "$work/err") == "$line" ]] || fail "--dry-run without a usable shell: not the same line"
    [[ ! -e $fresh/data ]] || fail "--dry-run without a usable shell wrote files"
}

# What the session's release of Plasma does, as measured, asked of the
# shell itself once it runs. A release that differs adds its own
# expectations here; none is loosened for it.
expect_release()
{
    plasma_release=$(plasma_script <<<'print(applicationVersion);') || fail "the shell did not say its version"
    case $plasma_release in
        5.27.*)
            # Qt 5 draws only at whole scales on Wayland: the output at 1.5
            # is drawn at 2 and scaled by KWin, and shows the picture
            # resampled. The shell asks the package for the screen's
            # pixels times the scale: at 2, an image of twice the pixels.
            exact_at_one_and_a_half=no
            package_images="contents/images/1920x1080.png, contents/images/3840x2160.png (the 1920x1080 picture, each pixel 2x2)"
            note_at_one_and_a_half="the picture is shown resampled: the 1920x1080 picture is shown on monitor %s at scale 1.5, which Plasma's shell draws at scale 2 for the compositor to scale to the monitor's pixels"
            panel_band=shadowed
            # The shell shows a package's image through its own image
            # provider and a plain file otherwise: the picture's own file
            # at 1.5 is not the package's pixels (1,862,460 differ).
            resampled_as_the_file=no
            # The shell puts "Error: " before the engine's own "Error: ",
            # and the line the script stopped at after it.
            script_error_format='Error: Error: %s at line %d'
            ;;
        6.3.*)
            # Qt 6 draws at 1.5, but the shell asks the package for the
            # screen's logical size times 2 (2560x1440) and Qt scales the
            # picture to that: resampled. At a whole scale it asks for the
            # screen's own pixels.
            exact_at_one_and_a_half=no
            package_images="contents/images/1920x1080.png, contents/images/2560x1440.png (the 1920x1080 picture)"
            note_at_one_and_a_half="the picture is shown resampled: Plasma's shell scales the 1920x1080 picture to 2560x1440 for monitor %s at scale 1.5 (its size in logical pixels at scale 2) and draws that at the monitor's 1920x1080 pixels"
            panel_band=floating
            # The package's image and a plain file are loaded alike.
            resampled_as_the_file=yes
            script_error_format='Error: Error: %s at line %d'
            ;;
        *) fail "Plasma $plasma_release: what it shows is not measured yet; add its expectations to plasma.sh" ;;
    esac
}

# The shell's line for a script that threw MESSAGE at its line LINE.
script_error()
{
    # shellcheck disable=SC2059
    printf "$script_error_format" "$1" "$2"
}

monitors=()
case $mode in
    wayland)
        # Three outputs of 1920x1080 pixels, at scale 1, 2 and 1.5, the
        # shell's screens 0, 1 and 2.
        scales=(1 2 1.5) logical_widths=(1920 960 1280)
        plasma_session_wayland "${scales[@]}"
        expect_release
        read_panels
        outputs=()
        for ((screen = 0; screen < 3; screen++)); do
            outputs+=("${plasma_outputs[screen]}:$screen:${scales[screen]}")
            [[ $(plasma_script <<<"print(screenGeometry($screen).width);") == "${logical_widths[screen]}" ]] ||
                fail "the shell's screen $screen is not ${plasma_outputs[screen]}, at scale ${scales[screen]}"
        done
        at_one=${plasma_outputs[0]} at_two=${plasma_outputs[1]} at_one_and_a_half=${plasma_outputs[2]}
        # The user shows Plasma's own wallpaper centred on the monitor at 2,
        # which would show the package's image at twice its size.
        set_wallpaper 1 FillMode 6
        for output in "${outputs[@]}"; do
            IFS=: read -r name _ <<<"$output"
            settled "$name" "$shots/before_$name.png" drawn
        done
        wallpapers_before=$(wallpapers)
        # shellcheck disable=SC2059
        note=$(printf "$note_at_one_and_a_half" "$at_one_and_a_half")

        run_plasma 0 -- --dry-run
        [[ $(grep -e '^would set' -e '^the picture' "$work/out") == "would set (KDE Plasma): write the wallpaper package $package (metadata.json, $package_images)
would set (KDE Plasma): set every Plasma desktop's wallpaper plugin to org.kde.image and its Image to $url (a centred or tiled FillMode to 2, scaled and cropped)
$note" ]] || fail "--dry-run: not the package, the setting and the note"
        [[ ! -e $data/backgrounds && ! -e $data/wallpapers && ! -e $saved && $(wallpapers) == "$wallpapers_before" ]] ||
            fail "--dry-run changed something"
        echo "ok: --dry-run, with the note for the monitor at 1.5"

        run_plasma 0
        [[ $(grep -v '^drew ' "$work/out") == "set as the background on KDE Plasma
$note" ]] || fail "not the lines of a run that set the background"
        expect_shown "$at_one" 0 1 1920x1080
        expect_shown "$at_two" 1 2 1920x1080
        echo "ok: the monitors at scale 1 and 2 show their picture, pixel for pixel"
        # At 1.5 the monitor shows the new picture, but not its own pixels
        # (resampled by the shell or KWin, as the release's note says).
        settled "$at_one_and_a_half" "$shots/resampled.png" not_the_same "$shots/before_$at_one_and_a_half.png"
        [[ $exact_at_one_and_a_half == no ]] || fail "no expectation here for a release that shows 1.5 exactly"
        ! shown 2 1.5 1920x1080 "$shots/resampled.png" || fail "$at_one_and_a_half, at 1.5, shows the picture exactly: the note is wrong"
        echo "ok: the monitor at 1.5 shows it resampled, as the note says ($(sed 's/^FAIL: //; s/;.*//' "$work/compared"))"
        if [[ $resampled_as_the_file == yes ]]; then
            # Resampled as the shell shows the picture's own file, pixel for
            # pixel: the package gave it that monitor's picture, and the
            # nearest to exact that the shell shows there.
            # Each through a plain grey image, so that the capture is known
            # to be of the new one.
            convert -size 16x9 xc:gray20 "png:$shots/grey.png"
            chmod a+r "$shots/grey.png"
            set_wallpaper 2 Image "file://$shots/grey.png"
            settled "$at_one_and_a_half" "$shots/grey_shown.png" not_the_same "$shots/resampled.png"
            set_wallpaper 2 Image "file://$data/backgrounds/stillframe/stillframe-1920x1080.png"
            settled "$at_one_and_a_half" "$shots/the_file.png" not_the_same "$shots/grey_shown.png"
            same_pixels "$shots/the_file.png" "$shots/resampled.png" ||
                fail "$at_one_and_a_half does not show the package as the shell shows the picture's file: $(compare -metric AE "$shots/the_file.png" "$shots/resampled.png" null: 2>&1) pixels differ"
            set_wallpaper 2 Image "file://$shots/grey.png"
            settled "$at_one_and_a_half" "$shots/grey_shown.png" not_the_same "$shots/the_file.png"
            set_wallpaper 2 Image "$url"
            settled "$at_one_and_a_half" "$shots/package_again.png" not_the_same "$shots/grey_shown.png"
            same_pixels "$shots/package_again.png" "$shots/resampled.png" ||
                fail "$at_one_and_a_half does not show the package again"
            echo "ok: the monitor at 1.5 shows the package as the shell shows the picture's own file, pixel for pixel"
        fi
        [[ $(wallpapers) == "$(sed "s| Image=[^ ]*| Image=$url|; s| FillMode=6$| FillMode=2|" <<<"$wallpapers_before")" ]] ||
            fail "not every desktop given the package, the centred one scaled and cropped"
        saved_first=$(cat "$saved")
        owner_is program
        echo "ok: every desktop given the package; the background the program's"

        # The user picks Plasma's own wallpaper again on the first monitor.
        set_wallpaper 0 Image /usr/share/wallpapers/Next/
        settled "$at_one" "$shots/user_$at_one.png" not_shown 0 1 1920x1080
        wallpapers_user=$(wallpapers)
        owner_is "other: desktop $(wallpapers | awk '$3 == 0 { print $1 }') shows /usr/share/wallpapers/Next/"
        echo "ok: the background another's once the user picks another"

        # Stopped after its first desktop, which was the user's: it is put
        # back and read back, as the user left it.
        run_plasma 1 STILLFRAME_TEST_PLASMA_STOP=set
        stopped=$(script_error "stopped by STILLFRAME_TEST_PLASMA_STOP" 7)
        [[ $(cat "$work/err") == "stillframe-wallpaper: cannot set the background on KDE Plasma: Plasma's shell (org.kde.plasmashell) did not run the script: $stopped" ]] ||
            fail "not the line of a setting stopped half-way"
        [[ $(wallpapers) == "$wallpapers_user" && $(cat "$saved") == "$saved_first" ]] ||
            fail "the desktops or the saved settings not as they were"
        expect_screen "$at_one" 0 1 "$shots/user_$at_one.png"
        echo "ok: stopped half-way, put back and read back as the user left it, the saved settings kept"

        # Stopped again, and putting back stopped too: the way back kept.
        run_plasma 1 STILLFRAME_TEST_PLASMA_STOP=set,restore
        [[ $(cat "$work/err") == "stillframe-wallpaper: cannot set the background on KDE Plasma: Plasma's shell (org.kde.plasmashell) did not run the script: $stopped; putting back each desktop's wallpaper failed too: Plasma's shell (org.kde.plasmashell) did not run the script: $(script_error "stopped by STILLFRAME_TEST_PLASMA_STOP" 14); $(restore_advice) --restore puts back the settings from before its first run" ]] ||
            fail "not the line of a setting that could not be put back"
        [[ $(cat "$saved") == "$saved_first" ]] || fail "the saved settings changed"
        expect_shown "$at_one" 0 1 1920x1080
        echo "ok: stopped with no way back, the line says --restore, the saved settings kept"

        run_plasma 0
        ! grep -q '^drew ' "$work/out" || fail "the second run drew again"
        expect_shown "$at_one" 0 1 1920x1080
        expect_shown "$at_two" 1 2 1920x1080
        settled "$at_one_and_a_half" "$shots/second_$at_one_and_a_half.png"
        same_pixels "$shots/second_$at_one_and_a_half.png" "$shots/resampled.png" || fail "$at_one_and_a_half shows another picture"
        [[ $(cat "$saved") == "$saved_first" ]] || fail "the second run changed the saved settings"
        owner_is program
        echo "ok: a second run, nothing drawn, every monitor as after the first"

        plasma_shell_stop
        plasma_shell_start
        expect_shown "$at_one" 0 1 1920x1080
        expect_shown "$at_two" 1 2 1920x1080
        expect_screen "$at_one_and_a_half" 2 1.5 "$shots/resampled.png"
        echo "ok: the shell restarted, the setting kept"

        run_plasma 0 -- --restore
        diff <(echo "$wallpapers_before") <(wallpapers) >&2 || fail "--restore did not put back each desktop's wallpaper"
        for output in "${outputs[@]}"; do
            IFS=: read -r name screen scale <<<"$output"
            expect_screen "$name" "$screen" "$scale" "$shots/before_$name.png"
        done
        [[ ! -e $saved ]] || fail "the saved settings are still there"
        echo "ok: --restore, every monitor as before the first run"

        plasma_shell_stop
        expect_refused "stillframe-wallpaper: cannot set the background on KDE Plasma: Plasma's shell (org.kde.plasmashell) is not running on the session bus"
        owner_is "unknown: Plasma's shell (org.kde.plasmashell) is not running on the session bus"
        echo "ok: without the shell, one line for a first and a later run and the dry run, nothing drawn or saved"
        ;;
    x11)
        [[ $(id -u) -eq 0 ]] || { echo "not root: Xorg's dummy driver needs root"; exit 77; }
        monitors=(DUMMY0:1920x1080:0 DUMMY1:1280x1024:1920)
        xsession_window_manager=none xsession_start_monitors 1920x1080 1280x1024 ||
            fail "Xorg's dummy driver did not start with two monitors"
        plasma_session_x11
        expect_release
        read_panels
        for monitor in "${monitors[@]}"; do
            IFS=: read -r name _ <<<"$monitor"
            settled "$name" "$shots/before_$name.png" drawn
        done

        run_plasma 0
        expect_shown DUMMY0 0 1 1920x1080
        expect_shown DUMMY1 1 1 1280x1024
        echo "ok: each monitor shows its picture, pixel for pixel"

        # The second monitor made smaller: Plasma shows the package's
        # nearest image, until a second run gives it one of its size.
        xsession_set_mode DUMMY1 1024x768 || fail "xrandr did not give DUMMY1 a mode of 1024x768"
        monitors[1]=DUMMY1:1024x768:1920
        # Once the shell has the screen's new size, and has fitted the
        # picture it showed there to it.
        start=$SECONDS
        until [[ $(plasma_script <<<'print(screenGeometry(1).width + "x" + screenGeometry(1).height);') == 1024x768 ]]; do
            ((SECONDS - start < 30)) || fail "the shell does not see the second monitor's new size"
            sleep 0.2
        done
        convert "$shots/DUMMY1.png" -crop 1024x768+0+0 +repage "png:$work/unfitted.png"
        settled DUMMY1 "$shots/smaller.png" not_at_top_left "$work/unfitted.png"
        run_plasma 0
        grep -qx "drew 1024x768: $data/backgrounds/stillframe/stillframe-1024x768.png" "$work/out" ||
            fail "the second run did not draw the new size"
        expect_shown DUMMY1 1 1 1024x768
        expect_shown DUMMY0 0 1 1920x1080
        echo "ok: a monitor of a new size shows its new picture at once"

        # A shell whose administrator forbids scripts from outside it.
        plasma_shell_stop
        cp "$plasma_home/.config/kdeglobals" "$work/kdeglobals"
        printf '[KDE Action Restrictions][$i]\nplasma-desktop/scripting_console=false\n' >>"$plasma_home/.config/kdeglobals"
        plasma_shell_start --refusing
        expect_refused "stillframe-wallpaper: cannot set the background on KDE Plasma: Plasma's shell (org.kde.plasmashell) did not run the script: Administrative policies prevent script execution"
        echo "ok: a shell that runs no script, one line for a first and a later run and the dry run, nothing drawn or saved"

        plasma_shell_stop
        cp "$work/kdeglobals" "$plasma_home/.config/kdeglobals"
        plasma_shell_start
        expect_shown DUMMY0 0 1 1920x1080
        expect_shown DUMMY1 1 1 1024x768
        echo "ok: the shell restarted, the setting kept"

        # --follow in the session: the second monitor given a new mode
        # shows its picture, and its own again once its mode is back.
        "${plasma_as_user[@]}" env -i "${plasma_env[@]}" "${sanitizers[@]}" STILLFRAME_TEST_PICTURE=stand_in \
            "$program" --follow >"$work/follow_out" 2>"$work/follow_err" </dev/null &
        follower=$!
        shown_logs+=("$work/follow_out" "$work/follow_err")
        follow_setting "$work/follow_out" "KDE Plasma" 1
        xsession_set_mode DUMMY1 1440x900 || fail "xrandr did not give DUMMY1 a mode of 1440x900"
        monitors[1]=DUMMY1:1440x900:1920
        follow_setting "$work/follow_out" "KDE Plasma" 2
        grep -qx "drew 1440x900: $data/backgrounds/stillframe/stillframe-1440x900.png" "$work/follow_out" ||
            fail "--follow did not draw the new size"
        expect_shown DUMMY1 1 1 1440x900
        expect_shown DUMMY0 0 1 1920x1080
        xrandr --output DUMMY1 --mode 1280x1024_60.00
        monitors[1]=DUMMY1:1280x1024:1920
        follow_setting "$work/follow_out" "KDE Plasma" 3
        expect_shown DUMMY1 1 1 1280x1024
        kill "$follower"
        wait "$follower" 2>/dev/null || true
        echo "ok: --follow: a new mode's picture at once, and the monitor's own again once its mode is back"

        # The monitor as it was before the first run, then --restore.
        xrandr --output DUMMY1 --mode 1280x1024_60.00
        monitors[1]=DUMMY1:1280x1024:1920
        run_plasma 0 -- --restore
        for ((screen = 0; screen < ${#monitors[@]}; screen++)); do
            IFS=: read -r name _ <<<"${monitors[screen]}"
            expect_screen "$name" "$screen" 1 "$shots/before_$name.png"
        done
        echo "ok: --restore, every monitor as before the first run"
        ;;
    *)
        fail "unknown mode $mode"
        ;;
esac
