# SPDX-License-Identifier: GPL-3.0-or-later
# The exporter, stillframe-export:
#   export.sh PROGRAM DIR terminal   a whole export under a pseudo-terminal
#       (script(1)), into the default stillframe.png of the current folder:
#       the picture must be the golden times the caption under the tight
#       bound, the progress line must count the exporter's strips, each
#       once and in order, and end cleared, and
#       nothing but the picture is left in the folder; the PNG stays in DIR
#       for the pipe test
#   export.sh PROGRAM DIR pipe   a whole export with -o - and --size
#       1920x1080 into a pipe, standard error a file: the same bytes as the
#       terminal test's file, and on standard error the timing line alone,
#       no progress
#   export.sh PROGRAM DIR shape   a whole export at 1920x1200: rows 60 to
#       1139 the terminal test's file, byte for byte, and paper above and
#       below them
#   export.sh PROGRAM DIR small   a whole export at 960x540: a grey PNG of
#       that size, close to the golden picture box-downsampled 2x2
#   export.sh PROGRAM_WITH_TEST_HOOKS DIR memory   with a stand-in picture:
#       peak memory at 7680x4320 and 15360x8640 within 1.3 times that at
#       1920x1080, the size shorthands each giving its own size, the
#       smallest size, and 2560x1440 (a height 27 does not divide) decoded
#       whole
#   export.sh PROGRAM DIR failures   bad options and sizes, each with its
#       line, two outputs, a name for another image format (status 2; one
#       plain argument and every other name written, up to 255 bytes), the
#       advice pasted into a shell, names and sizes quoted as ls quotes
#       them and cut past a thousand bytes, sizes larger than the driver
#       draws (status 2, whatever the output), an output that cannot be
#       written and a driver short of OpenGL 4.3 (status 1, one
#       line, nothing left), SIGTERM and SIGINT during
#       the pass (an existing file left as it was, no temporary file), --help
#       and --version; an existing folder, a read-only folder and a terminal
#       as the output (-o -, /dev/stdout, /dev/tty), which fail at once
#   export.sh PROGRAM_WITH_TEST_HOOKS DIR protected   existing files the
#       export must leave as they were, with a stand-in picture: a file the
#       user may not write, another user's file or link in a sticky folder
#       (refused at once, as cp refuses them), where a lost timing line
#       fails the run; and the nearest case to each that may still be
#       replaced (a read-only file for root, another's writable file
#       outside a sticky folder, in one the user's own file, the folder
#       owner's and root's, links to a read-only file)
#   export.sh PROGRAM_WITH_TEST_HOOKS DIR lines   with a stand-in picture:
#       the progress line's form at each terminal width from 200 columns
#       to too narrow for any, the time left at the last strip, a line
#       cleared when the terminal is narrowed below it, drawn where
#       standard error is a terminal alone and not where standard output
#       is one alone, the one note for
#       the caption left out on either side of the narrowest frame with
#       it and none with -q, and the line for a driver that gives no
#       shader log
#   export.sh PROGRAM_WITH_TEST_HOOKS DIR outputs   every kind of output,
#       with a stand-in picture drawn fast: a new file (the umask's mode), a
#       replaced one (its mode and owner kept), a link (replaced, not
#       followed), a named pipe, a device node (still the node afterwards),
#       /dev/stdout into a pipe and into a file (the link left as it was),
#       -o - into a file from a terminal, a shell's >(...), and a full file
#       system
source "$(dirname "$0")/../e2e/lib.sh" "$1" "$2"
mode=$3
folder=$work/folder
mkdir "$folder"
cd "$folder"

# Nothing in the folder but the given names.
expect_folder()
{
    local left
    left=$(ls -A "$folder" | tr '\n' ' ')
    [[ $left == "$*${*:+ }" ]] || fail "the folder holds: ${left:-nothing}; expected: ${*:-nothing}"
}

# What a PNG file says it is, from its signature and header, as "PNG
# WIDTHxHEIGHT DEPTH-bit KIND": read from its bytes, so the same whatever
# the image tools (ImageMagick 6 and 7 name a grey image's channels
# differently).
png_kind()
{
    local bytes kinds=([0]=grey [2]=RGB [3]=palette [4]="grey with alpha" [6]="RGB with alpha")
    read -ra bytes < <(od -An -v -tu1 -N26 "$1" | tr '\n' ' ')
    if [[ ${bytes[*]:0:8} != "137 80 78 71 13 10 26 10" || ${bytes[*]:12:4} != "73 72 68 82" ]]; then
        echo "not a PNG"
        return
    fi
    echo "PNG $((bytes[16] << 24 | bytes[17] << 16 | bytes[18] << 8 | bytes[19]))x$((bytes[20] << 24 |
        bytes[21] << 16 | bytes[22] << 8 | bytes[23])) ${bytes[24]}-bit ${kinds[bytes[25]]:-kind ${bytes[25]}}"
}

