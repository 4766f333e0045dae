// SPDX-License-Identifier: GPL-3.0-or-later
// GNOME, MATE and Cinnamon: their GSettings keys. Each names one background
// XML with a file for each monitor size, from which the desktop's
// background library (gnome-desktop's, MATE's and Cinnamon's copies of it)
// gives each monitor the file of its own size.
#include "wallpaper/background_xml.h"
#include "wallpaper/gsettings_keys.h"
#include "wallpaper/wallpaper.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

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

// Writes the XML, then the keys; where the keys fail after one may have
// changed, puts back what was there before, and reads it back as a
// program started now would read it.
apply_outcome apply_keys(const wallpaper_set &set, const std::vector<gsettings_key> &keys, std::string &error)
{
    // The XML is the program's own file, which no setting names before
    // the keys do.
    if (!write_background_xml(set, error))
        return apply_outcome::unchanged;
    std::vector<gsettings_key> before;
    if (!gsettings_read_keys(keys, before, error))
        return apply_outcome::unchanged;
    if (gsettings_write(keys, error))
        return apply_outcome::set;
    std::string why;
    // Whether writing them back reports a failure or not, what counts is
    // what a program started now reads.
    gsettings_write(before, why);
    if (gsettings_stored(before, why))
        return apply_outcome::unchanged;
    error += "; putting back the settings before it failed too: " + why;
    return apply_outcome::left_changed;
}

// Whether the path is one the program writes: the background XML, or a
// picture of some size in its folder (of a monitor the set may no longer
// have).
bool programs_file(const wallpaper_set &set, const std::string &path)
{
    if (path == background_xml_path(set))
        return true;
    std::string prefix = set.folder + "/stillframe-", suffix = ".png";
    if (path.size() <= prefix.size() + suffix.size() || path.compare(0, prefix.size(), prefix) != 0
        || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    std::string size = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    std::size_t x = size.find('x');
    auto digits = [](const std::string &text) {
        return !text.empty() && text.size() <= 5
               && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
    };
    return x != std::string::npos && digits(size.substr(0, x)) && digits(size.substr(x + 1));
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
        std::string path = value;
        if (uris) {
            gchar *local = g_filename_from_uri(value.c_str(), nullptr, nullptr);
            path = local ? local : "";
            g_free(local);
        }
        if (!programs_file(set, path))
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
bool mate_check(const wallpaper_set &set, std::vector<std::string> &, std::string &error)
{
    return check_keys(set, mate_keys, error);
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
bool cinnamon_check(const wallpaper_set &set, std::vector<std::string> &, std::string &error)
{
    return check_keys(set, cinnamon_keys, error);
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
