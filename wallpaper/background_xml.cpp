// SPDX-License-Identifier: GPL-3.0-or-later
// The background XML, as gnome-desktop's slide show parser (and MATE's and
// Cinnamon's forks of it) reads it: a
// <static> slide whose <file> holds one <size width= height=> entry for
// each picture. gnome-desktop gives each monitor the entry that fits it
// best, which is the monitor's own size where the XML has it.
#include "wallpaper/background_xml.h"

#include <glib.h>

std::string background_xml_path(const wallpaper_set &set) { return set.folder + "/stillframe.xml"; }

bool background_xml(const wallpaper_set &set, std::string &text, std::string &error)
{
    // A still slide lasts until the next: 100 days, as Debian's own
    // backgrounds are written.
    text = "<background>\n"
           "  <static>\n"
           "    <duration>8640000.0</duration>\n"
           "    <file>\n";
    for (const wallpaper_file &file : set.files) {
        if (!g_utf8_validate(file.path.c_str(), static_cast<gssize>(file.path.size()), nullptr)) {
            error = "the picture's path is not UTF-8, which the desktop's background XML cannot name: " + file.path;
            return false;
        }
        gchar *escaped = g_markup_escape_text(file.path.c_str(), static_cast<gssize>(file.path.size()));
        text += "      <size width=\"" + std::to_string(file.width) + "\" height=\"" + std::to_string(file.height)
                + "\">" + escaped + "</size>\n";
        g_free(escaped);
    }
    text += "    </file>\n"
            "  </static>\n"
            "</background>\n";
    return true;
}

bool write_background_xml(const wallpaper_set &set, std::string &error)
{
    std::string text;
    if (!background_xml(set, text, error))
        return false;
    std::string path = background_xml_path(set);
    GError *failure = nullptr;
    // GLib's consistent write: a temporary file beside the target, on disk
    // before it is renamed over it. 0666 less the umask, as a new file.
    if (!g_file_set_contents_full(path.c_str(), text.c_str(), static_cast<gssize>(text.size()),
                                  static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT
                                                                     | G_FILE_SET_CONTENTS_DURABLE),
                                  0666, &failure)) {
        error = "cannot write " + path + ": " + failure->message;
        g_error_free(failure);
        return false;
    }
    return true;
}