case $mode in
    terminal)
        status=0
        script -qec "$(printf '%q' "$program")" "$work/typescript" </dev/null >/dev/null || status=$?
        ((status == 0)) || { cat -v "$work/typescript" >&2; fail "exit status $status"; }
        expect_folder stillframe.png
        tr '\r' '\n' <"$work/typescript" >"$work/lines"
        # The exporter's strips are its own: a few at this size, so that
        # the line moves, each counted once and in order.
        strips=$(sed -n 's/^stillframe-export: strip 1 of \([0-9]*\), .*/\1/p' "$work/lines" | head -n 1)
        [[ -n $strips ]] || fail "no progress after the first strip"
        ((strips >= 2)) || fail "the progress line counts $strips strip"
        grep -q "^stillframe-export: strip $strips of $strips, " "$work/lines" || fail "no progress after the last strip"
        [[ $(grep -o '^stillframe-export: strip [0-9]* of [0-9]*, .* s elapsed, about .* s left' "$work/lines" |
            sed 's/^stillframe-export: strip \([0-9]*\) of \([0-9]*\),.*/\1 \2/' | tr '\n' ' ') == \
            "$(for ((k = 1; k <= strips; k++)); do printf '%d %d ' "$k" "$strips"; done)" ]] ||
            fail "not one progress line for each of the $strips strips, in order"
        # The last progress line is wiped (carriage return, erase to the end
        # of the line) before the timing line.
        grep -aqP '\r\e\[Krender time: [0-9]+\.[0-9]{6}\r?$' "$work/typescript" ||
            fail "the progress line is not cleared before the timing line"
        cp stillframe.png "$artifacts/export.png"
        (cd "$artifacts" && "$screenshot_check" "$artifacts/export.png" "$golden") || fail "the exported picture is not right"
        echo "ok: $(grep -a 'render time' "$work/lines" | tr -d '\r')"
        ;;
    pipe)
        [[ -f $artifacts/export.png ]] || fail "no export.png: export.terminal makes it"
        status=0
        # At its own size by name: the very bytes of the default size.
        "$program" --size 1920x1080 -o - 2>"$work/err" | cat >"$work/piped.png" || status=$?
        ((status == 0)) || fail "exit status $status"
        [[ $(png_kind "$work/piped.png") == "PNG 1920x1080 8-bit grey" ]] ||
            fail "not an 8-bit grey PNG of 1920x1080: $(png_kind "$work/piped.png")"
        cmp "$work/piped.png" "$artifacts/export.png" || fail "the piped PNG differs from the exported file"
        grep -Eqx 'render time: [0-9]+\.[0-9]{6}' "$work/err" && [[ $(wc -l <"$work/err") == 1 ]] ||
            fail "standard error is not the timing line alone: $(cat -v "$work/err")"
        expect_folder
        echo "ok: $(cat "$work/err")"
        ;;
    shape)
        # The real picture at 16:10: inside the frame the 1920x1080 export
        # of the same span, byte for byte, and the paper going on around it.
        [[ -f $artifacts/export.png ]] || fail "no export.png: export.terminal makes it"
        status=0
        "$program" -q --size 1920x1200 -o shape.png >"$work/out" 2>"$work/err" || status=$?
        ((status == 0)) || fail "1920x1200: exit status $status: $(cat "$work/err")"
        [[ ! -s $work/err ]] || fail "something was said on standard error: $(cat "$work/err")"
        [[ $(png_kind shape.png) == "PNG 1920x1200 8-bit grey" ]] ||
            fail "not an 8-bit grey PNG of 1920x1200: $(png_kind shape.png)"
        convert shape.png -crop 1920x1080+0+60 +repage gray:"$work/frame.gray"
        convert "$artifacts/export.png" gray:"$work/export.gray"
        cmp "$work/frame.gray" "$work/export.gray" || fail "rows 60 to 1139 are not the 1920x1080 export"
        # Above and below the frame the paper's own levels (its streaks
        # filtered: 246 to 254 of 255), never blank, and no row a copy of
        # the frame's edge row.
        for band in 1920x60+0+0 1920x60+0+1140; do
            read -r low high spread < <(convert shape.png -crop "$band" +repage \
                -format '%[fx:int(255*minima+0.5)] %[fx:int(255*maxima+0.5)] %[fx:int(2550*standard_deviation)]\n' info:)
            ((low >= 240 && high <= 255)) || fail "$band is not paper: levels $low to $high"
            ((spread >= 5)) || fail "$band is blank: standard deviation $spread tenths of a level"
        done
        for row in 59 1140; do
            edge=$((row == 59 ? 60 : 1139))
            ! cmp -s <(convert shape.png -crop 1920x1+0+$row +repage gray:-) \
                <(convert shape.png -crop 1920x1+0+$edge +repage gray:-) || fail "row $row repeats the frame's edge row $edge"
        done
        rm shape.png
        expect_folder
        echo "ok: 1920x1200, rows 60 to 1139 the 1920x1080 export, paper above and below"
        ;;
    failures)
        # The advice names the exporter as installed where PATH finds this
        # very program, as it does here; how it names it otherwise comes
        # below.
        export PATH=$(dirname "$program"):$PATH
        check_usage()
        {
            local status=0
            "$program" "$@" >"$work/out" 2>"$work/err" || status=$?
            ((status == 2)) || fail "$*: exit status $status, expected 2"
            grep -q '^Usage: stillframe-export ' "$work/err" || fail "$*: no usage line"
            expect_folder
        }
        check_usage -x
        check_usage --frobnicate
        check_usage -o
        # One plain argument is the output; two, or one beside -o, or a
        # second -o, are one too many, all said alike.
        check_usage first.png second.png
        check_usage -o first.png second.png
        check_usage second.png -o first.png
        # What each bad option is, in the program's own words, with what
        # the user gave quoted. Each row: the arguments, split at spaces,
        # and the first line on standard error.
        two="two outputs, first.png and second.png: one output file at most, by -o or alone"
        while IFS='|' read -r arguments line; do
            read -ra words <<<"$arguments"
            check_usage "${words[@]}"
            [[ $(head -n 1 "$work/err") == "stillframe-export: $line" ]] ||
                fail "$arguments: not the line: $(head -n 1 "$work/err")"
        done <<END
first.png second.png|$two
-o first.png second.png|$two
second.png -o first.png|$two
-o first.png -o second.png|$two
--output=first.png --output second.png|$two
-o - -o second.png|two outputs, - and second.png: one output file at most, by -o or alone
-x|unknown option -x
-qx|unknown option -x
--frobnicate|unknown option --frobnicate
--frobnicate=a b|unknown option '--frobnicate=a'
-o|option -o (--output) needs a value
--size|option -s (--size) needs a value
--help=yes|option --help takes no value
--quiet=1|option --quiet takes no value
END
        # An option's name with an escape sequence in it is shown, not sent.
        check_usage $'--\e[2J'
        [[ $(head -n 1 "$work/err") == "stillframe-export: unknown option '--'\$'\\033''[2J'" ]] ||
            fail "an escape in an option: not the line: $(head -n 1 "$work/err" | cat -v)"
        status=0
        "$program" -q --size 16x9 wallpaper.png >"$work/out" 2>"$work/err" || status=$?
        ((status == 0)) || fail "a plain argument: exit status $status: $(cat "$work/err")"
        [[ $(identify -format '%m %wx%h' wallpaper.png) == "PNG 16x9" ]] || fail "a plain argument: not the PNG"
        rm wallpaper.png
        expect_folder

        # A name for another image format is refused before anything is
        # opened or drawn (on a driver short of OpenGL 4.3 the status would
        # be 1): status 2, one line saying what to do, no file, an existing
        # one as it was. Every other name is written as a PNG, up to the
        # longest the file system takes (255 bytes; 256 are refused below).
        # Each row: the name, and the format refused, or nothing where it
        # is written.
        long_name() { printf "%0$(($1 - 4))d.png" 0; }
        echo "an earlier picture" >kept.jpg
        while IFS='|' read -r name format; do
            status=0
            MESA_GL_VERSION_OVERRIDE=3.3 "$program" -q --size 16x9 -o "$name" >"$work/out" 2>"$work/err" || status=$?
            if [[ -n $format ]]; then
                ((status == 2)) || fail "-o $name: exit status $status, expected 2"
                [[ $(cat "$work/err") == "stillframe-export: not writing $name: its name asks for $format, and stillframe-export writes PNG; for $format, convert its output with ImageMagick: stillframe-export -s 16x9 -o - | convert - $name" ]] ||
                    fail "-o $name: not the one line: $(cat "$work/err")"
                [[ $(cat kept.jpg) == "an earlier picture" ]] || fail "-o $name: kept.jpg was changed"
                expect_folder kept.jpg
            else
                # As far as the driver: the name was taken.
                ((status == 1)) || fail "-o $name: exit status $status, expected 1 (no OpenGL 4.3)"
                grep -q 'no OpenGL 4.3' "$work/err" || fail "-o $name: refused: $(cat "$work/err")"
                status=0
                "$program" -q --size 16x9 -o "$name" >"$work/out" 2>"$work/err" || status=$?
                ((status == 0)) || fail "-o $name: exit status $status: $(cat "$work/err")"
                [[ $(identify -format '%m %wx%h' "$name") == "PNG 16x9" ]] || fail "-o $name: not the PNG"
                rm "$name"
            fi
        done <<END
picture.jpg|JPEG
picture.JPG|JPEG
kept.jpg|JPEG
a.b.Jpeg|JPEG
picture.webp|WebP
picture.tif|TIFF
picture.TIFF|TIFF
picture.gif|GIF
picture.bmp|BMP
picture.avif|AVIF
picture.heic|HEIF
picture.exr|OpenEXR
picture.ppm|PPM
picture.pgm|PGM
picture.png|
picture.PNG|
picture|
picture.jpg.png|
picture.jpgx|
jpg|
.jpg|
picture.data|
$(long_name 247)|
$(long_name 248)|
$(long_name 255)|
END
        rm kept.jpg
        expect_folder

        # The advice keeps the size asked for, as given, and none where
        # none was. Each row: the arguments, split at spaces, and the advice.
        while IFS='|' read -r arguments advice; do
            read -ra words <<<"$arguments"
            status=0
            "$program" "${words[@]}" >"$work/out" 2>"$work/err" || status=$?
            ((status == 2)) || fail "$arguments: exit status $status, expected 2"
            [[ $(cat "$work/err") == *" with ImageMagick: $advice" ]] || fail "$arguments: not the advice: $(cat "$work/err")"
            expect_folder
        done <<END
