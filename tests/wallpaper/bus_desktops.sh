# SPDX-License-Identifier: GPL-3.0-or-later
# The wallpaper program on the desktops set through a service on the
# session bus, in its build with test hooks drawing the stand-in picture,
# on two monitors of different sizes (Xorg's dummy driver, as root) or,
# not as root, on Xvfb's one monitor, "screen"; the bus is the test's own:
#   bus_desktops.sh PROGRAM EXPORTER DIR xfce   the real xfconfd: each
#       monitor's last-image and image-style after a run, the pictures the
#       exporter's bytes, and --restore puts back the properties that were
#       there and resets those that were not; --dry-run's lines, with
#       nothing changed; a property the system's settings lock, and no
#       xfconf on the bus: the run and --dry-run both status 1, the one
#       line, nothing changed and nothing saved
#   bus_desktops.sh PROGRAM EXPORTER DIR xfdesktop   Xfce's own desktop,
#       xfdesktop (its icons off, under openbox), running before the
#       program as in a session, with xfconfd and the program, as nobody
#       where the test is root: each workspace it keeps a backdrop for
#       (4.18 each of openbox's four, 4.20 none, and the program the first)
#       given each monitor's picture, and each monitor's part of the screen
#       that monitor's picture, pixel for pixel, after a first run (on the
#       first workspace and on the last), a second one that draws nothing,
#       and in a new xfdesktop; --follow (two
#       monitors) while the second is given a new mode and then its own
#       again: its picture each time; the next login's --follow (two
#       monitors): a mode changed since the last setting set, a picture the
#       user chose since left as it is, in one line; --restore gives back
#       xfdesktop's own backdrops, the screen as before
#   bus_desktops.sh PROGRAM EXPORTER DIR kde   a STAND-IN for Plasma's
#       shell, which runs each script in node against a mock of the
#       shell's desktops (the real shell is plasma.sh's): the wallpaper
#       package holds each monitor's picture, the exporter's bytes, and
#       every desktop is given it; --restore puts back what each had;
#       --dry-run's lines, with nothing written; without a shell, status 1,
#       the one line, no package and nothing saved
# The stand-in's paths come from the environment: STILLFRAME_PYTHON,
# STILLFRAME_NODE, STILLFRAME_PLASMA_STAND_IN, STILLFRAME_PLASMA_MOCK and,
# for Xfce, STILLFRAME_XFCONFD.
source "$(dirname "$0")/../e2e/lib.sh" "$1" "$3"
exporter=$2
mode=$4

export STILLFRAME_TEST_PICTURE=stand_in
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config
unset XDG_CURRENT_DESKTOP SWAYSOCK
pictures=$XDG_DATA_HOME/backgrounds/stillframe
picture_at=${STILLFRAME_PICTURE_AT:?}

# xfdesktop fills the screen only where a window manager places its window.
manager=none
[[ $mode != xfdesktop ]] || manager=openbox
if [[ $(id -u) -eq 0 ]]; then
    monitors=(DUMMY0:1920x1080:0 DUMMY1:1280x1024:1920)
    xsession_window_manager=$manager xsession_start_monitors 1920x1080 1280x1024 ||
        fail "Xorg's dummy driver did not start with two monitors"
else
    echo "not root: one monitor on Xvfb, not two on Xorg's dummy driver"
    monitors=(screen:1920x1080:0)
    xsession_window_manager=$manager xsession_start 1920x1080
fi

source "$(dirname "$0")/../support/private_bus.sh"
source "$(dirname "$0")/run.sh"
# A bus that starts only the services written into $work/services.
start_bus()
{
    mkdir -p "$work/services"
    private_bus_start "$work/bus" "$work/services"
}
shell_pid=
stop_bus()
{
    [[ -z $shell_pid ]] || kill "$shell_pid" 2>/dev/null || true
    private_bus_stop
}
trap 'stop_bus; cleanup' EXIT

expect_exporters_bytes()
{
    local file=$1 size=$2
    cmp "$file" "$(reference "$size")" || fail "$file: not the exporter's bytes at $size"
}

