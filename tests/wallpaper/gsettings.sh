#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# GNOME, MATE and Cinnamon: the program run as a user runs it, against
# GSettings' keyfile backend and the desktops' own schemas as Debian
# installs them; then the keys read back, the files they lead to opened,
# and for GNOME gnome-desktop's own picker (GnomeBG's slide show, through
# gjs) asked which file each monitor shows.
#   gsettings.sh PROGRAM CASE
#   monitors           three monitors, two of one shape (Xorg, as root):
#                      for each desktop --dry-run lists the XML with each
#                      size's file and the keys, and writes nothing; then
#                      each key leads to the XML, from which GNOME's picker
#                      gives each monitor the file of its own size; on
#                      GNOME no line says a monitor shows it resampled, on
#                      MATE and Cinnamon one says the monitor of the first
#                      one's shape does, the first one's picture
#   sizes              two monitors (Xorg, as root), the second given other
#                      sizes between runs: each set of sizes has an XML of
#                      its own, named for them, which the keys name, so
#                      that a desktop reads the new one; the program's
#                      XMLs that no key of any of the three desktops names
#                      any more are removed (an earlier version's
#                      stillframe.xml too), those a key still names and
#                      the user's own files kept; a run with the same
#                      sizes leaves the XML as it was
#   restore            one monitor (Xvfb), a user's own values: --dry-run,
#                      two runs and --restore, which puts back the exact
#                      values, and keys that had none back to their
#                      defaults; saved lines that no key takes change none
#   missing_schema     schemas not installed: one line, status 1, nothing set
#   memory_backend     GLib's memory backend: one line, status 1, nothing set
#   check_failures     each check a run makes (schema, backend, bus, a key
#                      locked in dconf): --dry-run says the run's line with
#                      the run's status, and neither changes anything
#   not_kept           a keyfile the backend cannot write (a folder in its
#                      place): this process's own backend shows the value,
#                      but a program started now would not read it; the
#                      run fails with one line, nothing saved
#   dconf              dconf, the backend of a desktop session: without a
#                      session bus one line and nothing set; on a private
#                      bus set, still there after the session, restored
#   dconf_unseen       dconf-service started without XDG_RUNTIME_DIR, as a
#                      session can start it, so that the program does not
#                      see what it wrote though a program started later
#                      does: the run fails with one line and puts back
#                      what was there, a later failing run keeps the first
#                      run's saved settings, and --restore puts them back
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/xsession.sh"
source "$here/../support/private_bus.sh"

program=$1
case_name=$2
work=$(mktemp -d)
shown_logs=()
trap 'private_bus_stop; xsession_stop; rm -rf "$work"' EXIT
export LC_ALL=C STILLFRAME_TEST_PICTURE=stand_in GSETTINGS_BACKEND=keyfile
unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP GSETTINGS_SCHEMA_DIR
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no_bus
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
# A space, a quote, an ampersand and angle brackets in the data folder:
# the URIs must escape them and the XML hold them as its text.
export XDG_DATA_HOME="$work/it's & <data>"
folder="$XDG_DATA_HOME/backgrounds/stillframe"
folder_uri="file://$work/it's%20&%20%3Cdata%3E/backgrounds/stillframe"
keyfile=$XDG_CONFIG_HOME/glib-2.0/settings/keyfile
gnome=org.gnome.desktop.background
mate=org.mate.background
cinnamon=org.cinnamon.desktop.background
# The background XML, named for its set of sizes: one monitor's here.
xml=stillframe-1920x1080.xml

fail()
{
    echo "FAIL: $*" >&2
    echo "--- standard output:" >&2
    cat "$work/out" >&2 2>/dev/null || true
    echo "--- standard error:" >&2
    cat "$work/err" >&2 2>/dev/null || true
    exit 1
}

expect_same()
{
    [[ $2 == "$3" ]] || fail "$1: expected [$3], got [$2]"
}

# The program; its status in status, its output in $work/out and $work/err.
run()
{
    status=0
    "$program" "$@" >"$work/out" 2>"$work/err" || status=$?
}

expect_run()
{
    run "$@"
    expect_same "status of $*" "$status" 0
    expect_same "standard error of $*" "$(cat "$work/err")" ""
}

expect_failure()
{
    local line=$1
    shift
    run "$@"
    expect_same "status of $*" "$status" 1
    expect_same "standard error of $*" "$(cat "$work/err")" "$line"
}

