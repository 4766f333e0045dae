# Virtual X session for running the program without a display: an Xvfb
# server with a window manager (without one, full-screen mode never takes
# effect and the program never draws). Source this file, then:
#   xsession_start [WIDTHxHEIGHT]   starts both and exports DISPLAY
#   xsession_own WIDTHxHEIGHT       the same for a script that owns the session
#   xsession_window PID [SECONDS]   prints the id of PID's mapped window
#   xsession_wait_line FILE PID PREFIX [SECONDS]   waits for a line of output
#   xsession_key WID KEY...         presses keys in a window (xsession_escape WID)
#   xsession_screenshot WID FILE    saves the finished window as a PNG
#   xsession_stop                   ends both (callers run it on exit)

xsession_pids=()

xsession_stop()
{
    local pid
    for pid in "${xsession_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${xsession_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    xsession_pids=()
    [[ -z ${xsession_dir:-} ]] || rm -rf "$xsession_dir"
    xsession_dir=
    return 0
}

xsession_start()
{
    local size=${1:-1920x1080} display
    xsession_dir=$(mktemp -d)
    # -displayfd picks a free display number and writes it once it is ready.
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset \
        3>"$xsession_dir/display" >"$xsession_dir/xvfb.log" 2>&1 &
    xsession_pids+=($!)
    local i
    for ((i = 0; i < 200; i++)); do
        display=$(cat "$xsession_dir/display" 2>/dev/null)
        [[ -n $display ]] && break
        sleep 0.05
    done
    if [[ -z $display ]]; then
        echo "xsession: Xvfb did not start:" >&2
        cat "$xsession_dir/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=:$display
    openbox --sm-disable >"$xsession_dir/openbox.log" 2>&1 &
    xsession_pids+=($!)
    for ((i = 0; i < 200; i++)); do
        wmctrl -m >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    echo "xsession: the window manager did not start:" >&2
    cat "$xsession_dir/openbox.log" >&2
    return 1
}

xsession_window()
{
    local pid=$1 seconds=${2:-60} id i
    for ((i = 0; i < seconds * 10; i++)); do
        id=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
        [[ -n $id ]] && { echo "$id"; return 0; }
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Saves a screenshot of window WID to FILE once the toolkit has presented the
# finished frame (until then the window shows no paper: its corner is dark).
xsession_screenshot()
{
    local window=$1 file=$2 i corner
    for ((i = 0; i < 50; i++)); do
        import -window "$window" "png:$file"
        corner=$(convert "$file" -crop 16x16+0+0 -colorspace Gray -format '%[fx:mean]' info:)
        awk -v c="$corner" 'BEGIN { exit !(c > 0.5) }' && return 0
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
