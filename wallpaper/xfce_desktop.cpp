// SPDX-License-Identifier: GPL-3.0-or-later
// Xfce: each monitor's backdrop properties through xfconf. xfdesktop keeps
// a backdrop for every monitor and workspace under
// /backdrop/screen0/monitorNAME/workspaceN/ in the channel xfce4-desktop,
// NAME being the RandR output's name, and redraws as soon as xfconf says
// that one changed. xfconf keeps the properties, so the setting lasts.
#include "wallpaper/session_bus.h"
#include "wallpaper/wallpaper.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char *service = "org.xfce.Xfconf";
constexpr const char *object_path = "/org/xfce/Xfconf";
constexpr const char *interface = "org.xfce.Xfconf";
constexpr const char *channel = "xfce4-desktop";
constexpr const char *monitor_prefix = "/backdrop/screen0/monitor";
constexpr const char *workspace_word = "/workspace";
// xfdesktop's XfceBackdropImageStyle: 0 none, 1 centered, 2 tiled,
// 3 stretched, 4 scaled, 5 zoomed, 6 spanning screens. Zoomed covers the
// monitor; at the monitor's own size xfdesktop draws the image unscaled.
constexpr int image_zoomed = 5;

// One property that apply sets.
struct setting {
    std::string property;
    const wallpaper_file *file; // last-image where set, image-style otherwise
};

GVariant *value_of(const setting &s)
{
    return s.file ? g_variant_new_string(s.file->path.c_str()) : g_variant_new_int32(image_zoomed);
}

std::string value_text(const setting &s)
{
    return s.file ? s.file->path : std::to_string(image_zoomed);
}

// The properties under base, by name; none where xfconf has none there.
GVariant *properties_under(const char *base, std::string &error)
{
    GVariant *properties = session_bus_call(service, object_path, interface, "GetAllProperties",
                                            g_variant_new("(ss)", channel, base), "(a{sv})", error);
    if (properties)
        return properties;
    if (!session_bus_error_is("org.xfce.Xfconf.Error.PropertyNotFound")) {
        error = std::string("xfconf does not answer: ") + error;
        return nullptr;
    }
    return g_variant_ref_sink(g_variant_new_parsed("(@a{sv} {},)"));
}

// How many workspaces have a backdrop: as many as the window manager has
// (xfwm4's workspace_count), and every workspace that any monitor has
// properties for already, so that no monitor keeps one of its workspaces
// as it was. At least one.
bool workspace_count(int &count, std::string &error)
{
    count = 1;
    std::string ignored;
    if (GVariant *reply = session_bus_call(service, object_path, interface, "GetProperty",
                                           g_variant_new("(ss)", "xfwm4", "/general/workspace_count"), "(v)",
                                           ignored)) {
        GVariant *value = nullptr;
        g_variant_get(reply, "(v)", &value);
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
            count = std::clamp(g_variant_get_int32(value), 1, 256);
        g_variant_unref(value);
        g_variant_unref(reply);
    }
    GVariant *properties = properties_under("/backdrop", error);
    if (!properties)
        return false;
    GVariantIter *iter = nullptr;
    g_variant_get(properties, "(a{sv})", &iter);
    const char *name = nullptr;
    GVariant *value = nullptr;
    const size_t prefix_length = std::strlen(monitor_prefix), word_length = std::strlen(workspace_word);
    while (g_variant_iter_loop(iter, "{&sv}", &name, &value)) {
        if (std::strncmp(name, monitor_prefix, prefix_length) != 0)
            continue;
        const char *workspace = std::strstr(name + prefix_length, workspace_word);
        if (!workspace)
            continue;
        const char *digits = workspace + word_length;
        char *end = nullptr;
        long number = std::strtol(digits, &end, 10);
        if (end != digits && *digits >= '0' && *digits <= '9' && *end == '/' && number < 256)
            count = std::max(count, static_cast<int>(number) + 1);
    }
    g_variant_iter_free(iter);
    g_variant_unref(properties);
    return true;
}

// Every property apply sets, image-style before last-image so that
// xfdesktop draws the new picture once, in its style.
bool settings_for(const wallpaper_set &set, std::vector<setting> &settings, std::string &error)
{
    int count = 1;
    if (!workspace_count(count, error))
        return false;
    settings.clear();
    for (size_t i = 0; i < set.monitors.size(); ++i) {
        const display_monitor &monitor = set.monitors[i];
        // xfdesktop names a monitor without an output name by its number.
        std::string base = monitor_prefix + (monitor.name.empty() ? std::to_string(i) : monitor.name);
        for (int workspace = 0; workspace < count; ++workspace) {
            std::string prefix = base + workspace_word + std::to_string(workspace) + "/";
            settings.push_back({prefix + "image-style", nullptr});
            settings.push_back({prefix + "last-image", &file_for(set, monitor)});
        }
    }
    return true;
}

// A saved line: the property, then its value in GVariant's text form, or
// the property alone where it did not exist.
bool read_saved(const std::vector<setting> &settings, std::vector<std::string> &saved, std::string &error)
{
    saved.clear();
    for (const setting &s : settings) {
        GVariant *reply = session_bus_call(service, object_path, interface, "GetProperty",
                                           g_variant_new("(ss)", channel, s.property.c_str()), "(v)", error);
        if (!reply) {
            if (!session_bus_error_is("org.xfce.Xfconf.Error.PropertyNotFound")) {
                error = "xfconf did not give " + s.property + ": " + error;
                return false;
            }
            saved.push_back(s.property);
            continue;
        }
        GVariant *value = nullptr;
        g_variant_get(reply, "(v)", &value);
        char *text = g_variant_print(value, TRUE);
        saved.push_back(s.property + " " + text);
        g_free(text);
        g_variant_unref(value);
        g_variant_unref(reply);
    }
    return true;
}

