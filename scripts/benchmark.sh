#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Benchmark: a release build timed on this machine, written as a report
# (docs/benchmark.md unless -o names another file) and printed. Every
# figure in the report comes from this one run; nothing is added by hand.
#   scripts/benchmark.sh [-n RUNS] [-t LLVMPIPE_THREADS] [-o FILE]
# In turn, RUNS times (5 by default, after one warm-up run of each): the
# window program in a virtual X session (its printed render time and peak
# memory), the bare 27-strip pass offscreen (no toolkit, no caption
# library), and exports at several sizes (render time, peak memory, and the
# threads each kept busy: its CPU time over its wall time), and at the
# sizes of the cost table the same export with the test build's stand-in
# picture, T0, everything that does not depend on the picture: an export's
# limit is T0 plus the bare pass's time for its share of positions. Then
# one export each at 7680x4320 and 15360x8640; the window, the bare pass and the
# 1920x1080 export again at two renderer threads on two cores of their own,
# RUNS times; one pass strip by strip, to show where its time goes; and,
# as root (Xorg's dummy driver), the wallpaper program on two monitors of
# different sizes against the two exports, and its second run, RUNS times;
# and its --follow: idle CPU and memory, and a monitor's change to its new
# picture against the export at the new size, RUNS times.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5
threads=
report=docs/benchmark.md
while getopts n:t:o: option; do
    case $option in
        n) runs=$OPTARG ;;
        t) threads=$OPTARG ;;
        o) report=$OPTARG ;;
        *) echo "usage: $0 [-n RUNS] [-t LLVMPIPE_THREADS] [-o FILE]" >&2; exit 2 ;;
    esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "benchmark: RUNS must be a whole number from 1" >&2; exit 2; }
[[ -n $threads ]] && export LP_NUM_THREADS=$threads
command_line="scripts/benchmark.sh -n $runs${threads:+ -t $threads}"

scripts/setup.sh --tests >&2
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DSTILLFRAME_REQUIRE_TESTS=ON >&2
cmake --build build-release -j "$(nproc)" --target stillframe stillframe-export stillframe-export_test_hooks \
    stillframe-wallpaper_test_hooks bare_pass >&2

source scripts/xsession.sh
xsession_own 1920x1080
work=$xsession_work
samples=$work/samples
mkdir "$samples"

# Adds VALUE to the samples of NAME.
sample()
{
    echo "$2" >>"$samples/$1"
}

# One run of the program, started through the command given before it
# (env, taskset), if any: its render time and peak resident memory (KiB).
program_run()
{
    "$@" build-release/stillframe >"$work/out" 2>"$work/err" &
    local pid=$!
    window=$(xsession_window "$pid") || { cat "$work/err" >&2; echo "benchmark: no window" >&2; exit 1; }
    xsession_wait_line "$work/out" "$pid" 'render time: ' || { cat "$work/err" >&2; echo "benchmark: no timing line" >&2; exit 1; }
    local rss
    rss=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
    xsession_escape "$window"
    wait "$pid"
    echo "$(awk '{ print $3 }' "$work/out") $rss"
}

# One export at SIZE, started as the program is: its render time, peak
# resident memory (KiB), and how many threads it kept busy, the whole
# process. The exporter is EXPORTER if set.
export_run()
{
    local size=$1
    shift
    /usr/bin/time -f 'peak %M %U %S %e' -o "$work/export_time" "$@" "${exporter:-build-release/stillframe-export}" -q \
        --size "$size" -o "$work/export.png" \
        >"$work/export_out" 2>"$work/export_err" || { cat "$work/export_err" >&2; echo "benchmark: export failed" >&2; exit 1; }
    echo "$(awk '{ print $3 }' "$work/export_out")" \
        "$(awk '/^peak/ { printf "%s %.2f", $2, ($5 > 0 ? ($3 + $4) / $5 : 0) }' "$work/export_time")"
}

# The bare pass, started as the program is: its time and the shader build's.
bare_run()
{
    "$@" build-release/tests/bare_pass | awk '/^compile_link_seconds/ { c = $2 } /^pass_seconds/ { p = $2 } END { print p, c }'
}

# An export at SIZE, its figures kept under NAME.
export_sample()
{
    local name=$1 size=$2 seconds rss busy
    read -r seconds rss busy < <(export_run "$size")
    sample "$name.seconds" "$seconds"
    sample "$name.memory" "$rss"
    sample "$name.busy" "$busy"
    sample "$name.ratio" "$(awk -v e="$seconds" -v b="$bare" 'BEGIN { print e / b }')"
    printf ', %s %.3f s (%.1f busy)' "$size" "$seconds" "$busy" >&2
}

