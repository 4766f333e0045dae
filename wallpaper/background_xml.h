// SPDX-License-Identifier: GPL-3.0-or-later
// The background XML of GNOME, MATE and Cinnamon: one still slide with a
// file for each monitor size, from which the desktop gives each monitor
// the file whose size fits it best (its own, where there is one).
#pragma once

#include "wallpaper/wallpaper.h"

#include <string>

// Where it is kept: beside the pictures it names.
std::string background_xml_path(const wallpaper_set &set);

// Its text: a <size> entry for each of the set's files, in their order.
// False where a path is not UTF-8, which the XML cannot hold.
bool background_xml(const wallpaper_set &set, std::string &text, std::string &error);

// Written to a temporary name beside it and renamed into place, so that
// the desktop never reads half a file.
bool write_background_xml(const wallpaper_set &set, std::string &error);
