# SPDX-License-Identifier: GPL-3.0-or-later
# One run of the wallpaper program for its tests, its status checked; the
# exporter's picture its screens are compared with; the wait on a
# --follow's settings. Sourced after tests/e2e/lib.sh, with $exporter set.

# run STATUS [ENV=VALUE...] [-- ARG...]: the program, its output in
# $work/out and $work/err, which must end with STATUS. With
# run_time_limit set (seconds), a run that has not ended by then has hung:
# it is stopped and the test fails. With run_in set, the program runs
# under that command: as a session's user, in its environment.
run_time_limit=
run_in=()
run()
{
    local expected=$1 settings=() limit=() status=0
    shift
    while (($#)) && [[ $1 != -- ]]; do
        settings+=("$1")
        shift
    done
    (($#)) && shift
    [[ -z $run_time_limit ]] || limit=(timeout "$run_time_limit")
    "${run_in[@]}" "${limit[@]}" env "${settings[@]}" "$program" "$@" >"$work/out" 2>"$work/err" </dev/null ||
        status=$?
    [[ -z $run_time_limit ]] || ((status != 124)) || fail "${settings[*]} $*: the run did not end"
    ((status == expected)) || fail "${settings[*]} $*: exit status $status, expected $expected"
}

# reference SIZE: the exporter's picture at SIZE, drawn once; its file.
reference()
{
    local file=$work/reference_$1.png
    [[ -f $file ]] || "$exporter" -q -s "$1" -o "$file" >/dev/null || fail "the exporter did not draw $1"
    echo "$file"
}

# follow_setting LOG TITLE N: the --follow the test started ($follower) has
# set the background on TITLE N times, by the lines in LOG, its output,
# within a minute.
follow_setting()
{
    local start=$SECONDS
    until (($(grep -c "^set as the background on $2" "$1" || true) >= $3)); do
        kill -0 "$follower" 2>/dev/null || fail "--follow ended before its setting $3"
        ((SECONDS - start < 60)) || fail "--follow: no setting $3 within a minute"
        sleep 0.1
    done
}