# What the program said after drawing the pictures.
said()
{
    grep -v -e '^drew ' -e '^already drawn ' "$work/out" || true
}

check()
{
    gjs "$here/gsettings_check.js" "$@"
}

# A PNG's size from its header, WIDTHxHEIGHT.
png_size()
{
    local bytes
    read -ra bytes < <(od -An -tu1 -j16 -N8 "$1")
    echo "$((bytes[0] << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3]))x$((bytes[4] << 24 | bytes[5] << 16 | bytes[6] << 8 | bytes[7]))"
}

# The file a key names is the picture of the size given, in the folder.
expect_picture()
{
    local what=$1 file=$2 size=$3
    expect_same "$what: its folder" "$(dirname "$file")" "$folder"
    expect_same "$what: its picture's size" "$(png_size "$file")" "$size"
}

# The keyfile's values, the keys with a value of their own, sorted: what a
# restore must put back exactly.
user_values()
{
    [[ -f $keyfile ]] && grep -v -e '^\[' -e '^$' "$keyfile" | sort || true
}

require_root()
{
    # Xorg takes a configuration of its own only from root.
    if [[ $(id -u) -ne 0 ]]; then
        echo "skipped: several monitors need Xorg, which must run as root here"
        exit 77
    fi
}

case $case_name in
    monitors)
        require_root
        # 1280x720 has 1920x1080's shape: GNOME's picker must take it by
        # its size, not only by its shape; MATE and Cinnamon draw it from
        # the 1920x1080 picture, and say so.
        sizes=(1920x1080 1280x720 1280x1024)
        # What each desktop says after setting it.
        declare -A notes=([GNOME]="" [MATE]="the picture is shown resampled: monitor DUMMY1 (1280x720) has nearly the shape of monitor DUMMY0 (1920x1080), and MATE draws such monitors from one picture: the 1920x1080 picture, at 1280x720 pixels"
                          [Cinnamon]="the picture is shown resampled: monitor DUMMY1 (1280x720) has nearly the shape of monitor DUMMY0 (1920x1080), and Cinnamon draws such monitors from one picture: the 1920x1080 picture, at 1280x720 pixels")
        xsession_start_monitors "${sizes[@]}"
        xml=stillframe-1920x1080-1280x720-1280x1024.xml
        plan="write the background XML $folder/$xml (a <size> entry for each picture: 1920x1080: $folder/stillframe-1920x1080.png; 1280x720: $folder/stillframe-1280x720.png; 1280x1024: $folder/stillframe-1280x1024.png)"
        for row in "GNOME|$gnome picture-uri \"$folder_uri/$xml\"
$gnome picture-uri-dark \"$folder_uri/$xml\"
$gnome picture-options 'zoom'" "MATE|$mate picture-filename \"$folder/$xml\"
$mate picture-options 'zoom'" "Cinnamon|$cinnamon picture-uri \"$folder_uri/$xml\"
$cinnamon picture-options 'zoom'"; do
            title=${row%%|*}
            # --dry-run: the XML with each size's picture, in the monitors'
            # order, then the keys; nothing written.
            expect_run --desktop "${title,,}" --dry-run
            expect_same "$title's dry run" "$(grep -v -e '^desktop: ' -e '^monitor ' -e '^would draw ' "$work/out")" \
                "$(sed "s/^/would set ($title): /" <<<"$plan
${row#*|}")${notes[$title]:+
${notes[$title]}}"
            expect_same "the keyfile after $title's dry run" "$(user_values)" ""
            [[ ! -e $folder ]] || fail "$title's dry run wrote in the pictures' folder"
        done
        for title in GNOME MATE Cinnamon; do
            expect_run --desktop "${title,,}"
            expect_same "what the program said on $title" "$(said)" "set as the background on $title${notes[$title]:+
