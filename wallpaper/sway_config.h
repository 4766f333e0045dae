// SPDX-License-Identifier: GPL-3.0-or-later
// The background sway's config gives each output: its `output … bg` lines
// read as the running sway reads them (1.7 and 1.10 differ), and the one
// swaybg then shows on an output.
#pragma once

#include <string>
#include <vector>

struct sway_background {
    enum kind_type { no_background, solid_colour, picture_file };
    kind_type kind = no_background; // where sway draws no background of its own
    std::string colour;   // solid_colour: #RRGGBB, as written
    std::string path;     // picture_file: the file as sway expanded it, absolute
    std::string mode;     // picture_file: fill, fit, stretch, center or tile, as written
    std::string fallback; // picture_file: #RRGGBB around the picture, or empty
};

// How a release of sway stores its `output` lines. Up to 1.9 an `output *`
// line goes onto every output's settings made before it, an output's own
// settings start from the `output *` ones made before them, and a picture
// file that is not there gives way to the line's fallback colour. From
// 1.10 an `output *` line takes what it sets away from every output's own
// settings instead, an output's own settings start empty, and a file that
// is not there fails its whole line, fallback or not.
enum class sway_reading { before_1_10, from_1_10 };

// An output by its name (HDMI-A-1) and its identifier ("make model
// serial"), either of which a config line may name.
struct sway_output_names {
    std::string name, identifier;
};

// The backgrounds that main_text (the config sway last loaded, as
// GET_CONFIG gives it) and the files it includes give each output, in the
// order of outputs. main_path is that config's file (GET_VERSION's
// loaded_config_file_name), to which relative paths and includes are
// relative. Shell words in paths are expanded in this process's
// environment, as sway expands them in its own; a command substitution is
// not run, and is a failure with why in error.
bool sway_config_backgrounds(const std::string &main_text, const std::string &main_path,
                             const std::vector<sway_output_names> &outputs, sway_reading reading,
                             std::vector<sway_background> &backgrounds, std::string &error);

// Whether text is a colour as sway's `bg` takes one: #RRGGBB.
bool is_sway_colour(const std::string &text);
