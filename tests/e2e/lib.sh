# SPDX-License-Identifier: GPL-3.0-or-later
# Helpers for the window tests. Each test runs the real program in a virtual
# session of its own. Source with: source lib.sh PROGRAM ARTIFACT_DIR
#
# A test that cannot pass fails soon, not at ctest's time-out. Every wait on
# the program fails at once when the program ends, and also:
# - when it has used more than cpu_limit seconds of CPU time. The picture
#   costs about 70 s of CPU at 2 renderer threads and 90 s at 16 on this
#   machine's llvmpipe, and the same work on any core count; the bound is
#   ten times that, so a slow or busy machine only takes longer to reach it;
# - when it has used less than 0.2 s of CPU time in idle_limit seconds: a
#   program that draws is never idle, so it has stopped working (a timing
#   line never flushed, a window that never went full-screen);
# - when the wait has lasted deadline seconds of wall time, saying what it
#   waited for and what it saw. With the stand-in picture every outcome
#   comes within seconds, so its deadline is short: a program that keeps
#   asking the window manager and never draws fails there, not at ctest's
#   time-out. With the real picture it is a bound well past the slowest
#   whole render on a loaded 2-core machine.
set -euo pipefail
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$e2e_dir/../../scripts/xsession.sh"

program=$1
artifacts=$2
mkdir -p "$artifacts"
work=$(mktemp -d)
# The C locale for the timing line's decimal point; no accessibility bus.
# The session is the test's own: the toolkit must not take the user's
# Wayland desktop instead of it.
export LC_ALL=C NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY GDK_BACKEND
# Nor the user's session bus: the program's desktop notifications go to a
# bus that is not there, unless a test starts one of its own.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no_bus
# A run in an environment of its own (env -i) keeps the sanitizers'
# options of a sanitized build's run (scripts/sanitize.sh): "${sanitizers[@]}".
sanitizers=()
[[ -z ${ASAN_OPTIONS:-} ]] || sanitizers+=(ASAN_OPTIONS="$ASAN_OPTIONS")
[[ -z ${UBSAN_OPTIONS:-} ]] || sanitizers+=(UBSAN_OPTIONS="$UBSAN_OPTIONS")
program_pid=
cpu_limit=900
idle_limit=20
if [[ ${STILLFRAME_TEST_PICTURE:-} == stand_in ]]; then
    deadline=90
else
    deadline=1500
fi
# Set by the test runner: the screenshot and cursor checks, the golden picture.
screenshot_check=${STILLFRAME_SCREENSHOT_CHECK:-}
cursor_check=${STILLFRAME_CURSOR_CHECK:-}
golden=${STILLFRAME_GOLDEN:-}

cleanup()
{
    [[ -n $program_pid ]] && kill -9 "$program_pid" 2>/dev/null || true
    xsession_stop
    rm -rf "$work" ${reachable_dir:+"$reachable_dir"}
    return 0
}
trap cleanup EXIT

# Where the test is root, compositors and desktops run as nobody (sway,
# cage and weston refuse root), and so do the programs they start; but a
# clone in a folder that only root may enter (root's home, mode 0700)
# keeps its build tree from nobody. There, each program such a test runs
# is a copy in a folder of the test's own that nobody may enter, under
# its own name; elsewhere the program itself.
#   reachable VARIABLE   the program (or script) VARIABLE names, or
#                        nobody's copy of it
reachable_dir=
reachable()
{
    local -n file=$1
    local may=-r
    [[ $(id -u) -eq 0 ]] || return 0
    [[ ! -x $file ]] || may=-x
    ! setpriv --reuid=nobody --regid=nogroup --clear-groups test "$may" "$file" 2>/dev/null || return 0
    if [[ -z $reachable_dir ]]; then
        reachable_dir=$(mktemp -d)
        chmod 0711 "$reachable_dir"
    fi
    install -m 0755 "$file" "$reachable_dir/"
    file=$reachable_dir/$(basename "$file")
}
reachable program
[[ -z ${STILLFRAME_NOTIFICATION_SERVICE:-} ]] || reachable STILLFRAME_NOTIFICATION_SERVICE

# session_user: the user such a test's session runs as, nobody where the
# test is root, else the test's own: as_user, the command that runs another
# as that user (none for the test's own), and owner, its user:group for
# chown; $work made passable for it.
session_user()
{
    as_user=()
    owner=$(id -un):$(id -gn)
    if [[ $(id -u) -eq 0 ]]; then
        as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
        owner=nobody:nogroup
        chmod 0711 "$work"
    fi
}

# Logs of the session's own programs that a failure shows too.
shown_logs=()

