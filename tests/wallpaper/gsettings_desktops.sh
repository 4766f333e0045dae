#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The wallpaper program on GNOME's, MATE's and Cinnamon's own programs,
# each started once, headless, as an unprivileged user with a session bus
# of its own and the real dconf, on two monitors of different sizes. Each
# monitor's part of the screen, outside the desktop's own panels and
# icons, is compared pixel for pixel with the exporter's picture at that
# monitor's pixels (both builds with test hooks, drawing the stand-in
# picture), and with the screen from before the first run.
#   gsettings_desktops.sh PROGRAM EXPORTER DIR gnome     GNOME's shell, headless
#       on Wayland with a 1920x1080 and a 1280x1024 virtual monitor,
#       captured through its own screenshot interface (shell_helper.py)
#   gsettings_desktops.sh PROGRAM EXPORTER DIR gnome_x11 GNOME's shell as the
#       window manager and compositor of Xorg's dummy driver with the same
#       two monitors, whose modes it sets as its display settings do
#   gsettings_desktops.sh PROGRAM EXPORTER DIR mate      caja drawing the desktop,
#       with marco, on the same Xorg
#   gsettings_desktops.sh PROGRAM EXPORTER DIR cinnamon  Cinnamon's session with
#       its background daemon, csd-background, on the same Xorg
# In each: --dry-run lists the XML and the keys and changes nothing; a
# first run shows each monitor its own picture; --restore gives back the
# screen from before. On GNOME's Wayland, MATE and Cinnamon also: a second
# run draws nothing and shows the same; the shell restarted, or a new
# session, shows it again. On Xorg (GNOME, MATE, Cinnamon): the second
# monitor given a new size, a second run shows each monitor its picture at
# once, from an XML named for the new sizes, the first one's gone; then
# --follow through two more sizes (one drawn before, one new), each shown
# at once. On Cinnamon also: the entry --autostart writes is run by a new
# session, whose --follow shows each monitor its picture and stays;
# --restore removes it. On GNOME's Wayland also: from the dark style's own
# picture a run shows it too and --restore gives that back, and a run
# whose writes the program cannot see (dconf-service started without
# XDG_RUNTIME_DIR) fails, the screen and the keys as they were.
# Every wait is bounded, and each call to the desktop has a time-out: a
# desktop that stops answering fails the test with a line that says what
# did not answer, not at ctest's time-out.
# The test runner sets STILLFRAME_PICTURE_AT, the comparison.
source "$(dirname "$0")/../e2e/lib.sh" "$1" "$3"
source "$(dirname "$0")/../support/private_bus.sh"
source "$(dirname "$0")/run.sh"
exporter=$2
mode=$4
picture_at=${STILLFRAME_PICTURE_AT:?}
export STILLFRAME_TEST_PICTURE=stand_in

# Xorg takes a configuration of its own only from root, and each desktop
# runs as nobody.
if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: the desktops run as another user, and Xorg as root"
    exit 77
fi

# What differs between releases, by the desktop's version: the rows of
# the screen that GNOME's top bar covers on the first monitor, the names
# mutter gives its virtual monitors, and the corner of the first monitor
# that caja's icons take (WIDTHxHEIGHT).
declare -A gnome_top_bar=([43]=32 [48]=32)
declare -A gnome_monitor_names=([43]="Meta-0 Meta-1" [48]="Meta-0 Meta-1")
declare -A caja_icons=([1.26]=256x400)
# How long a desktop may take to start, or to answer a call, on a loaded
# machine; the stand-in picture itself takes a second at most.
start_seconds=120
call_seconds=10
program_seconds=120

sizes=(1920x1080 1280x1024)
places=(0 1920)
chmod 0711 "$work"
runtime=$work/runtime
home=$work/home
shots=$work/shots
folder=$home/.local/share/backgrounds/stillframe
mkdir -m 0700 "$runtime"
mkdir -m 0755 "$home" "$shots" "$work/services"
chown nobody:nogroup "$runtime" "$home" "$shots"
cp /usr/share/dbus-1/services/ca.desrt.dconf.service "$work/services/"
session_env=()
as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
user_env=(env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$runtime" LC_ALL=C NO_AT_BRIDGE=1
          DBUS_SESSION_BUS_ADDRESS=unix:path=$runtime/bus)

