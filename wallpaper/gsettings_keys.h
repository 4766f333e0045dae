// SPDX-License-Identifier: GPL-3.0-or-later
// GSettings keys as lines of text, which --dry-run prints, the state
// folder keeps and restore takes back: "SCHEMA KEY VALUE", the value in
// GVariant's text form ('zoom', 'file:///…'), or "SCHEMA KEY" alone for a
// key that holds no value of its own and so follows its default.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct gsettings_key {
    std::string schema, key;
    std::optional<std::string> value; // none: the key's default
};

std::string gsettings_line(const gsettings_key &key);
// A string value in GVariant's text form, quoted and escaped.
std::string gsettings_string(const std::string &text);

// Whether the schema is installed without the key: an older version.
bool gsettings_lacks_key(const std::string &schema, const std::string &key);
// Whether the schema is installed.
bool gsettings_has_schema(const std::string &schema);

// The keys' values now, as lines; false with a one-line reason where a
// schema is not installed, or where the backend is GLib's memory backend,
// which holds only the defaults.
bool gsettings_read(const std::vector<gsettings_key> &keys, std::vector<std::string> &lines, std::string &error);
// The same as keys, each with its value now (none: its default).
bool gsettings_read_keys(const std::vector<gsettings_key> &keys, std::vector<gsettings_key> &now, std::string &error);

// Whether the keys can be written: a backend that keeps them (not GLib's
// memory backend), each schema installed, the key known, the value of its
// type and range, the key not locked. False with the first reason.
bool gsettings_writable(const std::vector<gsettings_key> &keys, std::string &error);

// Writes the keys, or for those without a value puts back the default,
// and waits until the settings backend has them (g_settings_sync). Every
// key is checked first, as gsettings_writable does, so that a bad one
// changes none; after, each is read back both as a program started now
// reads it and as this one does (as the desktop's programs already
// running read it), so that a value the backend did not store, or stored
// where the running desktop does not see it, is an error, not a silent
// success.
bool gsettings_write(const std::vector<gsettings_key> &keys, std::string &error);
// Whether a program started now reads the keys as given (a key without a
// value: following its default); false with the first that differs.
bool gsettings_stored(const std::vector<gsettings_key> &keys, std::string &error);
// Lines as gsettings_read gave them, each of them one of the keys named
// (the schema's, those the desktop's setter changes), as keys; a line from
// elsewhere is refused.
bool gsettings_parse_lines(const std::vector<std::string> &lines, const std::string &schema,
                           const std::vector<std::string> &names, std::vector<gsettings_key> &keys,
                           std::string &error);
// gsettings_write for such lines: a line from elsewhere changes nothing.
bool gsettings_write_lines(const std::vector<std::string> &lines, const std::string &schema,
                           const std::vector<std::string> &names, std::string &error);

// A string key's value as the desktop reads it (its default where it has
// none of its own); false with why where it cannot be read.
bool gsettings_get_string(const std::string &schema, const std::string &key, std::string &value, std::string &error);