# The sizes exported every round: the picture's own, another shape, a
# whole multiple, shared positions at 9 and 4 points a pixel, and thirds.
sizes=(1920x1080 1920x1200 3840x2160 2560x1440 960x540 2880x1620)
# The sizes of the cost table: a thumbnail, a laptop's screen, the
# picture's own, 9 points a pixel, thirds and upright; those not above are
# exported every round too.
cost_sizes=(480x270 1366x768 1920x1080 2560x1440 2880x1620 1080x1920)
more_sizes=(480x270 1366x768 1080x1920)

# The picture positions an export at SIZE traces: s = max(1920 / width,
# 1080 / height) = a / b in lowest terms; a * a grid points an output
# pixel, or where that is 13 or more, its 13 taps.
positions()
{
    awk -v size="$1" 'function gcd(m, n) { while (n) { t = m % n; m = n; n = t } return m }
        BEGIN { split(size, d, "x"); w = d[1]; h = d[2]
                if (1920 * h >= 1080 * w) { n = 1920; m = w } else { n = 1080; m = h }
                a = n / gcd(n, m); b = m / gcd(n, m)
                print w * h * (a * a < 13 ? a * a : 13), a "/" b }'
}

# The stand-in export at SIZE (T0) beside the round's own export at SIZE
# and bare pass: the limit and the export over it.
cost_sample()
{
    local size=$1 seconds=$2 t0 rss busy count span
    read -r t0 rss busy < <(STILLFRAME_TEST_PICTURE=stand_in exporter=build-release/tests/stillframe-export_test_hooks \
        export_run "$size")
    read -r count span < <(positions "$size")
    local limit
    limit=$(awk -v t="$t0" -v b="$bare" -v p="$count" 'BEGIN { print t + b * p / (1920 * 1080 * 13) }')
    sample "$size.t0" "$t0"
    sample "$size.limit" "$limit"
    sample "$size.over_limit" "$(awk -v e="$seconds" -v l="$limit" 'BEGIN { print e / l }')"
    printf ' (T0 %.3f s, limit %.3f s)' "$t0" "$limit" >&2
}

# Warm-up, not counted: fills the shader caches as a user's second run finds them.
program_run >/dev/null
export_run 1920x1080 >/dev/null
bare_run >/dev/null
cold_build=$(MESA_SHADER_CACHE_DISABLE=true build-release/tests/bare_pass | awk '/^compile_link_seconds/ { print $2 }')

for ((i = 1; i <= runs; i++)); do
    read -r render rss < <(program_run)
    read -r bare build < <(bare_run)
    sample render "$render"
    sample bare "$bare"
    sample render_ratio "$(awk -v r="$render" -v b="$bare" 'BEGIN { print r / b }')"
    sample host "$(awk -v r="$render" -v b="$bare" 'BEGIN { print r - b }')"
    sample build "$build"
    sample memory "$rss"
    printf 'run %d: render %.3f s, bare pass %.3f s' "$i" "$render" "$bare" >&2
    for size in "${sizes[@]}" "${more_sizes[@]}"; do
        export_sample "$size" "$size"
    done
    for size in "${cost_sizes[@]}"; do
        cost_sample "$size" "$(tail -n 1 "$samples/$size.seconds")"
    done
    echo >&2
done
# The largest sizes once: a poster's time, and memory that must not grow
# with the picture. Their ratio is to the last bare pass.
for size in 7680x4320 15360x8640; do
    printf 'once' >&2
    export_sample "$size" "$size"
    echo >&2
done

# Two renderer threads on two cores of their own, as on a small machine.
two=(env LP_NUM_THREADS=2)
(($(nproc) > 2)) && two+=(taskset -c 0,1)
for ((i = 1; i <= runs; i++)); do
    read -r render rss < <(program_run "${two[@]}")
    read -r bare build < <(bare_run "${two[@]}")
    sample two.render "$render"
    sample two.bare "$bare"
    sample two.render_ratio "$(awk -v r="$render" -v b="$bare" 'BEGIN { print r / b }')"
    read -r seconds rss busy < <(export_run 1920x1080 "${two[@]}")
    sample two.export "$seconds"
    sample two.export_ratio "$(awk -v e="$seconds" -v b="$bare" 'BEGIN { print e / b }')"
    printf 'two threads, run %d: render %.3f s, bare pass %.3f s, export %.3f s\n' "$i" "$render" "$bare" \
        "$seconds" >&2