# The session's user's own environment, nothing of this one's.
in_session()
{
    "${as_user[@]}" "${user_env[@]}" "${session_env[@]}" "$@"
}

# A call on the session bus, waiting call_seconds at most for the answer.
session_call()
{
    in_session gdbus call --session --timeout "$call_seconds" "$@"
}

# start NAME COMMAND...: a program of the session in the background, its
# log in $work/NAME.log, ended with the session; its pid in $started.
start()
{
    local name=$1
    shift
    "${as_user[@]}" "${user_env[@]}" "${session_env[@]}" "$@" >"$work/$name.log" 2>&1 &
    started=$!
    xsession_pids+=("$started")
    shown_logs+=("$work/$name.log")
}

# The process ended, and waited for: killed where it is still there after
# a few seconds, as a process whose main loop is stuck never handles
# SIGTERM.
stop()
{
    local i
    kill "$1" 2>/dev/null || true
    for ((i = 0; i < 100; i++)); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    kill -9 "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# What a process of the session is doing, for a line on one that does not
# answer: where its main thread waits in the kernel, and its children's.
process_state()
{
    local pid=$1 child text
    [[ -d /proc/$pid ]] || { echo "it has ended"; return; }
    text="its main thread waits in $(cat "/proc/$pid/wchan" 2>/dev/null || echo '?')"
    for child in $(pgrep -P "$pid"); do
        text+="; its child $child ($(cat "/proc/$child/comm" 2>/dev/null)) waits in $(cat "/proc/$child/wchan" 2>/dev/null || echo '?')"
    done
    echo "$text"
}

# The session bus, the user's, whose only service is dconf's: it starts
# dconf-service with the bus's environment, the session's.
private_bus_start "$runtime/bus" "$work/services" "${as_user[@]}" "${user_env[@]}"
xsession_pids+=("$bus_pid")

# An empty system bus of the session's own, for a desktop that ends
# without one (GNOME's shell on logind, Cinnamon 6's session manager).
system_bus_start()
{
    bus_daemon_start system "$runtime/system_bus" "" system_bus "${as_user[@]}"
    xsession_pids+=("$bus_daemon_pid")
    session_env+=(DBUS_SYSTEM_BUS_ADDRESS="unix:path=$runtime/system_bus")
}

# The program in the session, with standard error on a terminal as from a
# shell: no notification, which the desktop would show over its picture.
# Its status in $status, its output in $work/out and $work/err.
run_program()
{
    status=0
    in_session timeout -k 5 "$program_seconds" script -qec \
        "$(printf '%q ' env "${sanitizers[@]}" STILLFRAME_TEST_PICTURE=stand_in "$program" -q "$@") >$shots/out" /dev/null \
        </dev/null | tr -d '\r' >"$work/err" || status=$?
    [[ $status != 124 ]] || fail "$*: the program did not end within $program_seconds s"
    cp "$shots/out" "$work/out"
}

expect_run()
{
    run_program "$@"
    [[ $status == 0 ]] || fail "$*: exit status $status, expected 0"
    [[ ! -s $work/err ]] || fail "$*: a line on standard error"
}

# The rectangles of the screen compared, "X Y WIDTHxHEIGHT MONITOR": each
# monitor but for the desktop's own panels and icons, the second monitor's
# the last. Set by each desktop.
rectangles=()

# crop FILE X Y WIDTHxHEIGHT: that part of FILE, once; its path.
crop()
{
    local out=$work/crop_$(basename "$1" .png)_$2_$3_$4.png
    [[ -f $out ]] || convert "$1" -crop "$4+$2+$3" +repage "png:$out" || fail "cannot crop $1"
    echo "$out"
}

# Whether the capture FILE shows, in every rectangle, what SOURCE does:
# "pictures", each monitor's picture from the exporter, or a capture from
# before. The first that differs in $work/compare.
shows()
{
    local file=$1 source=$2 rectangle x y size monitor part
    for rectangle in "${rectangles[@]}"; do
        read -r x y size monitor <<<"$rectangle"
        if [[ $source == pictures ]]; then
            part=$(crop "$(reference "${sizes[monitor]}")" $((x - places[monitor])) "$y" "$size")
        else
            part=$(crop "$source" "$x" "$y" "$size")
        fi
        "$picture_at" "$file" "$x" "$y" "$part" >"$work/compare" 2>&1 || return 1
    done
}

# expect_screen WHAT SOURCE: the screen shows SOURCE, within a while: the
# desktops fade from one background to the next.
expect_screen()
{
    local what=$1 source=$2 i
    for ((i = 0; i < 40; i++)); do
        capture "$shots/screen.png" && shows "$shots/screen.png" "$source" && return 0
        sleep 0.5
    done
    cp "$shots/screen.png" "$artifacts/wallpaper_${mode}_$(tr -c 'a-z0-9\n' _ <<<"$what" | head -c 60).png" || true
    fail "$what: the screen does not show $([[ $source == pictures ]] && echo "each monitor's picture" ||
        echo "what it showed before"): $(cat "$work/compare")"
}