${notes[$title]}}"
        done
        for key in "$gnome picture-uri" "$gnome picture-uri-dark" "$cinnamon picture-uri"; do
            expect_same "$key" "$(check string $key)" "$folder_uri/$xml"
            expect_same "the file $key names" "$(check path $key)" "$folder/$xml"
        done
        expect_same "$mate picture-filename" "$(check string $mate picture-filename)" "$folder/$xml"
        for schema in $gnome $mate $cinnamon; do
            expect_same "$schema picture-options" "$(check string $schema picture-options)" zoom
        done
        expect_same "the XML's sizes" "$(grep -c '<size ' "$folder/$xml")" 3
        for key in "$gnome picture-uri" "$gnome picture-uri-dark" "$mate picture-filename" "$cinnamon picture-uri"; do
            # shellcheck disable=SC2086
            picks=$(check pick $key "${sizes[@]}")
            expect_same "the picks for $key" "$(cut -d' ' -f1 <<<"$picks")" "$(printf '%s\n' "${sizes[@]}")"
            while read -r size file; do
                expect_picture "the file shown at $size for $key" "$file" "$size"
            done <<<"$picks"
        done
        # Written under a temporary name that the rename took away.
        leftovers=$(find "$folder" -name '*.xml?*')
        expect_same "temporary files left" "$leftovers" ""
        ;;
    sizes)
        require_root
        xsession_start_monitors 1920x1080 1280x1024
        first=stillframe-1920x1080-1280x1024.xml second=stillframe-1920x1080-1440x900.xml
        # An earlier version's XML, which MATE's key names, and files of
        # the user's own with the program's words in their names.
        mkdir -p "$folder"
        printf '<background/>\n' >"$folder/stillframe.xml"
        gsettings set $mate picture-filename "$folder/stillframe.xml"
        touch "$folder/stillframe-notes.xml" "$folder/$first.bak" "$folder/theirs.xml"
        # The XMLs in the folder.
        xmls()
        {
            (cd "$folder" && ls -- *.xml*)
        }
        expect_run --desktop gnome
        expect_same "the XMLs after a first run on GNOME" "$(xmls)" "stillframe-1920x1080-1280x1024.xml
stillframe-1920x1080-1280x1024.xml.bak
stillframe-notes.xml
stillframe.xml
theirs.xml"
        expect_same "GNOME's picture-uri" "$(check string $gnome picture-uri)" "$folder_uri/$first"
        identity=$(stat -c '%i %Y' "$folder/$first")
        sleep 1
        expect_run --desktop gnome
        expect_same "the XML after a run with the same sizes" "$(stat -c '%i %Y' "$folder/$first")" "$identity"
        # MATE's key named the earlier version's XML; now no key does.
        expect_run --desktop mate
        expect_same "the XMLs after a run on MATE" "$(xmls)" "stillframe-1920x1080-1280x1024.xml
stillframe-1920x1080-1280x1024.xml.bak
stillframe-notes.xml
theirs.xml"
        # The second monitor's new size: a new XML, which GNOME's keys
        # name; MATE's still names the first, which stays.
        xsession_set_mode DUMMY1 1440x900
        expect_run --desktop gnome
        expect_same "the XMLs after a run on GNOME with a new size" "$(xmls | grep -v -e notes -e bak -e theirs)" \
            "$first
$second"
        for key in "$gnome picture-uri" "$gnome picture-uri-dark"; do
            expect_same "$key after a new size" "$(check string $key)" "$folder_uri/$second"
        done
        expect_same "$mate picture-filename after GNOME's run" "$(check string $mate picture-filename)" "$folder/$first"
        picks=$(check pick $gnome picture-uri 1920x1080 1440x900)
        expect_same "the picks for a new size" "$(cut -d' ' -f1 <<<"$picks")" "1920x1080
1440x900"
        while read -r size file; do
            expect_picture "the file shown at $size after a new size" "$file" "$size"
        done <<<"$picks"
        expect_run --desktop mate
        expect_same "the XMLs once no key names the first" "$(xmls)" "stillframe-1920x1080-1280x1024.xml.bak
$second
stillframe-notes.xml
theirs.xml"
        # Back to the first size: its XML again, anew; the other goes.
        xsession_set_mode DUMMY1 1280x1024
        expect_run --desktop gnome
        expect_run --desktop mate
        expect_same "the XMLs once the size is back" "$(xmls | grep -v -e notes -e bak -e theirs)" "$first"
        expect_same "$mate picture-filename once the size is back" "$(check string $mate picture-filename)" \
            "$folder/$first"
        ;;
    restore)
        xsession_start_server 1920x1080
        # The user's own values, with both kinds of quote; picture-uri-dark
        # and MATE's and Cinnamon's picture options follow their defaults.
        gsettings set $gnome picture-uri "file:///home/someone/My%20Pictures/it's.png"
        gsettings set $gnome picture-options centered
        gsettings set $mate picture-filename "/home/someone/My Pictures/it's \"quoted\".png"
        gsettings set $cinnamon picture-uri "file:///usr/share/backgrounds/cinnamon.jpg"
        before=$(user_values)
        expect_same "the keyfile's values before" "$before" "picture-filename=\"/home/someone/My Pictures/it's \\\"quoted\\\".png\"