-o wall.jpg|stillframe-export -o - | convert - wall.jpg
-s 2560x1440 -o wall.jpg|stillframe-export -s 2560x1440 -o - | convert - wall.jpg
wall.webp --size 4K|stillframe-export -s 4K -o - | convert - wall.webp
END

        # The exporter in the advice as the user can run it: by its name
        # where PATH finds this very file (run by its name, or by a path
        # to what PATH finds), else as it was run (a path from here, its
        # absolute path, one with a space, quoted), also where PATH finds
        # another program of that name. Each row: PATH's first folder
        # ("" for none of these), how it is run, how the advice names it;
        # the advice, pasted here with the same PATH, writes the JPEG.
        tools=$work/tools spaced="$work/my tools" other=$work/other
        mkdir "$tools" "$spaced" "$other"
        ln -s "$program" "$tools/stillframe-export"
        ln -s "$program" "$spaced/stillframe-export"
        printf '#!/bin/sh\nexit 1\n' >"$other/stillframe-export"
        chmod 0755 "$other/stillframe-export"
        plain_path=${PATH#"$(dirname "$program"):"}
        while IFS='|' read -r first run named; do
            [[ -n $run ]] || continue
            status=0
            PATH=${first:+$first:}$plain_path "$run" -s 16x9 -o wall.jpg >"$work/out" 2>"$work/err" || status=$?
            ((status == 2)) || fail "$run: exit status $status, expected 2"
            advice="$named -s 16x9 -o - | convert - wall.jpg"
            [[ $(cat "$work/err") == *" with ImageMagick: $advice" ]] ||
                fail "PATH ${first:-as it was}, run as $run: not the advice '$advice': $(cat "$work/err")"
            printf '%s\n' "$advice" | PATH=${first:+$first:}$plain_path bash --norc --noprofile -o history -o histexpand \
                >/dev/null 2>"$work/advice_err" || fail "$run: the advice failed: $advice: $(cat "$work/advice_err")"
            [[ $(identify -format '%m %wx%h' wall.jpg) == "JPEG 16x9" ]] || fail "$run: the advice wrote no 16x9 JPEG"
            rm wall.jpg
            expect_folder
        done <<END
$tools|stillframe-export|stillframe-export
$tools|$tools/stillframe-export|stillframe-export
|$tools/stillframe-export|$tools/stillframe-export
|../tools/stillframe-export|../tools/stillframe-export
$other|$tools/stillframe-export|$tools/stillframe-export
|$spaced/stillframe-export|'$spaced/stillframe-export'
END
        echo "ok: the exporter named in the advice as it was run, where PATH does not find it"

        # Names as the messages show them: as they are where a shell reads
        # them back so, else quoted as ls --quoting-style=shell-escape
        # quotes them (which the test asks too), so that no newline or
        # escape sequence in a name reaches the terminal; and the advice,
        # pasted into a shell, converts into that very name at the size
        # asked for. Each row: the locale, the name (printf's escapes), how
        # it is shown, and where it differs, how the advice gives it. !, which
        # an interactive shell's history expansion takes outside single
        # quotes, is single-quoted; the C1 control characters (U+0080 to
        # U+009F, which a terminal may take for escapes, as U+009B for
        # CSI) are escaped as their UTF-8 bytes, and as raw bytes where
        # they are no character; U+00A0 just after them, a no-break space
        # (written as itself in its row), is shown as it is.
        while IFS='|' read -r locale format shown advised; do
            name=$(printf -- "$format")
            touch -- "$name"
            [[ $(LC_ALL=$locale ls -d --quoting-style=shell-escape -- "$name") == "$shown" ]] ||
                fail "$format: ls shows $(LC_ALL=$locale ls -d --quoting-style=shell-escape -- "$name"), not $shown"
            rm -- "$name"
            status=0
            LC_ALL=$locale "$program" -q -s 16x9 -o "$name" >"$work/out" 2>"$work/err" || status=$?
            ((status == 2)) || fail "$format: exit status $status, expected 2"
            expected="stillframe-export: not writing $shown: its name asks for JPEG, and stillframe-export writes PNG; for JPEG, convert its output with ImageMagick: stillframe-export -s 16x9 -o - | convert - ${advised:-$shown}"
            [[ $(cat "$work/err") == "$expected" ]] || fail "$format: not the one line: $(cat -v "$work/err")"
            advice=$(sed 's/.* with ImageMagick: //' "$work/err")
            # Read as an interactive shell reads a pasted line: with
            # history expansion, for which an unquoted or double-quoted !
            # would name an earlier command.
            printf '%s\n' "$advice" | PATH=$(dirname "$program"):$PATH LC_ALL=$locale \
                bash --norc --noprofile -o history -o histexpand 2>"$work/advice_err" ||
                fail "$format: the advice failed: $advice: $(cat "$work/advice_err")"
            # Nothing but the exporter's own lines (the note on the caption
            # at 16x9, the timing line): no complaint of the shell's.
            ! grep -vE "^(stillframe-export: note: |render time: )" "$work/advice_err" ||
                fail "$format: the advice: $(cat "$work/advice_err")"
            [[ $(identify -format '%m %wx%h' "./$name") == "JPEG 16x9" ]] || fail "$format: the advice wrote no 16x9 JPEG there"
            rm -- "$name"
            expect_folder
        done <<'END'
C.UTF-8|wall.jpg|wall.jpg|
C.UTF-8|a b.jpg|'a b.jpg'|
C.UTF-8|it's.jpg|"it's.jpg"|
C.UTF-8|$HOME's.jpg|'$HOME'\''s.jpg'|
C.UTF-8|a\nb.jpg|'a'$'\n''b.jpg'|
C.UTF-8|tab\there.jpg|'tab'$'\t''here.jpg'|
C.UTF-8|\033[2J.jpg|''$'\033''[2J.jpg'|
C.UTF-8|-x.jpg|-x.jpg|./-x.jpg
C.UTF-8|é.jpg|é.jpg|
C|é.jpg|''$'\303\251''.jpg'|
C.UTF-8|\377.jpg|''$'\377''.jpg'|
C.UTF-8|a!b.jpg|'a!b.jpg'|
C.UTF-8|!.jpg|'!.jpg'|
C.UTF-8|it's!.jpg|'it'\''s!.jpg'|
C.UTF-8|\302\200.jpg|''$'\302\200''.jpg'|
C.UTF-8|\302\205.jpg|''$'\302\205''.jpg'|
C.UTF-8|a\302\233b.jpg|'a'$'\302\233''b.jpg'|
C.UTF-8|\302\237.jpg|''$'\302\237''.jpg'|
C.UTF-8|\302\240.jpg| .jpg|
C.UTF-8|\205.jpg|''$'\205''.jpg'|
C.UTF-8|a\233b.jpg|'a'$'\233''b.jpg'|
C|\302\205.jpg|''$'\302\205''.jpg'|
C|a\233b.jpg|'a'$'\233''b.jpg'|
END
        # Thousands of bytes are cut, a thousand shown whole.
        thousand=$(printf '%01000d' 0 | tr 0 y)
        check_usage --size "$thousand" -o picture.png
        [[ $(head -n 1 "$work/err") == "stillframe-export: invalid size $thousand: a size is WIDTHxHEIGHT in pixels, such as 2560x1600 (or hd, 4k, 8k)" ]] ||
            fail "a size of 1000 bytes: not shown whole: $(head -c 200 "$work/err")"
        check_usage --size "$thousand$thousand$thousand" -o picture.png
        [[ $(head -n 1 "$work/err") == "stillframe-export: invalid size '$thousand'... (3000 bytes): a size is WIDTHxHEIGHT in pixels, such as 2560x1600 (or hd, 4k, 8k)" ]] ||
            fail "a size of 3000 bytes: not cut: $(head -c 200 "$work/err")"

        # Bad sizes: refused at once, saying why, with nothing written, the
        # size quoted where it needs it. Any shape is a size, with x or X;
        # the smallest is 16 wide and 9 high; hd, 4k and 8k in any case
        # are sizes too (their sizes: the memory test). Each row: the size,
        # why not, and how the line shows it where it is quoted; "taken"
        # where it is a size, which on a driver short of OpenGL 4.3 is
        # then as far as the driver.
        form="a size is WIDTHxHEIGHT in pixels, such as 2560x1600 (or hd, 4k, 8k)"
        small="too small: the picture needs a width of at least 16 and a height of at least 9"
        while IFS='|' read -r size why shown; do
            if [[ $why == taken ]]; then
                status=0
                MESA_GL_VERSION_OVERRIDE=3.3 "$program" -q --size "$size" -o picture.png >"$work/out" 2>"$work/err" ||
                    status=$?
                ((status == 1)) && grep -q 'no OpenGL 4.3' "$work/err" || fail "--size '$size': refused: $(cat "$work/err")"
                expect_folder
                continue
            fi
            check_usage --size "$size" -o picture.png
            grep -qxF "stillframe-export: invalid size ${shown:-$size}: ${!why}" "$work/err" ||
                fail "--size '$size': $(head -n 1 "$work/err")"
        done <<END
1920|form
abc|form
-1920x-1080|form
1920x1080x2|form
x1080|form
1920x|form
8x4.5|form
 1920x1080|form|' 1920x1080'
+1920x+1080|form
1920xX1080|form
4kk|form
4 k|form|'4 k'
|form|''
0x0|small
0x1080|small
1920x0|small
15x9|small
16x8|small
9x16|small
1920X1080|taken
16X9|taken
4K|taken
Hd|taken
8K|taken
hd|taken
END

        # Larger than the driver draws (llvmpipe: 16384 a side), across or
        # up, even past what an int holds: a bad size, status 2, one line
        # naming the limit and the renderer, whatever the output, before it
        # is opened; at the limit the size is taken, and an output that
        # cannot be written is what fails. Each row: the size, and its
        # status with an output in a folder that is not there.
        renderer=$("$program" --version | sed -n 's/^GL renderer: \(.*\), OpenGL .*/\1/p')
        [[ -n $renderer ]] || fail "--version names no GL renderer"
        while IFS='|' read -r size expected; do
            for target in picture.png "$folder/nowhere/picture.png"; do
                [[ $expected == 2 || $target != picture.png ]] || continue
                status=0
                "$program" -q --size "$size" -o "$target" >"$work/out" 2>"$work/err" || status=$?
                ((status == expected)) || fail "$size, -o $target: exit status $status, expected $expected"
                if ((expected == 2)); then
                    line="stillframe-export: invalid size $size: too large: the GL driver, $renderer, draws at most 16384 pixels a side"
                else
                    line="stillframe-export: cannot write $target: No such file or directory"
                fi
                [[ $(cat "$work/err") == "$line" ]] || fail "$size, -o $target: not the one line: $(cat "$work/err")"
                expect_folder
            done
        done <<END
16400x9225|2
16385x16|2
1080x16385|2
16385x9|2
99999999999x9|2
4294967296x2415919104|2
3221225472x1811939328|2
1920x99999999999|2
16384x9|1
16x16384|1
END
        # Where there is no context there is no limit to know: the output's
        # fault is told, else the driver's.
        for target in "$folder/nowhere/picture.png" picture.png; do
            status=0
            MESA_GL_VERSION_OVERRIDE=3.3 "$program" -q --size 16385x9 -o "$target" >"$work/out" 2>"$work/err" || status=$?
            ((status == 1)) || fail "16385x9 with no context, -o $target: exit status $status, expected 1"
            [[ $(cat "$work/err") == "stillframe-export: cannot "* ]] || fail "16385x9 with no context: $(cat "$work/err")"
            expect_folder
        done

        # Outputs that cannot be written fail at once, before any drawing: on
        # a driver short of OpenGL 4.3 the output's reason must come first,
        # not the driver's. A read-only folder is one on a read-only file
        # system for root, whom permissions do not stop. A name longer than
        # the file system takes is the name's fault, said at once.
        mkdir pictures readonly
        touch a_file
        # A name ending in / names a folder, which is not there.
        folder_name="a name ending in / names a folder, and no folder has that name"
        if [[ $(id -u) == 0 ]]; then
            mount -t tmpfs -o ro,size=64k tmpfs readonly
            trap 'umount "$folder/readonly" 2>/dev/null || true; cleanup' EXIT
            unwritable_reason="Read-only file system"
        else
            chmod 0555 readonly
            unwritable_reason="Permission denied"
        fi
        while IFS='|' read -r target reason; do
            status=0
            MESA_GL_VERSION_OVERRIDE=3.3 "$program" -q -o "$target" >"$work/out" 2>"$work/err" || status=$?
            ((status == 1)) || fail "-o $target: exit status $status, expected 1"
            [[ $(cat "$work/err") == "stillframe-export: cannot write $target: ${reason:-$unwritable_reason}" ]] ||
                fail "-o $target: not the one line: $(cat "$work/err")"
            left=$(find pictures readonly -mindepth 1)
            [[ -z $left ]] || fail "-o $target: something was left: $left"
        done <<END
$folder/no/such/folder/picture.png|No such file or directory
pictures|Is a directory
pictures/|Is a directory
$folder/pictures|Is a directory
readonly/picture.png|
picture.png/|$folder_name
$folder/nowhere/|$folder_name
a_file/|$folder_name
a_file/picture.png|Not a directory
$(long_name 256)|File name too long
pictures/$(long_name 256)|File name too long
END
        [[ $(id -u) != 0 ]] || umount readonly
        rmdir pictures readonly
        rm a_file
        expect_folder

        # A PNG onto a terminal, as standard output or by a name for it, is
        # refused at once, saying what to do instead.
        while IFS='|' read -r target line; do
            status=0
            script -qec "$(printf '%q' "$program") -q -o $target" "$work/typescript" </dev/null >/dev/null || status=$?
            ((status == 1)) || fail "-o $target onto a terminal: exit status $status, expected 1"
            [[ $(tr -d '\r' <"$work/typescript" | grep -v '^Script ') == "stillframe-export: $line" ]] ||
                fail "-o $target onto a terminal: $(cat -v "$work/typescript")"
            expect_folder
        done <<END
-|not writing a PNG to a terminal; redirect standard output, or use -o FILE
/dev/stdout|not writing a PNG to a terminal; redirect standard output, or use -o FILE
/dev/tty|not writing a PNG to a terminal: /dev/tty
END

        # A driver short of OpenGL 4.3: no context, one line, status 1.
        status=0
        MESA_GL_VERSION_OVERRIDE=3.3 "$program" -q >"$work/out" 2>"$work/err" || status=$?
        ((status == 1)) || fail "OpenGL 3.3: exit status $status, expected 1"
        [[ $(cat "$work/err") == "stillframe-export: cannot create an OpenGL context: no OpenGL 4.3 core context" ]] ||
            fail "OpenGL 3.3: not the one line: $(cat "$work/err")"
        expect_folder

        # Interrupted with its file open: an existing file stays as it was,
        # a new one never appears, and no temporary file is left. The signal
        # comes as soon as the temporary file is there, just before the
        # pass, which at 3840x2160 on one renderer thread lasts seconds (8 s
        # on Debian 13's llvmpipe, 17 s on Debian 12's), so the signal finds
        # it about to begin or under way, never over.
        echo "an earlier picture" >keep.png
        temporary_there() { compgen -G '.stillframe-??????' >/dev/null; }
        for signal in TERM INT; do
            target=$([[ $signal == TERM ]] && echo keep.png || echo new.png)
            start_program LP_NUM_THREADS=1 -- -q --size 3840x2160 -o "$target"
            wait_until "the temporary file" temporary_there
            kill -s "$signal" "$program_pid"
            wait_exit 60
            expected=$((128 + $(kill -l "$signal")))
            ((status == expected)) || fail "SIG$signal: exit status $status, expected $expected"
            expect_folder keep.png
            [[ $(cat keep.png) == "an earlier picture" ]] || fail "SIG$signal: the existing file was changed"
        done

        "$program" --help >"$work/out" || fail "--help failed"
        grep -q '^Usage: stillframe-export \[OPTION\]\.\.\.' "$work/out" || fail "--help gives no usage line"
        grep -q -- '--output=FILE' "$work/out" || fail "--help names no --output"
        grep -q -- '--size=WIDTHxHEIGHT' "$work/out" || fail "--help names no --size"
        # Which sizes cost more, as the manual page says it, and every line
        # within 79 columns.
        grep -A1 -xF 'Some sizes take longer than larger ones: 2560x1440 longer than 3840x2160,' "$work/out" |
            tail -n 1 | grep -qxF 'and 1366x768 longer than 1920x1080; the manual page says why.' ||
            fail "--help does not say which sizes cost more"
        widest=$(awk '{ if (length($0) > n) n = length($0) } END { print n }' "$work/out")
        ((widest <= 79)) || fail "--help has a line of $widest columns: $(awk 'length($0) > 79' "$work/out")"
        "$program" --version >"$work/out" || fail "--version failed"
        [[ $(head -n 1 "$work/out") == "stillframe-export (stillframe) $STILLFRAME_VERSION" ]] ||
            fail "--version: $(head -n 1 "$work/out")"
        grep -q '^GL renderer: ' "$work/out" || fail "--version names no GL renderer"
        echo "ok: usage errors, bad sizes, a size past the driver's, an unwritable output, no OpenGL 4.3," \
            "SIGTERM and SIGINT, --help and --version"
        ;;
    small)
        # Cheap at a quarter of the pixels, and the whole path at a size of
        # its own: the scaled stage, its strips, the caption at its scale.
        status=0
        "$program" -q --size 960x540 -o small.png >"$work/out" 2>"$work/err" || status=$?
        ((status == 0)) || fail "960x540: exit status $status: $(cat "$work/err")"
        [[ $(png_kind small.png) == "PNG 960x540 8-bit grey" ]] ||
            fail "not an 8-bit grey PNG of 960x540: $(png_kind small.png)"
        [[ ! -s $work/err ]] || fail "something was said on standard error: $(cat "$work/err")"
        # The same picture, sampled finer: the golden picture (no caption)
        # box-downsampled, within a few grey levels on average. The caption
        # band differs by its letters alone.
        convert "$golden" -filter box -resize 50% "$work/golden_small.png"
        # compare's status is 1 when the pictures differ at all.
        error=$({ compare -metric MAE small.png "$work/golden_small.png" null: 2>&1 || true; } |
            sed -n 's/.*(\(.*\))/\1/p')
        awk -v e="$error" 'BEGIN { exit !(e != "" && e * 255 < 3) }' ||
            fail "960x540 is not the picture: mean difference $(awk -v e="$error" 'BEGIN { print e * 255 }') levels"
        cp small.png "$artifacts/export_960x540.png"
        rm small.png
        expect_folder
        echo "ok: 960x540, mean difference $(awk -v e="$error" 'BEGIN { printf "%.2f", e * 255 }') levels"
        ;;
    memory)
        export STILLFRAME_TEST_PICTURE=stand_in
        # Peak resident memory, in kilobytes, of one export at SIZE.
        peak_at()
        {
            /usr/bin/time -f '%M' -o "$work/peak" "$program" -q --size "$1" -o "$work/memory.png" >/dev/null ||
                fail "$1: the export failed"
            [[ $(identify -ping -format '%wx%h' "$work/memory.png") == "$1" ]] || fail "$1: not a PNG of that size"
            cat "$work/peak"
        }
        small=$(peak_at 1920x1080)
        # Memory grows with a strip, not with the picture: the two grey
        # read-back buffers at the whole picture's size would add 66 MB at
        # 7680x4320, about what the bound allows, but 265 MB at 15360x8640.
        peaks=
        for size in 7680x4320 15360x8640; do
            large=$(peak_at "$size")
            # Under AddressSanitizer (scripts/sanitize.sh) memory is the
            # sanitizer's too, its shadow and its quarantine of freed
            # blocks: the exports run, the bound is not the program's.
            [[ -n ${ASAN_OPTIONS:-} ]] ||
                ((large * 10 <= small * 13)) ||
                fail "peak memory at $size is ${large} kB, more than 1.3 times the ${small} kB at 1920x1080"
            peaks+=", ${large} kB at $size"
        done
        # The shorthands, each its own size in any case, X for x, and the
        # smallest size there is.
        for shorthand in hd:1920x1080 4k:3840x2160 8k:7680x4320 16x9:16x9 HD:1920x1080 Hd:1920x1080 16X9:16x9 \
            48X27:48x27; do
            "$program" -q --size "${shorthand%%:*}" -o "$work/memory.png" >/dev/null 2>"$work/err" ||
                fail "--size ${shorthand%%:*} failed: $(cat "$work/err")"
            [[ $(identify -format '%wx%h' "$work/memory.png") == "${shorthand#*:}" ]] ||
                fail "--size ${shorthand%%:*} is not ${shorthand#*:}"
        done
        # A height that 27 does not divide: every row written, and the
        # whole file decodes to that many pixels.
        "$program" -q --size 2560x1440 -o "$work/memory.png" >/dev/null || fail "2560x1440 failed"
        decoded=$(convert "$work/memory.png" gray:- | wc -c) || fail "2560x1440 does not decode"
        ((decoded == 2560 * 1440)) || fail "2560x1440 decodes to $decoded pixels, not $((2560 * 1440))"
        echo "ok: peak memory ${small} kB at 1920x1080$peaks; the shorthands, 16x9 and 2560x1440"
        ;;
    outputs)
        # Every kind of output, with a stand-in picture that the build with
        # test hooks draws fast: the file handling is the exporter's own.
        export STILLFRAME_TEST_PICTURE=stand_in
        "$program" -q -o "$work/reference.png" >/dev/null || fail "the stand-in picture could not be exported"
        as_root=$([[ $(id -u) == 0 ]] && echo yes || true)
        # export_to TARGET: the export, its status in $status.
        export_to()
        {
            status=0
            "$program" -q -o "$1" >"$work/out" 2>"$work/err" || status=$?
        }
        expect_picture()
        {
            ((status == 0)) || fail "$1: exit status $status: $(cat "$work/err")"
            cmp -s "$2" "$work/reference.png" || fail "$1: not the picture"
        }
        for case in new_file replaced_file link named_pipe device standard_output standard_output_file \
            dash_to_file_from_terminal process_substitution full_disk; do
            case $case in
                new_file)
                    (umask 027 && export_to new.png && expect_picture "$case" new.png)
                    [[ $(stat -c %a new.png) == 640 ]] || fail "$case: mode $(stat -c %a new.png), expected 640"
                    rm new.png
                    ;;
                # Mode, and for root owner and group, as sed -i keeps them.
                replaced_file)
                    echo "an earlier picture" >old.png
                    chmod 0604 old.png
                    owner=$(stat -c %U:%G old.png)
                    [[ -z $as_root ]] || { chown nobody:nogroup old.png && owner=nobody:nogroup; }
                    export_to old.png
                    expect_picture "$case" old.png
                    [[ $(stat -c %a:%U:%G old.png) == "604:$owner" ]] ||
                        fail "$case: $(stat -c %a:%U:%G old.png), expected 604:$owner"
                    rm old.png
                    ;;
                # Replaced, not followed: a link planted in a shared folder
                # must not aim the write elsewhere.
                link)
                    echo "someone else's file" >elsewhere
                    ln -s elsewhere linked.png
                    export_to linked.png
                    expect_picture "$case" linked.png
                    [[ ! -L linked.png && $(cat elsewhere) == "someone else's file" ]] || fail "$case: the link was followed"
                    rm elsewhere linked.png
                    ;;
                named_pipe)
                    mkfifo pipe
                    cat pipe >"$work/from_pipe.png" &
                    export_to pipe
                    wait $!
                    expect_picture "$case" "$work/from_pipe.png"
                    [[ -p pipe ]] || fail "$case: the pipe was replaced"
                    rm pipe
                    ;;
                # The same kind of node as /dev/null, made here: were it
                # replaced, the system's own would be safe.
                device)
                    [[ -n $as_root ]] || { echo "device: skipped, mknod needs root"; continue; }
                    mknod null c 1 3
                    export_to null
                    ((status == 0)) || fail "$case: exit status $status: $(cat "$work/err")"
                    [[ $(stat -c %F:%t:%T null) == "character special file:1:3" ]] ||
                        fail "$case: not the device node afterwards: $(stat -c %F:%t:%T null)"
                    rm null
                    ;;
                # By name, into a pipe: the timing line goes to standard
                # error, as with -o -, not into the picture.
                standard_output)
                    status=0
                    "$program" -q -o /dev/stdout 2>"$work/err" | cat >"$work/from_stdout.png" || status=$?
                    expect_picture "$case" "$work/from_stdout.png"
                    grep -Eqx 'render time: [0-9]+\.[0-9]{6}' "$work/err" || fail "$case: no timing line on standard error"
                    ;;
                # By name, standard output a regular file: written through
                # the link, in place; the link (for root, the system's own
                # /dev/stdout) is still the link afterwards.
                standard_output_file)
                    link_before=$(readlink /dev/stdout)
                    status=0
                    "$program" -q -o /dev/stdout >"$work/stdout_file.png" 2>"$work/err" || status=$?
                    expect_picture "$case" "$work/stdout_file.png"
                    [[ -L /dev/stdout && $(readlink /dev/stdout) == "$link_before" ]] ||
                        fail "$case: /dev/stdout is not the link it was"
                    grep -Eqx 'render time: [0-9]+\.[0-9]{6}' "$work/err" || fail "$case: no timing line on standard error"
                    ;;
                # The usual way in a terminal: -o - into a file, standard
                # error still the terminal. Only standard output being the
                # terminal is refused.
                dash_to_file_from_terminal)
                    status=0
                    script -qec "$(printf '%q' "$program") -q -o - >$(printf '%q' "$work/dash.png")" \
                        "$work/dash_typescript" </dev/null >/dev/null || status=$?
                    ((status == 0)) || fail "$case: exit status $status: $(cat -v "$work/dash_typescript")"
                    expect_picture "$case" "$work/dash.png"
                    grep -aqE 'render time: [0-9]+\.[0-9]{6}' "$work/dash_typescript" ||
                        fail "$case: no timing line on the terminal"
                    ;;
                process_substitution)
                    export_to >(cat >"$work/substituted.png")
                    wait $!
                    expect_picture "$case" "$work/substituted.png"
                    ;;
                # One line, status 1, nothing left, the file as it was.
                full_disk)
                    [[ -n $as_root ]] || { echo "full_disk: skipped, mounting a small file system needs root"; continue; }
                    mkdir small
                    mount -t tmpfs -o size=16k tmpfs small
                    trap 'umount "$folder/small" 2>/dev/null || true; cleanup' EXIT
                    echo "an earlier picture" >small/picture.png
                    export_to small/picture.png
                    ls -A small >"$work/left"
                    [[ $(cat small/picture.png) == "an earlier picture" ]] || { umount small; fail "$case: the file was changed"; }
                    umount small
                    rmdir small
                    ((status == 1)) || fail "$case: exit status $status, expected 1"
                    [[ $(cat "$work/err") == "stillframe-export: cannot write small/picture.png: No space left on device" ]] ||
                        fail "$case: not the one line: $(cat "$work/err")"
                    [[ $(cat "$work/left") == picture.png ]] || fail "$case: left behind: $(cat "$work/left")"
                    ;;
            esac
            expect_folder
            echo "ok: $case"
        done
        ;;
    protected)
        # Existing files that the export must leave as they were, with a
        # stand-in picture that the build with test hooks draws fast.
        export STILLFRAME_TEST_PICTURE=stand_in
        "$program" -q -o "$work/reference.png" >/dev/null || fail "the stand-in picture could not be exported"
        as_root=$([[ $(id -u) == 0 ]] && echo yes || true)
        # A folder others may enter, for the exports made as another user.
        chmod 0755 "$work" "$folder"
        mkdir sticky plain owned_sticky
        chmod 1777 sticky owned_sticky
        # A folder of the user's own: what refuses there is the file. And a
        # sticky one of the user's own, where the folder's owner may
        # replace anyone's file.
        [[ -z $as_root ]] || chown nobody: plain owned_sticky
        # as USER COMMAND...: as that user where the test runs as root, else
        # as the test's own.
        as()
        {
            local user=$1
            shift
            if [[ -n $as_root && $user != root ]]; then
                setpriv --reuid="$user" --regid=nogroup --clear-groups -- "$@"
            else
                "$@"
            fi
        }
        # A file the exporter may not write or replace is refused at once,
        # as cp refuses it: status 1, one line, the file as it was, nothing
        # else left. At once, before any drawing: on a driver short of
        # OpenGL 4.3 the output's reason comes first, not the driver's.
        # Each row: the case, who runs the export (root: the test's own
        # user), the folder, the file's owner and mode, and the reason.
        while IFS='|' read -r case user where owner mode reason; do
            [[ $owner != root || -n $as_root ]] || { echo "$case: skipped, another user's file needs root"; continue; }
            target=$where/kept.png
            echo "an earlier picture" >"$target"
            chmod "$mode" "$target"
            [[ -z $as_root ]] || chown "$owner:" "$target"
            before=$(stat -c %a:%U "$target")
            status=0
            as "$user" env MESA_GL_VERSION_OVERRIDE=3.3 "$program" -q -o "$target" >"$work/out" 2>"$work/err" ||
                status=$?
            ((status == 1)) || fail "$case: exit status $status, expected 1"
            [[ $(cat "$work/err") == "stillframe-export: cannot write $target: $reason" ]] ||
                fail "$case: not the one line: $(cat "$work/err")"
            [[ $(cat "$target") == "an earlier picture" && $(stat -c %a:%U "$target") == "$before" ]] ||
                fail "$case: the file was changed"
            [[ $(ls -A "$where") == kept.png ]] || fail "$case: left behind: $(ls -A "$where")"
            rm "$target"
            echo "ok: $case refused"
        done <<END