# The screen once it no longer changes: two captures one after the other
# that agree, in FILE; on X11 once the desktop has published its
# background.
settled_screen()
{
    local file=$1 i
    for ((i = 0; i < 100; i++)); do
        [[ $mode == gnome* ]] || xprop -root _XROOTPMAP_ID | grep -q 'pixmap id' && break
        sleep 0.2
    done
    capture "$file" || fail "no capture of the screen"
    for ((i = 0; i < 60; i++)); do
        sleep 0.5
        capture "$shots/screen.png" || continue
        shows "$shots/screen.png" "$file" && return 0
        cp "$shots/screen.png" "$file"
        rm -f "$work"/crop_"$(basename "$file" .png)"_*
    done
    fail "the screen did not settle"
}

# The keys the program sets, as a program started now reads them.
keys_now()
{
    local schema
    for schema in "$@"; do
        in_session timeout "$call_seconds" gsettings list-recursively "$schema" ||
            fail "gsettings did not read $schema within $call_seconds s"
    done
}

# The program's XMLs in the pictures' folder.
xmls()
{
    (cd "$folder" && ls -- *.xml)
}

# The dry run: the monitors, the pictures, the XML and the keys, and
# nothing changed.
expect_dry_run()
{
    local title=$1 keys=$2 before
    before=$(keys_now $schemas)
    expect_run --dry-run
    [[ $(cat "$work/out") == "desktop: $title (${title,,})
$monitor_lines
would draw 1920x1080: $folder/stillframe-1920x1080.png
would draw 1280x1024: $folder/stillframe-1280x1024.png
would set ($title): write the background XML $folder/$xml (a <size> entry for each picture: 1920x1080: $folder/stillframe-1920x1080.png; 1280x1024: $folder/stillframe-1280x1024.png)
$(sed "s/^/would set ($title): /" <<<"$keys")" ]] || fail "--dry-run: not the plan"
    [[ $(keys_now $schemas) == "$before" ]] || fail "--dry-run changed a key"
    [[ ! -e $folder ]] || fail "--dry-run wrote in the pictures' folder"
}

# The second monitor given SIZE by the desktop's own way ($change_mode),
# and compared at that size from now on.
second_monitor()
{
    "$change_mode" "$1"
    sizes[1]=$1
    rectangles[-1]="${places[1]} 0 $1 1"
}

# A desktop that reads its XML once for the key that names it shows a
# monitor's new size only from a key that changes: each set of sizes is an
# XML of its own. A second run after the second monitor's new size
# ($second_size), then --follow through a size drawn before and a new one
# ($new_size); each monitor its own picture at once each time. Where the
# desktop draws a monitor of nearly another's shape from that one's
# picture ($shared_size, of nearly the first monitor's shape), the run
# says so, and the screen shows it so. The second monitor has its first
# size again at the end.
expect_new_sizes()
{
    second_monitor "$second_size"
    expect_run
    [[ $(cat "$work/out") == "already drawn 1920x1080: $folder/stillframe-1920x1080.png
drew $second_size: $folder/stillframe-$second_size.png
set as the background on $title" ]] || fail "the second run after a new size: not what it said"
    expect_screen "a second run after the second monitor's new size" pictures
    [[ $(xmls) == "stillframe-1920x1080-$second_size.xml" ]] ||
        fail "after a new size, the XMLs are not the new sizes' alone: $(xmls | tr '\n' ' ')"
    echo "ok: $title shows a monitor's new size at once after a second run"

    start follow env "${sanitizers[@]}" STILLFRAME_TEST_PICTURE=stand_in "$program" -q --follow
    follower=$started
    follow_setting "$work/follow.log" "$title" 1
    second_monitor 1280x1024
    follow_setting "$work/follow.log" "$title" 2
    expect_screen "--follow, the second monitor's first size again" pictures
    second_monitor "$new_size"
    follow_setting "$work/follow.log" "$title" 3
    grep -qx "drew $new_size: $folder/stillframe-$new_size.png" "$work/follow.log" ||
        fail "--follow did not draw the new size"
    expect_screen "--follow, a new size" pictures
    stop "$follower"
    [[ $(xmls) == "stillframe-1920x1080-$new_size.xml" ]] ||
        fail "after --follow, the XMLs are not the last sizes' alone: $(xmls | tr '\n' ' ')"
    echo "ok: $title shows each new size at once while --follow runs"

    if [[ -n $shared_size ]]; then
        second_monitor "$shared_size"
        expect_run
        [[ $(cat "$work/out") == "already drawn 1920x1080: $folder/stillframe-1920x1080.png
drew $shared_size: $folder/stillframe-$shared_size.png
set as the background on $title
the picture is shown resampled: monitor DUMMY1 ($shared_size) has nearly the shape of monitor DUMMY0 (1920x1080), and $title draws such monitors from one picture: the 1920x1080 picture, at $shared_size pixels" ]] ||
            fail "a monitor of nearly the first one's shape: not what the run said"
        # The first monitor its own picture, once the desktop has drawn the
        # new XML; the second, settled, not its own.
        local second=${rectangles[-1]}
        unset 'rectangles[-1]'
        expect_screen "a monitor of nearly the first one's shape: the first monitor" pictures
        rectangles+=("$second")
        settled_screen "$shots/shared.png"
        ! shows "$shots/shared.png" pictures ||
            fail "a monitor of nearly the first one's shape shows its own picture: the line that says it is resampled is no longer true"
        echo "ok: $title shows a monitor of nearly the first one's shape resampled, as the run says"
    fi
    second_monitor 1280x1024
}

# The first run, then where given: the second with nothing new, a restart
# (RESTART, the desktop's own), new sizes (where the desktop's monitors can
# change: $change_mode gives the second one a mode); then --restore, each
# against the screen.
expect_runs()
{
    local title=$1 restart=$2
    expect_run
    [[ $(cat "$work/out") == "drew 1920x1080: $folder/stillframe-1920x1080.png
drew 1280x1024: $folder/stillframe-1280x1024.png
set as the background on $title" ]] || fail "the first run: not what it said"
    expect_screen "the first run" pictures
    keys_set=$(keys_now $schemas)
    if [[ -n $restart ]]; then
        expect_run
        [[ $(cat "$work/out") == "already drawn 1920x1080: $folder/stillframe-1920x1080.png
already drawn 1280x1024: $folder/stillframe-1280x1024.png
set as the background on $title" ]] || fail "the second run: not what it said"
        # The same keys: the screen has nothing new to show.
        [[ $(keys_now $schemas) == "$keys_set" ]] || fail "the second run changed a key"
        expect_screen "the second run" pictures
        "$restart"
        expect_screen "$restart" pictures
    fi
    [[ -z ${change_mode:-} ]] || expect_new_sizes
    expect_run --restore
    [[ $(cat "$work/out") == "restored the background settings $title had before the first run" ]] ||
        fail "--restore: not what it said"
    [[ $(keys_now $schemas) == "$keys_before" ]] || fail "--restore did not put back the keys"
    expect_screen "--restore" "$shots/before.png"
}

# The XML of the first run's sizes, and its URI.
xml=stillframe-1920x1080-1280x1024.xml
xml_uri="file://$folder/$xml"

case $mode in
    gnome | gnome_x11)
        system_bus_start
        version=$(gnome-shell --version | sed -n 's/^GNOME Shell \([0-9]*\).*/\1/p')
        top=${gnome_top_bar[$version]:-}
        [[ -n $top && -n ${gnome_monitor_names[$version]:-} ]] ||
            fail "GNOME Shell $version: no height of its top bar or names of its monitors known; measure them and add them"
        schemas=org.gnome.desktop.background
        # A user who has seen the shell's notice that the screen does not
        # lock without GNOME's display manager, shown at a first login.
        mkdir -p "$home/.local/share/gnome-shell"
        touch "$home/.local/share/gnome-shell/lock-warning-shown"
        chown -R nobody:nogroup "$home/.local"
        # The test's own program on the session's bus, for the whole test:
        # screenshots through the shell, and other modes through mutter.
        shown_logs+=("$work/helper.log")
        coproc helper { in_session /usr/bin/python3 "$(dirname "$0")/shell_helper.py" 2>"$work/helper.log"; }
        xsession_pids+=("$helper_PID")
        read -r -t "$call_seconds" answer <&"${helper[0]}" && [[ $answer == ready ]] ||
            fail "the shell's helper did not start"
        # ask_helper COMMAND...: its answer, "ok" or why not, in $answer.
        ask_helper()
        {
            echo "$*" >&"${helper[1]}"
            read -r -t $((call_seconds + 35)) answer <&"${helper[0]}" || fail "the shell's helper did not answer $1"
        }
        overview()
        {
            session_call -d org.gnome.Shell -o /org/gnome/Shell \
                -m org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive 2>/dev/null
        }
        # A fork of the shell still the shell after a few seconds is one
        # that never starts its program: GNOME Shell 43 starts ibus-daemon
        # by forking and running a script callback in the child, which
        # waits for ever on GLib's type lock where another of the shell's
        # threads held it at the fork, and the shell waits for that child,
        # answering nothing (seen on a loaded machine). Ended, it is as
        # where ibus-daemon is not installed: the shell says it could not
        # start it, and goes on.
        declare -A forks_seen=()
        end_stuck_forks()
        {
            local child shell
            shell=$(readlink "/proc/$shell_pid/exe") || return 0
            for child in $(pgrep -P "$shell_pid"); do
                [[ $(readlink "/proc/$child/exe" 2>/dev/null) == "$shell" ]] || continue
                if [[ -z ${forks_seen[$child]:-} ]]; then
                    forks_seen[$child]=$SECONDS
                elif ((SECONDS - forks_seen[$child] >= 3)); then
                    echo "note: the shell's fork $child never started its program; ended, as GNOME Shell 43 waits for it for ever"
                    kill -9 "$child" 2>/dev/null || true
                fi
            done
        }
        start_shell()
        {
            local start=$SECONDS answered
            if [[ $mode == gnome ]]; then
                rm -f "$runtime/wayland-0"
                start gnome-shell gnome-shell --headless --wayland --no-x11 \
                    --virtual-monitor 1920x1080 --virtual-monitor 1280x1024
            else
                start gnome-shell gnome-shell --x11
            fi
            shell_pid=$started
            # A login starts in the overview, once the shell has started;
            # the desktop is behind it.
            until answered=$(overview) && [[ $answered == *true* ]]; do
                kill -0 "$shell_pid" 2>/dev/null || fail "GNOME's shell ended"
                end_stuck_forks
                ((SECONDS - start < start_seconds)) ||
                    fail "GNOME's shell (pid $shell_pid) did not answer org.gnome.Shell's OverviewActive as true within $start_seconds s (it answered: ${answered:-nothing}); $(process_state "$shell_pid")"
                sleep 0.2
            done
            until answered=$(overview) && [[ $answered == *false* ]]; do
                ((SECONDS - start < start_seconds)) ||
                    fail "GNOME's shell (pid $shell_pid) did not leave the overview within $start_seconds s (it answered: ${answered:-nothing}); $(process_state "$shell_pid")"
                session_call -d org.gnome.Shell -o /org/gnome/Shell -m org.freedesktop.DBus.Properties.Set \
                    org.gnome.Shell OverviewActive '<false>' >/dev/null 2>&1 || true
                sleep 0.1
            done
        }
        restart_shell()
        {
            stop "$shell_pid"
            start_shell
        }
        ;;&
    gnome)
        session_env+=(WAYLAND_DISPLAY=wayland-0 XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland)
        rectangles=("0 $top 1920x$((1080 - top)) 0" "1920 0 1280x1024 1")
        read -r first second <<<"${gnome_monitor_names[$version]}"
        monitor_lines="monitor $first: 1920x1080 at 0,0 in device pixels, scale 1
monitor $second: 1280x1024 at 1920,0 in device pixels, scale 1"
        # Captured through the shell's own screenshot interface, as
        # gnome-screenshot does.
        capture()
        {
            rm -f "$shots/shot.png"
            ask_helper shot "$shots/shot.png"
            [[ $answer == ok ]] && mv "$shots/shot.png" "$1"
        }
        # dconf-service on the bus, ended; the bus starts the session's own
        # again when it is next asked.
        end_dconf()
        {
            local pid i
            pid=$(session_call -d org.freedesktop.DBus -o /org/freedesktop/DBus \
                -m org.freedesktop.DBus.GetConnectionUnixProcessID ca.desrt.dconf 2>/dev/null | tr -dc '0-9 ' |
                awk '{ print $NF }')
            [[ -z $pid ]] || kill "$pid"
            for ((i = 0; i < 100; i++)); do
                session_call -d org.freedesktop.DBus -o /org/freedesktop/DBus \
                    -m org.freedesktop.DBus.NameHasOwner ca.desrt.dconf | grep -q false && return 0
                sleep 0.05
            done
            fail "dconf-service did not end"
        }
        start_shell
        settled_screen "$shots/before.png"
        keys_before=$(keys_now $schemas)
        expect_dry_run GNOME "$schemas picture-uri '$xml_uri'
$schemas picture-uri-dark '$xml_uri'
$schemas picture-options 'zoom'"

        title=GNOME
        expect_runs GNOME restart_shell
        # The dark style, from its own picture: the run must change the
        # screen to the program's, and --restore change it back.
        in_session timeout "$call_seconds" gsettings set org.gnome.desktop.interface color-scheme prefer-dark ||
            fail "gsettings did not set the dark style within $call_seconds s"
        for ((i = 0; i < 40; i++)); do
            capture "$shots/screen.png" && ! shows "$shots/screen.png" "$shots/before.png" && break
            sleep 0.5
        done
        ((i < 40)) || fail "the dark style shows the light style's picture"
        settled_screen "$shots/dark.png"
        expect_run
        expect_screen "the dark style" pictures
        # The keys from before, in which the light style's picture comes
        # back: the next case waits for it.
        expect_run --restore
        [[ $(keys_now $schemas) == "$keys_before" ]] || fail "--restore in the dark style did not put back the keys"
        in_session timeout "$call_seconds" gsettings reset org.gnome.desktop.interface color-scheme ||
            fail "gsettings did not reset the style within $call_seconds s"

        # dconf-service as a session may start it, without XDG_RUNTIME_DIR:
        # it stores what it is given and tells no program that runs. The
        # run fails and puts back what it wrote; the shell never showed it.
        end_dconf
        start dconf_unseen env -u XDG_RUNTIME_DIR /usr/libexec/dconf-service
        unseen_pid=$started
        run_program
        [[ $status == 1 ]] || fail "a run the program cannot see: exit status $status, expected 1"
        [[ $(cat "$work/err") == "stillframe-wallpaper: cannot set the background on GNOME: the settings backend stored $schemas picture-uri '$xml_uri', but the programs already running do not see it (is its service, dconf-service, running without the session's XDG_RUNTIME_DIR?)" ]] ||
            fail "a run the program cannot see: not the line"
        [[ $(keys_now $schemas) == "$keys_before" ]] || fail "a run the program cannot see left a key changed"
        [[ ! -e $home/.local/state/stillframe/wallpaper-gnome.saved ]] || fail "a run that changed nothing kept saved settings"
        expect_screen "the light style, after a run the program cannot see" "$shots/before.png"
        stop "$unseen_pid"
        echo "ok: GNOME's shell shows each monitor its own picture, in the dark style too, after a restart, and the screen from before after --restore and after a run it could not see"
        ;;
    gnome_x11 | mate | cinnamon)
        xsession_window_manager=none
        xsession_start_monitors "${sizes[@]}"
        session_env+=(DISPLAY="$DISPLAY")
        monitor_lines="monitor DUMMY0: 1920x1080 at 0,0 in device pixels, scale 1
monitor DUMMY1: 1280x1024 at 1920,0 in device pixels, scale 1"
        capture()
        {
            import -window root "png:$1" 2>/dev/null
        }
        # Whatever the desktop's background program drew on the root
        # window covered, so that only one started anew can show it.
        clear_root()
        {
            xprop -root -remove _XROOTPMAP_ID 2>/dev/null || true
            xsetroot -solid '#ff00ff'
        }
        # The second monitor's new mode through xrandr, as a user gives it.
        # (The shapes: MATE and Cinnamon draw a monitor of nearly the first
        # one's shape from its picture; the sizes given are of other shapes
        # but one, which checks that.)
        xrandr_mode()
        {
            xsession_set_mode DUMMY1 "$1" || fail "xrandr did not give DUMMY1 a mode of $1"
        }
        ;;&
    gnome_x11)
        session_env+=(XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=x11)
        rectangles=("0 $top 1920x$((1080 - top)) 0" "1920 0 1280x1024 1")
        # The modes the test gives the second monitor, there before the
        # shell starts; the shell gives each monitor the modes the test asks
        # of it, as GNOME's display settings do (else its own choice).
        for size in 1440x900 1600x900; do
            modeline=$(cvt "${size%x*}" "${size#*x}" | sed -n 's/^Modeline //p' | tr -d '"')
            # shellcheck disable=SC2086
            xrandr --newmode $modeline && xrandr --addmode DUMMY1 "${modeline%% *}" || fail "no mode $size for DUMMY1"
        done
        mutter_mode()
        {
            ask_helper monitors 1920x1080 "$1"
            [[ $answer == ok ]] || fail "mutter did not give the monitors 1920x1080 and $1: $answer"
        }
        start_shell
        mutter_mode 1280x1024
        settled_screen "$shots/before.png"
        keys_before=$(keys_now $schemas)
        expect_dry_run GNOME "$schemas picture-uri '$xml_uri'
$schemas picture-uri-dark '$xml_uri'
$schemas picture-options 'zoom'"
        title=GNOME
        # GNOME's shell picks each monitor's file by its size, whatever its
        # shape: new sizes of nearly the first monitor's shape.
        change_mode=mutter_mode second_size=1440x900 new_size=1600x900 shared_size=
        expect_runs GNOME ""
        echo "ok: GNOME's shell on X11 shows each monitor its own picture, at each new size at once, and the screen from before after --restore"
        ;;
    mate)
        session_env+=(XDG_CURRENT_DESKTOP=MATE)
        schemas=org.mate.background
        version=$(dpkg-query -W -f '${Version}' caja | sed -n 's/^\([0-9]*\.[0-9]*\).*/\1/p')
        icons=${caja_icons[$version]:-}
        [[ -n $icons ]] || fail "caja $version: no corner of its icons known; measure it and add it"
        read -r icons_width icons_height <<<"${icons/x/ }"
        rectangles=("$icons_width 0 $((1920 - icons_width))x1080 0" "0 $icons_height ${icons_width}x$((1080 - icons_height)) 0"
                    "1920 0 1280x1024 1")
        start marco marco
        clear_root
        start caja caja -n --force-desktop
        caja_pid=$started
        restart_caja()
        {
            stop "$caja_pid"
            clear_root
            start caja caja -n --force-desktop
            caja_pid=$started
        }
        settled_screen "$shots/before.png"
        keys_before=$(keys_now $schemas)
        expect_dry_run MATE "$schemas picture-filename '$folder/$xml'
$schemas picture-options 'zoom'"
        title=MATE
        change_mode=xrandr_mode second_size=1024x768 new_size=1152x864 shared_size=1440x900
        expect_runs MATE restart_caja
        echo "ok: caja shows each monitor its own picture, after a restart too, at each new size at once, and the screen from before after --restore"
        ;;
    cinnamon)
        system_bus_start
        session_env+=(XDG_CURRENT_DESKTOP=X-Cinnamon XDG_CONFIG_DIRS="$work/xdg")
        schemas=org.cinnamon.desktop.background
        rectangles=("0 0 1920x1080 0" "1920 0 1280x1024 1")
        # A session of Cinnamon's session manager whose one program is its
        # background daemon, which draws once the session runs.
        mkdir -p "$work/xdg/autostart" "$work/xdg/cinnamon-session/sessions"
        cp /etc/xdg/autostart/cinnamon-settings-daemon-background.desktop "$work/xdg/autostart/"
        printf '[Cinnamon Session]\nName=Background\nRequiredComponents=cinnamon-settings-daemon-background;\nDesktopName=X-Cinnamon\n' \
            >"$work/xdg/cinnamon-session/sessions/background.session"
        chmod -R a+rX "$work/xdg"
        new_session()
        {
            [[ -z ${session_pid:-} ]] || stop "$session_pid"
            clear_root
            start cinnamon-session cinnamon-session --session background
            session_pid=$started
        }
        new_session
        settled_screen "$shots/before.png"
        keys_before=$(keys_now $schemas)
        expect_dry_run Cinnamon "$schemas picture-uri '$xml_uri'
$schemas picture-options 'zoom'"
        title=Cinnamon
        change_mode=xrandr_mode second_size=1024x768 new_size=1152x864 shared_size=1440x900
        expect_runs Cinnamon new_session
        echo "ok: csd-background shows each monitor its own picture, in a new session too, at each new size at once, and the screen from before after --restore"

        # At login: --autostart's entry, which Cinnamon's session runs once
        # its own programs have started, sets the pictures and stays to
        # follow the monitors.
        entry=$home/.config/autostart/org.stillframe.wallpaper.desktop
        expect_run --autostart
        [[ $(cat "$work/out") == "wrote the autostart entry $entry: Cinnamon runs $program --follow at every login" ]] ||
            fail "--autostart: not what it said"
        # The build with test hooks, which the session starts, draws the
        # stand-in picture only where told to.
        session_env+=(STILLFRAME_TEST_PICTURE=stand_in)
        new_session
        expect_screen "a session that runs the autostart entry" pictures
        # The session's own process that runs the entry's command.
        session_follower()
        {
            local pid children=("$session_pid")
            while ((${#children[@]})); do
                pid=${children[0]}
                children=("${children[@]:1}" $(pgrep -P "$pid"))
                [[ $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) == "$program --follow " ]] && echo "$pid" && return 0
            done
            return 1
        }
        follower=$(session_follower) || fail "the session runs no $program --follow"
        stop "$follower"
        expect_run --restore
        [[ $(cat "$work/out") == "removed the autostart entry $entry
restored the background settings Cinnamon had before the first run" ]] || fail "--restore: not what it said"
        [[ $(keys_now $schemas) == "$keys_before" ]] || fail "--restore did not put back the keys"
        expect_screen "--restore after the autostart" "$shots/before.png"
        echo "ok: Cinnamon's session runs the autostart entry, whose --follow shows each monitor its picture and stays"
        ;;
    *) fail "unknown mode $mode" ;;
esac
