// SPDX-License-Identifier: GPL-3.0-or-later
// KDE Plasma: a wallpaper package and the shell's script. The package,
// $XDG_DATA_HOME/wallpapers/stillframe/, holds metadata.json and one
// contents/images/WxH.png for each monitor size; Plasma's image wallpaper
// picks from it the image whose size is nearest each screen's own pixels.
// Every desktop (one for each screen and activity) is given the package
// through a script that the shell runs (org.kde.PlasmaShell's
// evaluateScript). Plasma keeps the setting in its own configuration.
#include "wallpaper/program.h"
#include "wallpaper/session_bus.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *service = "org.kde.plasmashell";
constexpr const char *object_path = "/PlasmaShell";
constexpr const char *interface = "org.kde.PlasmaShell";
constexpr const char *package_name = "stillframe";
// The lines of the saving script's output that carry a desktop.
constexpr const char *saved_word = "desktop";

// Plasma's own description of the package, as its package loader reads it.
constexpr const char *metadata = R"({
    "KPlugin": {
        "Authors": [
            {
                "Name": "Stillframe"
            }
        ],
        "Description": "The picture drawn at each monitor's own pixels",
        "Id": "stillframe",
        "License": "GPL-3.0-or-later",
        "Name": "Stillframe"
    }
}
)";

std::string wallpapers_folder() { return user_folder("XDG_DATA_HOME", ".local/share") + "/wallpapers"; }
std::string package_folder() { return wallpapers_folder() + "/" + package_name; }

std::string image_name(const wallpaper_file &file)
{
    return size_text(file.width, file.height) + ".png";
}

// The package as Plasma writes a chosen package into its configuration: a
// file URL of the folder, ending in a slash.
std::string package_url()
{
    char *url = g_filename_to_uri((package_folder() + "/").c_str(), nullptr, nullptr);
    std::string text = url ? url : "";
    g_free(url);
    return text;
}

// A JavaScript string literal holding text exactly: quotes, backslashes,
// control characters and everything past ASCII as escapes, so that no
// value can end the literal or the line, whatever it holds. Text that is
// not UTF-8 is refused.
bool javascript_string(const std::string &text, std::string &literal)
{
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return false;
    literal = "\"";
    char escape[16];
    for (const char *p = text.data(), *end = p + text.size(); p < end; p = g_utf8_next_char(p)) {
        gunichar c = g_utf8_get_char(p);
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            literal += static_cast<char>(c);
        } else if (c < 0x10000) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            literal += escape;
        } else {
            // Past the first plane as a UTF-16 surrogate pair.
            unsigned v = static_cast<unsigned>(c) - 0x10000;
            std::snprintf(escape, sizeof escape, "\\u%04x\\u%04x", 0xd800 + (v >> 10), 0xdc00 + (v & 0x3ff));
            literal += escape;
        }
    }
    literal += '"';
    return true;
}

std::string errno_text() { return std::strerror(errno); }

int remove_entry(const char *path, const struct stat *, int, struct FTW *) { return std::remove(path); }

// Removes a folder and what it holds, never following a link.
void remove_tree(const std::string &path) { nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

bool write_whole(int fd, const char *data, size_t size)
{
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// A new file with these bytes, on the disk before it is renamed into place.
bool write_file(const std::string &path, const char *data, size_t size, std::string &error)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || !write_whole(fd, data, size) || fsync(fd) != 0) {
        error = "cannot write " + path + ": " + errno_text();
        if (fd >= 0)
            close(fd);
        return false;
    }
    if (close(fd) != 0) {
        error = "cannot write " + path + ": " + errno_text();
        return false;
    }
    return true;
}

// The picture in the package: a hard link, which takes no room and which a
// later picture, renamed over the original, does not change; a copy where
// the two folders are on file systems that cannot link. Not a symbolic
// link: Plasma's package loader follows none that leads out of the package.
bool place_image(const wallpaper_file &file, const std::string &path, std::string &error)
{
    if (link(file.path.c_str(), path.c_str()) == 0)
        return true;
    if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != ENOTSUP) {
        error = "cannot link " + file.path + " into the wallpaper package: " + errno_text();
        return false;
    }
    gchar *bytes = nullptr;
    gsize size = 0;
    GError *failure = nullptr;
    if (!g_file_get_contents(file.path.c_str(), &bytes, &size, &failure)) {
        error = failure->message;
        g_error_free(failure);
        return false;
    }
    bool written = write_file(path, bytes, size, error);
    g_free(bytes);
    return written;
}