case $mode in
    xfce)
        # The system's settings, which xfconfd (started by the bus, in its
        # environment) reads for locked properties.
        export XDG_CONFIG_DIRS_LOCKED=$work/system
        export XDG_CONFIG_DIRS=$XDG_CONFIG_DIRS_LOCKED:/etc/xdg
        start_bus
        printf '[D-BUS Service]\nName=org.xfce.Xfconf\nExec=%s\n' "$STILLFRAME_XFCONFD" \
            >"$work/services/org.xfce.Xfconf.service"
        xfconf()
        {
            gdbus call --session -d org.xfce.Xfconf -o /org/xfce/Xfconf -m "org.xfce.Xfconf.$1" "${@:2}"
        }
        # gdbus lists the properties in the daemon's order: compare sorted.
        sorted()
        {
            sed -e 's/^({//; s/},)$//' | sed 's/, '"'"'/\n'"'"'/g' | sed '/^$/d' | sort
        }
        # What the system's settings give every user before anything is
        # set, which no user's setting takes away: where desktop-base is
        # installed (on Debian 13 gnome-control-center needs it), Debian's
        # xfconf reads its profile, which gives two monitors by number
        # (monitor0, monitor1) a backdrop each.
        system_backdrops=$(xfconf GetAllProperties xfce4-desktop /backdrop 2>/dev/null | sorted || true)
        # The first monitor had a picture of its own, centered; the other
        # had nothing.
        first=${monitors[0]%%:*}
        xfconf SetProperty xfce4-desktop "/backdrop/screen0/monitor$first/workspace0/last-image" \
            "<'/usr/share/backgrounds/old.png'>" >/dev/null
        xfconf SetProperty xfce4-desktop "/backdrop/screen0/monitor$first/workspace0/image-style" "<1>" >/dev/null
        before=$(xfconf GetAllProperties xfce4-desktop /backdrop)

        # --dry-run: the properties it would set, and none set.
        run 0 -- --desktop xfce --dry-run
        expected_plan=
        for monitor in "${monitors[@]}"; do
            IFS=: read -r name size _ <<<"$monitor"
            base="would set (Xfce): xfconf xfce4-desktop /backdrop/screen0/monitor$name/workspace0"
            expected_plan+="$base/image-style = 5"$'\n'"$base/last-image = $pictures/stillframe-$size.png"$'\n'
        done
        [[ $(grep '^would set' "$work/out") == "${expected_plan%$'\n'}" ]] ||
            fail "--dry-run: not the properties it would set"
        [[ $(xfconf GetAllProperties xfce4-desktop /backdrop | sorted) == "$(sorted <<<"$before")" ]] ||
            fail "--dry-run changed a property"
        [[ -z $(find "$work/data" -mindepth 1 2>/dev/null) ]] || fail "--dry-run wrote into the data folder"
        echo "ok: --dry-run"

        run 0 -- --desktop xfce
        grep -qx "set as the background on Xfce" "$work/out" || fail "no word that the background was set"
        expected="{"
        for monitor in "${monitors[@]}"; do
            IFS=: read -r name size _ <<<"$monitor"
            expected+="'/backdrop/screen0/monitor$name/workspace0/image-style': <5>, "
            expected+="'/backdrop/screen0/monitor$name/workspace0/last-image': <'$pictures/stillframe-$size.png'>, "
            expect_exporters_bytes "$pictures/stillframe-$size.png" "$size"
        done
        diff <(xfconf GetAllProperties xfce4-desktop /backdrop | sorted) \
             <({ echo "(${expected%, }},)" | sorted; echo "$system_backdrops"; } | sed '/^$/d' | sort) >&2 ||
            fail "not each monitor's picture, zoomed"
        echo "ok: each monitor's last-image and image-style"

        run 0 -- --desktop "$mode" --restore
        diff <(xfconf GetAllProperties xfce4-desktop /backdrop | sorted) <(sorted <<<"$before") >&2 ||
            fail "--restore did not put back the properties"
        echo "ok: --restore"

        # xfconfd ended where it runs, and gone from the bus; started again
        # on the next call while its service file is there.
        end_xfconfd()
        {
            local pid
            gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
                -m org.freedesktop.DBus.NameHasOwner org.xfce.Xfconf | grep -q true || return 0
            pid=$(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
                      -m org.freedesktop.DBus.GetConnectionUnixProcessID org.xfce.Xfconf | sed -E 's/.* ([0-9]+),.*/\1/')
            kill "$pid"
            while gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
                      -m org.freedesktop.DBus.NameHasOwner org.xfce.Xfconf | grep -q true; do
                sleep 0.1
            done
        }
        # refused_at_check LINE: the run and --dry-run both stop at their
        # checks with status 1 and the one line, every property as it was,
        # nothing saved.
        refused_at_check()
        {
            local run before
            before=$(xfconf GetAllProperties xfce4-desktop /backdrop 2>&1 | sorted || true)
            for run in --dry-run ""; do
                run 1 -- --desktop xfce $run
                [[ $(cat "$work/err") == "stillframe-wallpaper: cannot set the background on Xfce: $1" ]] ||
                    fail "${run:-the run}: not the one line saying why"
                [[ ! -e $XDG_STATE_HOME/stillframe/wallpaper-xfce.saved ]] || fail "${run:-the run}: settings saved"
            done
            [[ $(xfconf GetAllProperties xfce4-desktop /backdrop 2>&1 | sorted || true) == "$before" ]] ||
                fail "a property was changed"
        }

        # A property the system's settings lock for this user, as an
        # administrator may (xfconfd reads them as it starts).
        name=${monitors[-1]%%:*}
        channels=$XDG_CONFIG_DIRS_LOCKED/xfce4/xfconf/xfce-perchannel-xml
        mkdir -p "$channels"
        cat >"$channels/xfce4-desktop.xml" <<END
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-desktop" version="1.0">
 <property name="backdrop" type="empty">
  <property name="screen0" type="empty">
   <property name="monitor$name" type="empty">
    <property name="workspace0" type="empty">
     <property name="last-image" type="empty" locked="$(id -un)"/>
    </property>
   </property>
  </property>
 </property>
