# SPDX-License-Identifier: GPL-3.0-or-later
# The exporter, stillframe-export:
#   export.sh PROGRAM DIR terminal   a whole export under a pseudo-terminal
#       (script(1)), into the default stillframe.png of the current folder:
#       the picture must be the golden times the caption under the tight
#       bound, the progress line must count the strips and end cleared, and
#       nothing but the picture is left in the folder; the PNG stays in DIR
#       for the pipe test
#   export.sh PROGRAM DIR pipe   a whole export with -o - into a pipe, standard
#       error a file: the same bytes as the terminal test's file, and on
#       standard error the timing line alone, no progress
#   export.sh PROGRAM DIR failures   bad options (status 2), an output that
#       cannot be written and a driver short of OpenGL 4.3 (status 1, one
#       line, nothing left), SIGTERM and SIGINT during
#       the pass (an existing file left as it was, no temporary file), --help
#       and --version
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

case $mode in
    terminal)
        status=0
        script -qec "$(printf '%q' "$program")" "$work/typescript" </dev/null >/dev/null || status=$?
        ((status == 0)) || { cat -v "$work/typescript" >&2; fail "exit status $status"; }
        expect_folder stillframe.png
        tr '\r' '\n' <"$work/typescript" >"$work/lines"
        grep -q '^stillframe-export: strip 1 of 27, ' "$work/lines" || fail "no progress after the first strip"
        grep -q '^stillframe-export: strip 27 of 27, ' "$work/lines" || fail "no progress after the last strip"
        [[ $(grep -c '^stillframe-export: strip [0-9]* of 27, .* s elapsed, about .* s left' "$work/lines") == 27 ]] ||
            fail "not one progress line for each strip"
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
        "$program" -o - 2>"$work/err" | cat >"$work/piped.png" || status=$?
        ((status == 0)) || fail "exit status $status"
        [[ $(identify -format '%m %wx%h %[channels] %z' "$work/piped.png") == "PNG 1920x1080 gray 8" ]] ||
            fail "not an 8-bit grey PNG of 1920x1080: $(identify "$work/piped.png" 2>&1)"
        cmp "$work/piped.png" "$artifacts/export.png" || fail "the piped PNG differs from the exported file"
        grep -Eqx 'render time: [0-9]+\.[0-9]{6}' "$work/err" && [[ $(wc -l <"$work/err") == 1 ]] ||
            fail "standard error is not the timing line alone: $(cat -v "$work/err")"
        expect_folder
        echo "ok: $(cat "$work/err")"
        ;;
    failures)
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
        check_usage extra
        status=0
        "$program" -q -o "$folder/no/such/folder/picture.png" >"$work/out" 2>"$work/err" || status=$?
        ((status == 1)) || fail "unwritable output: exit status $status, expected 1"
        [[ $(cat "$work/err") == "stillframe-export: cannot write $folder/no/such/folder/picture.png: No such file or directory" ]] ||
            fail "unwritable output: not the one line: $(cat "$work/err")"
        expect_folder

        # A driver short of OpenGL 4.3: no context, one line, status 1.
        status=0
        MESA_GL_VERSION_OVERRIDE=3.3 "$program" -q >"$work/out" 2>"$work/err" || status=$?
        ((status == 1)) || fail "OpenGL 3.3: exit status $status, expected 1"
        [[ $(cat "$work/err") == "stillframe-export: cannot create an OpenGL context: no OpenGL 4.3 core context" ]] ||
            fail "OpenGL 3.3: not the one line: $(cat "$work/err")"
        expect_folder

        # Interrupted during the pass (one renderer thread makes it long):
        # an existing file stays as it was, a new one never appears, and no
        # temporary file is left.
        echo "an earlier picture" >keep.png
        for signal in TERM INT; do
            target=$([[ $signal == TERM ]] && echo keep.png || echo new.png)
            start_program LP_NUM_THREADS=1 -- -q -o "$target"
            wait_cpu 3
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
        "$program" --version >"$work/out" || fail "--version failed"
        [[ $(head -n 1 "$work/out") == "stillframe-export (stillframe) $STILLFRAME_VERSION" ]] ||
            fail "--version: $(head -n 1 "$work/out")"
        grep -q '^GL renderer: ' "$work/out" || fail "--version names no GL renderer"
        echo "ok: usage errors, an unwritable output, no OpenGL 4.3, SIGTERM and SIGINT, --help and --version"
        ;;
    *) fail "unknown mode $mode" ;;
esac