show_output()
{
    local log
    echo "--- standard output:" >&2
    cat "$work/out" >&2 2>/dev/null || true
    echo "--- standard error:" >&2
    cat "$work/err" >&2 2>/dev/null || true
    for log in "${shown_logs[@]}"; do
        echo "--- $log:" >&2
        cat "$log" >&2 2>/dev/null || true
    done
}

fail()
{
    echo "FAIL: $*" >&2
    show_output
    exit 1
}

# start_program [ENV=VALUE ...] [-- ARG ...]: the program in the background,
# its output in $work/out and $work/err.
start_program()
{
    local settings=()
    while (($#)) && [[ $1 != -- ]]; do
        settings+=("$1")
        shift
    done
    (($#)) && shift
    env "${settings[@]}" "$program" "$@" >"$work/out" 2>"$work/err" &
    program_pid=$!
}

# Waits up to SECONDS for the program to end; its status lands in $status.
wait_exit()
{
    local seconds=$1 i
    for ((i = 0; i < seconds * 10; i++)); do
        if ! kill -0 "$program_pid" 2>/dev/null; then
            status=0
            wait "$program_pid" || status=$?
            program_pid=
            return 0
        fi
        sleep 0.1
    done
    fail "the program was still running after $seconds s"
}

expect_exit()
{
    local expected=$1 seconds=$2
    wait_exit "$seconds"
    [[ $status == "$expected" ]] || fail "exit status $status, expected $expected"
}

# expect_within SECONDS START WHAT: no more than SECONDS have passed since
# START (an $EPOCHREALTIME): for a wait the manual bounds.
expect_within()
{
    local took
    took=$(awk -v start="$2" -v now="$EPOCHREALTIME" 'BEGIN { printf "%.1f", now - start }')
    echo "$3 took $took s"
    awk -v took="$took" -v most="$1" 'BEGIN { exit !(took <= most) }' || fail "$3 took $took s, more than $1 s"
}

expect_running()
{
    kill -0 "$program_pid" 2>/dev/null || { wait_exit 1; fail "the program ended (status $status)${1:+ $1}"; }
}

# CPU time the program has used, all its threads (the renderer's too), in
# hundredths of a second; 0 once it has gone.
cpu_centiseconds()
{
    awk -v tick="$(getconf CLK_TCK)" '{ print int(($14 + $15) * 100 / tick) }' "/proc/$program_pid/stat" \
        2>/dev/null || echo 0
}

# What the program has shown so far, for a wait that gives up.
seen_so_far()
{
    local cpu place="not seen"
    cpu=$(cpu_centiseconds)
    [[ -n ${window:-} ]] && place="at $(window_geometry)"
    printf '%d.%02d s of CPU time used, %s strips counted, the window %s' $((cpu / 100)) $((cpu % 100)) \
        "$(strips)" "$place"
}

# wait_until WHAT COMMAND...: runs COMMAND every 0.2 s until it succeeds,
# within the bounds above.
wait_until()
{
    local what=$1 cpu mark since=$SECONDS start=$SECONDS
    shift
    mark=$(cpu_centiseconds)
    until "$@"; do
        expect_running "before $what"
        ((SECONDS - start < deadline)) || fail "still no $what after $deadline s; saw: $(seen_so_far)"
        cpu=$(cpu_centiseconds)
        ((cpu <= cpu_limit * 100)) || fail "still no $what after $cpu_limit s of CPU time"
        if ((cpu - mark >= 20)); then
            mark=$cpu
            since=$SECONDS
        fi
        ((SECONDS - since < idle_limit)) ||
            fail "still no $what, and the program has used no CPU time for $idle_limit s: it has stopped working"
        sleep 0.2
    done
}

window_mapped()
{
    window=$(xsession_find_window "$program_pid")
}

# The program's window, once mapped, in $window. Bounded like every other
# wait, so that a loaded machine only takes longer; the idleness bound is
# longer here, since a program whose window waits for the window manager
# to map it rightly uses no CPU time.
wait_window()
{
    local idle_limit=120
    wait_until "window" window_mapped
}

# The window's place on the screen and its size, "X,Y WIDTHxHEIGHT". From
# xwininfo: xdotool adds a window's offset in its window manager's frame to
# its place a second time.
window_geometry()
{
    xwininfo -id "$window" 2>/dev/null | awk '
        /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
        /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
        END { if (w != "") print x "," y " " w "x" h }'
}

# The window covers X,Y WIDTHxHEIGHT: full-screen mode takes effect as soon
# as the window maps, so a few seconds' wait is plenty.
expect_geometry()
{
    local position=$1 size=$2 geometry= i
    for ((i = 0; i < 100; i++)); do
        geometry=$(window_geometry)
        [[ $geometry == "$position $size" ]] && return 0
        sleep 0.1
    done
    fail "the window is not full-screen at $position, $size: it is at $geometry"
}

timing_line_written()
{
    grep -q '^render time: ' "$work/out" 2>/dev/null
}

wait_timing_line()
{
    wait_until "timing line" timing_line_written
}

timing_lines()
{
    grep -c '^render time: ' "$work/out" || true
}

# Takes a screenshot of the window into FILE; the Wayland tests replace it.
capture()
{
    import -window "$window" "png:$1" 2>/dev/null
}

picture_on_screen()
{
    capture "$1" && xsession_picture_shown "$1"
}

# Waits for the finished picture on screen and leaves its screenshot in FILE.
wait_picture()
{
    wait_until "finished picture on screen" picture_on_screen "$1"
}

# The bottom-left 1920x1080 pixels of the screenshot FILE must be the golden
# picture with the caption multiplied in; or the stand-in picture, where
# the test runs the build with test hooks with it.
check_picture()
{
    local file=$1 picture=${1%.png}_picture.png reference=$golden
    [[ ${STILLFRAME_TEST_PICTURE:-} == stand_in ]] && reference=--stand-in
    [[ -x $screenshot_check && ( -f $reference || $reference == --stand-in ) ]] ||
        fail "STILLFRAME_SCREENSHOT_CHECK and STILLFRAME_GOLDEN must be set"
    convert "$file" -gravity SouthWest -crop 1920x1080+0+0 +repage "png:$picture"
    (cd "$artifacts" && "$screenshot_check" "$picture" "$reference") || fail "the picture on screen is not right"
}

# With the pointer moved over the middle of the window, the cursor shown
# there is fully transparent. The cursor is set as the window maps, so a
# few seconds' wait is plenty.
expect_hidden_pointer()
{
    local result= i
    [[ -x $cursor_check ]] || fail "STILLFRAME_CURSOR_CHECK must be set"
    xdotool mousemove --window "$window" 960 540
    for ((i = 0; i < 50; i++)); do
        result=$("$cursor_check" 2>&1) && return 0
        sleep 0.1
    done
    fail "the pointer is not hidden over the window ($1): $result"
}

# CPU time used reaches SECONDS: set-up is over and the pass under way.
cpu_at_least()
{
    (($(cpu_centiseconds) >= $1 * 100))
}

wait_cpu()
{
    wait_until "$1 s of CPU time used" cpu_at_least "$1"
}

# No complaint of the toolkit or GLib on standard error.
expect_quiet_toolkit()
{
    if grep -E 'CRITICAL|WARNING|Gtk-|Gdk-|GLib' "$work/err" >/dev/null; then
        fail "the toolkit complained"
    fi
}

# The line the program prints when its window has stayed narrower than the
# picture for a few seconds; where no monitor is wide enough, it does not
# say that it waits.
waiting_prefix='stillframe: waiting for a window at least 1920 pixels wide: '
cannot_show_prefix='stillframe: no monitor can show the picture, which needs a window at least 1920 pixels wide: '
waiting_line_written()
{
    grep -q -e "^$waiting_prefix" -e "^$cannot_show_prefix" "$work/err" 2>/dev/null
}

# The lines of advice where no monitor is wide enough, on standard error as
# at the head of the notification: the exporter and the wallpaper program
# at the panel's PIXELS, named as $advised_exporter and $advised_wallpaper
# (as installed, unless a test runs the program where they lie beside it).
advised_exporter=stillframe-export advised_wallpaper=stillframe-wallpaper
no_monitor_advice()
{
    printf '%s\n%s\n%s' "$advised_exporter --size $1 saves the picture at the panel's own pixels." \
        "$advised_wallpaper sets it as the background, at each monitor's own pixels." "Escape ends the program."
}

# The line that says what the window waits for, 'it is ...' followed by
# EXPECTED: its head, and what else the program says with it.
waiting_text()
{
    if [[ $1 == *"; no monitor is wide enough" ]]; then
        printf '%s' "$cannot_show_prefix$1"
    else
        printf '%s' "$waiting_prefix$1"
    fi
}

# expect_waiting_line EXPECTED [PIXELS]: waits for the waiting line and
# checks that it is all the program wrote on standard error; where it ends
# saying no monitor is wide enough, the advice follows it, at PIXELS, the
# size of the panel the window is on.
expect_waiting_line()
{
    local expected
    expected=$(waiting_text "$1")
    if [[ $expected == "$cannot_show_prefix"* ]]; then
        [[ -n ${2:-} ]] || fail "expect_waiting_line: no panel's size for the advice"
        expected+=$'\n'$(no_monitor_advice "$2")
    fi
    wait_until "line about the narrow window" waiting_line_written
    [[ $(grep -v '^stillframe-test: ' "$work/err") == "$expected" ]] ||
        fail "not the lines saying what the window waits for: $expected"
}

# Where full-screen mode is granted in time and the picture is whole on a
# monitor: no complaint of the toolkit, and the program said nothing on
# standard error (it never said it waits, nor where the picture is).
expect_quiet_run()
{
    expect_quiet_toolkit
    ! waiting_line_written || fail "the program said it waits for a wide window"
    ! grep -q '^stillframe: ' "$work/err" || fail "the program complained"
}

# The line the program prints when the window manager has not shown the
# window a few seconds after it is shown.
unmapped_line='stillframe: waiting for the window manager to show the window: it may want a click to place it'
unmapped_line_written()
{
    grep -qx "$unmapped_line" "$work/err" 2>/dev/null
}

# The line the program prints when the pass begins with the picture not
# wholly on one monitor.
not_whole_prefix='stillframe: the picture is not wholly on one monitor: it is at '
not_whole_line_written()
{
    grep -q "^$not_whole_prefix" "$work/err" 2>/dev/null
}

# The line for a drawing area too short to hold the picture, and either
# line that says why the picture is not whole.
short_prefix="stillframe: the picture is not wholly shown: the window's drawing area is "
picture_line_written()
{
    grep -q -e "^$not_whole_prefix" -e "^$short_prefix" "$work/err" 2>/dev/null
}

# For the build with test hooks, started with STILLFRAME_TEST_STRIPS=1:
# how many strips are finished, and a wait for the first.
strips()
{
    grep -c '^stillframe-test: strip [0-9]* finished$' "$work/err" || true
}

first_strip_done()
{
    (($(strips) >= 1))
}

wait_first_strip()
{
    wait_until "first strip" first_strip_done
}

# The window was wide enough: the first strip is drawn, and the program
# never said it waits. Escape then ends the run, with status 0 and no
# timing line (the program started with STILLFRAME_TEST_STRIP_MS, so that
# the pass lasts).
expect_drawing_then_escape()
{
    wait_first_strip
    expect_quiet_run
    press Escape
    expect_exit 0 30
    [[ $(timing_lines) == 0 ]] || fail "a timing line was printed"
}

press()
{
    xsession_key "$window" "$@"
}

# The strips of a pass.
strip_count=27

# The pass ended before it was finished: no timing line, and not every
# strip drawn.
expect_unfinished_pass()
{
    [[ $(timing_lines) == 0 ]] || fail "a timing line was printed for an unfinished picture"
    (($(strips) < strip_count)) || fail "all the strips were drawn: $1 did not end the pass"
}

# table_row TABLE KEY...: the row of a table of outcomes whose first
# columns are the keys, as $outcome (its next column) and $text (the rest).
# Where a release of the system gives other lines than the others, a row
# whose first key is KEY@RELEASE (sway@13) holds that release's, in place
# of KEY's row there; every KEY has a row of its own for the others.
table_row()
{
    local table=$1 row= release
    shift
    release=$(. /etc/os-release 2>/dev/null && echo "${VERSION_ID:-}")
    [[ -z $release ]] || row=$(table_keyed "$table" "$1@$release" "${@:2}")
    [[ -n $row ]] || row=$(table_keyed "$table" "$@")
    [[ -n $row ]] || fail "no row for $* in $table"
    outcome=${row%% *}
    text=${row#"$outcome"}
    text=${text# }
}

# The rest of the row whose first columns are the keys; empty where none is.
table_keyed()
{
    local table=$1
    shift
    awk -v keys="$*" '{ n = split(keys, k, " "); for (i = 1; i <= n; i++) if ($i != k[i]) next
        for (i = 1; i <= n; i++) $i = ""; sub(/^ +/, ""); print; exit }' "$table"
}

# For the stand-in picture started with STILLFRAME_TEST_STRIP_MS, which
# makes the pass last a few seconds: once the first strip is drawn, the
# pass is under way; Escape then ends the run at once, with status 0, no
# timing line, and the strips after it never drawn.
expect_escape_ends_pass()
{
    wait_first_strip
    press Escape
    expect_exit 0 120
    expect_unfinished_pass Escape
    expect_quiet_toolkit
    echo "ok: ended during the pass, after $(strips) strips"
}
