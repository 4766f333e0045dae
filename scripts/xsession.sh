# SPDX-License-Identifier: GPL-3.0-or-later
# Virtual X session for running the program without a display: an X server
# with a window manager, as on a desktop (without one the program covers
# the screen by itself). Source this file, then:
#   xsession_start [WIDTHxHEIGHT]   starts both (Xvfb) and exports DISPLAY;
#                                   xsession_window_manager names the window
#                                   manager (openbox, i3, fluxbox, ratpoison
#                                   or none)
#   xsession_start_server WIDTHxHEIGHT [ARG...]   Xvfb alone, no window manager
#   xsession_start_monitors [--no-wait] WIDTHxHEIGHT[+X+Y]...   the same
#                                   with several monitors, side by side left
#                                   to right or each at its X,Y (Xorg, as
#                                   root); --no-wait starts the window
#                                   manager as soon as xrandr returns, as
#                                   session scripts do
#   xsession_add_monitor WIDTHxHEIGHT   one more monitor, right of the others
#   xsession_set_mode OUTPUT WIDTHxHEIGHT   a monitor given a mode of a new size
#   xsession_mode OUTPUT WIDTHxHEIGHT   the same mode made for it, not set; prints its name
#   xsession_own WIDTHxHEIGHT       the same for a script that owns the session
#   xsession_window PID [SECONDS]   prints the id of PID's mapped window, waiting
#   xsession_find_window PID        the same, not waiting
#   xsession_wait_line FILE PID PREFIX [SECONDS]   waits for a line of output
#   xsession_key WID KEY...         presses keys in a window (xsession_escape WID)
#   xsession_picture_shown FILE     whether a screenshot shows the finished picture
#   xsession_screenshot WID FILE    saves the finished window as a PNG
#   xsession_stop                   ends both (callers run it on exit)

xsession_pids=()

# Whether any process of the session is still there.
xsession_running()
{
    local pid
    for pid in "${xsession_pids[@]}"; do
        kill -0 "$pid" 2>/dev/null && return 0
    done
    return 1
}

xsession_stop()
{
    local pid i
    for pid in "${xsession_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    # A window manager may hang in its own shutdown once its server has
    # gone (fluxbox does): what is still there after a few seconds is killed.
    for ((i = 0; i < 50; i++)); do
        xsession_running || break
        sleep 0.1
    done
    for pid in "${xsession_pids[@]}"; do
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    xsession_pids=()
    [[ -z ${xsession_dir:-} ]] || rm -rf "$xsession_dir"
    xsession_dir=
    return 0
}

# Waits for a server started with -displayfd 3 writing into
# $xsession_dir/display, then exports DISPLAY. The file exists before the
# server is started, so reading it never fails: the server's own shell
# opens it only once it runs, which under load can be well after this
# first reads it.
xsession_wait_display()
{
    local log=$1 display= i
    for ((i = 0; i < 400; i++)); do
        display=$(cat "$xsession_dir/display" 2>/dev/null || true)
        [[ -n $display ]] && break
        sleep 0.05
    done
    if [[ -z $display ]]; then
        echo "xsession: the X server did not start:" >&2
        cat "$log" >&2
        return 1
    fi
    export DISPLAY=:$display
}

# Whether some client redirects the root window's structure requests, as
# only a window manager does. Asked without taking part: selecting the
# redirect ourselves would make a window manager that starts meanwhile
# give up.
xsession_redirected()
{
    xwininfo -root -events 2>/dev/null | grep -q 'SubstructureRedirect'
}