read_only|nobody|plain|nobody|0444|Permission denied
read_only_in_sticky_folder|nobody|sticky|nobody|0444|Permission denied
others_in_sticky_folder|nobody|sticky|root|0644|Permission denied
others_writable_in_sticky_folder|nobody|sticky|root|0666|Operation not permitted (another user's file, in a sticky folder such as /tmp)
END
        # Another user's link in a sticky folder cannot be replaced either,
        # whatever it points to.
        if [[ -n $as_root ]]; then
            echo "someone else's file" >elsewhere
            ln -s ../elsewhere sticky/linked.png
            status=0
            as nobody env MESA_GL_VERSION_OVERRIDE=3.3 "$program" -q -o sticky/linked.png >"$work/out" 2>"$work/err" ||
                status=$?
            ((status == 1)) || fail "another user's link: exit status $status, expected 1"
            [[ $(cat "$work/err") == "stillframe-export: cannot write sticky/linked.png: Operation not permitted (another user's file, in a sticky folder such as /tmp)" ]] ||
                fail "another user's link: not the one line: $(cat "$work/err")"
            [[ -L sticky/linked.png && $(cat elsewhere) == "someone else's file" ]] || fail "another user's link was changed"
            rm sticky/linked.png elsewhere
            echo "ok: another user's link in a sticky folder refused"
        fi
        # What may be replaced still is, the nearest case to each refused:
        # a read-only file for root (root may write any file); another
        # user's file that the user may write, outside a sticky folder;
        # in a sticky folder, the user's own file, any file for the
        # folder's owner, and another user's file for root. The mode is
        # kept, and for root the owner; a user's own export is the user's.
        # Root's sticky folder is one of another user's, so that neither
        # the folder nor the file is root's.
        # Each row: the case, who runs the export, the folder, the file's
        # owner and mode, and its owner afterwards.
        while IFS='|' read -r case user where owner mode after; do
            [[ -n $as_root ]] || { echo "$case: skipped, needs root"; continue; }
            target=$where/replaced.png
            echo "an earlier picture" >"$target"
            chmod "$mode" "$target"
            chown "$owner:" "$target"
            status=0
            as "$user" "$program" -q -o "$target" >"$work/out" 2>"$work/err" || status=$?
            ((status == 0)) || fail "$case: exit status $status: $(cat "$work/err")"
            cmp -s "$target" "$work/reference.png" || fail "$case: not the picture"
            [[ $(stat -c %a:%U "$target") == "${mode#0}:$after" ]] ||
                fail "$case: $(stat -c %a:%U "$target"), expected ${mode#0}:$after"
            rm "$target"
            echo "ok: $case replaced"
        done <<END
read_only_for_root|root|plain|root|0444|root
read_only_others_for_root|root|plain|nobody|0444|nobody
others_writable_in_plain_folder|nobody|plain|root|0666|nobody
own_in_sticky_folder|nobody|sticky|nobody|0644|nobody
others_in_own_sticky_folder|nobody|owned_sticky|root|0666|nobody
others_in_sticky_folder_for_root|root|owned_sticky|nobody|0644|nobody
END
        # A link is replaced, not written through, whatever it points to,
        # even a file the user may not write: by its owner, in a sticky
        # folder by the folder's owner, and by root (in a sticky folder
        # neither root's nor the link's owner's). Each row: the case,
        # who runs the export, the folder, and the link's owner.
        while IFS='|' read -r case user where owner; do
            [[ -n $as_root ]] || { echo "$case: skipped, needs root"; continue; }
            echo "someone else's file" >elsewhere
            chmod 0444 elsewhere
            ln -s ../elsewhere "$where/linked.png"
            chown -h "$owner:" "$where/linked.png"
            status=0
            as "$user" "$program" -q -o "$where/linked.png" >"$work/out" 2>"$work/err" || status=$?
            ((status == 0)) || fail "$case: exit status $status: $(cat "$work/err")"
            [[ ! -L $where/linked.png ]] || fail "$case: still the link"
            cmp -s "$where/linked.png" "$work/reference.png" || fail "$case: not the picture"
            [[ $(cat elsewhere) == "someone else's file" ]] || fail "$case: written through the link"
            rm -f "$where/linked.png" elsewhere
            echo "ok: $case replaced"
        done <<END
own_link_to_a_read_only_file|nobody|plain|nobody
own_link_in_sticky_folder|nobody|sticky|nobody
others_link_in_own_sticky_folder|nobody|owned_sticky|root
others_link_in_sticky_folder_for_root|root|owned_sticky|nobody
END
        # A timing line that cannot be written fails the run, and a failed
        # run leaves an existing file as it was and makes no new one: the
        # line comes before the file takes its name.
        for sink in full pipe; do
            for target in kept.png new.png; do
                [[ $target == new.png ]] || echo "an earlier picture" >kept.png
                status=0
                if [[ $sink == full ]]; then
                    "$program" -q -o "$target" >/dev/full 2>"$work/err" || status=$?
                    reason="No space left on device"
                else
                    # The reader gone before the line comes: it reads
                    # nothing and ends at once. The status is the
                    # exporter's (pipefail).
                    "$program" -q -o "$target" 2>"$work/err" | true || status=$?
                    reason="Broken pipe"
                fi
                ((status == 1)) || fail "timing line into $sink, -o $target: exit status $status, expected 1"
                [[ $(cat "$work/err") == "stillframe-export: the render time could not be written: $reason" ]] ||
                    fail "timing line into $sink, -o $target: not the one line: $(cat "$work/err")"
                if [[ $target == kept.png ]]; then
                    [[ $(cat kept.png) == "an earlier picture" ]] || fail "timing line into $sink: the file was replaced"
                    expect_folder kept.png owned_sticky plain sticky
                    rm kept.png
                else
                    expect_folder owned_sticky plain sticky
                fi
            done
        done
        echo "ok: a lost timing line leaves the file as it was"
        ;;
    lines)
        # What the exporter says on a terminal, with a stand-in picture
        # that the build with test hooks draws fast.
        export STILLFRAME_TEST_PICTURE=stand_in
        # The progress line fits the terminal, never wrapping, so that the
        # carriage return brings it back to its start: the longest form
        # that fits in one column less than the terminal has. A narrower
        # one gives up the program's name first, then the time so far,
        # then the time left; where not even the strip count fits, there
        # is no line. With the stand-in the numbers are short ("strip 1 of
        # 4, 0.1 s elapsed, about 0 s left"), so each width here has one
        # form: whole at 200 columns (64 characters); without the name at
        # 50 (45); the count and the time left at 40 (28, where the time
        # so far makes 43); the count alone at 20 (12, where the time left
        # makes 28) and at 14 (13 at most); none at 12 (11 columns). Then
        # the line is cleared.
        count='strip [0-9]+ of [0-9]+'
        while IFS='|' read -r columns form; do
            script -qec "stty cols $columns; $(printf '%q' "$program") -o picture.png" "$work/typescript" \
                </dev/null >/dev/null || fail "$columns columns: the export failed: $(cat -v "$work/typescript")"
            # The redraws: what follows each carriage return, up to the
            # erase to the end of the line.
            grep -aoP '\r\K[^\r\e]+(?=\e\[K)' "$work/typescript" >"$work/redraws" || true
            strips=$(grep -aoP "$count" "$work/redraws" | tail -n 1 | sed 's/.* of //' || true)
            case $form in
                whole) pattern="stillframe-export: $count, [0-9]+\.[0-9] s elapsed, about [0-9]+ s left" ;;
                unnamed) pattern="$count, [0-9]+\.[0-9] s elapsed, about [0-9]+ s left" ;;
                left) pattern="$count, about [0-9]+ s left" ;;
                count) pattern="$count" ;;
                none) pattern= ;;
            esac
            if [[ -z $pattern ]]; then
                [[ ! -s $work/redraws ]] || fail "$columns columns: a line that does not fit: $(cat -v "$work/redraws")"
            else
                # One redraw for each of the exporter's strips, in order,
                # each the whole of that form and within the terminal.
                [[ -n $strips ]] && ((strips >= 2)) || fail "$columns columns: no strips counted: $(cat -v "$work/typescript")"
                [[ $(grep -oE "$count" "$work/redraws" | tr '\n' ' ') == \
                    "$(for ((k = 1; k <= strips; k++)); do printf 'strip %d of %d ' "$k" "$strips"; done)" ]] ||
                    fail "$columns columns: not one redraw a strip, in order: $(cat -v "$work/redraws")"
                ! grep -vEx "$pattern" "$work/redraws" || fail "$columns columns: a redraw is not the $form line"
                longest=$(awk '{ if (length($0) > n) n = length($0) } END { print n }' "$work/redraws")
                ((longest < columns)) || fail "$columns columns: a redraw of $longest characters"
            fi
            if [[ $form == none ]]; then
                ! grep -aq $'\e' "$work/typescript" && grep -aqP '^render time: [0-9]+\.[0-9]{6}\r?$' "$work/typescript" ||
                    fail "$columns columns: not the timing line alone: $(cat -v "$work/typescript")"
            else
                grep -aqP '\r\e\[Krender time: [0-9]+\.[0-9]{6}\r?$' "$work/typescript" ||
                    fail "$columns columns: the progress line is not cleared before the timing line"
            fi
            rm picture.png
            echo "ok: $columns columns: the $form line"
        done <<END
