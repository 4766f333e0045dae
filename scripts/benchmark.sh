#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Benchmark: release build; the real program N times in a virtual X session
# and the exporter N times at 1920x1080, 3840x2160 (four times the pixels:
# the ratio of their times should be near 4), 2560x1440, 960x540 and
# 1920x1200 (16:10: the 1920x1080 picture and paper around it), each with
# the threads it kept busy, alternating with the bare 27-strip pass
# offscreen (no toolkit, no caption library); medians with min and max;
# then one export each at 7680x4320 and 15360x8640, for their time, the
# threads they kept busy and their peak memory.
#   scripts/benchmark.sh [-n RUNS] [-t LLVMPIPE_THREADS]
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5
threads=
while getopts n:t: option; do
    case $option in
        n) runs=$OPTARG ;;
        t) threads=$OPTARG ;;
        *) echo "usage: $0 [-n RUNS] [-t LLVMPIPE_THREADS]" >&2; exit 2 ;;
    esac
done
[[ -n $threads ]] && export LP_NUM_THREADS=$threads

scripts/setup.sh --tests >&2
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DSTILLFRAME_REQUIRE_TESTS=ON >&2
cmake --build build-release -j "$(nproc)" --target stillframe stillframe-export bare_pass >&2

source scripts/xsession.sh
xsession_own 1920x1080
work=$xsession_work

# One run of the program: its render time and peak resident memory (KiB).
program_run()
{
    build-release/stillframe >"$work/out" 2>"$work/err" &
    local pid=$!
    window=$(xsession_window "$pid") || { cat "$work/err" >&2; echo "benchmark: no window" >&2; exit 1; }
    xsession_wait_line "$work/out" "$pid" 'render time: ' || { cat "$work/err" >&2; echo "benchmark: no timing line" >&2; exit 1; }
    local rss
    rss=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
    xsession_escape "$window"
    wait "$pid"
    echo "$(awk '{ print $3 }' "$work/out") $rss"
}

# One export at SIZE (default 1920x1080): its render time, peak resident
# memory (KiB), and how many threads it kept busy: its CPU time over its
# wall time, the whole process.
export_run()
{
    /usr/bin/time -f 'peak %M %U %S %e' -o "$work/export_time" build-release/stillframe-export -q \
        --size "${1:-1920x1080}" -o "$work/export.png" \
        >"$work/export_out" 2>"$work/export_err" || { cat "$work/export_err" >&2; echo "benchmark: export failed" >&2; exit 1; }
    echo "$(awk '{ print $3 }' "$work/export_out")" \
        "$(awk '/^peak/ { printf "%s %.2f", $2, ($5 > 0 ? ($3 + $4) / $5 : 0) }' "$work/export_time")"
}

bare_run()
{
    build-release/tests/bare_pass | awk '/^compile_link_seconds/ { c = $2 } /^pass_seconds/ { p = $2 } END { print p, c }'
}

# Warm-up, not counted: fills the shader caches as a user's second run finds them.
program_run >/dev/null
export_run >/dev/null
bare_run >/dev/null
cold_build=$(MESA_SHADER_CACHE_DISABLE=true build-release/tests/bare_pass | awk '/^compile_link_seconds/ { print $2 }')

: >"$work/samples"
for ((i = 1; i <= runs; i++)); do
    read -r render rss < <(program_run)
    read -r bare build < <(bare_run)
    read -r exported export_rss busy < <(export_run)
    read -r exported_4k export_4k_rss busy_4k < <(export_run 3840x2160)
    read -r exported_1440 export_1440_rss busy_1440 < <(export_run 2560x1440)
    read -r exported_540 export_540_rss busy_540 < <(export_run 960x540)
    read -r exported_1610 export_1610_rss busy_1610 < <(export_run 1920x1200)
    echo "$render $bare $build $rss $exported $export_rss $exported_4k $export_4k_rss $exported_1440 $exported_540" \
        "$busy $busy_4k $busy_1440 $busy_540 $exported_1610 $busy_1610" >>"$work/samples"
    printf 'run %d: render %.3f s, bare pass %.3f s, export %.3f s (%.1f threads busy),' \
        "$i" "$render" "$bare" "$exported" "$busy" >&2
    printf ' at 3840x2160 %.3f s (%.1f), at 2560x1440 %.3f s (%.1f), at 960x540 %.3f s (%.1f),' \
        "$exported_4k" "$busy_4k" "$exported_1440" "$busy_1440" "$exported_540" "$busy_540" >&2
    printf ' at 1920x1200 %.3f s (%.1f)\n' "$exported_1610" "$busy_1610" >&2
