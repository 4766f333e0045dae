// SPDX-License-Identifier: GPL-3.0-or-later
// The background XML of GNOME, MATE and Cinnamon: one still slide with a
// file for each monitor size, from which the desktop gives each monitor
// the file whose size fits it best (its own, where there is one).
#pragma once

#include "wallpaper/wallpaper.h"

#include <set>
#include <string>

// Where it is kept: beside the pictures it names, under a name of its set
// of sizes (stillframe-1920x1080-1280x1024.xml), so that a set of other
// sizes is another file, and the keys that name it change with it. GNOME's
// shell reads an XML once for the key that names it: one rewritten under
// the same name would go on being shown as it was.
std::string background_xml_path(const wallpaper_set &set);
// Whether text is a size as size_text writes it ("1920x1080"), as the
// program's file names hold one: each side up to five digits.
bool is_size_text(const std::string &text);
// Whether a file name in the pictures' folder is one of the program's
// background XMLs: of some set of sizes, or the single stillframe.xml of
// earlier versions.
bool background_xml_name(const std::string &name);

// Its text: a <size> entry for each of the set's files, in their order.
// False where a path is not UTF-8, which the XML cannot hold.
bool background_xml(const wallpaper_set &set, std::string &text, std::string &error);

// Written to a temporary name beside it and renamed into place, so that
// the desktop never reads half a file; left as it is where it already
// holds that text. created: whether there was no file of that name.
bool write_background_xml(const wallpaper_set &set, bool &created, std::string &error);

// The program's background XMLs in the set's folder other than those in
// named (absolute paths), removed: those of sets no key names any more.
// What cannot be removed stays; nothing depends on it.
void remove_background_xmls(const wallpaper_set &set, const std::set<std::string> &named);