bool set_property(const char *property, GVariant *value, std::string &error)
{
    GVariant *reply = session_bus_call(service, object_path, interface, "SetProperty",
                                       g_variant_new("(ssv)", channel, property, value), "()", error);
    if (!reply) {
        error = std::string("xfconf did not set ") + property + ": " + error;
        return false;
    }
    g_variant_unref(reply);
    return true;
}

std::vector<std::string> plan(const wallpaper_set &set)
{
    std::vector<setting> settings;
    std::string error;
    if (!settings_for(set, settings, error))
        return {error};
    std::vector<std::string> lines;
    for (const setting &s : settings)
        lines.push_back(std::string("xfconf ") + channel + " " + s.property + " = " + value_text(s));
    return lines;
}

bool save(const wallpaper_set &set, std::vector<std::string> &saved, std::string &error)
{
    std::vector<setting> settings;
    return settings_for(set, settings, error) && read_saved(settings, saved, error);
}

bool restore(const std::vector<std::string> &saved, std::string &error)
{
    // Every line is tried, so that one that fails leaves no other undone;
    // the first failure is the one told.
    std::string first;
    for (const std::string &line : saved) {
        std::string failure;
        size_t space = line.find(' ');
        std::string property = line.substr(0, space);
        if (property.rfind("/backdrop/", 0) != 0) {
            failure = "a saved Xfce setting is not a backdrop property: " + property;
        } else if (space == std::string::npos) {
            GVariant *reply = session_bus_call(service, object_path, interface, "ResetProperty",
                                               g_variant_new("(ssb)", channel, property.c_str(), FALSE), "()",
                                               failure);
            if (reply)
                g_variant_unref(reply);
            else if (session_bus_error_is("org.xfce.Xfconf.Error.PropertyNotFound"))
                failure.clear(); // gone already, as it was before
            else
                failure = "xfconf did not reset " + property + ": " + failure;
        } else {
            GError *parse_error = nullptr;
            GVariant *value = g_variant_parse(nullptr, line.c_str() + space + 1, nullptr, nullptr, &parse_error);
            if (!value) {
                failure = "the saved value of " + property + " does not read: " + parse_error->message;
                g_error_free(parse_error);
            } else {
                set_property(property.c_str(), value, failure);
            }
        }
        if (first.empty())
            first = failure;
    }
    if (first.empty())
        return true;
    error = first;
    return false;
}

// What a run needs of xfconf before it draws: that it answers, that it
// takes each property's name (it refuses a space, for one), and that none
// of them is locked by the system's settings, as an administrator may
// lock one, for which it would refuse the change.
bool check(const wallpaper_set &set, std::vector<std::string> &, std::string &error)
{
    std::vector<setting> settings;
    std::vector<std::string> now;
    if (!settings_for(set, settings, error) || !read_saved(settings, now, error))
        return false;
    for (const setting &s : settings) {
        GVariant *reply = session_bus_call(service, object_path, interface, "IsPropertyLocked",
                                           g_variant_new("(ss)", channel, s.property.c_str()), "(b)", error);
        if (!reply) {
            error = "xfconf did not say whether " + s.property + " may be changed: " + error;
            return false;
        }
        gboolean locked = FALSE;
        g_variant_get(reply, "(b)", &locked);
        g_variant_unref(reply);
        if (locked) {
            error = "xfconf does not let " + s.property + " be changed: the system's settings lock it";
            return false;
        }
    }
    return true;
}

apply_outcome apply(const wallpaper_set &set, std::string &error)
{
    std::vector<setting> settings;
    std::vector<std::string> before;
    if (!settings_for(set, settings, error) || !read_saved(settings, before, error))
        return apply_outcome::unchanged;
    for (size_t i = 0; i < settings.size(); ++i) {
        if (set_property(settings[i].property.c_str(), value_of(settings[i]), error))
            continue;
        // What was set so far is put back as it was, and read back.
        std::vector<std::string> changed(before.begin(), before.begin() + static_cast<long>(i));
        std::vector<setting> touched(settings.begin(), settings.begin() + static_cast<long>(i));
        std::vector<std::string> now;
        std::string why;
        if (restore(changed, why) && read_saved(touched, now, why) && now == changed)
            return apply_outcome::unchanged;
        error += "; putting back what was set before it failed too" + (why.empty() ? std::string() : ": " + why);
        return apply_outcome::left_changed;
    }
    return apply_outcome::set;
}

// The program's where every monitor's last-image on every workspace is
// the set's picture for that monitor; another's where one is not, or is
// not there (a workspace made since, or one the user changed).
background_owner owner(const wallpaper_set &set, std::string &error)
{
    std::vector<setting> settings;
    if (!settings_for(set, settings, error))
        return background_owner::unknown;
    for (const setting &s : settings) {
        if (!s.file)
            continue;
        std::string why;
        GVariant *reply = session_bus_call(service, object_path, interface, "GetProperty",
                                           g_variant_new("(ss)", channel, s.property.c_str()), "(v)", why);
        if (!reply) {
            if (session_bus_error_is("org.xfce.Xfconf.Error.PropertyNotFound"))
                return background_owner::other;
            error = "xfconf does not answer: " + why;
            return background_owner::unknown;
        }
        GVariant *value = nullptr;
        g_variant_get(reply, "(v)", &value);
        bool ours = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) &&
                    s.file->path == g_variant_get_string(value, nullptr);
        g_variant_unref(value);
        g_variant_unref(reply);
        if (!ours)
            return background_owner::other;
    }
    return background_owner::program;
}

} // namespace

const desktop xfce_desktop = {"xfce", "Xfce", plan, check, save, apply, restore, owner};
