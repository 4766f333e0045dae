# SPDX-License-Identifier: GPL-3.0-or-later
# The monitor layouts that the window program's tests and the wallpaper
# program's run under, the same in both, and headless sway started with
# one. Source after lib.sh:
#   sway_layout ROW      sway_outputs: one 'output' line's settings for
#                        each of the row's outputs, HEADLESS-1 first
#   xorg_layout NAME     xorg_monitors: the sizes and places for
#                        xsession_start_monitors; xorg_scale: the window
#                        scale the row runs the program at
#   start_sway [LINE...] sway with $sway_outputs and the extra
#                        configuration lines, on $runtime/wayland-1
#   mutter_layout ROW    mutter_monitors: "SIZE X Y SCALE" for each of the
#                        row's virtual monitors, Meta-0 first
#   start_mutter         headless mutter with $mutter_monitors, in its
#                        default layout, on $runtime/wayland-1
#   weston_layout ROW    weston_output: its one headless output's options
#   start_weston_output  weston with $weston_output on $runtime/wayland-1
#   in_session COMMAND...   execs COMMAND in that compositor's session
#   comma_locale         comma_numbers: the settings of a locale whose
#                        decimal point is a comma, made in $work, for a
#                        program whose scales must still read 1.25
# sway, mutter and weston refuse to run as root: as root they run as
# nobody, and so must every client of them.
source "$(dirname "${BASH_SOURCE[0]}")/../support/private_bus.sh"

sway_layout()
{
    case $1 in
        sway) sway_outputs=("mode 1920x1080 scale 1") ;;
        sway_scale2) sway_outputs=("mode 2560x1600 scale 2") ;;
        sway_scale125) sway_outputs=("mode 2560x1440 scale 1.25") ;;
        sway_scale150) sway_outputs=("mode 2560x1440 scale 1.5") ;;
        sway_scale150_4k) sway_outputs=("mode 3840x2160 scale 1.5") ;;
        sway_scale175_4k) sway_outputs=("mode 3840x2160 scale 1.75") ;;
        sway_scale125_turned) sway_outputs=("mode 2560x1440 transform 90 scale 1.25") ;;
        sway_two_scales) sway_outputs=("mode 1280x1024 scale 1 position 0 0" "mode 2560x1600 scale 2 position 1280 0") ;;
        sway_stacked) sway_outputs=("mode 1280x1024 scale 1 position 0 0" "mode 2560x1440 scale 1.5 position 0 1024") ;;
        sway_turned_beside)
            sway_outputs=("mode 1280x1024 scale 1 position 0 0"
                          "mode 2560x1440 transform 90 scale 1.25 position 1280 0")
            ;;
        *) return 1 ;;
    esac
}

# mutter's own default layout ("physical"), in device pixels: a monitor at
# scale 2 is as large there as its mode, and the one right of it starts
# where that mode ends.
mutter_layout()
{
    case $1 in
        mutter_scale2) mutter_monitors=("2560x1600 0 0 2") ;;
        mutter_two) mutter_monitors=("1280x1024 0 0 1" "1920x1080 1280 0 1") ;;
        mutter_two_scales) mutter_monitors=("2560x1600 0 0 2" "1920x1080 2560 0 1") ;;
        *) return 1 ;;
    esac
}

# weston's headless backend makes one output, named headless.
weston_layout()
{
    case $1 in
        weston_scale2) weston_output=(--width=1600 --height=900 --scale=2) ;;
        *) return 1 ;;
    esac
}

# Xorg's dummy driver turns no output (RandR refuses a rotation there): an
# upright monitor is a mode of that shape, which is what the server's
# monitor list then holds for a turned one too.
xorg_layout()
{
    xorg_scale=1
    case $1 in
        # monitors.sh runs the window program on it as narrow_first.
        beside) xorg_monitors=(1280x1024 1920x1080) ;;
        stacked) xorg_monitors=(1280x1024+0+0 1920x1080+0+1024) ;;
        upright) xorg_monitors=(1280x1024 1080x1920) ;;
        stacked_scaled)
            xorg_monitors=(2560x1600+0+0 2560x1440+0+1600)
            xorg_scale=2
            ;;
        *) return 1 ;;
    esac
}

# A compositor's environment: its user's own, nothing of this session's;
# its logs are opened here, where the user cannot write. Run in the
# background, it becomes the command, so $! is the command's own pid.
in_session()
{
    exec "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime" LC_ALL=C NO_AT_BRIDGE=1 "$@"
}

