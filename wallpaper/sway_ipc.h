// SPDX-License-Identifier: GPL-3.0-or-later
// sway's IPC: requests on the unix socket that SWAYSOCK names, in its
// binary framing, and the JSON of their replies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A JSON value as the replies hold them.
struct json_value {
    enum kind_type { null_kind, boolean_kind, number_kind, string_kind, array_kind, object_kind };
    kind_type kind = null_kind;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<json_value> items;
    std::vector<std::pair<std::string, json_value>> members;
    // The member of an object by its name; nullptr where there is none.
    const json_value *member(std::string_view name) const;
};

// The whole text as one value; false where it is not JSON.
bool parse_json(std::string_view text, json_value &value);

inline constexpr std::uint32_t sway_run_command = 0;
inline constexpr std::uint32_t sway_get_outputs = 3;
inline constexpr std::uint32_t sway_get_version = 7;
inline constexpr std::uint32_t sway_get_config = 9;

// A connection to the socket in SWAYSOCK; -1 with a reason in error.
int sway_connect(std::string &error);

// One request and its reply, parsed.
bool sway_request(int socket, std::uint32_t type, const std::string &payload, json_value &reply, std::string &error);