200|whole
50|unnamed
40|left
20|count
14|count
12|none
END
        # The numbers at their ends, with strips slowed so that the time
        # left is more than nothing until the last: at the last strip it
        # reads 0.
        script -qec "STILLFRAME_TEST_STRIP_MS=700 $(printf '%q' "$program") -o picture.png" "$work/typescript" \
            </dev/null >/dev/null || fail "slowed strips: the export failed: $(cat -v "$work/typescript")"
        grep -aoP '\r\K[^\r\e]+(?=\e\[K)' "$work/typescript" >"$work/redraws" || true
        last=$(tail -n 1 "$work/redraws")
        [[ $last =~ ^stillframe-export:\ strip\ ([0-9]+)\ of\ ([0-9]+),\ [0-9]+\.[0-9]\ s\ elapsed,\ about\ 0\ s\ left$ &&
            ${BASH_REMATCH[1]} == "${BASH_REMATCH[2]}" ]] || fail "the last redraw: $last"
        rm picture.png
        # A line drawn on a wide terminal, which is then narrowed below the
        # strip count: the next redraw clears it, and none follows. The
        # strips are counted on standard error (the build's hook) and
        # slowed, so that the narrowing comes between the first redraw and
        # the next: cleared before the third strip is finished. The pattern
        # waited for is bracketed so that it does not match itself in the
        # command that script writes at the head of the typescript, which
        # reaches the file with the first output, the hook's line that
        # comes just before the first redraw.
        quoted_typescript=$(printf '%q' "$work/typescript")
        script -qfec "stty cols 200; STILLFRAME_TEST_STRIPS=1 STILLFRAME_TEST_STRIP_MS=1000 $(printf '%q' "$program") -o picture.png &
            pid=\$!
            until grep -aq 'strip 1 o[f]' $quoted_typescript; do sleep 0.05; done
            stty cols 10
            wait \$pid" "$work/typescript" </dev/null >/dev/null ||
            fail "narrowed: the export failed: $(cat -v "$work/typescript")"
        seen=$(cat -v "$work/typescript")
        after=${seen#*strip 1 of }
        [[ $after != "$seen" ]] || fail "narrowed: no first redraw: $seen"
        [[ ${after%%stillframe-test: strip 3 finished*} == *'^M^[[K'* ]] ||
            fail "narrowed: the line is not cleared before the third strip is finished: $seen"
        ! grep -aqE 'strip [0-9]+ of [0-9]+' <<<"$after" || fail "narrowed: a redraw after the narrowing: $seen"
        rm picture.png
        echo "ok: the time left 0 at the last strip; a line cleared when the terminal is narrowed below it"
        # The progress line follows standard error alone: drawn where it
        # is a terminal though standard output is a file, and not where
        # standard output is the terminal and standard error a file.
        quoted_out=$(printf '%q' "$work/stdout_file") quoted_err=$(printf '%q' "$work/stderr_file")
        script -qec "$(printf '%q' "$program") -o picture.png >$quoted_out" "$work/typescript" </dev/null >/dev/null ||
            fail "standard output a file: the export failed: $(cat -v "$work/typescript")"
        grep -aoP '\r\K[^\r\e]+(?=\e\[K)' "$work/typescript" >"$work/redraws" || true
        strips=$(grep -aoP 'strip [0-9]+ of \K[0-9]+' "$work/redraws" | tail -n 1 || true)
        [[ -n $strips ]] && ((strips >= 2)) &&
            [[ $(grep -aoE 'strip [0-9]+ of [0-9]+' "$work/redraws" | tr '\n' ' ') == \
                "$(for ((k = 1; k <= strips; k++)); do printf 'strip %d of %d ' "$k" "$strips"; done)" ]] ||
            fail "standard error a terminal, standard output a file: not a redraw a strip: $(cat -v "$work/typescript")"
        grep -aqP '^render time: [0-9]+\.[0-9]{6}$' "$work/stdout_file" && (($(wc -l <"$work/stdout_file") == 1)) ||
            fail "standard output a file: not the timing line there: $(cat -v "$work/stdout_file")"
        rm picture.png
        script -qec "$(printf '%q' "$program") -o picture.png 2>$quoted_err" "$work/typescript" </dev/null >/dev/null ||
            fail "standard error a file: the export failed: $(cat -v "$work/typescript")"
        [[ ! -s $work/stderr_file ]] || fail "standard error a file: something written there: $(cat -v "$work/stderr_file")"
        [[ $(tr -d '\r' <"$work/typescript" | grep -av '^Script ') =~ ^render\ time:\ [0-9]+\.[0-9]{6}$ ]] ||
            fail "standard output a terminal, standard error a file: not the timing line alone: $(cat -v "$work/typescript")"
        rm picture.png "$work/stdout_file" "$work/stderr_file"
        echo "ok: the progress line where standard error is a terminal, standard output or not"
        # The caption, where the PostScript library cannot rasterise it,
        # is left out with one note in the exporter's name on the size: the
        # picture's own size in the output, its frame in whole pixels,
        # which is not a size the user gave, and none of the library's own
        # lines; -q silences it. Whether it can is the frame's width: from
        # 43 pixels it is drawn and nothing is said, below it the caption
        # is left out, whatever the output's shape. Each row: the size,
        # and the frame named, or nothing where the caption is drawn.
        while IFS='|' read -r size frame; do
            for quiet in "" -q; do
                status=0
                "$program" $quiet --size "$size" -o picture.png >/dev/null 2>"$work/err" || status=$?
                ((status == 0)) || fail "$size $quiet: exit status $status: $(cat "$work/err")"
                expected=
                [[ -z $frame || -n $quiet ]] ||
                    expected="stillframe-export: note: at this size the picture's frame is $frame pixels, too small for its caption, which is left out"
                [[ $(cat "$work/err") == "$expected" ]] || fail "$size $quiet: not ${expected:-silent}: $(cat "$work/err")"
                rm picture.png
            done
        done <<END
16x9|16x9
32x18|32x18
20x9|16x9
16x100|16x9
16384x9|16x9
42x24|42x23
42x1000|42x23
43x1000|
2000x24|42x24
2000x25|
43x24|42x24
43x25|
47x27|
48x27|
END
        # The rule as --help gives it.
        "$program" --help >"$work/out"
        tr '\n' ' ' <"$work/out" | grep -q ' caption is drawn where the picture itself, its frame, is at least 43 pixels wide, as it is at every size of at least 43x25;' ||
            fail "--help does not give the frame 43 pixels wide as the smallest with a caption"

        # A driver that gives no log of a failed shader: the line that
        # stands for it is in the exporter's name, status 1, no file.
        export MESA_SHADER_CACHE_DISABLE=true
        while IFS='|' read -r what source line; do
            status=0
            STILLFRAME_TEST_NO_LOG=1 STILLFRAME_TEST_VERTEX_SOURCE=$(printf "$source") "$program" -q -o picture.png \
                >"$work/out" 2>"$work/err" || status=$?
            ((status == 1)) || fail "$what: exit status $status, expected 1"
            [[ $(cat "$work/err") == "stillframe-export: $line (the driver gave no log)" && ! -s $work/out ]] ||
                fail "$what: not the one line: $(cat "$work/err")"
            expect_folder
        done <<END
compile failure|#version 430\nnot a shader\n|the vertex shader failed to compile
link failure|#version 430\nvoid vertexMain()\n{\n    gl_Position = vec4(0.0);\n}\n|the shader program failed to link
END
        unset MESA_SHADER_CACHE_DISABLE
        expect_folder
        echo "ok: the caption left out below a frame 43 pixels wide, in one note naming the frame, silenced by -q, as --help says;" \
            "a driver's missing log in the exporter's name"
        ;;
    *) fail "unknown mode $mode" ;;
esac