done

# One pass strip by strip: the paper alone (the strips below, between and
# above the panes), and strips wholly inside the lower pane (rows 108 to
# 507: strips 3 to 11) and the upper (572 to 971: 15 to 23).
build-release/tests/bare_pass --strips >"$work/strips"

# The wallpaper program on two monitors, 1920x1080 and 2560x1440, in a
# session of its own (Xorg's dummy driver, which needs root): a first run
# into an empty folder, wall time, against the two exports at those sizes
# run one after the other, and a second run, which draws nothing. It is the
# build with test hooks drawing the real picture, set on the tests' own
# desktop, so that the figure is the program's own work, not a desktop's.
wallpaper_sizes=(1920x1080 2560x1440)
wall_seconds()
{
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>"$work/wall_err" || { cat "$work/wall_err" >&2; echo "benchmark: $* failed" >&2; exit 1; }
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { print e - s }'
}
wallpaper_figures=
if [[ $(id -u) -eq 0 ]]; then
    wallpaper_figures=1
    (
        xsession_pids=()
        xsession_window_manager=none xsession_start_monitors "${wallpaper_sizes[@]}" >&2 ||
            { echo "benchmark: Xorg's dummy driver did not start" >&2; exit 1; }
        wallpaper=(env XDG_DATA_HOME="$work/wallpaper_data" XDG_STATE_HOME="$work/wallpaper_state"
                   STILLFRAME_TEST_DESKTOP="$work/wallpaper_desktop" build-release/tests/stillframe-wallpaper_test_hooks
                   -q --desktop test)
        : >"$work/wallpaper_desktop"
        for ((i = 1; i <= runs; i++)); do
            sum=0
            for size in "${wallpaper_sizes[@]}"; do
                seconds=$(wall_seconds build-release/stillframe-export -q --size "$size" -o "$work/wallpaper_export.png")
                sum=$(awk -v a="$sum" -v b="$seconds" 'BEGIN { print a + b }')
            done
            rm -rf "$work/wallpaper_data" "$work/wallpaper_state"
            first=$(wall_seconds "${wallpaper[@]}")
            second=$(wall_seconds "${wallpaper[@]}")
            sample wallpaper.exports "$sum"
            sample wallpaper.first "$first"
            sample wallpaper.ratio "$(awk -v w="$first" -v s="$sum" 'BEGIN { print w / s }')"
            sample wallpaper.second "$second"
            printf 'wallpaper, run %d: two exports %.3f s, two monitors %.3f s, second run %.3f s\n' "$i" "$sum" \
                "$first" "$second" >&2
        done

        # --follow: the CPU time and memory it takes while it waits, and the
        # time from a monitor's change to its new picture set (the second
        # monitor given a mode whose picture is not drawn), against the
        # export at that size alone, RUNS times.
        changed_mode=$(xsession_mode DUMMY1 1680x1050)
        own_mode=$(xrandr | awk '/^DUMMY1 / { on = 1; next } on && /\*/ { print $1; exit }')
        "${wallpaper[@]}" --follow >"$work/follow_out" 2>"$work/follow_err" &
        follower=$!
        xsession_wait_line "$work/follow_out" "$follower" 'following the monitors' 600 ||
            { cat "$work/follow_err" >&2; echo "benchmark: --follow did not set the background" >&2; exit 1; }
        follower_ticks()
        {
            awk '{ print $14 + $15 }' "/proc/$follower/stat"
        }
        follower_memory()
        {
            awk '/^VmRSS:/ { print $2 }' "/proc/$follower/status"
        }
        settings()
        {
            grep -c '^set as the background on ' "$work/follow_out" || true
        }
        # wait_setting N: until the Nth setting is said, every 10 ms.
        wait_setting()
        {
            local j
            for ((j = 0; j < 60000; j++)); do
                (($(settings) >= $1)) && return 0
                kill -0 "$follower" 2>/dev/null || break
                sleep 0.01
            done
            cat "$work/follow_err" >&2
            echo "benchmark: --follow did not set the background after a change" >&2
            exit 1
        }
        for ((i = 1; i <= runs; i++)); do
            # Waiting: the first time after the first setting, then after
            # each change and its way back.
            sleep 2
            before=$(follower_ticks)
            sleep 10
            sample follow.idle_cpu "$(awk -v t="$(($(follower_ticks) - before))" -v hz="$(getconf CLK_TCK)" \
                'BEGIN { print 100 * t / hz / 10 }')"
            sample follow.idle_memory "$(follower_memory)"
            rm -f "$work/wallpaper_data/backgrounds/stillframe/stillframe-1680x1050.png"
            count=$(settings)
            start=$(date +%s.%N)
            xrandr --output DUMMY1 --mode "$changed_mode"
            wait_setting $((count + 1))
            end=$(date +%s.%N)
            change=$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')
            draw=$(wall_seconds build-release/stillframe-export -q --size 1680x1050 -o "$work/wallpaper_export.png")
            sample follow.change "$change"
            sample follow.draw "$draw"
            sample follow.over "$(awk -v c="$change" -v d="$draw" 'BEGIN { print c - d }')"
            xrandr --output DUMMY1 --mode "$own_mode"
            wait_setting $((count + 2))
            printf 'follow, run %d: a change to its picture set %.3f s, the export alone %.3f s\n' "$i" "$change" \
                "$draw" >&2
        done
        kill "$follower"
        wait "$follower" || true
        xsession_stop
    )
