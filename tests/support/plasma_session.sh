# SPDX-License-Identifier: GPL-3.0-or-later
# A real Plasma session for the wallpaper program's tests: KWin and
# Plasma's shell, run headless as an unprivileged user (nobody when the
# test is root: Plasma's services refuse nothing to root, but the session
# is a user's) with a session bus, HOME and XDG_RUNTIME_DIR of their own
# in the test's folder. Sourced after tests/e2e/lib.sh.
#   plasma_session_wayland SCALE...   kwin_wayland with one 1920x1080
#       output for each SCALE, each set to it before the shell starts, then
#       the shell; the outputs' names in plasma_outputs. KWin 5 renders
#       its virtual outputs (Virtual-0, Virtual-1, ...) with OpenGL on the
#       CPU and answers screenshots of them. KWin 6's virtual outputs
#       have OpenGL only on a DRM render node, which a machine without a
#       GPU has not, and without OpenGL KWin takes no screenshot: there
#       KWin runs windowed on Xvfb instead, each output (X11-0, X11-1, ...)
#       a window of the X server, side by side, composited on the CPU,
#       whose pixels the X server gives
#   plasma_session_x11                kwin_x11 on the X server in $DISPLAY,
#       then the shell
#   plasma_shell_start, plasma_shell_stop   the shell alone, as a restart
#   in_plasma COMMAND...   COMMAND as the session's user, in its environment
#   plasma_script          the script on standard input, run in the shell
#   plasma_screenshot NAME FILE   output NAME at its own pixels; on X11
#       the part X,Y,WIDTHxHEIGHT of the screen
#   plasma_session_stop    ends it all; the test's cleanup runs it
# The shell shows no notification (its do-not-disturb is on), so that none
# covers a desktop that a test compares, and no animation (the user's
# "instant" animation speed), so that a new wallpaper is shown as soon as
# it is loaded; the bus starts no service but the activity manager,
# without which the shell does not load its desktops.
# Exports plasma_home (the user's HOME, with .config/ in it), plasma_outputs and
# plasma_runtime.
plasma_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$plasma_dir/private_bus.sh"
session_user
plasma_as_user=("${as_user[@]}")
plasma_owner=$owner
plasma_home=$work/plasma_home
plasma_runtime=$work/plasma_runtime
plasma_env=()
plasma_pids=() plasma_shell_pid=
plasma_outputs=()
# The X windows of KWin's windowed outputs, by output; none where KWin
# takes the screenshots itself.
declare -A plasma_output_windows=()
# KWin's release, from its package: 5 or 6.
plasma_kwin_major=$(dpkg-query -W -f='${Version}' kwin-wayland 2>/dev/null | sed 's/^[0-9]*://; s/\..*//')

# The session's environment, nothing of the test's: the user's folders,
# the bus, the display, KWin's screenshots for the tests, and the
# sanitizers' options of a sanitized build.
plasma_environment()
{
    plasma_env=(PATH=/usr/bin:/bin HOME="$plasma_home" XDG_RUNTIME_DIR="$plasma_runtime" LC_ALL=C
                XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true XDG_SESSION_TYPE="$1"
                DBUS_SESSION_BUS_ADDRESS="unix:path=$plasma_runtime/bus" KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1
                "${sanitizers[@]}")
    if [[ $1 == wayland ]]; then
        plasma_env+=(WAYLAND_DISPLAY=wayland-plasma QT_QPA_PLATFORM=wayland)
    else
        plasma_env+=(DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb)
    fi
}

in_plasma()
{
    "${plasma_as_user[@]}" env -i "${plasma_env[@]}" "$@"
}