# The window manager: $xsession_window_manager, openbox unless the caller
# names another (i3, fluxbox, ratpoison, awesome, dwm, xmonad, twm, ctwm,
# evilwm, bspwm, herbstluftwm, matchbox), or none for a bare X server. i3
# reads $xsession_i3_config when set, else its stock configuration. Each
# runs with the stock configuration a new user has.
xsession_wm()
{
    local manager=${xsession_window_manager:-openbox} log=$xsession_dir/wm.log
    case $manager in
        openbox) openbox --sm-disable >"$log" 2>&1 & ;;
        # The stock configuration starts i3's first-run wizard, which holds
        # the keyboard until it is answered, unless the user has a
        # configuration: a private HOME gets an empty one.
        i3)
            mkdir -p "$xsession_dir/.i3"
            : >"$xsession_dir/.i3/config"
            HOME=$xsession_dir i3 -c "${xsession_i3_config:-/etc/i3/config}" >"$log" 2>&1 &
            ;;
        # Fluxbox writes its settings under HOME on its first start.
        fluxbox) HOME=$xsession_dir fluxbox >"$log" 2>&1 & ;;
        # Ratpoison tiles every window and never grants full-screen mode.
        ratpoison) HOME=$xsession_dir ratpoison >"$log" 2>&1 & ;;
        # The rest read a configuration under HOME where there is one, and
        # some write one there.
        awesome | xmonad | twm | ctwm | evilwm | herbstluftwm) HOME=$xsession_dir "$manager" >"$log" 2>&1 & ;;
        dwm) dwm >"$log" 2>&1 & ;;
        # bspwm makes one desktop a monitor by itself only when its
        # configuration says so; a new user's is Debian's example.
        bspwm)
            mkdir -p "$xsession_dir/.config/bspwm"
            cp /usr/share/doc/bspwm/examples/bspwmrc "$xsession_dir/.config/bspwm/bspwmrc"
            chmod +x "$xsession_dir/.config/bspwm/bspwmrc"
            HOME=$xsession_dir XDG_CONFIG_HOME=$xsession_dir/.config bspwm >"$log" 2>&1 &
            ;;
        matchbox) HOME=$xsession_dir matchbox-window-manager >"$log" 2>&1 & ;;
        none) return 0 ;;
        *) echo "xsession: unknown window manager $manager" >&2; return 1 ;;
    esac
    xsession_pids+=($!)
    # Ratpoison gives no EWMH name to ask wmctrl for; it answers commands,
    # once it has started (before that a command waits for ever). xmonad,
    # twm, ctwm and evilwm give none either.
    local ready=(wmctrl -m) i
    case $manager in
        ratpoison) ready=(timeout 2 ratpoison -c version) ;;
        xmonad | twm | ctwm | evilwm) ready=(xsession_redirected) ;;
    esac
    for ((i = 0; i < 400; i++)); do
        "${ready[@]}" >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    echo "xsession: the window manager $manager did not start:" >&2
    cat "$log" >&2
    return 1
}

xsession_start()
{
    xsession_start_server "${1:-1920x1080}" && xsession_wm
}

# Xvfb alone, for a client that brings its own window management; further
# arguments go to Xvfb.
xsession_start_server()
{
    local size=$1
    shift
    xsession_dir=$(mktemp -d)
    : >"$xsession_dir/display"
    # -displayfd picks a free display number and writes it once it is ready.
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset "$@" \
        3>"$xsession_dir/display" >"$xsession_dir/xvfb.log" 2>&1 &
    xsession_pids+=($!)
    xsession_wait_display "$xsession_dir/xvfb.log"
}

# Several monitors need a server with an output for each: Xvfb has a single
# output, and the toolkit counts only monitors that have one. Xorg's dummy
# driver has sixteen virtual outputs (DUMMY0 to DUMMY15); each monitor gets
# one, with a mode of its size, placed left to right along the top edge,
# or at the place its size is followed by (1920x1080+0+1024: below a
# monitor 1024 high).
xsession_start_monitors()
{
    local size width=0 height=0 wait=1 x=0 y right bottom
    if [[ ${1:-} == --no-wait ]]; then
        wait=0
        shift
    fi
    for size; do
        xsession_monitor_place "$size" "$x"
        ((right = xsession_place_x + xsession_place_width, bottom = xsession_place_y + xsession_place_height))
        ((width = right > width ? right : width, height = bottom > height ? bottom : height, x = right))
    done
    xsession_dir=$(mktemp -d)
    mkdir "$xsession_dir/xorg.conf.d"
    cat >"$xsession_dir/xorg.conf" <<END
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual $width $height
    EndSubSection
EndSection
END
    : >"$xsession_dir/display"
    Xorg -displayfd 3 -config "$xsession_dir/xorg.conf" -configdir "$xsession_dir/xorg.conf.d" \
        -logfile "$xsession_dir/xorg.log" -nolisten tcp -noreset \
        3>"$xsession_dir/display" >"$xsession_dir/xorg.out" 2>&1 &
    xsession_pids+=($!)
    xsession_wait_display "$xsession_dir/xorg.out" || return 1

    local layout=() size i
    xsession_monitor_x=0 xsession_monitor_count=0
    for size; do
        xsession_monitor_layout "$size"
        layout+=("${xsession_monitor_args[@]}")
    done
    xrandr "${layout[@]}"
    # An output that has just got its mode is reported disconnected until a
    # client probes the outputs again, and the toolkit leaves out the
    # monitors of disconnected outputs, though window managers place windows
    # on them. The count below probes them, as any plain xrandr query does.
    # Session scripts and .xinitrc files start the window manager at once;
    # with --no-wait so does this, and nothing probes.
    for ((i = 0; wait && i < 200; i++)); do
        [[ $(xrandr --listactivemonitors | sed -n 's/^Monitors: //p') == "$#" ]] && break
        sleep 0.05
    done
    xsession_wm
}

