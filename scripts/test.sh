#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what the tests need, builds, and runs the whole test suite. No
# display or GPU is needed: GPU tests render offscreen through Mesa's
# surfaceless EGL, window tests run in their own virtual X servers.
#   scripts/test.sh [CTEST_ARG...]   the whole suite, or the tests that
#                                    ctest's arguments select (-R NAME)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --tests
cmake -S . -B build -DBUILD_TESTING=ON -DSTILLFRAME_REQUIRE_TESTS=ON
cmake --build build -j "$(nproc)"
cd build
ctest --output-on-failure --timeout 1800 -j "$(nproc)" "$@"
