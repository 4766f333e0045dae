# Helpers for the window tests. Each test runs the real program in a virtual
# X session of its own. Source with: source lib.sh PROGRAM ARTIFACT_DIR
set -euo pipefail
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$e2e_dir/../../scripts/xsession.sh"

program=$1
artifacts=$2
mkdir -p "$artifacts"
work=$(mktemp -d)
# The C locale for the timing line's decimal point; no accessibility bus.
export LC_ALL=C NO_AT_BRIDGE=1
program_pid=

cleanup()
{
    [[ -n $program_pid ]] && kill -9 "$program_pid" 2>/dev/null || true
    xsession_stop
    rm -rf "$work"
    return 0
}
trap cleanup EXIT

show_output()
{
    echo "--- standard output:" >&2
    cat "$work/out" >&2 2>/dev/null || true
    echo "--- standard error:" >&2
    cat "$work/err" >&2 2>/dev/null || true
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

expect_running()
{
    kill -0 "$program_pid" 2>/dev/null || { wait_exit 1; fail "the program ended (status $status)"; }
}

# The program's window, once mapped; fails if none appears.
wait_window()
{
    window=$(xsession_window "$program_pid" 120) || fail "no window appeared"
}

wait_timing_line()
{
    xsession_wait_line "$work/out" "$program_pid" 'render time: ' || fail "no timing line"
}

timing_lines()
{
    grep -c '^render time: ' "$work/out" || true
}

# CPU seconds the program has used, all its threads (the renderer's too).
cpu_seconds()
{
    awk -v tick="$(getconf CLK_TCK)" '{ print int(($14 + $15) / tick) }' "/proc/$program_pid/stat"
}

# Waits until the program has used SECONDS of CPU time.
wait_cpu()
{
    local seconds=$1 i
    for ((i = 0; i < 6000; i++)); do
        expect_running
        (($(cpu_seconds) >= seconds)) && return 0
        sleep 0.1
    done
    fail "the program never used $seconds s of CPU time"
}

# No complaint of the toolkit or GLib on standard error.
expect_quiet_toolkit()
{
    if grep -E 'CRITICAL|WARNING|Gtk-|Gdk-|GLib' "$work/err" >/dev/null; then
        fail "the toolkit complained"
    fi
}

press()
{
    xsession_key "$window" "$@"
}