// The package is made whole in a hidden folder beside it, then swapped
// with the previous package in one rename, so that Plasma never finds a
// part of one. Where the file system cannot swap, the previous package is
// moved aside first: for a moment there is none, never half of one.
bool write_package(const wallpaper_set &set, std::string &error)
{
    const std::string folder = wallpapers_folder(), target = package_folder();
    // Missing folders are the user's alone, as the pictures' are.
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
        error = "cannot make " + folder + ": " + errno_text();
        return false;
    }
    std::string made = folder + "/." + package_name + "-XXXXXX";
    if (!mkdtemp(made.data())) {
        error = "cannot write in " + folder + ": " + errno_text();
        return false;
    }
    bool complete = chmod(made.c_str(), 0755) == 0 && mkdir((made + "/contents").c_str(), 0755) == 0 &&
                    mkdir((made + "/contents/images").c_str(), 0755) == 0;
    if (!complete)
        error = "cannot write in " + made + ": " + errno_text();
    for (size_t i = 0; complete && i < set.files.size(); ++i)
        complete = place_image(set.files[i], made + "/contents/images/" + image_name(set.files[i]), error);
    // The description last: a folder without it is no package to Plasma.
    complete = complete && write_file(made + "/metadata.json", metadata, std::strlen(metadata), error);
    if (!complete) {
        remove_tree(made);
        return false;
    }
    if (renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        remove_tree(made); // now the previous package
        return true;
    }
    if (errno != ENOENT) {
        std::string aside = folder + "/." + package_name + "-old-XXXXXX";
        if (!mkdtemp(aside.data()) || rename(target.c_str(), aside.c_str()) != 0) {
            error = "cannot replace " + target + ": " + errno_text();
            rmdir(aside.c_str());
            remove_tree(made);
            return false;
        }
        remove_tree(aside);
    }
    if (rename(made.c_str(), target.c_str()) != 0) {
        error = "cannot write " + target + ": " + errno_text();
        remove_tree(made);
        return false;
    }
    return true;
}

// Whether the shell is there: it is started with the session, never by
// the bus, so a name without an owner means no Plasma session.
bool shell_running(std::string &error)
{
    GVariant *reply = session_bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "NameHasOwner", g_variant_new("(s)", service), "(b)", error);
    if (!reply)
        return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    if (!owned)
        error = "Plasma's shell (" + std::string(service) + ") is not running on the session bus";
    return owned;
}

// Runs a script in Plasma's shell; output is what the script printed.
bool run_script(const std::string &script, std::string &output, std::string &error)
{
    if (!shell_running(error))
        return false;
    GVariant *reply = session_bus_call(service, object_path, interface, "evaluateScript",
                                       g_variant_new("(s)", script.c_str()), "(s)", error);
    if (!reply) {
        error = "Plasma's shell (" + std::string(service) + ") did not run the script: " + error;
        return false;
    }
    const char *text = nullptr;
    g_variant_get(reply, "(&s)", &text);
    output = text;
    g_variant_unref(reply);
    return true;
}

// Each desktop's wallpaper plugin, and the image wallpaper's Image, which
// apply changes even where another plugin is in use. One line each, the
// values URI-encoded so that any text stays on its line.
const char *saving_script = R"(// Each desktop's wallpaper, for putting back later.
desktops().forEach(function (d) {
    d.currentConfigGroup = ["Wallpaper", "org.kde.image", "General"];
    var image = d.readConfig("Image");
    var plugin = d.wallpaperPlugin;
    print("desktop " + d.id + " " + encodeURIComponent(plugin ? String(plugin) : "") + " " +
          encodeURIComponent(image === undefined || image === null ? "" : String(image)) + "\n");
});
)";

std::string setting_script(const std::string &image_literal)
{
    return "// Every desktop shows the wallpaper package; Plasma takes from it the\n"
           "// image of each screen's size.\n"
           "var image = " + image_literal + ";\n" +
           R"(desktops().forEach(function (d) {
    d.wallpaperPlugin = "org.kde.image";
    d.currentConfigGroup = ["Wallpaper", "org.kde.image", "General"];
    d.writeConfig("Image", image);
    if (typeof d.reloadConfig === "function")
        d.reloadConfig();
});
)";
}

bool is_id(const std::string &word)
{
    return !word.empty() && word.size() < 10 && word.find_first_not_of("0123456789") == std::string::npos;
}

// encodeURIComponent's output: nothing but these and %XX.
bool is_encoded(const std::string &word)
{
    return word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.!~*'()%") ==
           std::string::npos;
}