picture-options='centered'
picture-uri=\"file:///home/someone/My%20Pictures/it's.png\"
picture-uri='file:///usr/share/backgrounds/cinnamon.jpg'"
        defaults=$(gsettings get $gnome picture-uri-dark; gsettings get $mate picture-options)

        expect_run --desktop gnome --dry-run
        expect_same "GNOME's dry run" "$(grep '^would set' "$work/out")" \
            "would set (GNOME): write the background XML $folder/$xml (a <size> entry for each picture: 1920x1080: $folder/stillframe-1920x1080.png)
would set (GNOME): $gnome picture-uri \"$folder_uri/$xml\"
would set (GNOME): $gnome picture-uri-dark \"$folder_uri/$xml\"
would set (GNOME): $gnome picture-options 'zoom'"
        expect_same "the values after a dry run" "$(user_values)" "$before"
        [[ ! -e $folder/$xml ]] || fail "a dry run wrote the background XML"

        for run_number in 1 2; do
            for title in GNOME MATE Cinnamon; do
                expect_run --desktop "${title,,}"
                # One monitor: each desktop shows its own size, no note.
                expect_same "what the program said on $title, run $run_number" "$(said)" \
                    "set as the background on $title"
            done
        done
        expect_same "the keyfile's values set" "$(user_values)" "picture-filename=\"$folder/$xml\"