done
# The largest sizes once: a poster's time, and memory that must not grow
# with the picture.
read -r exported_8k export_8k_rss busy_8k < <(export_run 7680x4320)
read -r exported_16k export_16k_rss busy_16k < <(export_run 15360x8640)

strip -o "$work/stripped" build-release/stillframe
size=$(stat -c %s "$work/stripped")
renderer=$(build-release/tests/bare_pass | awk -F': ' '/^GL_RENDERER/ { print $2 }')

echo
echo "stillframe benchmark: $runs runs, LP_NUM_THREADS=${LP_NUM_THREADS:-unset (all $(nproc) cores)}, $renderer"
awk -v size="$size" -v cold="$cold_build" -v e8k="$exported_8k" -v m8k="$export_8k_rss" -v e16k="$exported_16k" \
    -v m16k="$export_16k_rss" -v b8k="$busy_8k" -v b16k="$busy_16k" '
function stats(label, column, format,    n, i, j, t, v, median) {
    n = 0
    for (i = 1; i <= rows; i++) v[++n] = value[i, column]
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    median = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    printf "%-34s " format " " format " " format "\n", label, median, v[1], v[n]
}
{
    rows++
    value[rows, 1] = $1; value[rows, 2] = $2; value[rows, 3] = $1 / $2
    value[rows, 4] = $1 - $2; value[rows, 5] = 100 * ($1 - $2) / $1
    value[rows, 6] = $3; value[rows, 7] = $4 / 1024
    value[rows, 8] = $5; value[rows, 9] = $5 / $2; value[rows, 10] = $6 / 1024
    value[rows, 11] = $7; value[rows, 12] = $7 / $5; value[rows, 13] = $8 / 1024
    value[rows, 14] = $7 / $2; value[rows, 15] = $9; value[rows, 16] = $9 / $2
    value[rows, 17] = $10; value[rows, 18] = $10 / $2
    value[rows, 19] = $11; value[rows, 20] = $12; value[rows, 21] = $13; value[rows, 22] = $14
    value[rows, 23] = $15; value[rows, 24] = $15 / $2; value[rows, 25] = $16
}
END {
    printf "%-34s %10s %10s %10s\n", "", "median", "min", "max"
    stats("render time (s)", 1, "%10.3f")
    stats("bare 27-strip pass (s)", 2, "%10.3f")
    stats("ratio render / bare", 3, "%10.3f")
    stats("host overhead (s)", 4, "%10.3f")
    stats("host overhead (% of render)", 5, "%10.2f")
    stats("shader compile+link (s)", 6, "%10.4f")
    stats("peak resident memory (MiB)", 7, "%10.1f")
    stats("export render time (s)", 8, "%10.3f")
    stats("export threads busy (CPU / wall)", 19, "%10.2f")
    stats("ratio export / bare", 9, "%10.3f")
    stats("export peak resident memory (MiB)", 10, "%10.1f")
    stats("export 3840x2160 render time (s)", 11, "%10.3f")
    stats("export 3840x2160 threads busy", 20, "%10.2f")
    stats("ratio 3840x2160 export / bare", 14, "%10.3f")
    stats("ratio 3840x2160 / 1920x1080 export", 12, "%10.3f")
    stats("export 3840x2160 peak memory (MiB)", 13, "%10.1f")
    stats("export 2560x1440 render time (s)", 15, "%10.3f")
    stats("export 2560x1440 threads busy", 21, "%10.2f")
    stats("ratio 2560x1440 export / bare", 16, "%10.3f")
    stats("export 960x540 render time (s)", 17, "%10.3f")
    stats("export 960x540 threads busy", 22, "%10.2f")
    stats("ratio 960x540 export / bare", 18, "%10.3f")
    stats("export 1920x1200 render time (s)", 23, "%10.3f")
    stats("export 1920x1200 threads busy", 25, "%10.2f")
    stats("ratio 1920x1200 export / bare", 24, "%10.3f")
    printf "%-34s %10.3f\n", "export 7680x4320, once (s)", e8k
    printf "%-34s %10.2f\n", "export 7680x4320 threads busy", b8k
    printf "%-34s %10.1f\n", "export 7680x4320 peak memory (MiB)", m8k / 1024
    printf "%-34s %10.3f\n", "export 15360x8640, once (s)", e16k
    printf "%-34s %10.2f\n", "export 15360x8640 threads busy", b16k
    printf "%-34s %10.1f\n", "export 15360x8640 peak memory (MiB)", m16k / 1024
    printf "%-34s %10.4f\n", "compile+link, no shader cache (s)", cold
    printf "%-34s %10d\n", "stripped binary (bytes)", size
}' "$work/samples"