fi

strip -o "$work/stripped" build-release/stillframe
program_bytes=$(stat -c %s "$work/stripped")
renderer=$(build-release/tests/bare_pass | awk -F': ' '/^GL_RENDERER/ { r = $2 } /^GL_VERSION/ { v = $2 }
    END { print r ", OpenGL " v }')
cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
memory=$(awk '/^MemTotal:/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)
system=$(. /etc/os-release && echo "$PRETTY_NAME")

# The median of NAME's samples, with the least and the most, in FORMAT.
figure()
{
    sort -g "$samples/$1" | awk -v f="$2" -v scale="${3:-1}" '{ v[++n] = $1 * scale }
        END { m = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
              if (n == 1) printf f, m; else printf f " (" f "–" f ")", m, v[1], v[n] }'
}
strip_mean()
{
    awk -v from="$1" -v to="$2" -v also="${3:-}" '$1 == "strip" {
        keep = ($2 >= from && $2 <= to); n = split(also, extra, ","); for (i = 1; i <= n; i++) keep = keep || $2 == extra[i]
        if (keep) { sum += $6; count++ } total += $6 }
        END { printf "%.3f s a strip, %.0f %% of the pass", sum / count, 100 * sum / total }' "$work/strips"
}

{
    echo "# Benchmark"
    echo
    echo "Written by \`$command_line\` on $(date -u '+%Y-%m-%d at %H:%M UTC'); nothing here is edited by hand."
    echo
    echo "- Machine: $cpu, $(nproc) cores, $memory; $system, Linux $(uname -r)."
    echo "- Renderer: $renderer."
    echo "- Renderer threads: ${LP_NUM_THREADS:-all $(nproc) cores (LP_NUM_THREADS unset)}, but in the table at two threads."
    echo "- Each figure is the median of $runs runs, the least and the most in brackets. The window, the bare pass"
    echo "  and the exports take turns, after one warm-up run of each, so a drift in the machine's speed"
    echo "  reaches all of them alike. A ratio is taken run by run against the bare pass of the same round."
    echo
    echo "## The window program"
    echo
    echo "| | |"
    echo "|---|---|"
    echo "| render time (the timing line) | $(figure render '%.2f s') |"
    echo "| bare 27-strip pass (no toolkit, no caption library) | $(figure bare '%.2f s') |"
    echo "| render / bare pass | $(figure render_ratio '%.3f') |"
    echo "| the host's part (render − bare pass) | $(figure host '%.2f s') |"
    echo "| shader compile and link | $(figure build '%.3f s'), $(printf '%.3f s' "$cold_build") with no shader cache |"
    echo "| peak resident memory | $(figure memory '%.0f MiB' 0.0009765625) |"
    echo "| the program, stripped | $((program_bytes / 1024)) KiB |"
    echo
    echo "## The exporter"
    echo
    echo "Threads busy: the export's CPU time over its wall time, the whole process. 7680×4320 and 15360×8640"
    echo "are exported once, their ratio taken to the last bare pass."
    echo
    echo "| size | render time | / bare pass | threads busy | peak resident memory |"
    echo "|---|---|---|---|---|"
    for size in "${sizes[@]}" "${more_sizes[@]}" 7680x4320 15360x8640; do
        echo "| ${size/x/×} | $(figure "$size.seconds" '%.2f s') | $(figure "$size.ratio" '%.3f') |" \
            "$(figure "$size.busy" '%.1f') | $(figure "$size.memory" '%.0f MiB' 0.0009765625) |"
    done
    echo
    echo "## Each export at the cost of its positions"
    echo
    echo "s = max(1920 / width, 1080 / height) = a / b in lowest terms; positions P = width × height × min(a², 13);"
    echo "T0 is the same export with the test build's stand-in picture (everything that does not depend on the"
    echo "picture); the limit L = T0 + bare pass × P / (1920 × 1080 × 13), run by run."
    echo
    echo "| size | s | positions P | export | T0 | limit L | export / limit |"
    echo "|---|---|---|---|---|---|---|"
    for size in "${cost_sizes[@]}"; do
        read -r count span < <(positions "$size")
        echo "| ${size/x/×} | $span | $(awk -v p="$count" 'BEGIN { printf "%.2f M", p / 1e6 }') |" \
            "$(figure "$size.seconds" '%.2f s') | $(figure "$size.t0" '%.2f s') | $(figure "$size.limit" '%.2f s') |" \
            "$(figure "$size.over_limit" '%.2f') |"
    done
    echo
    echo "## At two renderer threads"
    echo
    echo "\`${two[*]}\`, as on a two-core machine."
    echo
    echo "| | |"
    echo "|---|---|"
    echo "| render time (the timing line) | $(figure two.render '%.2f s') |"
    echo "| bare 27-strip pass | $(figure two.bare '%.2f s') |"
    echo "| render / bare pass | $(figure two.render_ratio '%.3f') |"
    echo "| 1920×1080 export | $(figure two.export '%.2f s') |"
    echo "| 1920×1080 export / bare pass | $(figure two.export_ratio '%.3f') |"
    echo
    echo "## Where the pass's time goes"
    echo
    echo "One bare pass, strip by strip (\`build-release/tests/bare_pass --strips\`), at the threads of the first tables:"
    echo
    echo "| strips | time |"
    echo "|---|---|"
    echo "| paper alone: below, between and above the panes (0, 1, 13, 25, 26) | $(strip_mean 0 1 13,25,26) |"
    echo "| wholly in the lower pane, the doors (3 to 11) | $(strip_mean 3 11) |"
    echo "| wholly in the upper pane, the coils (15 to 23) | $(strip_mean 15 23) |"
    echo "| the whole pass | $(awk '$1 == "strip" { s += $6 } END { printf "%.2f s", s }' "$work/strips") |"
    echo
    echo "## The wallpaper program"
    echo
    if [[ -n $wallpaper_figures ]]; then
        echo "Two monitors, ${wallpaper_sizes[0]/x/×} and ${wallpaper_sizes[1]/x/×} (Xorg's dummy driver), wall time: a first run"
        echo "into an empty folder against the exporter at the two sizes one after the other, and a second run,"
        echo "which finds both pictures drawn. The build with test hooks, on the tests' own desktop."
        echo
        echo "| | |"
        echo "|---|---|"
        echo "| the two exports | $(figure wallpaper.exports '%.2f s') |"
        echo "| the wallpaper program, first run | $(figure wallpaper.first '%.2f s') |"
        echo "| first run / the two exports | $(figure wallpaper.ratio '%.3f') |"
        echo "| second run (draws nothing) | $(figure wallpaper.second '%.3f s') |"
        echo
        echo "\`--follow\` on the same two monitors, $runs times: while it waits (the first time after setting them, then"
        echo "after each change and its way back), its CPU time over 10 s as a share of that time, and its resident"
        echo "memory; then the second monitor given a 1680×1050 mode whose picture is not drawn: the time from the"
        echo "change (xrandr) to the program's line that the new picture is set, against the 1680×1050 export alone."
        echo
        echo "| | |"
        echo "|---|---|"
        echo "| waiting: CPU | $(figure follow.idle_cpu '%.2f %%') |"
        echo "| waiting: resident memory | $(figure follow.idle_memory '%.0f MiB' 0.0009765625) |"
        echo "| a change to its new picture set | $(figure follow.change '%.2f s') |"
        echo "| the 1680×1050 export alone | $(figure follow.draw '%.2f s') |"
        echo "| the change's time less the export's | $(figure follow.over '%.2f s') |"
    else
        echo "Not measured: two monitors need Xorg's dummy driver, which needs root."
    fi
} >"$work/report"

mkdir -p "$(dirname "$report")"
cp "$work/report" "$report"
echo
cat "$report"
echo
echo "benchmark: written to $report"