// A saved line: "desktop ID PLUGIN IMAGE", the last two URI-encoded
// (empty ones as nothing between the spaces).
bool parse_saved(const std::string &line, std::string &id, std::string &plugin, std::string &image)
{
    std::vector<std::string> words;
    size_t start = 0;
    for (;;) {
        size_t space = line.find(' ', start);
        words.push_back(line.substr(start, space - start));
        if (space == std::string::npos)
            break;
        start = space + 1;
    }
    if (words.size() != 4 || words[0] != saved_word || !is_id(words[1]) || !is_encoded(words[2]) ||
        !is_encoded(words[3]))
        return false;
    char *decoded_plugin = g_uri_unescape_string(words[2].c_str(), nullptr);
    char *decoded_image = g_uri_unescape_string(words[3].c_str(), nullptr);
    bool whole = decoded_plugin && decoded_image;
    if (whole) {
        id = words[1];
        plugin = decoded_plugin;
        image = decoded_image;
    }
    g_free(decoded_plugin);
    g_free(decoded_image);
    return whole;
}

std::vector<std::string> plan(const wallpaper_set &set)
{
    std::string images;
    for (const wallpaper_file &file : set.files)
        images += (images.empty() ? "" : ", ") + std::string("contents/images/") + image_name(file);
    return {"write the wallpaper package " + package_folder() + " (metadata.json, " + images + ")",
            "set every Plasma desktop's wallpaper plugin to org.kde.image and its Image to " + package_url()};
}

bool save(const wallpaper_set &, std::vector<std::string> &saved, std::string &error)
{
    std::string output;
    if (!run_script(saving_script, output, error))
        return false;
    saved.clear();
    std::string id, plugin, image;
    char **lines = g_strsplit(output.c_str(), "\n", -1);
    for (char **line = lines; *line; ++line)
        if (parse_saved(*line, id, plugin, image))
            saved.push_back(*line);
    g_strfreev(lines);
    if (saved.empty()) {
        error = "Plasma's shell named no desktop";
        return false;
    }
    return true;
}

// The package's URL as a script's string literal.
bool url_literal(std::string &literal, std::string &error)
{
    std::string url = package_url();
    if (url.empty() || !javascript_string(url, literal)) {
        error = "the wallpaper package's folder has no file URL: " + package_folder();
        return false;
    }
    return true;
}

bool check(const wallpaper_set &, std::vector<std::string> &, std::string &error)
{
    std::string literal;
    return url_literal(literal, error) && shell_running(error);
}

bool restore(const std::vector<std::string> &saved, std::string &error);

apply_outcome apply(const wallpaper_set &set, std::string &error)
{
    std::string literal, output;
    std::vector<std::string> before;
    if (!url_literal(literal, error) || !shell_running(error) || !write_package(set, error) ||
        !save(set, before, error))
        return apply_outcome::unchanged;
    if (run_script(setting_script(literal), output, error))
        return apply_outcome::set;
    // The script may have set some desktops before it failed: each is put
    // back, and read back.
    std::vector<std::string> now;
    std::string why;
    if (restore(before, why) && save(set, now, why) && now == before)
        return apply_outcome::unchanged;
    error += "; putting back each desktop's wallpaper failed too" + (why.empty() ? std::string() : ": " + why);
    return apply_outcome::left_changed;
}

background_owner owner(const wallpaper_set &, std::string &error)
{
    error = "the background's owner is not asked here yet";
    return background_owner::unknown;
}

bool restore(const std::vector<std::string> &saved, std::string &error)
{
    std::string entries;
    for (const std::string &line : saved) {
        std::string id, plugin, image, plugin_literal, image_literal;
        if (!parse_saved(line, id, plugin, image) || !javascript_string(plugin, plugin_literal) ||
            !javascript_string(image, image_literal)) {
            error = "a saved Plasma setting does not read: " + line;
            return false;
        }
        entries += "    [" + id + ", " + plugin_literal + ", " + image_literal + "],\n";
    }
    std::string script = "// Each desktop's wallpaper as it was: its id, plugin and image.\n"
                         "[\n" + entries + "].forEach(function (saved) {\n" +
                         R"(    var d = desktopById(saved[0]);
    if (!d)
        return;
    d.currentConfigGroup = ["Wallpaper", "org.kde.image", "General"];
    d.writeConfig("Image", saved[2]);
    if (saved[1] !== "")
        d.wallpaperPlugin = saved[1];
    if (typeof d.reloadConfig === "function")
        d.reloadConfig();
});
)";
    std::string output;
    return run_script(script, output, error);
}

} // namespace

const desktop kde_desktop = {"kde", "KDE Plasma", plan, check, save, apply, restore, owner};
