# SPDX-License-Identifier: GPL-3.0-or-later
# The wallpaper program, stillframe-wallpaper, in its build with test hooks
# drawing the stand-in picture, with the tests' own desktop (--desktop
# test: its settings are a file of this test's) where the subject is the
# program's own framework and not a desktop's setter:
#   wallpaper.sh PROGRAM EXPORTER DIR options   bad options and desktop
#       names (status 2, the reason and the usage line), --help, --version;
#       nothing written anywhere
#   wallpaper.sh PROGRAM EXPORTER DIR failures   under Xvfb: no display, a
#       display that is not there, a Wayland display that is not there, an
#       X server without RandR (no monitor), a data folder that cannot be
#       made or written, a monitor larger than the driver draws, a shader
#       that does not build, a desktop that refuses: status 1 and the one
#       line each, and no setting changed, nothing saved, no picture left
#   wallpaper.sh PROGRAM EXPORTER DIR terminal   under a pseudo-terminal:
#       the exporter's progress line, each strip once, cleared; none with
#       -q; drawn where standard error alone is the terminal, none where
#       standard output alone is
#   wallpaper.sh PROGRAM EXPORTER DIR drawing   three monitors of two
#       sizes (Xorg's dummy driver, as root): --dry-run lists them and
#       changes nothing; a run draws one file a size, the exporter's bytes
#       at that size, sets the desktop and keeps what it had; a second run
#       draws nothing (each file's inode and time as they were) and keeps
#       the first saved settings; a file of another version (this one's
#       text longer or cut short too), program, width or height, or cut
#       short is drawn again; a failure at the second picture
#       changes no setting; --restore puts back what was there before the
#       first run and forgets it
#   wallpaper.sh PROGRAM EXPORTER DIR saved   --restore refuses a saved
#       file that is not the user's own private one, or not one the program
#       wrote for that desktop
#   wallpaper.sh PROGRAM EXPORTER DIR names   the program's name in its
#       lines (how to go back, how to keep the X11 background): as
#       installed where PATH finds it, else as it was run, and for the
#       autostart by its absolute path
#   wallpaper.sh PROGRAM EXPORTER DIR which   which desktop --dry-run
#       names, from XDG_CURRENT_DESKTOP (the first known name winning),
#       the display and --desktop (in any case); the data and state
#       folders from the XDG variables and HOME, / among them
#   wallpaper.sh PROGRAM EXPORTER DIR compositor   under weston, a
#       Wayland compositor that is none of the known desktops: the pictures
#       are drawn, named with their monitors, status 1, nothing saved
source "$(dirname "$0")/../e2e/lib.sh" "$1" "$3"
exporter=$2
mode=$4

export STILLFRAME_TEST_PICTURE=stand_in
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state STILLFRAME_TEST_DESKTOP=$work/settings
unset XDG_CURRENT_DESKTOP SWAYSOCK
pictures=$XDG_DATA_HOME/backgrounds/stillframe
saved=$XDG_STATE_HOME/stillframe/wallpaper-test.saved
usage="Usage: stillframe-wallpaper [--desktop=NAME] [--dry-run | --restore | --follow]
       [--autostart] [-q] [--help] [--version]
Try 'stillframe-wallpaper --help' for more information."
printf 'before = the user'"'"'s own\n' >"$STILLFRAME_TEST_DESKTOP"

source "$(dirname "$0")/run.sh"

# Standard error is exactly TEXT.
expect_err()
{
    [[ $(cat "$work/err") == "$1" ]] || fail "standard error is not: $1"
}

# What the run may change: the pictures (name, inode, time, bytes), the
# saved settings and the desktop's settings. A folder's time is left out:
# an empty pictures folder made before a failed draw changes no setting,
# and the failure cases remove it before they compare.
state()
{
    (cd "$work" && { find data state \( -type d -printf '%p %y %m\n' \) -o -printf '%p %y %i %T@ %m\n' 2>/dev/null ||
                     true; } | sort
     { find data state -type f -exec md5sum {} + 2>/dev/null || true; } | sort
     cat settings)
}
remember()
{
    state >"$work/remembered"
}
expect_unchanged()
{
    state | cmp -s - "$work/remembered" || { diff <(state) "$work/remembered" >&2 || true; fail "$1 changed something"; }
}

file_of()
{
    echo "$pictures/stillframe-$1.png"
}

# The exporter's own file at SIZE, drawn with the same stand-in.
export_at()
{
    "$exporter" -q -s "$1" -o "$work/export-$1.png" >/dev/null || fail "the exporter failed at $1"
    echo "$work/export-$1.png"
}

expect_exporters_bytes()
{
    local size
    for size; do
        cmp "$(file_of "$size")" "$(export_at "$size")" || fail "$size: not the exporter's bytes at that size"
    done
}


source "$(dirname "$0")/weston.sh"

case $mode in
    options)
        # args | status | the first line on standard error (usage follows)
        while IFS='|' read -r args expected line; do
            [[ -n $args ]] || continue
            read -ra words <<<"$args"
            run "$expected" -- "${words[@]}"
            expect_err "$line
$usage"
            [[ ! -s $work/out ]] || fail "$args: something on standard output"
        done <<'END'