</channel>
END
        end_xfconfd
        refused_at_check "xfconf does not let /backdrop/screen0/monitor$name/workspace0/last-image be changed: the system's settings lock it"
        rm "$channels/xfce4-desktop.xml"
        end_xfconfd
        echo "ok: a locked property refused before anything is changed, by --dry-run too"

        # No xfconf on the bus.
        rm "$work/services/org.xfce.Xfconf.service"
        end_xfconfd
        # The bus reads its service folder again when told to.
        gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
            -m org.freedesktop.DBus.ReloadConfig >/dev/null
        refused_at_check "xfconf does not answer: The name org.xfce.Xfconf was not provided by any .service files"
        echo "ok: no xfconf, by --dry-run too"
        ;;
    xfdesktop)
        # The session as a user of its own where the test is root (the X
        # server alone needs root): the bus, xfconfd, xfdesktop and the
        # program run as nobody, with a home and runtime folder of theirs.
        session_user
        home=$work/home runtime=$work/runtime
        mkdir -m 0755 "$home"
        mkdir -m 0700 "$runtime"
        [[ -z ${as_user[*]} ]] || chown nobody:nogroup "$home" "$runtime"
        pictures=$home/data/backgrounds/stillframe
        session_environment=(PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$runtime" LC_ALL=C NO_AT_BRIDGE=1
                             DISPLAY="$DISPLAY" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
                             XDG_STATE_HOME="$home/state" XDG_CONFIG_DIRS=/etc/xdg XDG_DATA_DIRS=/usr/share)
        mkdir -p "$work/services"
        printf '[D-BUS Service]\nName=org.xfce.Xfconf\nExec=%s\n' "$STILLFRAME_XFCONFD" \
            >"$work/services/org.xfce.Xfconf.service"
        chmod -R a+rX "$work/services"
        private_bus_start "$home/bus" "$work/services" "${as_user[@]}" env -i "${session_environment[@]}"
        in_session()
        {
            "${as_user[@]}" env -i "${session_environment[@]}" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" "$@"
        }
        xfconf()
        {
            in_session gdbus call --session -d org.xfce.Xfconf -o /org/xfce/Xfconf -m "org.xfce.Xfconf.$1" "${@:2}"
        }
        # run_session STATUS ARG...: run's, the program in the session.
        run_in=(in_session)
        run_session()
        {
            run "$1" "${sanitizers[@]}" STILLFRAME_TEST_PICTURE=stand_in -- "${@:2}"
        }
        # What xfdesktop's releases do their own way, as expectations: how
        # many workspaces it makes a backdrop for as it starts, which the
        # program then gives its picture: 4.18 each of openbox's four;
        # 4.20 none, and the program gives the first, which xfdesktop shows
        # on every workspace (its single-workspace mode, on by default).
        xfdesktop_version=$(in_session xfdesktop --version 2>/dev/null | sed -n 's/.*xfdesktop version \([0-9.]*\).*/\1/p')
        case $xfdesktop_version in
            4.18.*) made_at_start=4 workspaces=4 ;;
            4.20.*) made_at_start=0 workspaces=1 ;;
            *) fail "xfdesktop $xfdesktop_version: the backdrops it makes as it starts are not measured; measure them and add them here" ;;
        esac
        # No icons over the picture.
        xfconf SetProperty xfce4-desktop /desktop-icons/style "<0>" >/dev/null
        last=${monitors[-1]%%:*}
        xfdesktop_pid=
        # xfdesktop started as in a session, before the program, and waited
        # for until it has its name on the bus and has made the backdrops
        # its release makes.
        start_xfdesktop()
        {
            # Not through in_session, whose subshell would be $!.
            "${as_user[@]}" env -i "${session_environment[@]}" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
                xfdesktop --disable-wm-check >>"$work/xfdesktop.log" 2>&1 &
            xfdesktop_pid=$!
            xsession_pids+=("$xfdesktop_pid")
            local start=$SECONDS
            until in_session gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
                      -m org.freedesktop.DBus.NameHasOwner org.xfce.xfdesktop | grep -q true &&
                  ((made_at_start == 0)) || xfconf PropertyExists xfce4-desktop \
                      "/backdrop/screen0/monitor$last/workspace$((made_at_start - 1))/last-image" | grep -q true; do
                kill -0 "$xfdesktop_pid" 2>/dev/null || fail "xfdesktop ended"
                ((SECONDS - start < 30)) || fail "xfdesktop made no backdrop for workspace $((made_at_start - 1))"
                sleep 0.2
            done
        }
        stop_xfdesktop()
        {
            kill "$xfdesktop_pid" || fail "xfdesktop had ended"
            wait "$xfdesktop_pid" 2>/dev/null || true
        }
        # Each monitor's part of the screen the exporter's picture at its
        # pixels, pixel for pixel: xfdesktop loads and draws new backdrops
        # in its own time, within a second or two, so the screen is read
        # until it is, for half a minute at most.
        for monitor in "${monitors[@]}"; do
            IFS=: read -r _ size _ <<<"$monitor"
            reference "$size" >/dev/null
        done
        expect_shown()
        {
            local start=$SECONDS all monitor name size x
            for ((;;)); do
                import -window root "$work/screen.png"
                all=1
                for monitor in "${monitors[@]}"; do
                    IFS=: read -r name size x <<<"$monitor"
                    "$picture_at" "$work/screen.png" "$x" 0 "$(reference "$size")" 2>"$work/differ" >/dev/null ||
                        { all=0; break; }
                done
                ((all)) && break
                kill -0 "$xfdesktop_pid" 2>/dev/null || fail "xfdesktop ended"
                ((SECONDS - start < 30)) || fail "$1: xfdesktop does not show $name's picture: $(sed "s/^FAIL: //" "$work/differ")"
                sleep 0.5
            done
            cp "$work/screen.png" "$artifacts/wallpaper_xfdesktop_$2.png"
        }
        same_screen()
        {
            cmp -s <(convert "$1" rgb:-) <(convert "$2" rgb:-)
        }

        shown_logs+=("$work/xfdesktop.log")
        start_xfdesktop
        # The screen before: xfdesktop's own backdrops, once drawn (two
        # captures alike, half a second apart).
        start=$SECONDS
        import -window root "$work/before.png"
        for ((;;)); do
            sleep 0.5
            import -window root "$work/again.png"
            same_screen "$work/before.png" "$work/again.png" &&
                [[ $(convert "$work/before.png" -unique-colors txt:- | wc -l) -gt 2 ]] && break
            mv "$work/again.png" "$work/before.png"
            ((SECONDS - start < 30)) || fail "xfdesktop's own backdrops are not drawn"
        done
        cp "$work/before.png" "$artifacts/wallpaper_xfdesktop_before.png"

        run_session 0 --desktop xfce
        # Every workspace's backdrop is the monitor's picture, zoomed.
        for monitor in "${monitors[@]}"; do
            IFS=: read -r name size _ <<<"$monitor"
            for ((workspace = 0; workspace < workspaces; workspace++)); do
                base=/backdrop/screen0/monitor$name/workspace$workspace
                [[ $(xfconf GetProperty xfce4-desktop "$base/last-image") == "(<'$pictures/stillframe-$size.png'>,)" &&
                   $(xfconf GetProperty xfce4-desktop "$base/image-style") == "(<5>,)" ]] ||
                    fail "$base: not the monitor's picture, zoomed"
            done
        done
        # No property there for a workspace the program did not give one.
        for ((workspace = workspaces; workspace < 4; workspace++)); do
            [[ $(xfconf PropertyExists xfce4-desktop "/backdrop/screen0/monitor$last/workspace$workspace/last-image") == "(false,)" ]] ||
                fail "workspace $workspace has a backdrop that neither xfdesktop nor the program made"
        done
        expect_shown "the first run" first
        # The last of openbox's four workspaces shows it too, then the first.
        wmctrl -s 3
        expect_shown "the first run, on the last workspace" first_last_workspace
        wmctrl -s 0
        echo "ok: xfdesktop's every workspace, and on screen each monitor's picture, pixel for pixel, on the first and the last workspace"

        files=$(stat -c '%i %Y %n' "$pictures"/*.png)
        run_session 0 --desktop xfce
        [[ $(grep -c '^already drawn ' "$work/out") == "${#monitors[@]}" ]] || fail "the second run drew again"
        [[ $(stat -c '%i %Y %n' "$pictures"/*.png) == "$files" ]] || fail "the second run changed the pictures"
        expect_shown "the second run" second
        echo "ok: a second run draws nothing, and each monitor still shows its picture"

        # start_follower: --follow in the session, as the autostart entry
        # runs it, its output in $work/follow_out and follow_err.
        start_follower()
        {
            : >"$work/follow_out"
            "${as_user[@]}" env -i "${session_environment[@]}" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
                "${sanitizers[@]}" STILLFRAME_TEST_PICTURE=stand_in "$program" --desktop xfce --follow \
                >"$work/follow_out" 2>"$work/follow_err" &
            follower=$!
            program_pid=$follower
        }
        shown_logs+=("$work/follow_out" "$work/follow_err")

        # --follow in the session: the second monitor given a new mode gets
        # its picture, in xfconf and on the screen, and again its own once
        # the mode is back.
        if [[ ${monitors[1]:-} == DUMMY1:* ]]; then
            start_follower
            follow_setting "$work/follow_out" Xfce 1
            own=${monitors[1]}
            xsession_set_mode DUMMY1 1440x900
            follow_setting "$work/follow_out" Xfce 2
            monitors[1]=DUMMY1:1440x900:1920
            reference 1440x900 >/dev/null
            for ((workspace = 0; workspace < workspaces; workspace++)); do
                base=/backdrop/screen0/monitorDUMMY1/workspace$workspace
                [[ $(xfconf GetProperty xfce4-desktop "$base/last-image") == "(<'$pictures/stillframe-1440x900.png'>,)" ]] ||
                    fail "--follow: $base is not the new mode's picture"
            done
            expect_shown "--follow, a new mode" follow
            IFS=: read -r _ size _ <<<"$own"
            xsession_set_mode DUMMY1 "$size"
            follow_setting "$work/follow_out" Xfce 3
            monitors[1]=$own
            expect_shown "--follow, the mode back" follow_back
            kill "$follower"
            wait "$follower" 2>/dev/null || true
            program_pid=
            echo "ok: --follow: a new mode's picture on xfdesktop, and the monitor's own again once it is back"
        fi

        stop_xfdesktop
        start_xfdesktop
        expect_shown "a new xfdesktop" restarted
        echo "ok: a new xfdesktop shows each monitor's picture"

        # The next login's --follow, as the autostart entry runs it. xfconf
        # keeps the backdrops from one session to the next, so the program
        # sets them only where they are still its own: judged against the
        # monitors it last set them for, a mode changed since is set; a
        # picture the user chose since is left, in one line.
        if [[ ${monitors[1]:-} == DUMMY1:* ]]; then
            own=${monitors[1]}
            IFS=: read -r _ size _ <<<"$own"
            xsession_set_mode DUMMY1 1440x900
            start_follower
            follow_setting "$work/follow_out" Xfce 1
            monitors[1]=DUMMY1:1440x900:1920
            for ((workspace = 0; workspace < workspaces; workspace++)); do
                [[ $(xfconf GetProperty xfce4-desktop "/backdrop/screen0/monitorDUMMY1/workspace$workspace/last-image") == \
                    "(<'$pictures/stillframe-1440x900.png'>,)" ]] ||
                    fail "a login's --follow: DUMMY1's workspace $workspace is not the new mode's picture"
            done
            expect_shown "a login's --follow, a mode changed since the last setting" login
            xsession_set_mode DUMMY1 "$size"
            follow_setting "$work/follow_out" Xfce 2
            monitors[1]=$own
            kill "$follower"
            wait "$follower" 2>/dev/null || true
            program_pid=
            echo "ok: a login's --follow sets a mode changed since the last setting, on xfdesktop"

            # The user's own picture for the first monitor's first
            # workspace, chosen while nothing followed.
            IFS=: read -r first_name first_size _ <<<"${monitors[0]}"
            convert -size "$first_size" xc:'#336699' "$work/user.png"
            chmod 0644 "$work/user.png"
            choice=/backdrop/screen0/monitor$first_name/workspace0/last-image
            xfconf SetProperty xfce4-desktop "$choice" "<'$work/user.png'>" >/dev/null
            # Every monitor's picture on every workspace, as xfconf has them.
            backdrops_now()
            {
                for ((workspace = 0; workspace < workspaces; workspace++)); do
                    for monitor in "${monitors[@]}"; do
                        xfconf GetProperty xfce4-desktop "/backdrop/screen0/monitor${monitor%%:*}/workspace$workspace/last-image"
                    done
                done
            }
            backdrops=$(backdrops_now)
            start_follower
            expect_exit 0 60
            [[ $(cat "$work/follow_out") == "the background on Xfce is no longer this program's: another was chosen since it was set, and it is left as it is; not following the monitors ($program sets it again)" &&
               ! -s $work/follow_err ]] ||
                fail "a login's --follow over the user's choice: not the line: $(cat "$work/follow_out" "$work/follow_err")"
            [[ $(backdrops_now) == "$backdrops" ]] || fail "a login's --follow changed the backdrops over the user's choice"
            start=$SECONDS
            until import -window root "$work/screen.png" &&
                [[ $(convert "$work/screen.png" -crop "$first_size+0+0" -unique-colors -depth 8 txt:- |
                     sed -n '2,$s/.*\(#[0-9A-F]\{6\}\).*/\1/p') == "#336699" ]]; do
                ((SECONDS - start < 30)) || fail "xfdesktop does not show the user's choice on $first_name"
                sleep 0.5
            done
            cp "$work/screen.png" "$artifacts/wallpaper_xfdesktop_user_choice.png"
            echo "ok: a login's --follow leaves the picture the user chose on xfdesktop, in one line"
        fi

        run_session 0 --desktop xfce --restore
        start=$SECONDS
        until import -window root "$work/restored.png" && same_screen "$work/restored.png" "$work/before.png"; do
            ((SECONDS - start < 30)) ||
                fail "--restore: the screen is not as before the first run: $(compare -metric AE "$work/restored.png" \
                    "$work/before.png" null: 2>&1) pixels differ"
            sleep 0.5
        done
        stop_xfdesktop
        echo "ok: --restore gives back xfdesktop's own backdrops, the screen as before, pixel for pixel"
        ;;
    kde)
        start_bus
        state=$work/desktops.json
        mkdir "$work/scripts"
        cat >"$state" <<'END'
{"desktops": [
 {"id": 1, "screen": 0, "wallpaperPlugin": "org.kde.image",
  "config": {"Wallpaper/org.kde.image/General": {"Image": "file:///usr/share/wallpapers/Next/"}}},
 {"id": 2, "screen": 1, "wallpaperPlugin": "org.kde.image",
  "config": {"Wallpaper/org.kde.image/General": {"Image": "file:///home/u/Pictures/a \"b\".jpg"}}}
]}
END
        summary_before='1 "org.kde.image" "file:///usr/share/wallpapers/Next/"
