// SPDX-License-Identifier: GPL-3.0-or-later
// What a desktop reads from its GSettings keys, through GLib's and
// gnome-desktop's own code:
//   gjs gsettings_check.js string SCHEMA KEY    the key's string value
//   gjs gsettings_check.js path SCHEMA KEY      the local file its URI names
//   gjs gsettings_check.js pick SCHEMA KEY WIDTHxHEIGHT...
//       for each monitor size, the file that GNOME's shell shows on such a
//       monitor: the background XML the key names (a URI, or MATE's path),
//       loaded as GnomeBG's slide show, whose current slide is asked at the
//       monitor's size.
imports.gi.versions.GnomeBG = '4.0';
const { Gio, GnomeBG } = imports.gi;

const [command, schema, key, ...sizes] = ARGV;
const value = new Gio.Settings({ schema_id: schema }).get_string(key);
if (command === 'string') {
    print(value);
} else if (command === 'path') {
    print(Gio.File.new_for_uri(value).get_path());
} else if (command === 'pick') {
    const file = value.startsWith('/') ? Gio.File.new_for_path(value) : Gio.File.new_for_uri(value);
    const show = new GnomeBG.BGSlideShow({ file });
    show.load();
    for (const size of sizes) {
        const [width, height] = size.split('x').map(Number);
        const [, , , file] = show.get_current_slide(width, height);
        print(`${size} ${file}`);
    }
} else {
    printerr(`unknown command ${command}`);
    imports.system.exit(2);
}
