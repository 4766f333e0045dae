#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing (scripts/setup.sh, which says first what it
# installs and writes, or where sudo cannot run, what an administrator
# would run), builds, and runs the program. On a desktop, X11
# or Wayland, it runs on your display (Escape ends it). With no display it
# runs inside a virtual X server with a window manager, waits for the
# picture, saves a screenshot of the window to stillframe.png and ends the
# program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build -DBUILD_TESTING=OFF
cmake --build build -j "$(nproc)"

if [[ -n ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]]; then
    exec build/stillframe
fi

source scripts/xsession.sh
output=$(mktemp)
trap 'xsession_stop; rm -f "$output"' EXIT
xsession_start 1920x1080
build/stillframe >"$output" &
pid=$!
window=$(xsession_window "$pid") || { echo "run: the window did not appear" >&2; exit 1; }
echo "run: drawing the picture (this takes a while on a software renderer)..."
if ! xsession_wait_line "$output" "$pid" 'render time: '; then
    cat "$output"
    echo "run: the program ended before the picture was drawn" >&2
    exit 1
fi
cat "$output"
xsession_screenshot "$window" stillframe.png
echo "run: screenshot saved to $PWD/stillframe.png"
xsession_escape "$window"
wait "$pid"