# The user's folders, the shell's settings, and the bus with its one
# service; $1 is wayland or x11.
plasma_prepare()
{
    plasma_environment "$1"
    mkdir -m 0700 "$plasma_runtime"
    mkdir -p "$plasma_home/.config" "$work/plasma_services"
    printf '[DoNotDisturb]\nUntil=2100,1,1,0,0,0\n' >"$plasma_home/.config/plasmanotifyrc"
    printf '[KDE]\nAnimationDurationFactor=0\n' >"$plasma_home/.config/kdeglobals"
    ln -s /usr/share/dbus-1/services/org.kde.ActivityManager.service "$work/plasma_services/"
    chown -R "$plasma_owner" "$plasma_runtime" "$plasma_home"
    bus_daemon_start session "$plasma_runtime/bus" "$work/plasma_services" plasma_bus in_plasma
    plasma_pids+=("$bus_daemon_pid")
}

# Whether the shell has loaded a desktop for each of COUNT screens.
plasma_desktops_loaded()
{
    local count=$1 screens
    screens=$(plasma_script 2>/dev/null <<'END'
desktops().forEach(function (d) { if (d.screen >= 0) print(d.screen + "\n"); });
END
             ) || return 1
    [[ $(sort -u <<<"$screens" | grep -c .) == "$count" ]]
}

# Whether the shell answers scripts with the refusal of its
# administrator's policies.
plasma_shell_refusing()
{
    ! plasma_script </dev/null 2>"$work/plasma_refusal" &&
        grep -qx 'Administrative policies prevent script execution' "$work/plasma_refusal"
}

# The shell, started and waited for until it has a desktop on every screen;
# with --refusing, until it refuses scripts, as its settings make it.
plasma_screens=1
plasma_shell_start()
{
    local ready=(plasma_desktops_loaded "$plasma_screens") what="a desktop for each of $plasma_screens screens"
    [[ ${1:-} != --refusing ]] || ready=(plasma_shell_refusing) what="the refusal of scripts"
    # The activity manager takes the bus's environment: without the
    # display in it, it aborts, and the shell loads no desktop.
    in_plasma dbus-update-activation-environment --all
    # Not through in_plasma, whose subshell would be $!: the shell's own.
    "${plasma_as_user[@]}" env -i "${plasma_env[@]}" plasmashell >>"$work/plasmashell.log" 2>&1 &
    plasma_shell_pid=$!
    local start=$SECONDS
    until "${ready[@]}"; do
        kill -0 "$plasma_shell_pid" 2>/dev/null || fail "Plasma's shell ended"
        ((SECONDS - start < 90)) || fail "Plasma's shell gave no $what"
        sleep 0.5
    done
}

plasma_shell_stop()
{
    [[ -n $plasma_shell_pid ]] || return 0
    kill "$plasma_shell_pid" 2>/dev/null || true
    wait "$plasma_shell_pid" 2>/dev/null || true
    plasma_shell_pid=
    # Gone from the bus too, so that the next run finds no shell.
    local i
    for ((i = 0; i < 100; i++)); do
        in_plasma gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
            -m org.freedesktop.DBus.NameHasOwner org.kde.plasmashell 2>/dev/null | grep -q false && return 0
        sleep 0.1
    done
    fail "Plasma's shell is still on the bus"
}