picture-options='zoom'
picture-options='zoom'
picture-options='zoom'
picture-uri-dark=\"$folder_uri/$xml\"
picture-uri=\"$folder_uri/$xml\"
picture-uri=\"$folder_uri/$xml\""
        picks=$(check pick $gnome picture-uri 1920x1080)
        expect_picture "the file gnome-desktop shows" "${picks#* }" 1920x1080

        for title in GNOME MATE Cinnamon; do
            expect_run --desktop "${title,,}" --restore
        done
        expect_same "the keyfile's values restored" "$(user_values)" "$before"
        expect_same "the defaults restored" "$(gsettings get $gnome picture-uri-dark; gsettings get $mate picture-options)" \
            "$defaults"

        # A saved line that no key takes: every line is checked before any
        # key changes, so the good line before it changes nothing either.
        expect_run --desktop mate
        saved=$XDG_STATE_HOME/stillframe/wallpaper-mate.saved
        good=$(grep "^$mate picture-filename" "$saved")
        header=$(head -n 2 "$saved")
        set_values=$(user_values)
        # Nor does a key that MATE's setter does not change: restore puts
        # back only what a run changed.
        for row in "$mate picture-options 'sideways'|$mate picture-options 'sideways': not a value the key takes" \
            "$mate picture-options 7|$mate picture-options 7: not a value of the key's type s" \
            "$mate picture-opacity 50|not one of the settings the program changes here: $mate picture-opacity 50" \
            "$gnome picture-options 'zoom'|not one of the settings the program changes here: $gnome picture-options 'zoom'"; do
            printf '%s\n%s\n%s\n' "$header" "$good" "${row%%|*}" >"$saved"
            expect_failure "stillframe-wallpaper: cannot restore the settings of MATE: ${row#*|}" --desktop mate --restore
            expect_same "the values after restoring ${row%%|*}" "$(user_values)" "$set_values"
        done
        ;;
    missing_schema)
        xsession_start_server 1920x1080
        # Schemas from nowhere, then only GNOME's (its own file and the
        # enums it names, compiled as Debian's trigger compiles them).
        mkdir -p "$work/none" "$work/gnome_only/glib-2.0/schemas"
        cp /usr/share/glib-2.0/schemas/$gnome.gschema.xml /usr/share/glib-2.0/schemas/org.gnome.desktop.enums.xml \
            "$work/gnome_only/glib-2.0/schemas/"
        glib-compile-schemas "$work/gnome_only/glib-2.0/schemas"
        for row in "none GNOME $gnome" "none MATE $mate" "none Cinnamon $cinnamon" \
            "gnome_only MATE $mate" "gnome_only Cinnamon $cinnamon"; do
            read -r dirs title schema <<<"$row"
            XDG_DATA_DIRS=$work/$dirs expect_failure \
                "stillframe-wallpaper: cannot set the background on $title: the settings schema $schema is not installed" \
                --desktop "${title,,}"
            [[ ! -e $keyfile ]] || fail "$row: the keyfile was written"
            [[ ! -e $XDG_STATE_HOME/stillframe ]] || fail "$row: settings were saved"
            [[ ! -e $folder/$xml ]] || fail "$row: the background XML was written"
        done
        XDG_DATA_DIRS=$work/gnome_only expect_run --desktop gnome
        expect_same "GNOME's picture-uri with only its schema" "$(XDG_DATA_DIRS=$work/gnome_only check string $gnome picture-uri)" \
            "$folder_uri/$xml"
        # Saved with the schema there, restored without it: nothing changes.
        expect_run --desktop mate
        before=$(user_values)
        XDG_DATA_DIRS=$work/none expect_failure \
            "stillframe-wallpaper: cannot restore the settings of MATE: the settings schema $mate is not installed" \
            --desktop mate --restore
        expect_same "the values after a failed restore" "$(user_values)" "$before"
        ;;
    memory_backend)
        xsession_start_server 1920x1080
        for title in GNOME MATE Cinnamon; do
            GSETTINGS_BACKEND=memory expect_failure \
                "stillframe-wallpaper: cannot set the background on $title: GSettings' backend is GLib's memory backend, which forgets the background when the program ends (is dconf installed?)" \
                --desktop "${title,,}"
        done
        [[ ! -e $XDG_STATE_HOME/stillframe ]] || fail "settings were saved"
        [[ ! -e $folder/$xml ]] || fail "the background XML was written"
        ;;
    dconf)
        xsession_start_server 1920x1080
        export GSETTINGS_BACKEND=dconf XDG_RUNTIME_DIR=$work/runtime
        mkdir -m 0700 "$XDG_RUNTIME_DIR"
        expect_failure "stillframe-wallpaper: cannot set the background on GNOME: GSettings' backend dconf needs the session bus, and there is none (Could not connect: No such file or directory)" \
            --desktop gnome
        [[ ! -e $XDG_STATE_HOME/stillframe ]] || fail "settings were saved without a bus"
        [[ ! -e $folder/$xml ]] || fail "the background XML was written without a bus"

        # dconf reads its database without the bus; it writes through its
        # service, which a private session bus starts.
        before=$(gsettings list-recursively $gnome; gsettings list-recursively $mate)
        # Standard error on a terminal, as from a shell: the program then
        # sends no notification, whose round trip on the bus would give
        # dconf time to write what the program did not wait for.
        in_session()
        {
            status=0
            dbus-run-session -- script -qec "$(printf '%q ' "$@") >$(printf '%q' "$work/out")" /dev/null \
                >"$work/err" 2>"$work/bus.log" </dev/null || status=$?
            expect_same "status of $* on a session bus" "$status" 0
            expect_same "standard error of $* on a session bus" "$(cat "$work/err")" ""
        }
        for title in GNOME MATE; do
            in_session "$program" -q --desktop "${title,,}"
            expect_same "what the program said on $title" "$(said)" "set as the background on $title"
        done
        # Read after the session has ended: kept in the user's database.
        expect_same "GNOME's picture-uri after the session" "$(check string $gnome picture-uri)" \
            "$folder_uri/$xml"
        expect_same "GNOME's picture-uri-dark after the session" "$(check string $gnome picture-uri-dark)" \
            "$folder_uri/$xml"
        expect_same "MATE's picture-filename after the session" "$(check string $mate picture-filename)" \
            "$folder/$xml"
        for title in GNOME MATE; do
            in_session "$program" --desktop "${title,,}" --restore
        done
        expect_same "the keys after --restore" "$(gsettings list-recursively $gnome; gsettings list-recursively $mate)" \
            "$before"
        ;;
    check_failures)
        xsession_start_server 1920x1080
        # A key locked in a database of the dconf profile's own, as a site
        # locks one in /etc/dconf/db: each desktop's picture-options.
        mkdir -p "$work/locks/db.d/locks"
        for path in /org/gnome/desktop/background /org/mate/desktop/background /org/cinnamon/desktop/background; do
            printf '[%s]\npicture-options=%s\n' "${path#/}" "'centered'" >>"$work/locks/db.d/00"
            echo "$path/picture-options" >>"$work/locks/db.d/locks/00"
        done
        dconf compile "$work/locks.db" "$work/locks/db.d"
        printf 'user-db:user\nfile-db:%s\n' "$work/locks.db" >"$work/profile"
        mkdir -p "$work/none" "$work/runtime"
        # A data folder named in Latin-1, as an old system may have it.
        latin1=$work/$'caf\xe9'
        private_bus_start "$work/runtime/bus" ""
        bus=$DBUS_SESSION_BUS_ADDRESS
        export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no_bus
        for title in GNOME MATE Cinnamon; do
            [[ $title == GNOME ]] && schema=$gnome
            [[ $title == MATE ]] && schema=$mate
            [[ $title == Cinnamon ]] && schema=$cinnamon
            for row in "XDG_DATA_DIRS=$work/none|the settings schema $schema is not installed" \
                "GSETTINGS_BACKEND=memory|GSettings' backend is GLib's memory backend, which forgets the background when the program ends (is dconf installed?)" \
                "GSETTINGS_BACKEND=dconf|GSettings' backend dconf needs the session bus, and there is none (Could not connect: No such file or directory)" \
                "GSETTINGS_BACKEND=dconf DCONF_PROFILE=$work/profile DBUS_SESSION_BUS_ADDRESS=$bus|$schema picture-options may not be changed: it is locked" \
                "XDG_DATA_HOME=$latin1|the picture's path is not UTF-8, which the desktop's background XML cannot name: $latin1/backgrounds/stillframe/stillframe-1920x1080.png"; do
                read -ra settings <<<"${row%%|*}"
                line="stillframe-wallpaper: cannot set the background on $title: ${row#*|}"
                for dry in --dry-run ""; do
                    env "${settings[@]}" "$program" --desktop "${title,,}" $dry >"$work/out" 2>"$work/err" && status=0 || status=$?
                    expect_same "status of $title's ${dry:-run} with ${row%%|*}" "$status" 1
                    expect_same "the line of $title's ${dry:-run} with ${row%%|*}" "$(cat "$work/err")" "$line"
                    [[ ! -e $keyfile && ! -e $XDG_CONFIG_HOME/dconf ]] || fail "$title, ${row%%|*}: a setting was written"
                    [[ ! -e $XDG_STATE_HOME/stillframe ]] || fail "$title, ${row%%|*}: settings were saved"
                    [[ ! -e $folder && ! -e $latin1 ]] || fail "$title, ${row%%|*}: the pictures' folder was written"
                done
            done
        done
        ;;
    not_kept)
        xsession_start_server 1920x1080
        mkdir -p "$keyfile"
        for row in "GNOME|$gnome picture-uri \"$folder_uri/$xml\"" \
            "MATE|$mate picture-filename \"$folder/$xml\"" \
            "Cinnamon|$cinnamon picture-uri \"$folder_uri/$xml\""; do
            title=${row%%|*}
            run --desktop "${title,,}" -q
            expect_same "status of $title's run" "$status" 1
            # GLib warns of each write it could not make, in lines of its own.
            expect_same "the line of $title's run" "$(grep -v -e '^$' -e 'GLib-GIO-WARNING.*Failed to write keyfile' "$work/err")" \
                "stillframe-wallpaper: cannot set the background on $title: the settings backend did not keep ${row#*|}"
            [[ ! -e $XDG_STATE_HOME/stillframe/wallpaper-${title,,}.saved ]] || fail "$title: settings were kept"
            [[ ! -e $folder/$xml ]] || fail "$title: the background XML that no key came to name was left"
        done
        ;;
    dconf_unseen)
        xsession_start_server 1920x1080
        export GSETTINGS_BACKEND=dconf XDG_RUNTIME_DIR=$work/runtime
        mkdir -m 0700 "$XDG_RUNTIME_DIR"
        mkdir "$work/services"
        cp /usr/share/dbus-1/services/ca.desrt.dconf.service "$work/services/"
        private_bus_start "$XDG_RUNTIME_DIR/bus" "$work/services"
        # Standard error on a terminal, as from a shell: no notification.
        on_bus()
        {
            status=0
            script -qec "$(printf '%q ' "$program" "$@") >$(printf '%q' "$work/out")" /dev/null </dev/null |
                tr -d '\r' >"$work/err" || status=$?
        }
        dconf_pid=
        owned()
        {
            gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
                -m org.freedesktop.DBus.NameHasOwner ca.desrt.dconf | grep -q true
        }
        # The dconf-service there is, ended: the one started here, or the
        # one the bus started.
        end_service()
        {
            local pid i
            if owned; then
                pid=$(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
                    -m org.freedesktop.DBus.GetConnectionUnixProcessID ca.desrt.dconf | tr -dc '0-9 ' | awk '{ print $NF }')
                kill "$pid"
            fi
            for ((i = 0; i < 100; i++)); do
                owned || break
                sleep 0.05
            done
            ! owned || fail "dconf-service did not end"
            [[ -z $dconf_pid ]] || wait "$dconf_pid" || true
            dconf_pid=
        }
        # dconf-service as a session may start it, without XDG_RUNTIME_DIR:
        # it stores what it is given, but tells no program already running.
        unseen_service()
        {
            local i
            end_service
            env -u XDG_RUNTIME_DIR /usr/libexec/dconf-service 2>>"$work/dconf.log" &
            dconf_pid=$!
            for ((i = 0; i < 100; i++)); do
                owned && return 0
                sleep 0.05
            done
            fail "dconf-service did not take its name"
        }
        # The bus starts the next one as the session's own, on demand.
        session_service()
        {
            end_service
        }
        trap 'end_service || true; private_bus_stop; xsession_stop; rm -rf "$work"' EXIT
        saved=$XDG_STATE_HOME/stillframe/wallpaper-gnome.saved
        values()
        {
            gsettings list-recursively $gnome
        }
        unseen="but the programs already running do not see it (is its service, dconf-service, running without the session's XDG_RUNTIME_DIR?)"
        stored="stillframe-wallpaper: cannot set the background on GNOME: the settings backend stored $gnome picture-uri \"$folder_uri/$xml\", $unseen"

        unseen_service
        before=$(values)
        on_bus -q --desktop gnome
        expect_same "status of a first run the program does not see" "$status" 1
        expect_same "the line of a first run the program does not see" "$(cat "$work/err")" "$stored"
        # Put back: what a program started now reads is what was there.
        expect_same "the keys after a first run that failed" "$(values)" "$before"
        [[ ! -e $saved ]] || fail "a first run that changed nothing kept saved settings"

        session_service
        on_bus -q --desktop gnome
        expect_same "status of a run on the session's dconf" "$status" 0
        cp "$saved" "$work/first.saved"
        # The user's own choice since.
        gsettings set $gnome picture-uri file:///usr/share/backgrounds/theirs.png
        theirs=$(values)
        unseen_service
        on_bus -q --desktop gnome
        expect_same "status of a later run the program does not see" "$status" 1
        expect_same "the line of a later run the program does not see" "$(cat "$work/err")" "$stored"
        expect_same "the keys after a later run that failed" "$(values)" "$theirs"
        cmp -s "$saved" "$work/first.saved" || fail "a later run that failed changed the first run's saved settings"
        # --restore stores them, but says the desktop does not see them,
        # and keeps them for the next.
        on_bus --desktop gnome --restore
        expect_same "status of --restore the program does not see" "$status" 1
        expect_same "the line of --restore the program does not see" "$(cat "$work/err")" \
            "stillframe-wallpaper: cannot restore the settings of GNOME: the settings backend stored $gnome picture-uri reset to its default, $unseen"
        grep -qx "$gnome picture-uri" "$work/first.saved" || fail "picture-uri did not follow its default before the first run"
        cmp -s "$saved" "$work/first.saved" || fail "--restore that failed changed the saved settings"
        session_service
        on_bus --desktop gnome --restore
        expect_same "status of --restore on the session's dconf" "$status" 0
        expect_same "the keys after --restore" "$(values)" "$before"
        [[ ! -e $saved ]] || fail "--restore kept the saved settings"
        ;;
    *)
        echo "unknown case $case_name" >&2
        exit 2
        ;;
esac
echo "passed: $case_name"