2 "org.kde.image" "file:///home/u/Pictures/a \"b\".jpg"'
        package=$XDG_DATA_HOME/wallpapers/stillframe

        # Without a shell first: nothing written, nothing saved.
        run 1 -- --desktop kde
        [[ $(cat "$work/err") == "stillframe-wallpaper: cannot set the background on KDE Plasma: Plasma's shell (org.kde.plasmashell) is not running on the session bus" ]] ||
            fail "not the line that Plasma's shell is not running"
        [[ ! -e $XDG_DATA_HOME/wallpapers && ! -e $XDG_STATE_HOME/stillframe/wallpaper-kde.saved ]] ||
            fail "a package or saved settings without a shell"
        echo "ok: no shell"

        echo "org.kde.plasmashell here is a stand-in for Plasma's shell"
        exec {shell_fd}< <("$STILLFRAME_PYTHON" "$STILLFRAME_PLASMA_STAND_IN" "$STILLFRAME_NODE" \
                               "$STILLFRAME_PLASMA_MOCK" "$state" "$work/scripts" 2>"$work/shell.log")
        shell_pid=$!
        shown_logs+=("$work/shell.log")
        read -r ready <&$shell_fd || true
        [[ $ready == ready ]] || fail "the stand-in for Plasma's shell did not start"

        # --dry-run: the package and the image, and nothing sent or written.
        run 0 -- --desktop kde --dry-run
        images=
        for monitor in "${monitors[@]}"; do
            IFS=: read -r _ size _ <<<"$monitor"
            images+=", contents/images/$size.png"
        done
        [[ $(grep '^would set' "$work/out") == "would set (KDE Plasma): write the wallpaper package $package (metadata.json$images)
would set (KDE Plasma): set every Plasma desktop's wallpaper plugin to org.kde.image and its Image to file://$package/ (a centred or tiled FillMode to 2, scaled and cropped)" ]] ||
            fail "--dry-run: not the package and the image"
        # The dry run asks the shell what the run asks it first: the
        # desktops' wallpapers, which changes nothing.
        [[ ! -e $XDG_DATA_HOME/wallpapers && $(ls "$work/scripts") == script-0.js &&
           $(cat "$state.summary") == "$summary_before" ]] || fail "--dry-run changed something"
        echo "ok: --dry-run"

        run 0 -- --desktop kde
        grep -qx "set as the background on KDE Plasma" "$work/out" || fail "no word that the background was set"
        expected_files="$package
$package/contents
$package/contents/images"
        for monitor in "${monitors[@]}"; do
            IFS=: read -r _ size _ <<<"$monitor"
            expected_files+="
$package/contents/images/$size.png"
            expect_exporters_bytes "$package/contents/images/$size.png" "$size"
        done
        expected_files+="
$package/metadata.json"
        [[ $(find "$XDG_DATA_HOME/wallpapers" -mindepth 1 | sort) == "$(sort <<<"$expected_files")" ]] ||
            fail "not the package's files: $(find "$XDG_DATA_HOME/wallpapers" -mindepth 1)"
        url="file://$package/"
        [[ $(cat "$state.summary") == "1 \"org.kde.image\" \"$url\""$'\n'"2 \"org.kde.image\" \"$url\"" ]] ||
            fail "not every desktop given the package: $(cat "$state.summary")"
        echo "ok: the package and every desktop"

        run 0 -- --desktop "$mode" --restore
        [[ $(cat "$state.summary") == "$summary_before" ]] ||
            fail "--restore did not put back each desktop's wallpaper: $(cat "$state.summary")"
        echo "ok: --restore"
        ;;
    *)
        fail "unknown mode $mode"
        ;;
esac
