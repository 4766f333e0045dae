// SPDX-License-Identifier: GPL-3.0-or-later
// GNOME, MATE and Cinnamon: their GSettings keys. GNOME's picture-uri names
// a background XML with a file for each monitor size, and gnome-desktop
// gives each monitor its own. MATE and Cinnamon take one file for every
// monitor: the largest monitor's, so that on the others the desktop scales
// the picture down, never up.
#include "wallpaper/background_xml.h"
#include "wallpaper/gsettings_keys.h"
#include "wallpaper/wallpaper.h"

#include <glib.h>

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

// The file of the largest monitor, by its pixels; of equal ones the first.
const wallpaper_file &largest_file(const wallpaper_set &set)
{
    const wallpaper_file *largest = &set.files.front();
    for (const wallpaper_file &file : set.files)
        if (static_cast<long>(file.width) * file.height > static_cast<long>(largest->width) * largest->height)
            largest = &file;
    return *largest;
}

std::vector<gsettings_key> mate_keys(const wallpaper_set &set)
{
    return {{mate_schema, "picture-filename", gsettings_string(largest_file(set).path)},
            {mate_schema, "picture-options", zoom}};
}

std::vector<gsettings_key> cinnamon_keys(const wallpaper_set &set)
{
    return {{cinnamon_schema, "picture-uri", gsettings_string(file_uri(largest_file(set).path))},
            {cinnamon_schema, "picture-options", zoom}};
}

std::vector<std::string> lines_of(const std::vector<gsettings_key> &keys)
{
    std::vector<std::string> lines;
    for (const gsettings_key &key : keys)
        lines.push_back(gsettings_line(key));
    return lines;
}

std::string monitor_name(const display_monitor &monitor)
{
    if (!monitor.name.empty())
        return monitor.name;
    return "the monitor at " + std::to_string(monitor.x) + "," + std::to_string(monitor.y);
}

// One line for the monitors that show the one picture at another size
// than its own; none where every monitor is of its size.
void say_if_resampled(const char *title, const wallpaper_set &set, std::vector<std::string> &notes)
{
    const wallpaper_file &file = largest_file(set);
    std::string line;
    for (const display_monitor &monitor : set.monitors) {
        if (monitor.width == file.width && monitor.height == file.height)
            continue;
        line += (line.empty() ? "" : ", ") + size_text(monitor.width, monitor.height)
                + " pixels on " + monitor_name(monitor);
    }
    if (!line.empty())
        notes.push_back(std::string("the picture is shown resampled: ") + title + " shows the largest monitor's "
                        + size_text(file.width, file.height) + " picture on every monitor, at " + line);
}

// Writes the keys; where that fails after a key may have changed, puts
// back what was there before and reads it back.
apply_outcome write_keys(const std::vector<gsettings_key> &keys, const std::string &schema,
                         const std::vector<std::string> &names, std::string &error)
{
    std::vector<std::string> before;
    if (!gsettings_read(keys, before, error))
        return apply_outcome::unchanged;
    if (gsettings_write(keys, error))
        return apply_outcome::set;
    std::string why;
    if (gsettings_write_lines(before, schema, names, why))
        return apply_outcome::unchanged;
    error += "; putting back the settings before it failed too: " + why;
    return apply_outcome::left_changed;
}

const std::vector<std::string> gnome_names = {"picture-uri", "picture-uri-dark", "picture-options"};
const std::vector<std::string> mate_names = {"picture-filename", "picture-options"};
const std::vector<std::string> cinnamon_names = {"picture-uri", "picture-options"};

// The background XML first, as it is written before the keys that name it.
std::vector<std::string> gnome_plan(const wallpaper_set &set)
{
    std::string sizes;
    for (const wallpaper_file &file : set.files)
        sizes += (sizes.empty() ? "" : "; ") + size_text(file.width, file.height) + ": "
                 + file.path;
    std::vector<std::string> lines = {"write the background XML " + background_xml_path(set)
                                      + " (a <size> entry for each picture: " + sizes + ")"};
    for (const std::string &line : lines_of(gnome_keys(set)))
        lines.push_back(line);
    return lines;
}
bool gnome_check(const wallpaper_set &set, std::vector<std::string> &, std::string &error)
{
    return gsettings_writable(gnome_keys(set), error);
}
bool gnome_save(const wallpaper_set &set, std::vector<std::string> &saved, std::string &error)
{
    return gsettings_read(gnome_keys(set), saved, error);
}
apply_outcome gnome_apply(const wallpaper_set &set, std::string &error)
{
    // The XML is the program's own file, which no setting names before
    // the keys do.
    if (!write_background_xml(set, error))
        return apply_outcome::unchanged;
    return write_keys(gnome_keys(set), gnome_schema, gnome_names, error);
}
bool gnome_restore(const std::vector<std::string> &saved, std::string &error)
{
    return gsettings_write_lines(saved, gnome_schema, gnome_names, error);
}

std::vector<std::string> mate_plan(const wallpaper_set &set) { return lines_of(mate_keys(set)); }
bool mate_check(const wallpaper_set &set, std::vector<std::string> &notes, std::string &error)
{
    if (!gsettings_writable(mate_keys(set), error))
        return false;
    say_if_resampled("MATE", set, notes);
    return true;
}
bool mate_save(const wallpaper_set &set, std::vector<std::string> &saved, std::string &error)
{
    return gsettings_read(mate_keys(set), saved, error);
}
apply_outcome mate_apply(const wallpaper_set &set, std::string &error)
{
    return write_keys(mate_keys(set), mate_schema, mate_names, error);
}
bool mate_restore(const std::vector<std::string> &saved, std::string &error)
{
    return gsettings_write_lines(saved, mate_schema, mate_names, error);
}

std::vector<std::string> cinnamon_plan(const wallpaper_set &set) { return lines_of(cinnamon_keys(set)); }
bool cinnamon_check(const wallpaper_set &set, std::vector<std::string> &notes, std::string &error)
{
    if (!gsettings_writable(cinnamon_keys(set), error))
        return false;
    say_if_resampled("Cinnamon", set, notes);
    return true;
}
bool cinnamon_save(const wallpaper_set &set, std::vector<std::string> &saved, std::string &error)
{
    return gsettings_read(cinnamon_keys(set), saved, error);
}
apply_outcome cinnamon_apply(const wallpaper_set &set, std::string &error)
{
    return write_keys(cinnamon_keys(set), cinnamon_schema, cinnamon_names, error);
}
bool cinnamon_restore(const std::vector<std::string> &saved, std::string &error)
{
    return gsettings_write_lines(saved, cinnamon_schema, cinnamon_names, error);
}

background_owner not_told(const wallpaper_set &, std::string &error)
{
    error = "the background's owner is not asked here yet";
    return background_owner::unknown;
}

} // namespace

const desktop gnome_desktop = {"gnome", "GNOME", gnome_plan, gnome_check, gnome_save, gnome_apply, gnome_restore,
                               not_told};
const desktop mate_desktop = {"mate", "MATE", mate_plan, mate_check, mate_save, mate_apply, mate_restore, not_told};
const desktop cinnamon_desktop = {"cinnamon", "Cinnamon", cinnamon_plan, cinnamon_check, cinnamon_save,
                                  cinnamon_apply, cinnamon_restore, not_told};
