# SPDX-License-Identifier: GPL-3.0-or-later
# One row of the monitor table: stillframe-wallpaper --dry-run, under one
# of the monitor layouts the window program's tests run under too
# (tests/e2e/layouts.sh), must list just the row's monitors, in order,
# each with its connector, its size and place in the layout's unit and its
# scale, in a locale whose decimal point is a comma, and change nothing.
#   monitors.sh PROGRAM DIR TABLE LAYOUT
# sway_*, mutter_* and weston_* rows run that compositor headless (as
# nobody where the test is root); xorg_* rows Xorg's dummy driver, which
# must run as root.
source "$(dirname "$0")/../e2e/lib.sh" "$1" "$2"
source "$(dirname "$0")/../e2e/layouts.sh"
table=$3
layout=$4

table_row "$table" "$layout"
expected=$outcome${text:+ $text}
# The row's lines are separated by ' | '.
expected=${expected// | /$'\n'}

# The user's folders, which a dry run must leave empty.
user=$work/user
mkdir -p "$user/data" "$user/state" "$user/config"
folders=(XDG_DATA_HOME="$user/data" XDG_STATE_HOME="$user/state" XDG_CONFIG_HOME="$user/config")

comma_locale
case $layout in
    sway* | mutter* | weston*)
        if sway_layout "$layout"; then
            start_sway
        elif mutter_layout "$layout"; then
            start_mutter
        else
            weston_layout "$layout" || fail "unknown layout $layout"
            start_weston_output
        fi
        [[ -z ${as_user[*]} ]] || chown -R nobody:nogroup "$user"
        # in_session execs: a subshell of its own.
        (in_session WAYLAND_DISPLAY=wayland-1 "${comma_numbers[@]}" "${folders[@]}" "$program" --dry-run) \
            >"$work/out" 2>"$work/err" || status=$?
        ;;
    xorg_*)
        if [[ $(id -u) -ne 0 ]]; then
            echo "skipped: several monitors need Xorg, which must run as root here"
            exit 77
        fi
        xorg_layout "${layout#xorg_}" || fail "unknown layout $layout"
        xsession_window_manager=none xsession_start_monitors "${xorg_monitors[@]}"
        # The window scale the window program's row runs at, which a
        # program without the toolkit does not take.
        env -u XDG_CURRENT_DESKTOP GDK_SCALE="$xorg_scale" HOME="$user" "${comma_numbers[@]}" "${folders[@]}" \
            "$program" --dry-run >"$work/out" 2>"$work/err" || status=$?
        ;;
    *) fail "unknown layout $layout" ;;
esac

# The Wayland rows name no desktop and give no SWAYSOCK: a compositor the
# program cannot set, for which a dry run says what a run would, status 1.
if [[ ${status:-0} == 1 && $(head -n 1 "$work/err") == "stillframe-wallpaper: cannot set the background: this Wayland compositor"* ]]; then
    [[ $layout != xorg_* ]] || fail "Xorg, yet another Wayland compositor"
else
    [[ ${status:-0} == 0 ]] || fail "exit status $status, expected 0"
    [[ ! -s $work/err ]] || fail "something was printed on standard error"
fi
listed=$(grep '^monitor ' "$work/out" || true)
[[ $listed == "$expected" ]] || fail "the monitors listed are not the row's: expected
$expected"
[[ -z $(find "$user" -mindepth 2) ]] || fail "the dry run wrote into the user's folders: $(find "$user" -mindepth 2)"
echo "ok: $layout: $(wc -l <<<"$listed") monitors listed"
