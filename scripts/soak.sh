#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Soak: the program run to completion N times in a row (default 20) in one
# virtual X session; reports each run's status, timing line and anything on
# standard error. Passes when every run ends with status 0 after exactly one
# timing line.
#   scripts/soak.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20}

scripts/setup.sh --tests >&2
cmake -S . -B build >&2
cmake --build build -j "$(nproc)" --target stillframe >&2

source scripts/xsession.sh
xsession_own 1920x1080
work=$xsession_work

good=0
for ((i = 1; i <= runs; i++)); do
    build/stillframe >"$work/out" 2>"$work/err" &
    pid=$!
    problem=
    if ! window=$(xsession_window "$pid"); then
        problem="no window"
    elif ! xsession_wait_line "$work/out" "$pid" 'render time: '; then
        problem="no timing line"
    fi
    if kill -0 "$pid" 2>/dev/null; then
        xsession_escape "$window"
    fi
    status=0
    wait "$pid" || status=$?
    lines=$(grep -c '^render time: ' "$work/out" || true)
    ((status == 0)) || problem+="${problem:+, }status $status"
    ((lines == 1)) || problem+="${problem:+, }$lines timing lines"
    printf 'run %2d: status %d, %s%s\n' "$i" "$status" "$(head -n 1 "$work/out")" "${problem:+  FAILED: $problem}"
    sed 's/^/        stderr: /' "$work/err"
    [[ -z $problem ]] && good=$((good + 1))
done
echo "soak: $good of $runs runs passed"
((good == runs))
