// SPDX-License-Identifier: GPL-3.0-or-later
// The background XML, as gnome-desktop's slide show parser (and MATE's and
// Cinnamon's forks of it) reads it: a
// <static> slide whose <file> holds one <size width= height=> entry for
// each picture. gnome-desktop gives each monitor the entry that fits it
// best, which is the monitor's own size where the XML has it.
#include "wallpaper/background_xml.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr const char *prefix = "stillframe-", *suffix = ".xml";
// The longest name a folder takes, less the prefix and suffix: past it,
// a set of very many sizes is named by their count and a hash of them.
constexpr std::size_t longest_sizes = 255 - 11 - 4;

bool digits(const std::string &text, std::size_t most)
{
    return !text.empty() && text.size() <= most
           && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The part of the name between prefix and suffix: the sizes, or where
// they would not fit, "N-sizes-" and 16 hexadecimal digits.
std::string sizes_part(const wallpaper_set &set)
{
    std::string sizes;
    for (const wallpaper_file &file : set.files)
        sizes += (sizes.empty() ? "" : "-") + size_text(file.width, file.height);
    if (sizes.size() <= longest_sizes)
        return sizes;
    // FNV-1a, 64 bits: the same sizes, the same name.
    uint64_t hash = 0xcbf29ce484222325u;
    for (unsigned char c : sizes)
        hash = (hash ^ c) * 0x100000001b3u;
    char hex[17];
    snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::to_string(set.files.size()) + "-sizes-" + hex;
}

} // namespace

bool is_size_text(const std::string &text)
{
    std::size_t x = text.find('x');
    return x != std::string::npos && digits(text.substr(0, x), 5) && digits(text.substr(x + 1), 5);
}

std::string background_xml_path(const wallpaper_set &set)
{
    return set.folder + "/" + prefix + sizes_part(set) + suffix;
}

bool background_xml_name(const std::string &name)
{
    std::string start = prefix, end = suffix;
    if (name == "stillframe.xml")
        return true;
    if (name.size() <= start.size() + end.size() || name.compare(0, start.size(), start) != 0
        || name.compare(name.size() - end.size(), end.size(), end) != 0)
        return false;
    std::string part = name.substr(start.size(), name.size() - start.size() - end.size());
    std::size_t hashed = part.find("-sizes-");
    if (hashed != std::string::npos) {
        std::string hex = part.substr(hashed + 7);
        return digits(part.substr(0, hashed), 3) && hex.size() == 16
               && std::all_of(hex.begin(), hex.end(), [](unsigned char c) { return std::isxdigit(c); });
    }
    for (std::size_t from = 0;;) {
        std::size_t dash = part.find('-', from);
        if (!is_size_text(part.substr(from, dash == std::string::npos ? std::string::npos : dash - from)))
            return false;
        if (dash == std::string::npos)
            return true;
        from = dash + 1;
    }
}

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

bool write_background_xml(const wallpaper_set &set, bool &created, std::string &error)
{
    std::string text;
    if (!background_xml(set, text, error))
        return false;
    std::string path = background_xml_path(set);
    struct stat existing{};
    created = lstat(path.c_str(), &existing) != 0;
    // Written again, the same text could make a desktop that watches the
    // file load it again for nothing.
    gchar *now = nullptr;
    gsize length = 0;
    if (!created && S_ISREG(existing.st_mode) && g_file_get_contents(path.c_str(), &now, &length, nullptr)) {
        bool same = std::string(now, length) == text;
        g_free(now);
        if (same)
            return true;
    }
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

void remove_background_xmls(const wallpaper_set &set, const std::set<std::string> &named)
{
    // Known by the file, not by how its path is spelt: a key may name it
    // through another path to the same folder.
    std::set<std::pair<dev_t, ino_t>> kept;
    for (const std::string &path : named) {
        struct stat file{};
        if (stat(path.c_str(), &file) == 0)
            kept.insert({file.st_dev, file.st_ino});
    }
    GDir *folder = g_dir_open(set.folder.c_str(), 0, nullptr);
    if (!folder)
        return;
    while (const gchar *name = g_dir_read_name(folder)) {
        std::string path = set.folder + "/" + name;
        struct stat file{};
        if (background_xml_name(name) && lstat(path.c_str(), &file) == 0 && !kept.count({file.st_dev, file.st_ino}))
            unlink(path.c_str());
    }
    g_dir_close(folder);
}
