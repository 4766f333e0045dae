// SPDX-License-Identifier: GPL-3.0-or-later
// GSettings keys through GIO. Each schema is looked up before it is used:
// GLib ends the process on a schema that is not installed, and here that
// is one line, a desktop whose settings are not there.
#include "wallpaper/gsettings_keys.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

struct object_unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct schema_unref {
    void operator()(GSettingsSchema *schema) const { g_settings_schema_unref(schema); }
};
using settings_pointer = std::unique_ptr<GSettings, object_unref>;
using schema_pointer = std::unique_ptr<GSettingsSchema, schema_unref>;

// The installed schema, or null. The default source is null where no
// schema at all is installed.
schema_pointer lookup(const std::string &id)
{
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    return schema_pointer(source ? g_settings_schema_source_lookup(source, id.c_str(), TRUE) : nullptr);
}

std::string not_installed(const std::string &schema)
{
    return "the settings schema " + schema + " is not installed";
}

// The schema and its key, or false with the reason.
bool find_key(const gsettings_key &key, schema_pointer &schema, std::string &error)
{
    schema = lookup(key.schema);
    if (!schema) {
        error = not_installed(key.schema);
        return false;
    }
    if (!g_settings_schema_has_key(schema.get(), key.key.c_str())) {
        error = "the settings schema " + key.schema + " has no key " + key.key;
        return false;
    }
    return true;
}

GSettings *settings_for(std::map<std::string, settings_pointer> &settings, const std::string &id,
                        GSettingsSchema *schema)
{
    settings_pointer &entry = settings[id];
    if (!entry)
        entry.reset(g_settings_new_full(schema, nullptr, nullptr));
    return entry.get();
}

// The key's value parsed as its own type, and within its range (an enum's
// nicks, a number's bounds); null with the reason.
GVariant *parse_value(GSettingsSchema *schema, const gsettings_key &key, std::string &error)
{
    GSettingsSchemaKey *schema_key = g_settings_schema_get_key(schema, key.key.c_str());
    const GVariantType *type = g_settings_schema_key_get_value_type(schema_key);
    GError *failure = nullptr;
    GVariant *value = g_variant_parse(type, key.value->c_str(), nullptr, nullptr, &failure);
    if (!value) {
        // The type as GVariant writes it ("s" for a string); GLib's own
        // reason names only a character range.
        error = gsettings_line(key) + ": not a value of the key's type "
                + std::string(g_variant_type_peek_string(type), g_variant_type_get_string_length(type));
        g_error_free(failure);
    } else if (!g_settings_schema_key_range_check(schema_key, value)) {
        error = gsettings_line(key) + ": not a value the key takes";
        g_variant_unref(value);
        value = nullptr;
    }
    g_settings_schema_key_unref(schema_key);
    return value;
}

// Whether the backend will keep what is written. GLib falls back to its
// memory backend where no other is installed (dconf's module missing), or
// takes it when GSETTINGS_BACKEND says so: every value set there is lost
// when the program ends. dconf writes through its service on the session
// bus; without a bus it would only warn, after the fact.
bool backend_ready(std::string &error)
{
    GSettingsBackend *backend = g_settings_backend_get_default();
    std::string type = G_OBJECT_TYPE_NAME(backend);
    g_object_unref(backend);
    if (type == "GMemorySettingsBackend") {
        error = "GSettings' backend is GLib's memory backend, which forgets the background when the program ends "
                "(is dconf installed?)";
        return false;
    }
    if (type == "DConfSettingsBackend") {
        GError *failure = nullptr;
        GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
        if (!bus) {
            error = std::string("GSettings' backend dconf needs the session bus, and there is none (")
                    + failure->message + ")";
            g_error_free(failure);
            return false;
        }
        g_object_unref(bus);
    }
    return true;
}

struct change {
    GSettings *settings;
    const gsettings_key *key;
    GVariant *value; // null: reset
};

void release(std::vector<change> &changes)
{
    for (const change &each : changes)
        if (each.value)
            g_variant_unref(each.value);
    changes.clear();
}