wait_socket()
{
    local i
    for ((i = 0; i < 200; i++)); do
        [[ -S $runtime/$1 ]] && return 0
        sleep 0.05
    done
    cat "$work"/*.log >&2 2>/dev/null
    fail "the compositor made no socket $1"
}

# The compositor's user, and its private runtime folder, also its home.
make_runtime()
{
    session_user
    runtime=$work/runtime
    mkdir -m 0700 "$runtime"
    [[ -z ${as_user[*]} ]] || chown nobody:nogroup "$runtime"
}

start_sway()
{
    local i line
    make_runtime
    echo "default_border none" >"$work/sway.conf"
    for ((i = 0; i < ${#sway_outputs[@]}; i++)); do
        echo "output HEADLESS-$((i + 1)) ${sway_outputs[i]}" >>"$work/sway.conf"
    done
    for line; do
        echo "$line" >>"$work/sway.conf"
    done
    chmod 0644 "$work/sway.conf"
    in_session WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=${#sway_outputs[@]} WLR_RENDERER=pixman \
        WLR_LIBINPUT_NO_DEVICES=1 sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
    xsession_pids+=($!)
    wait_socket wayland-1
}

start_weston_output()
{
    make_runtime
    in_session weston --backend=headless-backend.so "${weston_output[@]}" --socket=wayland-1 --idle-time=0 \
        >"$work/weston.log" 2>&1 &
    xsession_pids+=($!)
    shown_logs+=("$work/weston.log")
    wait_socket wayland-1
}

# mutter reads the monitors' places and scales from monitors.xml, each
# virtual monitor named by its connector, vendor, product and serial.
# Without a system bus of its own it dies on logind; without a session
# bus it cannot take its names; settings are its defaults, in memory.
start_mutter()
{
    local i size place_x place_y scale
    make_runtime
    mkdir -p "$runtime/.config"
    {
        echo '<monitors version="2"><configuration>'
        for ((i = 0; i < ${#mutter_monitors[@]}; i++)); do
            read -r size place_x place_y scale <<<"${mutter_monitors[i]}"
            echo "<logicalmonitor><x>$place_x</x><y>$place_y</y><scale>$scale</scale>"
            ((i > 0)) || echo "<primary>yes</primary>"
            echo "<monitor><monitorspec><connector>Meta-$i</connector><vendor>MetaVendor</vendor>"
            echo "<product>MetaVirtualMonitor</product><serial>0x0$i</serial></monitorspec>"
            echo "<mode><width>${size%x*}</width><height>${size#*x}</height><rate>60.000</rate></mode>"
            echo "</monitor></logicalmonitor>"
        done
        echo '</configuration></monitors>'
    } >"$runtime/.config/monitors.xml"
    [[ -z ${as_user[*]} ]] || chown -R nobody:nogroup "$runtime/.config"
    # Buses of the compositor's user that start no service.
    bus_daemon_start system "$runtime/system_bus" "" system_bus "${as_user[@]}"
    xsession_pids+=("$bus_daemon_pid")
    bus_daemon_start session "$runtime/session_bus" "" session_bus "${as_user[@]}"
    xsession_pids+=("$bus_daemon_pid")
    local virtual=()
    for ((i = 0; i < ${#mutter_monitors[@]}; i++)); do
        virtual+=(--virtual-monitor "${mutter_monitors[i]%% *}")
    done
    in_session DBUS_SYSTEM_BUS_ADDRESS="unix:path=$runtime/system_bus" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/session_bus" GSETTINGS_BACKEND=memory \
        mutter --headless --wayland --no-x11 --wayland-display=wayland-1 "${virtual[@]}" >"$work/mutter.log" 2>&1 &
    xsession_pids+=($!)
    shown_logs+=("$work/mutter.log")
    wait_socket wayland-1
}

comma_locale()
{
    mkdir -p "$work/locale"
    localedef -i de_DE -f UTF-8 "$work/locale/de_DE.UTF-8" 2>"$work/localedef.log" ||
        { cat "$work/localedef.log" >&2; fail "no de_DE locale made (the locales package)"; }
    chmod -R a+rX "$work/locale"
    comma_numbers=(LOCPATH="$work/locale" LC_ALL=de_DE.UTF-8)
}
