# SPDX-License-Identifier: GPL-3.0-or-later
# One row of the scripted window manager's table: under the tests' own
# window manager doing what the row says, the build with test hooks must
# ask for full-screen mode what the row says, as often and when the
# program promises, and show the row's outcome; scripted_wm.table says
# what each column means.
#   scripted_wm.sh PROGRAM DIR TABLE ROW
source "$(dirname "$0")/lib.sh" "$1" "$2"
table=$3
row=$4
source_dir=$e2e_dir/../..

line=$(awk -v row="$row" '$1 == row' "$table")
[[ -n $line ]] || fail "no row $row in $table"
read -r _ monitors place fullscreen configure cue requests drawn said <<<"$line"
said_kind=${said%% *}
said_text=${said#"$said_kind"}
said_text=${said_text# }

# The program's promises, read from where it makes them: how many requests
# it makes after the first, how far apart at least, and when it prints
# the waiting line.
promise()
{
    local value
    value=$(sed -n "s/^constexpr $2 = \([0-9]*\)\(.*\);$/\1/p" "$source_dir/$1")
    [[ $value =~ ^[0-9]+$ ]] || fail "no '$2' in $1 to read the promise from"
    echo "$value"
}
max_again=$(promise app/fullscreen.cpp 'int max_requests_again')
spacing=$(promise app/fullscreen.cpp 'gint64 request_spacing_us')
[[ $(sed -n 's/^constexpr gint64 request_spacing_us = [0-9]*\(.*\);$/\1/p' "$source_dir/app/fullscreen.cpp") == \
    ' * G_USEC_PER_SEC' ]] || fail "the spacing in app/fullscreen.cpp is no longer in seconds"
line_delay_ms=$(promise app/waiting_line.cpp 'guint waiting_line_delay_ms')
# The log's times are when requests arrive, not when they were made, and
# the first request's time is the window's creation, a moment after the
# program made it: a loaded machine shifts either by a few tenths.
slack=0.5

IFS=, read -ra sizes <<<"${monitors//\*/}"
if ((${#sizes[@]} > 1)); then
    # Xorg takes a configuration of its own only from root.
    if [[ $(id -u) -ne 0 ]]; then
        echo "skipped: several monitors need Xorg, which must run as root here"
        exit 77
    fi
    xsession_window_manager=none xsession_start_monitors "${sizes[@]}"
    IFS=, read -ra marked <<<"$monitors"
    for i in "${!marked[@]}"; do
        [[ ${marked[i]} != *'*' ]] || xrandr --output "DUMMY$i" --primary
    done
else
    xsession_window_manager=none xsession_start "${sizes[0]}"
fi

# The window manager, with its log and the pipe that cues it.
wm_log=$work/wm.log
wm_commands=$work/wm.commands
shown_logs+=("$wm_log" "$work/wm.err")
mkfifo "$wm_commands"
/usr/bin/python3 "$e2e_dir/../support/scripted_wm.py" --log "$wm_log" --commands "$wm_commands" \
    --place "$place" --fullscreen "$fullscreen" --configure "$configure" 2>"$work/wm.err" &
wm_pid=$!
xsession_pids+=("$wm_pid")
for ((i = 0; i < 200; i++)); do
    grep -q '^[0-9.]* ready ' "$wm_log" 2>/dev/null && break
    kill -0 "$wm_pid" 2>/dev/null || fail "the scripted window manager did not start"
    sleep 0.05
done
grep -q '^[0-9.]* ready ' "$wm_log" || fail "the scripted window manager did not start"
wmctrl -m | grep -qx 'Name: scripted' || fail "the program would see no window manager"

wm_command()
{
    kill -0 "$wm_pid" 2>/dev/null || fail "the scripted window manager has ended"
    timeout 5 bash -c 'printf "%s\n" "$1" >"$2"' _ "$1" "$wm_commands" || fail "the window manager took no command"
}

# Each line the program writes on standard error, in $work/err, and with
# the time it came, in the window manager's log's clock, in $work/err.times.
stamp_lines()
{
    local line
    while IFS= read -r line; do
        printf '%s %s\n' "$EPOCHREALTIME" "$line" >>"$work/err.times"
        printf '%s\n' "$line" >>"$work/err"
    done
}
: >"$work/err"
: >"$work/err.times"
# A pass of a few seconds, as the real one lasts, so that the window can
# be moved during it, and requests made during it would be seen.
env STILLFRAME_TEST_STRIP_MS=100 "$program" >"$work/out" 2> >(stamp_lines) &
program_pid=$!

# The time a line starting with PREFIX came on standard error, the first.
said_at()
{
    awk -v prefix="$1" 'substr($0, index($0, " ") + 1, length(prefix)) == prefix { print $1; exit }' \
        "$work/err.times"
}

# A third monitor right of the others, plugged in and out again, a second
# apart, until stopped.
plug_and_unplug()
{
    xsession_add_monitor 1920x1080
    while sleep 1; do
        xrandr --output "${xsession_monitor_args[1]}" --off
        sleep 1
        xrandr "${xsession_monitor_args[@]}"
    done
}
wait_window
wid=$(printf '0x%x' "$window")
plugging=
if [[ $cue == monitors ]]; then
    plug_and_unplug &
    xsession_pids+=($!)
    plugging=$!
fi

# When the window manager saw the window made: the time of the program's
# first request, made just before.
created_at()
{
    awk -v w="window=$wid" '$2 == "create" && $3 == w { print $1; exit }' "$wm_log"
}

# The program's requests for full-screen mode as the window manager logged
# them: "TIME NAMED ANSWER AT", ANSWER the monitor granted or -.
requests_made()
{
    awk -v w="window=$wid" '$2 == "fullscreen" && $3 == w {
        named = answer = at = "-"
        for (i = 4; i <= NF; i++) {
            if ($i ~ /^names=/) named = substr($i, 7)
            if ($i ~ /^on=/) answer = substr($i, 4)
            if ($i ~ /^at=/) at = substr($i, 4)
        }
        print $1, named, answer, at }' "$wm_log"
}

# The row's requests, one a line, the repeated one as many times as the
# program allows itself.
IFS=, read -ra expected <<<"$requests"
if [[ ${expected[-1]} == *'*' ]]; then
    repeated=${expected[-1]%'*'}
    unset 'expected[-1]'
    while ((${#expected[@]} < 1 + max_again)); do
        expected+=("$repeated")
    done
fi

# All the requests the row expects have come, and the program has then had
# time for one more: the spacing and a second after the last. Or the time
# they would all take is well over: the waiting line and every request
# spaced after it.
requests_over()
{
    local made last
    made=$(requests_made)
    awk -v now="$EPOCHREALTIME" -v created="$(created_at)" -v wait="$spacing" -v n="${#expected[@]}" \
        -v line="$line_delay_ms" 'BEGIN { exit !(now >= created + line / 1000 + n * wait + 3) }' && return 0
    (($(grep -c . <<<"$made") >= ${#expected[@]})) || return 1
    last=$(tail -n 1 <<<"$made" | cut -d' ' -f1)
    awk -v now="$EPOCHREALTIME" -v last="$last" -v wait="$spacing" 'BEGIN { exit !(now >= last + wait + 1) }'
}

if [[ $drawn == - ]]; then
    wait_until "requests that the row expects, and time for one more" requests_over
    [[ $(strips) == 0 ]] || fail "strips were drawn into a narrow window"
else
    expect_geometry "$drawn" 1920x1080
    wait_first_strip
    grep -qx 'stillframe-test: pass begins in a 1920x1080 area' "$work/err" ||
        fail "the pass did not begin in a 1920x1080 area"
    if [[ $cue == move:* || $cue == resize:* ]]; then
        IFS=: read -r change first second <<<"$cue"
        ! picture_line_written || fail "the line about the picture came before the window was changed"
        wm_command "$change $wid ${first/[,x]/ }"
        # A move is said within a strip; a pass over without the line is a
        # failure now, not at the wait's bounds. A resize is known only once
        # the toolkit has laid the window out again, which it may hold back
        # until the pass has returned: then the line follows the timing
        # line at once.
        wait_until "line about the picture" eval 'picture_line_written || timing_line_written'
        if [[ $change == resize ]]; then
            for ((i = 0; i < 50; i++)); do
                picture_line_written && break
                sleep 0.1
            done
        fi
        picture_line_written || fail "the window was changed during the pass ($change), and the program said nothing"
        wm_command "$change $wid ${second/[,x]/ }"
        if [[ $change == move ]]; then
            logged="move window=$wid x=${second%,*} y=${second#*,}"
        else
            logged="resize window=$wid width=${second%x*} height=${second#*x}"
        fi
        until grep -q "^[0-9.]* $logged$" "$wm_log"; do
            expect_running "before the second $change"
            sleep 0.1
        done
        # Three strips more, each with the window's events handled after it,
        # or the whole pass: time for a second line, if one were to come.
        wait_until "three strips after the second move" \
            eval "(($(strips) + 3 <= \$(strips) || \$(strips) == strip_count))"
    fi
    wait_timing_line
fi
expect_running
if [[ -n $plugging ]]; then
    kill "$plugging"
fi
kill -0 "$wm_pid" 2>/dev/null || fail "the scripted window manager ended during the run"

# What was asked: the row's requests, in order, each naming its monitor by
# its place (the first by its size too), each spaced from the one before;
# none once the pass has begun, nor any other request for the window's
# place or state.
monitor_geometry()
{
    awk -v m="$1" '$2 == "monitors" { n = split(substr($3, 6), list, ",")
        for (i = 1; i <= n; i++) if (split(list[i], f, ":") && f[1] == m) { print f[2]; exit } }' "$wm_log"
}
made=$(requests_made)
(($(grep -c . <<<"$made") == ${#expected[@]})) ||
    fail "$(grep -c . <<<"$made") requests for full-screen mode, expected ${#expected[@]} (at most $max_again after the first)"
previous=$(created_at)
line_at=$(said_at "$waiting_prefix")
begun_at=$(said_at 'stillframe-test: pass begins')
n=0
while read -r at named answer place; do
    want=${expected[n]}
    ((n += 1))
    want_named=${want%%:*}
    want_answer=${want#*:}
    want_answer=${want_answer%@line}
    [[ $named == "$want_named" && $answer == "$want_answer" ]] ||
        fail "request $n named monitor $named and was answered on $answer; expected $want"
    geometry=$(monitor_geometry "$named")
    [[ ${place/,/+} == "${geometry#*+}" ]] || fail "request $n asked for $place, not monitor $named's place ($geometry)"
    if ((n == 1)); then
        asked=$(awk -v w="window=$wid" '$2 == "map_request" && $3 == w {
            for (i = 4; i <= NF; i++) { split($i, f, "="); v[f[1]] = f[2] }
            print v["width"] "x" v["height"] "+" v["x"] "+" v["y"]; exit }' "$wm_log")
        [[ $asked == "$geometry" ]] || fail "the first request asked for $asked, not monitor $named ($geometry)"
    else
        awk -v at="$at" -v before="$previous" -v least="$spacing" -v slack="$slack" \
            'BEGIN { exit !(at - before >= least - slack) }' ||
            fail "request $n came $(awk -v a="$at" -v b="$previous" 'BEGIN { printf "%.2f", a - b }') s after the one before; the program promises $spacing s"
    fi
    if [[ $want == *@line ]]; then
        [[ -n $line_at ]] || fail "request $n was to come at the waiting line, which never came"
        awk -v at="$at" -v line="$line_at" -v slack="$slack" 'BEGIN { d = at - line; exit !(d < slack && -d < slack) }' ||
            fail "request $n did not come at the waiting line"
    fi
    [[ -z $begun_at ]] || awk -v at="$at" -v begun="$begun_at" 'BEGIN { exit !(at < begun) }' ||
        fail "request $n came after the pass had begun"
    previous=$at
done <<<"$made"
if [[ -n $begun_at ]]; then
    asked_after=$(awk -v w="window=$wid" -v begun="$begun_at" \
        '$1 > begun && $3 == w && $2 ~ /_request$/ { print $2 }' "$wm_log")
    [[ -z $asked_after ]] || fail "the program asked after the pass had begun: $asked_after"
fi

# What was said: the row's one line, or nothing. The waiting line comes
# a few seconds after the window is shown, whatever was asked before.
if [[ $said_kind == waiting ]]; then
    wait_until "line about the narrow window" waiting_line_written
fi
lines=$(grep '^stillframe: ' "$work/err" || true)
case $said_kind in
    -) [[ -z $lines ]] || fail "the program said something" ;;
    waiting)
        shown=$waiting_prefix"it is $said_text"
        [[ $lines == "$shown" || ( $cue == monitors &&
            $lines == "$shown; monitor DUMMY2 (1920x1080 at 3200,0 in device pixels, scale 1) is wide enough" ) ]] ||
            fail "not the one line saying what the window waits for: $shown"
        ;;
    not_whole | short)
        prefix=$not_whole_prefix
        [[ $said_kind == short ]] && prefix=$short_prefix
        [[ $lines == "$prefix$said_text" ]] || fail "not the one line saying why the picture is not whole"
        changed_at=$(awk -v w="window=$wid" '($2 == "move" || $2 == "resize") && $3 == w { print $1; exit }' "$wm_log")
        awk -v said="$(said_at "$prefix")" -v changed="$changed_at" 'BEGIN { exit !(said > changed) }' ||
            fail "the line came before the window was changed"
        ;;
    *) fail "unknown line kind $said_kind" ;;
esac
expect_quiet_toolkit

press Escape
expect_exit 0 30
[[ $drawn == - || $(timing_lines) == 1 ]] || fail "no timing line"
[[ $drawn != - || ! -s $work/out ]] || fail "something was printed on standard output"
echo "ok: $row: $(grep -c . <<<"$made") requests for full-screen mode (${requests//,/ }), drawn $drawn, said $said_kind"