// Every key checked, and what is to be written to each; false with the
// first reason, and nothing held then.
bool prepare(const std::vector<gsettings_key> &keys, std::map<std::string, settings_pointer> &settings,
             std::vector<change> &changes, std::string &error)
{
    if (!backend_ready(error))
        return false;
    for (const gsettings_key &key : keys) {
        schema_pointer schema;
        GVariant *value = nullptr;
        if (!find_key(key, schema, error) || (key.value && !(value = parse_value(schema.get(), key, error)))) {
            release(changes);
            return false;
        }
        GSettings *each = settings_for(settings, key.schema, schema.get());
        changes.push_back({each, &key, value});
        if (!g_settings_is_writable(each, key.key.c_str())) {
            error = key.schema + " " + key.key + " may not be changed: it is locked";
            release(changes);
            return false;
        }
    }
    return true;
}

// A change in messages: the key's line, or where it was reset, that.
std::string change_text(const gsettings_key &key)
{
    return gsettings_line(key) + (key.value ? "" : " reset to its default");
}

// Whether the key reads as the change made it: its value, or no value of
// its own where it was reset.
bool holds(GSettings *settings, const change &each)
{
    const char *name = each.key->key.c_str();
    GVariant *now = each.value ? g_settings_get_value(settings, name) : g_settings_get_user_value(settings, name);
    bool same = each.value ? g_variant_equal(now, each.value) : now == nullptr;
    if (now)
        g_variant_unref(now);
    return same;
}

// Whether the changes are what a program started now reads: through a new
// instance of the backend, which reads the stored settings afresh. This
// process's own instance may show what it has not stored: dconf's client
// keeps the database it opened until the service tells it of a new one,
// and a service started without the session's XDG_RUNTIME_DIR never does.
bool stored_as(const std::vector<change> &changes, std::string &error)
{
    GSettingsBackend *backend = g_settings_backend_get_default();
    GType type = G_OBJECT_TYPE(backend);
    g_object_unref(backend);
    std::unique_ptr<GSettingsBackend, object_unref> fresh(G_SETTINGS_BACKEND(g_object_new(type, nullptr)));
    std::map<std::string, settings_pointer> settings;
    for (const change &each : changes) {
        const std::string &id = each.key->schema;
        settings_pointer &entry = settings[id];
        if (!entry) {
            schema_pointer schema = lookup(id);
            entry.reset(g_settings_new_full(schema.get(), fresh.get(), nullptr));
        }
        if (!holds(entry.get(), each)) {
            error = "the settings backend did not keep " + change_text(*each.key);
            return false;
        }
    }
    return true;
}

} // namespace

std::string gsettings_line(const gsettings_key &key)
{
    return key.schema + " " + key.key + (key.value ? " " + *key.value : "");
}

std::string gsettings_string(const std::string &text)
{
    GVariant *value = g_variant_ref_sink(g_variant_new_string(text.c_str()));
    gchar *printed = g_variant_print(value, FALSE);
    std::string result = printed;
    g_free(printed);
    g_variant_unref(value);
    return result;
}

bool gsettings_lacks_key(const std::string &schema, const std::string &key)
{
    schema_pointer found = lookup(schema);
    return found && !g_settings_schema_has_key(found.get(), key.c_str());
}

bool gsettings_has_schema(const std::string &schema) { return lookup(schema) != nullptr; }

bool gsettings_read_keys(const std::vector<gsettings_key> &keys, std::vector<gsettings_key> &now, std::string &error)
{
    // Values read there are the defaults, not what the user's desktop has.
    if (!backend_ready(error))
        return false;
    std::map<std::string, settings_pointer> settings;
    std::vector<gsettings_key> read;
    for (const gsettings_key &key : keys) {
        schema_pointer schema;
        if (!find_key(key, schema, error))
            return false;
        // A key that follows its default is kept as such, so that restore
        // resets it rather than fixing today's default as the user's value.
        GVariant *value = g_settings_get_user_value(settings_for(settings, key.schema, schema.get()), key.key.c_str());
        gsettings_key each{key.schema, key.key, std::nullopt};
        if (value) {
            gchar *printed = g_variant_print(value, FALSE);
            each.value = printed;
            g_free(printed);
            g_variant_unref(value);
        }
        read.push_back(std::move(each));
    }
    now = std::move(read);
    return true;
}

