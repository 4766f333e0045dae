# SPDX-License-Identifier: GPL-3.0-or-later
# The program's GL calls, recorded by apitrace in a real run and checked by
# check_gl_trace.py:
#   gl_trace.sh PROGRAM DIR full     a whole run on a 1920x1080 screen: the
#       shader build order, the caption texture, the 27 strips, no viewport
#       or clear of the program's, nothing drawn in the first full-width
#       render
#   gl_trace.sh PROGRAM DIR narrow   a screen one pixel too narrow, 1919
#       wide: the program makes no GL call at all
# The run is ended with SIGTERM: the tracer's signal handler writes out its
# buffer, which the program's own direct exit would skip.
source "$(dirname "$0")/lib.sh" "$1" "$2"
mode=$3

traced=(glViewport glClear glClearBufferfv glScissor glDrawArrays glFinish glCreateShader glCompileShader
        glAttachShader glTexParameteri glTexImage2D glGenerateMipmap glUseProgram)
# Any call the program makes gets a backtrace, so one that should not be
# there shows too.
[[ $mode == narrow ]] && traced+=(glEnable glBindVertexArray glGenTextures glBindTexture glGenVertexArrays
                                  glCreateProgram glLinkProgram glShaderSource)
case $mode in
    full) xsession_start 1920x1080 ;;
    narrow) xsession_start 1919x1080 ;;
    *) fail "unknown mode $mode" ;;
esac
trace=$work/run.trace
APITRACE_BACKTRACE="${traced[*]}" apitrace trace -o "$trace" "$program" >"$work/out" 2>"$work/err" &
tracer=$!
# The program runs as the tracer's child.
for ((i = 0; i < 100; i++)); do
    program_pid=$(pgrep -P "$tracer" | head -n 1 || true)
    [[ -n $program_pid ]] && break
    sleep 0.1
done
[[ -n $program_pid ]] || fail "the tracer started no program"
wait_window
if [[ $mode == full ]]; then
    expect_geometry 0,0 1920x1080
    wait_timing_line
    wait_picture "$work/shot.png"
else
    expect_geometry 0,0 1919x1080
    # Time for the toolkit's frames; the program would have drawn by now.
    sleep 5
    expect_running
    [[ ! -s $work/out ]] || fail "something was printed"
fi
kill -TERM "$program_pid"
wait_exit 30
wait "$tracer" 2>/dev/null || true
[[ -s $trace ]] || fail "no trace was written"
apitrace dump --color=never "$trace" >"$work/dump.txt" 2>"$work/dump.err" || { cat "$work/dump.err" >&2; fail "dump"; }
python3 "$e2e_dir/check_gl_trace.py" "$mode" "$work/dump.txt" || { cp "$work/dump.txt" "$artifacts/gl_trace_$mode.txt"; fail "the GL calls are not right (dump: $artifacts/gl_trace_$mode.txt)"; }
echo "ok: $mode"
