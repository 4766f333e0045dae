# SPDX-License-Identifier: GPL-3.0-or-later
# weston for the wallpaper tests, as a Wayland compositor that is none of
# the desktops the program knows. Sourced after tests/e2e/lib.sh.

# weston, headless, one 1600x900 output, on the socket wayland-test in
# $runtime. weston refuses root: as root it runs as nobody, and so must
# the program there (as_user), with folders of that user's ($work/user).
start_weston()
{
    session_user
    runtime=$work/runtime
    mkdir -m 0700 "$runtime" "$work/user"
    [[ -z ${as_user[*]} ]] || chown nobody:nogroup "$runtime" "$work/user"
    "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime" \
        weston --backend=headless-backend.so --width=1600 --height=900 --socket=wayland-test --idle-time=0 \
        >"$work/user/weston.log" 2>&1 &
    # Ended with the session's own processes.
    xsession_pids+=($!)
    local i
    for ((i = 0; i < 200; i++)); do
        [[ -S $runtime/wayland-test ]] && return 0
        sleep 0.05
    done
    cat "$work/user/weston.log" >&2
    fail "weston did not start"
}