plasma_session_wayland()
{
    local scales=("$@") i
    plasma_screens=${#scales[@]}
    if ! command -v kscreen-doctor >/dev/null; then
        local package=libkscreen-bin
        [[ $plasma_kwin_major != 5 ]] || package=libkf5screen-bin
        fail "no kscreen-doctor ($package) to set the outputs' scales"
    fi
    plasma_prepare wayland
    shown_logs+=("$work/kwin.log" "$work/plasmashell.log")
    # A copy of KWin, without the file capability the installed one has,
    # which a container may refuse to run.
    cp /usr/bin/kwin_wayland "$work/kwin_wayland"
    local backend=(--virtual) name=Virtual
    if [[ $plasma_kwin_major != 5 ]]; then
        xsession_start_server "$((1920 * ${#scales[@]}))x1080" || fail "Xvfb did not start"
        backend=(--x11-display "$DISPLAY") name=X11
    fi
    in_plasma DISPLAY="${DISPLAY:-}" "$work/kwin_wayland" "${backend[@]}" --width 1920 --height 1080 \
        --output-count "${#scales[@]}" --socket wayland-plasma --no-lockscreen --no-global-shortcuts \
        >"$work/kwin.log" 2>&1 &
    plasma_pids+=($!)
    for ((i = 0; i < 200; i++)); do
        [[ -S $plasma_runtime/wayland-plasma ]] && break
        sleep 0.05
    done
    [[ -S $plasma_runtime/wayland-plasma ]] || fail "KWin made no Wayland socket"
    plasma_outputs=()
    for ((i = 0; i < ${#scales[@]}; i++)); do
        plasma_outputs+=("$name-$i")
    done
    [[ $name != X11 ]] || plasma_place_windows
    for ((i = 0; i < ${#scales[@]}; i++)); do
        [[ ${scales[i]} == 1 ]] && continue
        in_plasma kscreen-doctor "output.${plasma_outputs[i]}.scale.${scales[i]}" >>"$work/kwin.log" 2>&1 ||
            fail "kscreen-doctor did not set ${plasma_outputs[i]}'s scale to ${scales[i]}"
    done
    plasma_shell_start
}

# KWin's windowed outputs side by side on the X server, each window at its
# output's place; KWin makes them in the outputs' order, so that their ids
# rise with it.
plasma_place_windows()
{
    local windows=() start=$SECONDS i
    until ((${#windows[@]} == ${#plasma_outputs[@]})); do
        ((SECONDS - start < 30)) || fail "KWin made ${#windows[@]} output windows, not ${#plasma_outputs[@]}"
        sleep 0.1
        mapfile -t windows < <(xwininfo -root -children | awk '/"KDE Wayland Compositor/ { print $1 }' |
                                   while read -r id; do printf '%d %s\n' "$id" "$id"; done | sort -n | cut -d' ' -f2)
    done
    for ((i = 0; i < ${#windows[@]}; i++)); do
        xdotool windowmove "${windows[i]}" $((1920 * i)) 0 || fail "the window of ${plasma_outputs[i]} did not move"
        plasma_output_windows[${plasma_outputs[i]}]=${windows[i]}
    done
}

plasma_session_x11()
{
    plasma_screens=$(xrandr --listactivemonitors | sed -n 's/^Monitors: //p')
    plasma_prepare x11
    shown_logs+=("$work/kwin.log" "$work/plasmashell.log")
    in_plasma kwin_x11 >"$work/kwin.log" 2>&1 &
    plasma_pids+=($!)
    local start=$SECONDS
    until in_plasma gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
              -m org.freedesktop.DBus.NameHasOwner org.kde.KWin 2>/dev/null | grep -q true; do
        ((SECONDS - start < 60)) || fail "kwin_x11 did not start"
        sleep 0.2
    done
    plasma_shell_start
}

plasma_script()
{
    in_plasma "$plasma_dir/plasma_shell.py" script
}

plasma_screenshot()
{
    local window=${plasma_output_windows[$1]:-}
    if [[ -n $window ]]; then
        # The PNG without dates, so that the same pixels are the same bytes.
        import -window "$window" -define png:exclude-chunks=date,time "png:$2"
        return
    fi
    in_plasma "$plasma_dir/plasma_shell.py" screenshot "$1" "$2"
}

# The session's processes, the bus's services among them, which the bus
# starts apart from itself: found by the session's runtime folder.
plasma_session_processes()
{
    local pid
    for pid in $(pgrep -u "${plasma_owner%%:*}" 2>/dev/null); do
        { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$plasma_runtime" && echo "$pid"
    done
    return 0
}

plasma_session_stop()
{
    local pids i
    [[ -d $plasma_runtime ]] || return 0
    pids=$(plasma_session_processes)
    [[ -z $pids ]] || kill $pids 2>/dev/null || true
    for ((i = 0; i < 50; i++)); do
        pids=$(plasma_session_processes)
        [[ -n $pids ]] || break
        sleep 0.1
    done
    [[ -z $pids ]] || kill -9 $pids 2>/dev/null || true
    for pid in "${plasma_pids[@]}" $plasma_shell_pid; do
        wait "$pid" 2>/dev/null || true
    done
    return 0
}