# xsession_monitor_place WIDTHxHEIGHT[+X+Y] X: the monitor's size and
# place in xsession_place_width, _height, _x and _y; without a place of its
# own, at X on the top edge.
xsession_monitor_place()
{
    local size=${1%%+*}
    xsession_place_width=${size%x*} xsession_place_height=${size#*x} xsession_place_x=$2 xsession_place_y=0
    if [[ $1 == *+*+* ]]; then
        xsession_place_y=${1##*+}
        size=${1%+*}
        xsession_place_x=${size##*+}
    fi
}

# Makes a mode of SIZE for the next output and leaves in
# xsession_monitor_args the xrandr arguments that put it right of the
# monitors before it, or at its own place.
xsession_monitor_layout()
{
    local modeline name output=DUMMY$xsession_monitor_count
    xsession_monitor_place "$1" "$xsession_monitor_x"
    modeline=$(cvt "$xsession_place_width" "$xsession_place_height" | sed -n 's/^Modeline //p' | tr -d '"')
    name=${modeline%% *}
    # The modeline is a list of words; a second monitor of the same size
    # finds the mode already made.
    # shellcheck disable=SC2086
    xrandr --newmode $modeline 2>/dev/null || true
    xrandr --addmode "$output" "$name"
    xsession_monitor_args=(--output "$output" --mode "$name" --pos "${xsession_place_x}x$xsession_place_y")
    ((xsession_monitor_x = xsession_place_x + xsession_place_width, xsession_monitor_count += 1))
}

# Adds a monitor of SIZE right of the others, as plugging one in does, with
# the screen made wide enough for it. Nothing probes the outputs once its
# mode is set.
xsession_add_monitor()
{
    local size=$1 screen
    screen=$(xdotool getdisplaygeometry)
    xsession_monitor_layout "$size"
    xrandr --fb "${xsession_monitor_x}x$((${size#*x} > ${screen#* } ? ${size#*x} : ${screen#* }))" \
        "${xsession_monitor_args[@]}"
}

# Makes a mode of SIZE for OUTPUT (DUMMY1) where the server has none, and
# prints its name, for an xrandr of the caller's own that sets it.
xsession_mode()
{
    local modeline
    modeline=$(cvt "${2%x*}" "${2#*x}" | sed -n 's/^Modeline //p' | tr -d '"')
    # shellcheck disable=SC2086
    xrandr --newmode $modeline 2>/dev/null || true
    xrandr --addmode "$1" "${modeline%% *}" 2>/dev/null || true
    echo "${modeline%% *}"
}

# Gives OUTPUT a mode of SIZE, made where the server has none, as a user's
# xrandr does; the screen takes the monitors' new bounds.
xsession_set_mode()
{
    local name
    name=$(xsession_mode "$1" "$2") && xrandr --output "$1" --mode "$name"
}

# Prints the id of PID's mapped window, if it has one yet.
xsession_find_window()
{
    local id
    id=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1 || true)
    [[ -n $id ]] && echo "$id"
}

xsession_window()
{
    local pid=$1 seconds=${2:-60} i
    for ((i = 0; i < seconds * 10; i++)); do
        xsession_find_window "$pid" && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Whether the screenshot FILE shows the finished picture: its bottom-left
# corner is paper, light, while until the toolkit presents the finished
# frame the area is dark. The picture's corner is the window's bottom-left
# one on a screen of any size.
xsession_picture_shown()
{
    local corner
    corner=$(convert "$1" -gravity SouthWest -crop 16x16+0+0 -colorspace Gray -format '%[fx:mean]' info: \
        2>/dev/null) || return 1
    awk -v c="$corner" 'BEGIN { exit !(c > 0.5) }'
}

# Saves a screenshot of window WID to FILE once the toolkit has presented the
# finished frame.
xsession_screenshot()
{
    local window=$1 file=$2 i
    for ((i = 0; i < 50; i++)); do
        import -window "$window" "png:$file" 2>/dev/null && xsession_picture_shown "$file" && return 0
        sleep 0.2
    done
    echo "xsession: the window never showed its picture" >&2
    return 1
}

# Waits until FILE holds a line starting with PREFIX, while process PID runs;
# fails when the process ends first or SECONDS (default 1800) pass.
xsession_wait_line()
{
    local file=$1 pid=$2 prefix=$3 seconds=${4:-1800} i
    for ((i = 0; i < seconds * 5; i++)); do
        grep -q "^$prefix" "$file" 2>/dev/null && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}

# For a script that owns a whole session: ignores any display it was started
# on, starts a session of SIZE, runs programs in the C locale without the
# accessibility bus, and gives a scratch folder $xsession_work; the session
# and the folder go when the script exits.
xsession_own()
{
    unset DISPLAY
    xsession_work=$(mktemp -d)
    trap 'xsession_stop; rm -rf "$xsession_work"' EXIT
    export LC_ALL=C NO_AT_BRIDGE=1
    xsession_start "$1"
}

# Presses KEYs (xdotool names) in window WID, focusing it first.
xsession_key()
{
    local window=$1
    shift
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    xdotool key "$@"
}

xsession_escape()
{
    xsession_key "$1" Escape
}