bool gsettings_read(const std::vector<gsettings_key> &keys, std::vector<std::string> &lines, std::string &error)
{
    std::vector<gsettings_key> now;
    if (!gsettings_read_keys(keys, now, error))
        return false;
    lines.clear();
    for (const gsettings_key &key : now)
        lines.push_back(gsettings_line(key));
    return true;
}

bool gsettings_writable(const std::vector<gsettings_key> &keys, std::string &error)
{
    std::map<std::string, settings_pointer> settings;
    std::vector<change> changes;
    bool writable = prepare(keys, settings, changes, error);
    release(changes);
    return writable;
}

bool gsettings_write(const std::vector<gsettings_key> &keys, std::string &error)
{
    std::map<std::string, settings_pointer> settings;
    std::vector<change> changes;
    if (!prepare(keys, settings, changes, error))
        return false;
    // Each schema's keys change together, in one write to the backend.
    for (auto &[id, each] : settings)
        g_settings_delay(each.get());
    for (const change &each : changes) {
        if (each.value)
            g_settings_set_value(each.settings, each.key->key.c_str(), each.value);
        else
            g_settings_reset(each.settings, each.key->key.c_str());
    }
    for (auto &[id, each] : settings)
        g_settings_apply(each.get());
    g_settings_sync();
    // First what a program started now reads, then what this one does, as
    // the desktop's programs already running do.
    bool kept = stored_as(changes, error);
    for (const change &each : changes) {
        if (!kept || holds(each.settings, each))
            continue;
        error = "the settings backend stored " + change_text(*each.key)
                + ", but the programs already running do not see it (is its service, dconf-service, running "
                  "without the session's XDG_RUNTIME_DIR?)";
        kept = false;
    }
    release(changes);
    return kept;
}

bool gsettings_stored(const std::vector<gsettings_key> &keys, std::string &error)
{
    std::map<std::string, settings_pointer> settings;
    std::vector<change> changes;
    if (!prepare(keys, settings, changes, error))
        return false;
    bool stored = stored_as(changes, error);
    release(changes);
    return stored;
}

bool gsettings_parse_lines(const std::vector<std::string> &lines, const std::string &schema,
                           const std::vector<std::string> &names, std::vector<gsettings_key> &keys,
                           std::string &error)
{
    std::vector<gsettings_key> parsed;
    for (const std::string &line : lines) {
        size_t schema_end = line.find(' ');
        if (schema_end == std::string::npos || schema_end == 0 || schema_end + 1 >= line.size()) {
            error = "not a saved setting: " + line;
            return false;
        }
        size_t key_end = line.find(' ', schema_end + 1);
        gsettings_key key{line.substr(0, schema_end), line.substr(schema_end + 1, key_end - schema_end - 1),
                          std::nullopt};
        if (key_end != std::string::npos)
            key.value = line.substr(key_end + 1);
        if (key.schema != schema || std::find(names.begin(), names.end(), key.key) == names.end()) {
            error = "not one of the settings the program changes here: " + line;
            return false;
        }
        parsed.push_back(std::move(key));
    }
    keys = std::move(parsed);
    return true;
}

bool gsettings_write_lines(const std::vector<std::string> &lines, const std::string &schema,
                           const std::vector<std::string> &names, std::string &error)
{
    std::vector<gsettings_key> keys;
    return gsettings_parse_lines(lines, schema, names, keys, error) && gsettings_write(keys, error);
}

bool gsettings_get_string(const std::string &schema, const std::string &key, std::string &value, std::string &error)
{
    if (!backend_ready(error))
        return false;
    schema_pointer found;
    if (!find_key({schema, key, std::nullopt}, found, error))
        return false;
    settings_pointer settings(g_settings_new_full(found.get(), nullptr, nullptr));
    GVariant *read = g_settings_get_value(settings.get(), key.c_str());
    bool is_string = g_variant_is_of_type(read, G_VARIANT_TYPE_STRING);
    if (is_string)
        value = g_variant_get_string(read, nullptr);
    else
        error = "the settings schema " + schema + "'s key " + key + " holds no string";
    g_variant_unref(read);
    return is_string;
}
