// SPDX-License-Identifier: GPL-3.0-or-later
// GNOME, MATE and Cinnamon: their GSettings keys. Each names one background
// XML with a file for each monitor size, from which the desktop's
// background library (gnome-desktop's, MATE's and Cinnamon's copies of it)
// gives each monitor the file of its own size (on MATE and Cinnamon, but
// for a monitor of nearly another's shape).
#include "wallpaper/background_xml.h"
#include "wallpaper/gsettings_keys.h"
#include "wallpaper/wallpaper.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <unistd.h>

namespace {

constexpr const char *gnome_schema = "org.gnome.desktop.background";
constexpr const char *mate_schema = "org.mate.background";
constexpr const char *cinnamon_schema = "org.cinnamon.desktop.background";
// Each monitor covered, the picture cut to the monitor's shape where the
// shapes differ, never stretched.
constexpr const char *zoom = "'zoom'";

// A file:// URI, with what a path may hold and a URI may not escaped (a
// space, '%', '#').
std::string file_uri(const std::string &path)
{
    gchar *uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    // Only a relative path fails, and the set's paths are absolute.
    std::string result = uri ? uri : "file://" + path;
    g_free(uri);
    return result;
}

std::vector<gsettings_key> gnome_keys(const wallpaper_set &set)
{
    std::string uri = gsettings_string(file_uri(background_xml_path(set)));
    std::vector<gsettings_key> keys = {{gnome_schema, "picture-uri", uri}};
    // The dark style's own picture, a key since GNOME 42; without it there,
    // the dark style would keep the picture it had.
    if (!gsettings_lacks_key(gnome_schema, "picture-uri-dark"))
        keys.push_back({gnome_schema, "picture-uri-dark", uri});
    keys.push_back({gnome_schema, "picture-options", zoom});
    return keys;
}

// MATE's key is a path, not a URI.
std::vector<gsettings_key> mate_keys(const wallpaper_set &set)
{
    return {{mate_schema, "picture-filename", gsettings_string(background_xml_path(set))},
            {mate_schema, "picture-options", zoom}};
}

std::vector<gsettings_key> cinnamon_keys(const wallpaper_set &set)
{
    return {{cinnamon_schema, "picture-uri", gsettings_string(file_uri(background_xml_path(set)))},
            {cinnamon_schema, "picture-options", zoom}};
}

// The background XML first, as it is written before the keys that name it.
std::vector<std::string> plan_lines(const wallpaper_set &set, const std::vector<gsettings_key> &keys)
{
    std::string sizes;
    for (const wallpaper_file &file : set.files)
        sizes += (sizes.empty() ? "" : "; ") + size_text(file.width, file.height) + ": " + file.path;
    std::vector<std::string> lines = {"write the background XML " + background_xml_path(set)
                                      + " (a <size> entry for each picture: " + sizes + ")"};
    for (const gsettings_key &key : keys)
        lines.push_back(gsettings_line(key));
    return lines;
}

// The local file a picture key names: MATE's path as it is, a URI's
// file; "" for none.
std::string named_path(const std::string &value, bool uri)
{
    if (!uri)
        return value;
    gchar *local = g_filename_from_uri(value.c_str(), nullptr, nullptr);
    std::string path = local ? local : "";
    g_free(local);
    return path;
}

// The files the picture keys of GNOME, MATE and Cinnamon name now, of
// each whose schema is installed (a user may have more than one of these
// desktops, each naming an XML of the program's); false where one cannot
// be read.
bool named_files(std::set<std::string> &named)
{
    struct picture_key {
        const char *schema, *key;
        bool uri;
    };
    static const picture_key keys[] = {{gnome_schema, "picture-uri", true},
                                       {gnome_schema, "picture-uri-dark", true},
                                       {mate_schema, "picture-filename", false},
                                       {cinnamon_schema, "picture-uri", true}};
    for (const picture_key &key : keys) {
        if (!gsettings_has_schema(key.schema) || gsettings_lacks_key(key.schema, key.key))
            continue;
        std::string value, error;
        if (!gsettings_get_string(key.schema, key.key, value, error))
            return false;
        named.insert(named_path(value, key.uri));
    }
    return true;
}

// Writes the XML, then the keys; where the keys fail after one may have
// changed, puts back what was there before, and reads it back as a
// program started now would read it. Once set, the program's XMLs that no
// key names any more (of the monitors' sizes before) are removed.
apply_outcome apply_keys(const wallpaper_set &set, const std::vector<gsettings_key> &keys, std::string &error)
{
    // The XML is the program's own file, named for this set of sizes,
    // which no setting names before the keys do; another set's, which the
    // desktop may be showing, is left as it was.
    bool created = false;
    if (!write_background_xml(set, created, error))
        return apply_outcome::unchanged;
    // A new XML that no key came to name goes again.
    auto unwritten = [&] {
        if (created)
            unlink(background_xml_path(set).c_str());
    };
    std::vector<gsettings_key> before;
    if (!gsettings_read_keys(keys, before, error)) {
        unwritten();
        return apply_outcome::unchanged;
    }
    if (gsettings_write(keys, error)) {
        std::set<std::string> named;
        if (named_files(named))
            remove_background_xmls(set, named);
        return apply_outcome::set;
    }
    std::string why;
    // Whether writing them back reports a failure or not, what counts is
    // what a program started now reads.
    gsettings_write(before, why);
    if (gsettings_stored(before, why)) {
        unwritten();
        return apply_outcome::unchanged;
    }
    error += "; putting back the settings before it failed too: " + why;
    return apply_outcome::left_changed;
}

// Whether the path is one the program writes: a background XML, or a
// picture of some size in its folder (of a monitor the set may no longer
// have).
bool programs_file(const wallpaper_set &set, const std::string &path)
{
    std::string in_folder = set.folder + "/";
    if (path.size() <= in_folder.size() || path.compare(0, in_folder.size(), in_folder) != 0)
        return false;
    std::string name = path.substr(in_folder.size());
    if (background_xml_name(name))
        return true;
    std::string prefix = "stillframe-", suffix = ".png";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0
        || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    return is_size_text(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

// The owner from the picture keys: the program's where each names one of
// its files, the user's own choice where any names another (a picture of
// theirs, the desktop's default, none).
background_owner owner_of(const wallpaper_set &set, const std::string &schema,
                          const std::vector<std::string> &keys, bool uris, std::string &error)
{
    for (const std::string &key : keys) {
        std::string value;
        if (!gsettings_get_string(schema, key, value, error))
            return background_owner::unknown;
        if (!programs_file(set, named_path(value, uris)))
            return background_owner::other;
    }
    return background_owner::program;
}

// Where the XML cannot name the pictures, or a key cannot be set, the
// line says so before anything is drawn: a path that is not UTF-8 (which
// MATE's key cannot hold either), a schema not installed, GLib's memory
// backend, dconf without a bus, a key locked.
bool check_keys(const wallpaper_set &set, std::vector<gsettings_key> (*keys)(const wallpaper_set &),
                std::string &error)
{
    std::string text;
    return background_xml(set, text, error) && gsettings_writable(keys(set), error);
}

// MATE's and Cinnamon's background library (gnome-desktop's before its
// GNOME 3 rewrite) draws the monitors one after another, first to last as
// the window system lists them, and keeps the last picture it loaded: a
// monitor whose shape (width over height) is within 0.2 of that picture's
// is given that picture, scaled, not its own file from the XML. So a
// monitor of another size but nearly the shape of one drawn before it is
// shown that one's picture resampled (as measured with caja and
// csd-background: 1440x900 beside 1920x1080 is, 1504x960 is not).
void shared_picture_notes(const wallpaper_set &set, const char *title, std::vector<std::string> &notes)
{
    auto shape = [](const display_monitor &monitor) { return double(monitor.width) / monitor.height; };
    std::size_t loaded = set.monitors.size();
    for (std::size_t i = 0; i < set.monitors.size(); i++) {
        const display_monitor &monitor = set.monitors[i];
        if (loaded == set.monitors.size() || std::fabs(shape(monitor) - shape(set.monitors[loaded])) >= 0.2) {
            loaded = i;
            continue;
        }
        const display_monitor &first = set.monitors[loaded];
        if (first.width == monitor.width && first.height == monitor.height)
            continue;
        notes.push_back("the picture is shown resampled: monitor " + monitor_name(set, i) + " ("
                        + size_text(monitor.width, monitor.height) + ") has nearly the shape of monitor "
                        + monitor_name(set, loaded) + " (" + size_text(first.width, first.height) + "), and "
                        + title + " draws such monitors from one picture: the " + size_text(first.width, first.height)
                        + " picture, at " + size_text(monitor.width, monitor.height) + " pixels");
    }
}

std::vector<std::string> gnome_plan(const wallpaper_set &set) { return plan_lines(set, gnome_keys(set)); }
bool gnome_check(const wallpaper_set &set, std::vector<std::string> &, std::string &error)
{
    return check_keys(set, gnome_keys, error);
}
bool gnome_save(const wallpaper_set &set, std::vector<std::string> &saved, std::string &error)
{
    return gsettings_read(gnome_keys(set), saved, error);
}
apply_outcome gnome_apply(const wallpaper_set &set, std::string &error)
{
    return apply_keys(set, gnome_keys(set), error);
}
const std::vector<std::string> gnome_names = {"picture-uri", "picture-uri-dark", "picture-options"};
bool gnome_restore(const std::vector<std::string> &saved, std::string &error)
{
    return gsettings_write_lines(saved, gnome_schema, gnome_names, error);
}
// Both styles' pictures: the dark one is the program's only where that
// key is there.
background_owner gnome_owner(const wallpaper_set &set, std::string &error)
{
    std::vector<std::string> keys = {"picture-uri"};
    if (!gsettings_lacks_key(gnome_schema, "picture-uri-dark"))
        keys.push_back("picture-uri-dark");
    return owner_of(set, gnome_schema, keys, true, error);
}

std::vector<std::string> mate_plan(const wallpaper_set &set) { return plan_lines(set, mate_keys(set)); }
bool mate_check(const wallpaper_set &set, std::vector<std::string> &notes, std::string &error)
{
    if (!check_keys(set, mate_keys, error))
        return false;
    shared_picture_notes(set, "MATE", notes);
    return true;
}
bool mate_save(const wallpaper_set &set, std::vector<std::string> &saved, std::string &error)
{
    return gsettings_read(mate_keys(set), saved, error);
}
apply_outcome mate_apply(const wallpaper_set &set, std::string &error) { return apply_keys(set, mate_keys(set), error); }
bool mate_restore(const std::vector<std::string> &saved, std::string &error)
{
    return gsettings_write_lines(saved, mate_schema, {"picture-filename", "picture-options"}, error);
}
background_owner mate_owner(const wallpaper_set &set, std::string &error)
{
    return owner_of(set, mate_schema, {"picture-filename"}, false, error);
}

std::vector<std::string> cinnamon_plan(const wallpaper_set &set) { return plan_lines(set, cinnamon_keys(set)); }
bool cinnamon_check(const wallpaper_set &set, std::vector<std::string> &notes, std::string &error)
{
    if (!check_keys(set, cinnamon_keys, error))
        return false;
    shared_picture_notes(set, "Cinnamon", notes);
    return true;
}
bool cinnamon_save(const wallpaper_set &set, std::vector<std::string> &saved, std::string &error)
{
    return gsettings_read(cinnamon_keys(set), saved, error);
}
apply_outcome cinnamon_apply(const wallpaper_set &set, std::string &error)
{
    return apply_keys(set, cinnamon_keys(set), error);
}
bool cinnamon_restore(const std::vector<std::string> &saved, std::string &error)
{
    return gsettings_write_lines(saved, cinnamon_schema, {"picture-uri", "picture-options"}, error);
}
background_owner cinnamon_owner(const wallpaper_set &set, std::string &error)
{
    return owner_of(set, cinnamon_schema, {"picture-uri"}, true, error);
}

} // namespace

const desktop gnome_desktop = {"gnome", "GNOME", gnome_plan, gnome_check, gnome_save, gnome_apply, gnome_restore,
                               gnome_owner};
const desktop mate_desktop = {"mate", "MATE", mate_plan, mate_check, mate_save, mate_apply, mate_restore, mate_owner};
const desktop cinnamon_desktop = {"cinnamon", "Cinnamon", cinnamon_plan, cinnamon_check, cinnamon_save,
                                  cinnamon_apply, cinnamon_restore, cinnamon_owner};