-x|2|stillframe-wallpaper: unknown option -x
-qx|2|stillframe-wallpaper: unknown option -x
--frobnicate|2|stillframe-wallpaper: unknown option --frobnicate
--desktop|2|stillframe-wallpaper: option -d (--desktop) needs a value
--desktop plasma|2|stillframe-wallpaper: unknown desktop plasma: one of gnome, mate, cinnamon, kde, xfce, sway, x11
--desktop=GNOME-Shell|2|stillframe-wallpaper: unknown desktop GNOME-Shell: one of gnome, mate, cinnamon, kde, xfce, sway, x11
-d ''|2|stillframe-wallpaper: unknown desktop "''": one of gnome, mate, cinnamon, kde, xfce, sway, x11
picture.png|2|stillframe-wallpaper: unexpected argument picture.png
-n --restore|2|stillframe-wallpaper: --dry-run and --restore do not go together
--follow -n|2|stillframe-wallpaper: --dry-run and --follow do not go together
--autostart --dry-run|2|stillframe-wallpaper: --dry-run and --autostart do not go together
--restore --follow|2|stillframe-wallpaper: --restore and --follow do not go together
--autostart --restore|2|stillframe-wallpaper: --restore and --autostart do not go together
--follow=yes|2|stillframe-wallpaper: option --follow takes no value
--autostart=1|2|stillframe-wallpaper: option --autostart takes no value
--dry-run=yes|2|stillframe-wallpaper: option --dry-run takes no value
--restore=1|2|stillframe-wallpaper: option --restore takes no value
END
        # What the user typed is echoed quoted, never as it is: a newline
        # would split the line, an escape sequence reach the terminal.
        run 2 -- --desktop $'a\nb'
        expect_err "stillframe-wallpaper: unknown desktop 'a'\$'\\n''b': one of gnome, mate, cinnamon, kde, xfce, sway, x11
$usage"
        run 2 -- $'a\e[31mb'
        expect_err "stillframe-wallpaper: unexpected argument 'a'\$'\\033''[31mb'
$usage"
        run 0 -- --help
        [[ $(head -n 1 "$work/out") == "Usage: stillframe-wallpaper [OPTION]..." ]] || fail "--help: no usage line"
        grep -q 'one$' "$work/out" || grep -q -- '--restore' "$work/out" || fail "--help does not name --restore"
        [[ ! -s $work/err ]] || fail "--help: something on standard error"
        run 0 -- --version
        [[ $(head -n 1 "$work/out") == "stillframe-wallpaper (stillframe) $STILLFRAME_VERSION" ]] ||
            fail "--version: not the name and version: $(head -n 1 "$work/out")"
        [[ ! -e $work/data && ! -e $work/state ]] || fail "the options wrote something"
        echo "ok: bad options and names, --help, --version"
        ;;
    failures)
        xsession_window_manager=none xsession_start_server 1920x1080
        display=$DISPLAY
        # Each server's folder goes once it runs; xsession_stop removes the
        # last one's.
        rm -rf "$xsession_dir"
        # A second server without RandR, and one wider than the driver draws.
        unset DISPLAY
        xsession_start_server 1920x1080 -extension RANDR
        no_randr=$DISPLAY
        rm -rf "$xsession_dir"
        unset DISPLAY
        xsession_start_server 17000x1080
        wide=$DISPLAY
        mkdir -p "$work/data" "$work/taken/backgrounds" "$work/read-only"
        : >"$work/file"
        : >"$work/taken/backgrounds/stillframe"
        chmod 0555 "$work/read-only"
        remember
        # case | environment | the line on standard error
        # The dry run makes every check the run makes before it changes
        # anything, and fails with the same line and status.
        while IFS='|' read -r name environment line; do
            [[ -n $name ]] || continue
            eval "settings=($environment)"
            run 1 "${settings[@]}" -- --desktop test
            expect_err "$line"
            [[ ! -s $work/out ]] || fail "$name: something on standard output"
            # The pictures' folder, empty, is all a failed run may leave.
            if [[ -d $pictures ]]; then
                rmdir "$pictures" "$work/data/backgrounds" || fail "$name: a failed run left files: $(ls -A "$pictures")"
            fi
            expect_unchanged "$name"
            run 1 "${settings[@]}" -- --desktop test --dry-run
            expect_err "$line"
            expect_unchanged "$name, the dry run"
            [[ ! -e $work/data/backgrounds ]] || fail "$name: the dry run made a folder"
            # --follow's first setting is a run, drawn in a process of its
            # own: the same line and status, and it ends.
            run_time_limit=60 run 1 "${settings[@]}" -- --desktop test --follow
            expect_err "$line"
            [[ ! -s $work/out ]] || fail "$name, --follow: something on standard output"
            if [[ -d $pictures ]]; then
                rmdir "$pictures" "$work/data/backgrounds" ||
                    fail "$name: a failed --follow left files: $(ls -A "$pictures")"
            fi
            expect_unchanged "$name, --follow"
            echo "ok: $name, its dry run, and --follow"
        done <<END
