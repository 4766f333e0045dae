# SPDX-License-Identifier: GPL-3.0-or-later
# A session bus of the test's own for the shell tests (dbus-daemon with a
# configuration that starts no service but those the test writes), any
# other bus a test or a session of its starts, and the tests' stand-in for
# the notification service on the session bus. Sourced after
# tests/e2e/lib.sh.

# Sourced again by another helper, it keeps what a bus already started set.
bus_pid=${bus_pid:-} service_pid=${service_pid:-}

# bus_daemon_start TYPE SOCKET SERVICE_DIR NAME [COMMAND...]: a dbus-daemon
# of TYPE (session or system) listening at the socket path SOCKET, starting
# on demand only the services whose files are in SERVICE_DIR ("" for
# none), with its configuration in $work/NAME.conf and its log in
# $work/NAME.log, run under COMMAND when given (as another user, or in a
# session's environment); waited for until it listens. $bus_daemon_pid is
# the daemon (COMMAND's, where COMMAND is a function).
bus_daemon_start()
{
    local type=$1 socket=$2 service_dir=$3 name=$4 services= i
    shift 4
    [[ -z $service_dir ]] || services="<servicedir>$service_dir</servicedir>"
    cat >"$work/$name.conf" <<END
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$type</type>
  <listen>unix:path=$socket</listen>
  <auth>EXTERNAL</auth>
  $services
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
END
    # Readable by the daemon's user where that is another.
    chmod 0644 "$work/$name.conf"
    "$@" dbus-daemon --config-file="$work/$name.conf" --nofork --nopidfile >"$work/$name.log" 2>&1 &
    bus_daemon_pid=$!
    shown_logs+=("$work/$name.log")
    for ((i = 0; i < 100; i++)); do
        [[ -S $socket ]] && return 0
        kill -0 "$bus_daemon_pid" 2>/dev/null || break
        sleep 0.1
    done
    fail "the $type bus at $socket did not start"
}

# private_bus_start SOCKET SERVICE_DIR [COMMAND...]: the test's session
# bus, as bus_daemon_start makes it. Exports DBUS_SESSION_BUS_ADDRESS;
# $bus_pid is the daemon.
private_bus_start()
{
    local socket=$1 service_dir=$2
    shift 2
    bus_daemon_start session "$socket" "$service_dir" bus "$@"
    bus_pid=$bus_daemon_pid
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$socket
}

# notification_service_start NOTES OPTION [COMMAND...]: the stand-in
# service ($STILLFRAME_NOTIFICATION_SERVICE) on the bus, keeping each call
# in NOTES, with OPTION (--silent, --held; "" for none), run under COMMAND
# when given; waited for until it has taken its name. $service_pid is it.
notification_service_start()
{
    local notes=$1 option=$2 i
    shift 2
    "$@" env DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" "$STILLFRAME_NOTIFICATION_SERVICE" "$notes" \
        ${option:+"$option"} &
    service_pid=$!
    for ((i = 0; i < 100; i++)); do
        [[ -e $notes/ready ]] && return 0
        kill -0 "$service_pid" 2>/dev/null || break
        sleep 0.1
    done
    fail "the stand-in notification service did not take its name"
}

# The service (or the daemon in its place) and the bus, ended.
private_bus_stop()
{
    [[ -z $service_pid ]] || kill "$service_pid" 2>/dev/null || true
    [[ -z $bus_pid ]] || kill "$bus_pid" 2>/dev/null || true
}
