# SPDX-License-Identifier: GPL-3.0-or-later
# The program as a Wayland client, in a Wayland compositor (weston) whose
# output is a 1920x1080 window in a virtual X server; keys reach it through
# that window. The program sees no X display at all.
#   wayland.sh PROGRAM DIR full     the picture, checked on the compositor's
#       own screenshot, then Escape: status 0
#   wayland.sh PROGRAM DIR escape   Escape during the pass: status 0, no
#       timing line
#   wayland.sh PROGRAM DIR no_gl    GL turned off in the toolkit: one line
#       on standard error, status 1
#   wayland.sh PROGRAM_WITH_TEST_HOOKS DIR two_outputs   a 1280x1024 output
#       and a 1920x1080 one: the window goes full-screen on the wide one,
#       where the first strip is drawn, and never says it waits
source "$(dirname "$0")/lib.sh" "$1" "$2"
mode=$3

# The compositor's runtime directory must be private to its user.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
socket=stillframe-test
# --debug allows the screenshot protocol; --no-config keeps any user
# configuration out, and a configuration of the test's own replaces it.
if [[ $mode == two_outputs ]]; then
    xsession_start_server 3840x1200
    cat >"$work/weston.ini" <<'END'
[output]
name=X1
mode=1280x1024

[output]
name=X2
mode=1920x1080
END
    outputs=(--output-count=2 --config="$work/weston.ini")
else
    xsession_start_server 1920x1080
    outputs=(--width=1920 --height=1080 --no-config)
fi
weston --backend=x11-backend.so "${outputs[@]}" --socket="$socket" --idle-time=0 \
    --debug --log="$work/weston.log" >/dev/null 2>&1 &
xsession_pids+=($!)
for ((i = 0; i < 200; i++)); do
    [[ -S $XDG_RUNTIME_DIR/$socket ]] && xdotool search --name 'Weston Compositor' >/dev/null 2>&1 && break
    sleep 0.05
done
[[ -S $XDG_RUNTIME_DIR/$socket ]] || { cat "$work/weston.log" >&2; fail "the compositor did not start"; }

capture()
{
    local shots=$work/shots
    rm -rf "$shots"
    mkdir "$shots"
    (cd "$shots" && WAYLAND_DISPLAY=$socket weston-screenshooter >/dev/null 2>&1) || return 1
    mv "$shots"/*.png "$1" 2>/dev/null
}

# Keys go to the compositor's window under the pointer.
press()
{
    xdotool mousemove 960 540
    xdotool key "$@"
}

if [[ $mode == full ]]; then
    start_program -u DISPLAY GDK_BACKEND=wayland WAYLAND_DISPLAY="$socket"
    wait_timing_line
    wait_picture "$artifacts/wayland.png"
    check_picture "$artifacts/wayland.png"
    expect_quiet_run
    press Escape
    expect_exit 0 30
    [[ $(timing_lines) == 1 ]] || fail "not exactly one timing line"
    echo "ok: $(cat "$work/out")"
elif [[ $mode == two_outputs ]]; then
    start_program -u DISPLAY GDK_BACKEND=wayland WAYLAND_DISPLAY="$socket" STILLFRAME_TEST_STRIP_MS=100
    expect_drawing_then_escape
    echo "ok: $(strips) strips drawn"
elif [[ $mode == no_gl ]]; then
    start_program -u DISPLAY GDK_BACKEND=wayland WAYLAND_DISPLAY="$socket" GDK_GL=disable
    expect_exit 1 60
    [[ $(cat "$work/err") == "stillframe: cannot create an OpenGL context: GL support disabled via GDK_DEBUG" ]] ||
        fail "not the one line naming the reason"
    [[ ! -s $work/out ]] || fail "something was printed on standard output"
    echo "ok: $(cat "$work/err")"
else
    start_program -u DISPLAY GDK_BACKEND=wayland WAYLAND_DISPLAY="$socket" STILLFRAME_TEST_STRIP_MS=200
    expect_escape_ends_pass
fi