no display|DISPLAY= WAYLAND_DISPLAY=|stillframe-wallpaper: no display: neither WAYLAND_DISPLAY nor DISPLAY is set
no X server|DISPLAY=:999|stillframe-wallpaper: cannot open the X display ':999'
no compositor|DISPLAY=$display WAYLAND_DISPLAY=nowhere XDG_RUNTIME_DIR=$work|stillframe-wallpaper: cannot connect to the Wayland display 'nowhere': No such file or directory
no monitor|DISPLAY=$no_randr|stillframe-wallpaper: no monitor: the X server at '$no_randr' reports no active monitor (RandR 1.5 monitors)
data folder a file|DISPLAY=$display XDG_DATA_HOME=$work/file|stillframe-wallpaper: cannot make the folder $work/file/backgrounds: Not a directory
pictures folder a file|DISPLAY=$display XDG_DATA_HOME=$work/taken|stillframe-wallpaper: cannot make the folder $work/taken/backgrounds/stillframe: File exists
larger than the driver|DISPLAY=$wide|stillframe-wallpaper: cannot draw 17000x1080 (monitor screen): the GL driver draws at most 16384 pixels a side
a data folder in /proc|DISPLAY=$display XDG_DATA_HOME=/proc|stillframe-wallpaper: cannot make the folder /proc/backgrounds: No such file or directory
a state folder a file|DISPLAY=$display XDG_STATE_HOME=$work/file|stillframe-wallpaper: cannot make the folder $work/file/stillframe: Not a directory
a desktop that does not answer|DISPLAY=$display STILLFRAME_TEST_DESKTOP_UNAVAILABLE=1|stillframe-wallpaper: cannot set the background on the test desktop: the test desktop does not answer
END
        # A desktop that refuses: the picture is drawn, but its settings stay
        # as they were, and a first run that set nothing saved nothing.
        run 1 DISPLAY="$display" STILLFRAME_TEST_DESKTOP_REFUSE=1 -- --desktop test
        expect_err "stillframe-wallpaper: cannot set the background on the test desktop: the test desktop refuses"
        [[ -f $(file_of 1920x1080) ]] || fail "a desktop that refuses: no picture drawn"
        [[ -z $(find "$work/state" -type f 2>/dev/null) ]] || fail "a desktop that refuses: settings saved"
        rm -r "$work/data/backgrounds"
        rm -rf "$work/state"
        expect_unchanged "a desktop that refuses"
        echo "ok: a desktop that refuses"

        # A desktop that fails after its first change puts it back: a
        # first run then saves nothing. Where it cannot put it back, the
        # saved settings stay, the line says how to go back, and --restore
        # does. A later run that fails keeps the first run's settings.
        halfway="stillframe-wallpaper: cannot set the background on the test desktop: the test desktop failed halfway"
        run 1 DISPLAY="$display" STILLFRAME_TEST_DESKTOP_HALFWAY=1 -- --desktop test
        expect_err "$halfway"
        [[ -z $(find "$work/state" -type f 2>/dev/null) ]] || fail "a failure halfway, put back: settings saved"
        rm -r "$work/data/backgrounds"
        rm -rf "$work/state"
        expect_unchanged "a failure halfway, put back"
        no_way_back="$halfway; putting back what was set failed too: the test desktop does not take it back; $program --restore puts back the settings from before its first run"
        run 1 DISPLAY="$display" STILLFRAME_TEST_DESKTOP_HALFWAY=1 STILLFRAME_TEST_DESKTOP_NO_WAY_BACK=1 -- --desktop test
        expect_err "$no_way_back"
        [[ $(sed -n '3,$p' "$saved") == "before = the user's own" ]] || fail "no way back: the saved settings are gone"
        run 0 DISPLAY="$display" -- --desktop test --restore
        rm -r "$work/data/backgrounds"
        rm -rf "$work/state"
        expect_unchanged "no way back, then --restore"
        run 0 DISPLAY="$display" -- --desktop test
        for knobs in "STILLFRAME_TEST_DESKTOP_REFUSE=1" "STILLFRAME_TEST_DESKTOP_HALFWAY=1" \
                     "STILLFRAME_TEST_DESKTOP_HALFWAY=1 STILLFRAME_TEST_DESKTOP_NO_WAY_BACK=1"; do
            read -ra knob <<<"$knobs"
            run 1 DISPLAY="$display" "${knob[@]}" -- --desktop test
            [[ $(sed -n '3,$p' "$saved") == "before = the user's own" ]] || fail "a later run ($knobs) lost the first run's settings"
        done
        run 0 DISPLAY="$display" -- --desktop test --restore
        rm -r "$work/data/backgrounds"
        rm -rf "$work/state"
        expect_unchanged "later runs that fail, then --restore"
        echo "ok: a failure halfway: put back, or the way back kept and told"

        # A folder the user may not write; root may write any, so the
        # program runs as nobody there.
        session_user
        status=0
        "${as_user[@]}" env DISPLAY="$display" XDG_DATA_HOME="$work/read-only" "$program" --desktop test \
            >"$work/out" 2>"$work/err" || status=$?
        ((status == 1)) || fail "a folder that cannot be written: exit status $status"
        expect_err "stillframe-wallpaper: cannot make the folder $work/read-only/backgrounds: Permission denied"
        expect_unchanged "a folder that cannot be written"
        echo "ok: a folder that cannot be written"

        # The shader's log comes first, then the one line.
        run 1 DISPLAY="$display" STILLFRAME_TEST_VERTEX_SOURCE=garbage -- --desktop test
        [[ $(tail -n 1 "$work/err") == "stillframe-wallpaper: cannot draw 1920x1080: the shader program did not build" ]] ||
            fail "a shader that does not build: not the line"
        grep -q 'error' "$work/err" || fail "no shader log"
        rmdir "$pictures" "$work/data/backgrounds" || fail "a shader that does not build: files left: $(ls -A "$pictures")"
        expect_unchanged "a shader that does not build"
        echo "ok: a shader that does not build"
        ;;
    terminal)
        xsession_window_manager=none xsession_start_server 1920x1080
        # The exporter's progress line for the one picture, under the
        # program's name, one line for each strip in order, then cleared.
        script -qec "$(printf '%q' "$program") --desktop test" "$work/typescript" </dev/null >/dev/null ||
            { cat -v "$work/typescript" >&2; fail "under a terminal: the run failed"; }
        tr '\r' '\n' <"$work/typescript" >"$work/lines"
        strips=$(sed -n 's/^stillframe-wallpaper: strip 1 of \([0-9]*\), .*/\1/p' "$work/lines" | head -n 1)
        [[ -n $strips ]] || { cat -v "$work/typescript" >&2; fail "no progress line"; }
        [[ $(grep -o '^stillframe-wallpaper: strip [0-9]* of [0-9]*, .* s elapsed, about .* s left' "$work/lines" |
            sed 's/^stillframe-wallpaper: strip \([0-9]*\) of \([0-9]*\),.*/\1 \2/' | tr '\n' ' ') == \
            "$(for ((k = 1; k <= strips; k++)); do printf '%d %d ' "$k" "$strips"; done)" ]] ||
            fail "not one progress line for each of the $strips strips, in order"
        grep -aqP '\r\e\[Kdrew 1920x1080: ' "$work/typescript" || fail "the progress line is not cleared before the next line"
        # -q: no progress line; nor when the file is there already.
        rm -r "$pictures"
        script -qec "$(printf '%q' "$program") -q --desktop test" "$work/typescript" </dev/null >/dev/null ||
            fail "under a terminal with -q: the run failed"
        ! grep -aq 'strip' "$work/typescript" || fail "-q: a progress line was drawn"
        grep -aq "^drew 1920x1080: $(file_of 1920x1080)" "$work/typescript" || fail "-q: the picture was not drawn"
        echo "ok: $strips strips counted, cleared; none with -q"
        # The progress line follows standard error alone: drawn where it
        # is a terminal though standard output is a file, and not where
        # standard output is the terminal and standard error a file.
        rm -r "$pictures"
        script -qec "$(printf '%q' "$program") --desktop test >$(printf '%q' "$work/stdout_file")" "$work/typescript" \
            </dev/null >/dev/null || fail "standard output a file: the run failed: $(cat -v "$work/typescript")"
        tr '\r' '\n' <"$work/typescript" >"$work/lines"
        [[ $(grep -o '^stillframe-wallpaper: strip [0-9]* of [0-9]*, ' "$work/lines" |
            sed 's/^stillframe-wallpaper: strip \([0-9]*\) of .*/\1/' | tr '\n' ' ') == \
            "$(for ((k = 1; k <= strips; k++)); do printf '%d ' "$k"; done)" ]] ||
            fail "standard error a terminal, standard output a file: not a progress line a strip: $(cat -v "$work/typescript")"
        [[ $(head -n 1 "$work/stdout_file") == "drew 1920x1080: $(file_of 1920x1080)" ]] ||
            fail "standard output a file: not the drawn file's line there: $(cat "$work/stdout_file")"
        rm -r "$pictures"
        script -qec "$(printf '%q' "$program") --desktop test 2>$(printf '%q' "$work/stderr_file")" "$work/typescript" \
            </dev/null >/dev/null || fail "standard error a file: the run failed: $(cat -v "$work/typescript")"
        [[ ! -s $work/stderr_file ]] || fail "standard error a file: something written there: $(cat -v "$work/stderr_file")"
        ! grep -aq 'strip' "$work/typescript" || fail "standard output a terminal: a progress line was drawn"
        grep -aq "^drew 1920x1080: $(file_of 1920x1080)" "$work/typescript" ||
            fail "standard output a terminal: the picture's line is not there"
        echo "ok: the progress line where standard error is a terminal, standard output or not"
        ;;
    drawing)
        [[ $(id -u) -eq 0 ]] || { echo "skipped: several X monitors need Xorg's dummy driver, as root"; exit 77; }
        xsession_window_manager=none xsession_start_monitors 1920x1080 1280x1024 1920x1080 ||
            fail "Xorg's dummy driver did not start"
        remember
        # --dry-run: each monitor, each file it would draw, the desktop's
        # plan; nothing written, nothing set.
        run 0 -- --desktop test --dry-run
        [[ ! -s $work/err ]] || fail "--dry-run: something on standard error"
        [[ $(cat "$work/out") == "desktop: the test desktop (test)
monitor DUMMY0: 1920x1080 at 0,0 in device pixels, scale 1
monitor DUMMY1: 1280x1024 at 1920,0 in device pixels, scale 1
monitor DUMMY2: 1920x1080 at 3200,0 in device pixels, scale 1
would draw 1920x1080: $(file_of 1920x1080)
would draw 1280x1024: $(file_of 1280x1024)
would set (the test desktop): DUMMY0 = $(file_of 1920x1080)
would set (the test desktop): DUMMY1 = $(file_of 1280x1024)
would set (the test desktop): DUMMY2 = $(file_of 1920x1080)
the test desktop forgets nothing" ]] || fail "--dry-run: not the monitors, files, settings and notes"
        [[ ! -e $work/data && ! -e $work/state ]] || fail "--dry-run wrote something"
        expect_unchanged "--dry-run"
        echo "ok: --dry-run"

        # The first run: one file a size, the exporter's bytes, the
        # settings set, and what was there before kept, privately.
        run 0 -- --desktop test
        [[ $(cat "$work/out") == "drew 1920x1080: $(file_of 1920x1080)
drew 1280x1024: $(file_of 1280x1024)
set as the background on the test desktop
the test desktop forgets nothing" ]] || fail "the first run's lines"
        [[ $(ls -A "$pictures") == "stillframe-1280x1024.png
stillframe-1920x1080.png" ]] || fail "not one file a size: $(ls -A "$pictures")"
        expect_exporters_bytes 1920x1080 1280x1024
        [[ $(cat "$STILLFRAME_TEST_DESKTOP") == "DUMMY0 = $(file_of 1920x1080)
DUMMY1 = $(file_of 1280x1024)
DUMMY2 = $(file_of 1920x1080)" ]] || fail "the desktop's settings are not the pictures"
        [[ $(stat -c '%a %U' "$saved" "$(dirname "$saved")") == "600 root
700 root" ]] || fail "the saved settings are not private: $(stat -c '%a %U %n' "$saved" "$(dirname "$saved")")"
        [[ $(sed -n '3,$p' "$saved") == "before = the user's own" ]] || fail "not the settings from before: $(cat "$saved")"
        echo "ok: one picture a size, the exporter's bytes, set, the settings before kept"

        # A second run draws nothing and keeps the first run's saved
        # settings, not those the first run set.
        printf 'changed = by the user meanwhile\n' >"$STILLFRAME_TEST_DESKTOP"
        remember
        run 0 -- --desktop test
        [[ $(head -n 2 "$work/out") == "already drawn 1920x1080: $(file_of 1920x1080)
already drawn 1280x1024: $(file_of 1280x1024)" ]] || fail "the second run's lines"
        printf 'changed = by the user meanwhile\n' >"$STILLFRAME_TEST_DESKTOP"
        expect_unchanged "a second run"
        echo "ok: a second run draws nothing, keeps the first saved settings"

        # A file that is not this version's picture at that size is drawn
        # again; the other size's file is left as it was.
        other=$(file_of 1280x1024)
        while read -r kind; do
            [[ -n $kind ]] || continue
            case $kind in
                other_version | other_program | longer_version | shorter_version)
                    case $kind in
                        other_version) software="stillframe-export 0.0.1" ;;
                        other_program) software="another-program $STILLFRAME_VERSION" ;;
                        # This version's text with more after it, or cut
                        # short of its end: not this version.
                        longer_version) software="stillframe-export $STILLFRAME_VERSION.1" ;;
                        shorter_version) software="stillframe-export ${STILLFRAME_VERSION%?}" ;;
                    esac
                    /usr/bin/python3 - "$other" "$STILLFRAME_VERSION" "$software" <<'END'
import struct, sys, zlib
path, version, software = sys.argv[1], sys.argv[2], sys.argv[3]
data = open(path, 'rb').read()
old = b'Software\0stillframe-export ' + version.encode()
new = b'Software\0' + software.encode()
start = data.index(old) - 8
length = struct.unpack('>I', data[start:start + 4])[0]
chunk = b'tEXt' + new
data = data[:start] + struct.pack('>I', len(new)) + chunk + struct.pack('>I', zlib.crc32(chunk)) + \
    data[start + 12 + length:]
open(path, 'wb').write(data)
END
                    ;;
                # A picture of another size under this size's name: as
                # wide but less high, as high but less wide.
                other_height) "$exporter" -q -s 1280x720 -o "$other" >/dev/null ;;
                other_width) "$exporter" -q -s 1279x1024 -o "$other" >/dev/null ;;
                # Cut short, as a copy that did not finish.
                cut_short) truncate -s -100 "$other" ;;
            esac
            remember_inode=$(stat -c '%i %.Y' "$(file_of 1920x1080)")
            run 0 -- --desktop test
            [[ $(head -n 2 "$work/out") == "already drawn 1920x1080: $(file_of 1920x1080)
drew 1280x1024: $other" ]] || fail "$kind: not drawn again"
            expect_exporters_bytes 1280x1024
            [[ $(stat -c '%i %.Y' "$(file_of 1920x1080)") == "$remember_inode" ]] || fail "$kind: the other file was touched"
            echo "ok: a file $kind drawn again"
        done <<'END'
other_version
other_program
longer_version
shorter_version
other_height
other_width
cut_short
END

        # Something other than a file under the second picture's name: the
        # run says so before it draws anything, and the dry run says the
        # same line with the same status.
        run 0 -- --desktop test --restore
        rm -r "$pictures"
        mkdir -p "$(file_of 1280x1024)"
        remember
        for dry in "" --dry-run; do
            run 1 -- --desktop test $dry
            expect_err "stillframe-wallpaper: cannot write $(file_of 1280x1024): it is not a regular file"
            [[ ! -e $(file_of 1920x1080) ]] || fail "${dry:-the run}: a picture was drawn before the failure"
            [[ ! -e $saved ]] || fail "${dry:-the run}: a failure before drawing saved settings"
            expect_unchanged "${dry:-a run} that cannot write the second picture"
        done
        rmdir "$(file_of 1280x1024)"
        echo "ok: the second picture's name taken: nothing drawn, nothing set, the dry run says so too"

        # --restore puts back what was there before the first run, and
        # forgets it; a second has nothing to restore.
        printf 'before = the user'"'"'s own\n' >"$STILLFRAME_TEST_DESKTOP"
        run 0 -- --desktop test
        run 0 -- --desktop test
        run 0 -- --desktop test --restore
        [[ $(cat "$work/out") == "restored the background settings the test desktop had before the first run" ]] ||
            fail "--restore: not the line"
        [[ $(cat "$STILLFRAME_TEST_DESKTOP") == "before = the user's own" ]] || fail "--restore did not put back the settings"
        [[ ! -e $saved ]] || fail "--restore kept the saved settings"
        run 1 -- --desktop test --restore
        expect_err "stillframe-wallpaper: nothing to restore for the test desktop: no settings were saved ($saved)"
        run 1 DISPLAY= -- --restore
        expect_err "stillframe-wallpaper: cannot tell which desktop to restore: no display, and XDG_CURRENT_DESKTOP names none the program knows; name it with --desktop"
        echo "ok: --restore"
        ;;
    saved)
        xsession_window_manager=none xsession_start_server 1920x1080
        # Settings with the escape character and a trailing space come
        # back exactly.
        printf '%s\n' 'path = C:\new\\dir\n ' 'second = line' >"$STILLFRAME_TEST_DESKTOP"
        cp "$STILLFRAME_TEST_DESKTOP" "$work/before"
        run 0 -- --desktop test
        cp "$saved" "$work/saved"
        # case | how the saved file is spoiled | the line
        while IFS='|' read -r name spoil line; do
            [[ -n $name ]] || continue
            if [[ $name == "another user's" && $(id -u) -ne 0 ]]; then
                echo "skipped: $name (needs root)"
                continue
            fi
            cp "$work/saved" "$saved"
            chmod 0600 "$saved"
            eval "$spoil"
            remember
            run 1 -- --desktop test --restore
            expect_err "$line"
            expect_unchanged "$name"
            rm -rf "$saved"
            echo "ok: $name refused"
        done <<END
another user's|chown nobody "\$saved"|stillframe-wallpaper: not restoring from $saved: it is not the user's own private file
writable by the group|chmod 0620 "\$saved"|stillframe-wallpaper: not restoring from $saved: it is not the user's own private file
a link|mv "\$saved" "\$saved.real" && ln -s "\$saved.real" "\$saved"|stillframe-wallpaper: cannot read $saved: Too many levels of symbolic links
a folder|rm "\$saved" && mkdir "\$saved"|stillframe-wallpaper: not restoring from $saved: it is not the user's own private file
another desktop's|sed -i '2s/.*/x11/' "\$saved"|stillframe-wallpaper: not restoring from $saved: it holds no settings saved for the test desktop
no header|sed -i 1d "\$saved"|stillframe-wallpaper: not restoring from $saved: it holds no settings saved for the test desktop
a bad escape|printf '%s\\n' 'bad \\q' >>"\$saved"|stillframe-wallpaper: not restoring from $saved: it holds no settings saved for the test desktop
cut short|truncate -s -1 "\$saved"|stillframe-wallpaper: not restoring from $saved: it holds no settings saved for the test desktop
END
        rm -rf "$saved" "$saved.real"
        cp "$work/saved" "$saved"
        run 0 -- --desktop test --restore
        cmp "$STILLFRAME_TEST_DESKTOP" "$work/before" || fail "the settings did not come back exactly"
        echo "ok: the settings come back exactly"
        ;;
    compositor)
        start_weston
        status=0
        "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$work/user" XDG_RUNTIME_DIR="$runtime" "${sanitizers[@]}" \
            WAYLAND_DISPLAY=wayland-test XDG_CURRENT_DESKTOP=weston STILLFRAME_TEST_PICTURE=stand_in \
            "$program" >"$work/out" 2>"$work/err" || status=$?
        ((status == 1)) || fail "another Wayland compositor: exit status $status, expected 1"
        user_pictures=$work/user/.local/share/backgrounds/stillframe
        name=$(sed -n 's/^  \([^ ]*\) (1600x900): .*/\1/p' "$work/err")
        expect_err "stillframe-wallpaper: cannot set the background: this Wayland compositor (XDG_CURRENT_DESKTOP 'weston') is none of the desktops the program knows and speaks no sway IPC; the pictures are drawn, one for each monitor:
  $name (1600x900): $user_pictures/stillframe-1600x900.png
Set each as its monitor's background in the compositor's own settings, or with a background client it supports (on wlroots compositors: swaybg -o NAME -i FILE -m fill)."
        [[ $(cat "$work/out") == "drew 1600x900: $user_pictures/stillframe-1600x900.png" ]] || fail "not the drawn file's line"
        cmp "$user_pictures/stillframe-1600x900.png" "$(export_at 1600x900)" || fail "not the exporter's bytes"
        [[ ! -e $work/user/.local/state ]] || fail "settings were saved where none were changed"
        echo "ok: another Wayland compositor: the picture drawn and named, status 1"
        ;;
    names)
        # The program in its own lines as the user can run it: by its
        # name where PATH finds this very file (run by its name, or by a
        # path to what PATH finds), else as it was run (a relative path, an
        # absolute one, one with a space, quoted), also where PATH finds
        # another program of that name; in a line for the autostart,
        # which runs elsewhere, by its absolute path. The lines: how to go
        # back where a desktop could not put its change back, and the X11
        # note on keeping the background.
        xsession_window_manager=none xsession_start_server 1920x1080
        tools=$work/tools spaced="$work/my tools" other=$work/other
        mkdir "$tools" "$spaced" "$other" "$work/here"
        ln -s "$program" "$tools/stillframe-wallpaper"
        ln -s "$program" "$spaced/stillframe-wallpaper"
        printf '#!/bin/sh\nexit 1\n' >"$other/stillframe-wallpaper"
        chmod 0755 "$other/stillframe-wallpaper"
        # PATH's first folder ("" for none of these) | how it is run from
        # $work/here | how the line names it | how the autostart names it
        while IFS='|' read -r first run named anywhere; do
            [[ -n $run ]] || continue
            row="PATH ${first:-as it was}, run as $run"
            status=0
            (cd "$work/here" && PATH=${first:+$first:}$PATH STILLFRAME_TEST_DESKTOP_HALFWAY=1 \
                STILLFRAME_TEST_DESKTOP_NO_WAY_BACK=1 "$run" --desktop test >"$work/out" 2>"$work/err") || status=$?
            ((status == 1)) || fail "$row: exit status $status, expected 1"
            expect_err "stillframe-wallpaper: cannot set the background on the test desktop: the test desktop failed halfway; putting back what was set failed too: the test desktop does not take it back; $named --restore puts back the settings from before its first run"
            (cd "$work/here" && PATH=${first:+$first:}$PATH "$run" --desktop x11 --dry-run >"$work/out" 2>"$work/err") ||
                fail "$row: the dry run failed: $(cat "$work/err")"
            [[ $(tail -n 1 "$work/out") == "the X server keeps this background until it ends; for every login, $anywhere --autostart prints the line that runs $anywhere --follow from ~/.xsession, which sets it again and keeps each monitor at its own pixels as the monitors change" ]] ||
                fail "$row: not the note naming $anywhere: $(tail -n 1 "$work/out")"
            run 0 -- --desktop test --restore
            echo "ok: $row: $named, and $anywhere"
        done <<END
$tools|stillframe-wallpaper|stillframe-wallpaper|stillframe-wallpaper
$tools|$tools/stillframe-wallpaper|stillframe-wallpaper|stillframe-wallpaper
$tools|../tools/stillframe-wallpaper|stillframe-wallpaper|stillframe-wallpaper
|$tools/stillframe-wallpaper|$tools/stillframe-wallpaper|$tools/stillframe-wallpaper
|../tools/stillframe-wallpaper|../tools/stillframe-wallpaper|$(cd "$tools" && pwd -P)/stillframe-wallpaper
|./../tools/stillframe-wallpaper|./../tools/stillframe-wallpaper|$(cd "$tools" && pwd -P)/stillframe-wallpaper
$other|$tools/stillframe-wallpaper|$tools/stillframe-wallpaper|$tools/stillframe-wallpaper
|$spaced/stillframe-wallpaper|'$spaced/stillframe-wallpaper'|'$spaced/stillframe-wallpaper'
END
        ;;
    which)
        # Which desktop, from XDG_CURRENT_DESKTOP and the display, or
        # --desktop: --dry-run's first line names it. Xvfb (1920x1080) for
        # X11, weston (1600x900) for Wayland; a Wayland row has DISPLAY set
        # too, as under Xwayland, and must still take the compositor's
        # monitors, but for the root window's background, which is the X
        # server's.
        xsession_window_manager=none xsession_start_server 1920x1080
        start_weston
        chmod 0755 "$work/user"
        # XDG_CURRENT_DESKTOP | session | SWAYSOCK | --desktop | desktop | monitor size
        while IFS='|' read -r current system sway named expected size; do
            [[ -n $system ]] || continue
            settings=(PATH=/usr/bin:/bin HOME="$work/user" STILLFRAME_TEST_PICTURE=stand_in DISPLAY="$DISPLAY"
                      "${sanitizers[@]}")
            [[ -n $current ]] && settings+=(XDG_CURRENT_DESKTOP="$current")
            [[ $system == wayland ]] && settings+=(XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wayland-test)
            [[ -n $sway ]] && settings+=(SWAYSOCK="$sway")
            status=0
            "${as_user[@]}" env -i "${settings[@]}" "$program" --dry-run ${named:+--desktop "$named"} \
                >"$work/out" 2>"$work/err" || status=$?
            row="'$current' on $system${sway:+ with SWAYSOCK}${named:+, --desktop $named}"
            # The dry run checks the desktop as a run would, and none of
            # these desktops runs here: a status of 1 is that check's.
            ((status == 0)) || grep -q '^stillframe-wallpaper: cannot set the background' "$work/err" ||
                fail "$row: exit status $status: $(cat "$work/err")"
            [[ $(head -n 1 "$work/out") == "desktop: "*"$expected" ]] ||
                fail "$row: not $expected: $(head -n 1 "$work/out")"
            grep -q "^monitor .*: $size at " "$work/out" || fail "$row: not the monitor of $size"
            echo "ok: $row: $expected"
        done <<'END'
GNOME|x11|||(gnome)|1920x1080
ubuntu:GNOME|x11|||(gnome)|1920x1080
GNOME-Flashback:GNOME|x11|||(gnome)|1920x1080
Unity|x11|||(gnome)|1920x1080
MATE|x11|||(mate)|1920x1080
X-Cinnamon|x11|||(cinnamon)|1920x1080
KDE|x11|||(kde)|1920x1080
XFCE|x11|||(xfce)|1920x1080
xfce|x11|||(xfce)|1920x1080
LXQt:Unknown|x11|||(x11)|1920x1080
i3|x11|||(x11)|1920x1080
|x11|||(x11)|1920x1080
KDE|x11||xfce|(xfce)|1920x1080
GNOME|wayland|||(gnome)|1600x900
KDE|wayland|||(kde)|1600x900
sway|wayland|||(sway)|1600x900
|wayland|/nowhere/sway-ipc.sock||(sway)|1600x900
weston|wayland|||another Wayland compositor|1600x900
|wayland|||another Wayland compositor|1600x900
weston|wayland||x11|(x11)|1920x1080
weston|wayland||gnome|(gnome)|1600x900
KDE:GNOME|x11|||(kde)|1920x1080
GNOME:KDE|x11|||(gnome)|1920x1080
LXQt:XFCE:KDE|x11|||(xfce)|1920x1080
X-Cinnamon:MATE|x11|||(cinnamon)|1920x1080
sway:GNOME|wayland|||(sway)|1600x900
GNOME:sway|wayland|||(gnome)|1600x900
KDE|x11||GNOME|(gnome)|1920x1080
|x11||Xfce|(xfce)|1920x1080
weston|wayland||SWAY|(sway)|1600x900
END
        # The data folder: XDG_DATA_HOME where it is absolute, else under
        # the home folder, as the XDG base directories say; one slash
        # between it and what is below it, whatever it ends with.
        # XDG_DATA_HOME | the data folder
        while IFS='|' read -r data expected; do
            [[ -n $expected ]] || continue
            env -i PATH=/usr/bin:/bin HOME="$work/user" DISPLAY="$DISPLAY" XDG_DATA_HOME="$data" "${sanitizers[@]}" \
                "$program" --dry-run >"$work/out" 2>"$work/err" || fail "XDG_DATA_HOME '$data': the dry run failed"
            [[ $(sed -n 3p "$work/out") == "would draw 1920x1080: $expected/backgrounds/stillframe/stillframe-1920x1080.png" ]] ||
                fail "XDG_DATA_HOME '$data': not under $expected: $(sed -n 3p "$work/out")"
            echo "ok: XDG_DATA_HOME '$data': $expected"
        done <<END
$work/elsewhere|$work/elsewhere
$work/elsewhere/|$work/elsewhere
$work//elsewhere//|$work/elsewhere
relative/data|$work/user/.local/share
|$work/user/.local/share
END
        # The root folder as the data, state or home folder: the paths the
        # dry run names, and the folder its check cannot make there (as a
        # user, who may not write in /), each with one slash.
        # settings | the picture's path | the line
        while IFS='|' read -r environment picture line; do
            [[ -n $environment ]] || continue
            read -ra folders <<<"$environment"
            status=0
            "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$work/user" DISPLAY="$DISPLAY" "${sanitizers[@]}" \
                "${folders[@]}" "$program" --dry-run >"$work/out" 2>"$work/err" || status=$?
            ((status == 1)) || fail "$environment: exit status $status, expected 1"
            [[ $(sed -n 3p "$work/out") == "would draw 1920x1080: $picture" ]] ||
                fail "$environment: not $picture: $(sed -n 3p "$work/out")"
            expect_err "$line"
            echo "ok: $environment: $picture, and the line"
        done <<END
XDG_DATA_HOME=/|/backgrounds/stillframe/stillframe-1920x1080.png|stillframe-wallpaper: cannot make the folder /backgrounds: Permission denied
XDG_DATA_HOME=///|/backgrounds/stillframe/stillframe-1920x1080.png|stillframe-wallpaper: cannot make the folder /backgrounds: Permission denied
XDG_DATA_HOME=$work/user XDG_STATE_HOME=/|$work/user/backgrounds/stillframe/stillframe-1920x1080.png|stillframe-wallpaper: cannot make the folder /stillframe: Permission denied
HOME=/|/.local/share/backgrounds/stillframe/stillframe-1920x1080.png|stillframe-wallpaper: cannot make the folder /.local: Permission denied
HOME=/ XDG_DATA_HOME=$work/user|$work/user/backgrounds/stillframe/stillframe-1920x1080.png|stillframe-wallpaper: cannot make the folder /.local: Permission denied
END
        ;;
esac
