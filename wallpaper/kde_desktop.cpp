// SPDX-License-Identifier: GPL-3.0-or-later
// KDE Plasma: a wallpaper package and the shell's script. The package,
// $XDG_DATA_HOME/wallpapers/stillframe/, holds metadata.json and
// contents/images/WxH.png, one for each size Plasma asks the package for;
// Plasma's image wallpaper picks from it the image nearest the size it
// asks for each screen. Every desktop (one for each screen and activity)
// is given the package through a script that the shell runs
// (org.kde.PlasmaShell's evaluateScript). Plasma keeps the setting in its
// own configuration.
//
// The size Plasma asks for, and what it shows, differ by release; the
// shell says its version, and the package is made for it. As measured:
// - Plasma 5.27 (Qt 5): the screen's own pixels times the scale it draws
//   the screen at. Its image wallpaper asks the package for an image of
//   the screen's own pixels, and Qt, loading it through the package's
//   image provider, asks that again times the scale; the provider fits
//   the image it picks to that size, and the shell shows it at half that
//   (at scale 2). So a screen at scale 1 is given its picture as it is,
//   and a screen at scale 2 an image of twice its pixels each way with
//   each of the picture's pixels repeated 2x2, which it shows exactly.
//   Qt 5 draws only at whole scales on Wayland: at 1.5 the shell draws at
//   2 and the compositor scales the desktop to the screen's pixels, so no
//   image is shown exactly there.
// - Plasma 6 (Qt 6): the screen's size in logical pixels times the whole
//   scale at or above its own (the output's scale as Qt's screen gives
//   it), and Qt loads the file it picks at that size. At a whole scale
//   that is the screen's own pixels, and its picture as it is is shown
//   exactly. At 1.5 the shell draws at 1.5, but asks for its logical size
//   times 2 (2560x1440 for a 1920x1080 screen), scales the picture to
//   that, and draws it at the screen's pixels: resampled. Qt 6 refuses an
//   image larger than 256 MiB as 32-bit pixels, and the screen then shows
//   Plasma's own wallpaper.
#include "wallpaper/enlarged_png.h"
#include "wallpaper/program.h"
#include "wallpaper/session_bus.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// How the running shell asks the package for images and shows them, by
// its release, as the shell says it in the reading script: Plasma 5's way
// where it says a version before 6, else Plasma 6's (a shell that says
// none is taken for a current one).
enum class plasma_release { five, six };
plasma_release shell_release = plasma_release::six;

// Qt 6 loads no image larger than this many bytes of 32-bit pixels (its
// default allocation limit, 256 MiB: 8192x8192 pixels), and Plasma 6 then
// shows its own wallpaper instead.
constexpr long long qt6_image_limit = 256LL * 1024 * 1024;

// One image of the package: the size it is named by, which Plasma picks it
// for, and the picture it holds, each pixel repeated factor times each way.
struct package_image {
    int width = 0, height = 0;
    const wallpaper_file *picture = nullptr;
    int factor = 1;
};

std::string image_name(const package_image &image) { return size_text(image.width, image.height) + ".png"; }

// Whether the shell draws the monitor at its own scale: a whole one (1 on
// X11). Plasma 5's shell draws 1.5 at the whole number above, which the
// compositor gives it as the output's scale; Plasma 6's draws at 1.5.
bool whole_scale(const display_monitor &monitor) { return monitor.scale == std::floor(monitor.scale); }
int drawn_scale(const display_monitor &monitor) { return std::max(static_cast<int>(std::ceil(monitor.scale)), 1); }

// The size Plasma 6 asks the package for on a monitor: its size in
// logical pixels times the whole scale at or above its own. At a whole
// scale, its own pixels.
void asked_by_six(const display_monitor &monitor, int &width, int &height)
{
    if (whole_scale(monitor)) {
        width = monitor.width;
        height = monitor.height;
        return;
    }
    // Without a logical size from the compositor, the pixels over the scale.
    int logical_width = static_cast<int>(std::lround(monitor.width / monitor.scale));
    int logical_height = static_cast<int>(std::lround(monitor.height / monitor.scale));
    if (monitor.layout_width > 0 && monitor.layout_height > 0) {
        logical_width = monitor.layout_width;
        logical_height = monitor.layout_height;
    }
    width = logical_width * drawn_scale(monitor);
    height = logical_height * drawn_scale(monitor);
}

// The image for monitor i, named by the size the shell asks for it, where
// no other image holds that name; where one does with another picture,
// a note that the monitor is shown that one (the first monitor keeps it).
// Returns whether the monitor's own image was added or found.
bool add_image(const wallpaper_set &set, std::size_t i, const package_image &image, std::vector<package_image> &images,
               std::vector<std::size_t> &owners, std::vector<std::string> &notes)
{
    const display_monitor &monitor = set.monitors[i];
    std::size_t same = 0;
    while (same < images.size() && (images[same].width != image.width || images[same].height != image.height))
        same++;
    if (same == images.size()) {
        images.push_back(image);
        owners.push_back(i);
        return true;
    }
    if (images[same].picture == image.picture && images[same].factor == image.factor)
        return true;
    const display_monitor &first = set.monitors[owners[same]];
    notes.push_back("the picture is shown resampled: monitor " + monitor_name(set, i) + " (" +
                    size_text(monitor.width, monitor.height) + " at scale " + scale_text(monitor.scale) +
                    ") asks Plasma for a " + size_text(image.width, image.height) + " image, as monitor " +
                    monitor_name(set, owners[same]) + " does, and is shown the one made for it: the " +
                    size_text(first.width, first.height) + " picture, at " + size_text(monitor.width, monitor.height) +
                    " pixels");
    return false;
}

// Plasma 5.27's images: at a whole scale N the picture with each pixel
// repeated NxN, named by N times its pixels; at another scale, which the
// shell draws at the whole number above, the monitor's own picture, the
// nearest Plasma can be given, where no other holds its name.
std::vector<package_image> images_for_five(const wallpaper_set &set, std::vector<std::string> &notes)
{
    std::vector<package_image> images;
    std::vector<std::size_t> owners; // the monitor each image was made for
    for (std::size_t i = 0; i < set.monitors.size(); i++) {
        const display_monitor &monitor = set.monitors[i];
        if (!whole_scale(monitor))
            continue;
        int factor = drawn_scale(monitor);
        add_image(set, i, {monitor.width * factor, monitor.height * factor, &file_for(set, monitor), factor}, images,
                  owners, notes);
    }
    for (std::size_t i = 0; i < set.monitors.size(); i++) {
        const display_monitor &monitor = set.monitors[i];
        if (whole_scale(monitor))
            continue;
        const wallpaper_file &file = file_for(set, monitor);
        bool named = false;
        for (const package_image &image : images)
            named = named || (image.width == monitor.width && image.height == monitor.height);
        if (!named)
            images.push_back({monitor.width, monitor.height, &file, 1});
        notes.push_back("the picture is shown resampled: the " + size_text(file.width, file.height) +
                        " picture is shown on monitor " + monitor_name(set, i) + " at scale " +
                        scale_text(monitor.scale) + ", which Plasma's shell draws at scale " + std::to_string(drawn_scale(monitor)) +
                        " for the compositor to scale to the monitor's pixels");
    }
    return images;
}

// Plasma 6's images: each monitor's picture as it is, named by the size
// the shell asks for it, which at a whole scale is the picture's own; at
// another, the shell scales it to that size and shows it resampled.
std::vector<package_image> images_for_six(const wallpaper_set &set, std::vector<std::string> &notes)
{
    std::vector<package_image> images;
    std::vector<std::size_t> owners;
    // The whole scales first: their names are their pictures' own.
    for (int whole = 1; whole >= 0; whole--)
        for (std::size_t i = 0; i < set.monitors.size(); i++) {
            const display_monitor &monitor = set.monitors[i];
            if (whole_scale(monitor) != (whole == 1))
                continue;
            const wallpaper_file &file = file_for(set, monitor);
            package_image image{0, 0, &file, 1};
            asked_by_six(monitor, image.width, image.height);
            if (add_image(set, i, image, images, owners, notes) && !whole)
                notes.push_back("the picture is shown resampled: Plasma's shell scales the " +
                                size_text(file.width, file.height) + " picture to " +
                                size_text(image.width, image.height) + " for monitor " + monitor_name(set, i) +
                                " at scale " + scale_text(monitor.scale) + " (its size in logical pixels at scale " +
                                std::to_string(drawn_scale(monitor)) + ") and draws that at the monitor's " +
                                size_text(monitor.width, monitor.height) + " pixels");
        }
    return images;
}

// The package's images, one for each size the monitors ask the running
// shell for, and in notes a line for each monitor that will show its
// picture resampled.
std::vector<package_image> package_images(const wallpaper_set &set, std::vector<std::string> &notes)
{
    return shell_release == plasma_release::five ? images_for_five(set, notes) : images_for_six(set, notes);
}

// Whether the running shell loads each image; else false with why.
bool images_loadable(const wallpaper_set &set, const std::vector<package_image> &images, std::string &error)
{
    if (shell_release == plasma_release::five)
        return true;
    for (const package_image &image : images) {
        const wallpaper_file &file = *image.picture;
        long long pixels = static_cast<long long>(file.width) * file.height * image.factor * image.factor;
        if (pixels * 4 <= qt6_image_limit)
            continue;
        std::string monitors;
        for (std::size_t i = 0; i < set.monitors.size(); i++)
            if (&file_for(set, set.monitors[i]) == &file)
                monitors += (monitors.empty() ? "" : ", ") + monitor_name(set, i);
        error = "the " + size_text(file.width, file.height) + " picture of monitor " + monitors +
                " is larger than Plasma's shell loads (Qt 6 loads no image over 256 MiB of 32-bit pixels, "
                "8192x8192), and Plasma would show its own wallpaper there";
        return false;
    }
    return true;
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

// Whether an Image names the package: its URL, or its folder's path, with
// or without the last slash.
bool names_package(const std::string &image)
{
    std::string path = image;
    if (image.rfind("file:", 0) == 0) {
        char *local = g_filename_from_uri(image.c_str(), nullptr, nullptr);
        if (!local)
            return false;
        path = local;
        g_free(local);
    }
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path == package_folder();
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

// A picture as it is in the package: a hard link, which takes no room and
// which a later picture, renamed over the original, does not change; a
// copy where the two folders are on file systems that cannot link. Not a
// symbolic link: Plasma's package loader follows none that leads out of
// the package.
bool place_picture(const wallpaper_file &file, const std::string &path, std::string &error)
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

bool place_image(const package_image &image, const std::string &path, std::string &error)
{
    if (image.factor == 1)
        return place_picture(*image.picture, path, error);
    return write_enlarged_png(image.picture->path, image.factor, path, error);
}

// The package is made whole in a hidden folder beside it, then swapped
// with the previous package in one rename, so that Plasma never finds a
// part of one. Where the file system cannot swap, the previous package is
// moved aside first: for a moment there is none, never half of one. The
// previous package is kept aside, in previous (empty where there was
// none), until the setting is done or put back.
bool write_package(const std::vector<package_image> &images, std::string &previous, std::string &error)
{
    const std::string folder = wallpapers_folder(), target = package_folder();
    previous.clear();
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
    for (size_t i = 0; complete && i < images.size(); ++i)
        complete = place_image(images[i], made + "/contents/images/" + image_name(images[i]), error);
    // The description last: a folder without it is no package to Plasma.
    complete = complete && write_file(made + "/metadata.json", metadata, std::strlen(metadata), error);
    if (!complete) {
        remove_tree(made);
        return false;
    }
    if (renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        previous = made; // now the previous package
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
        previous = aside;
    }
    if (rename(made.c_str(), target.c_str()) != 0) {
        error = "cannot write " + target + ": " + errno_text();
        remove_tree(made);
        if (!previous.empty() && rename(previous.c_str(), target.c_str()) != 0)
            error += "; the previous package is left in " + previous;
        return false;
    }
    return true;
}

// The previous package in place again, or none where there was none; the
// new one removed. False with why.
bool put_back_package(const std::string &previous, std::string &error)
{
    const std::string target = package_folder();
    if (previous.empty()) {
        remove_tree(target);
        return true;
    }
    if (renameat2(AT_FDCWD, previous.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0 ||
        rename(previous.c_str(), target.c_str()) == 0) {
        remove_tree(previous); // now the new package, where they were swapped
        return true;
    }
    error = "the previous wallpaper package is left in " + previous + ": " + errno_text();
    return false;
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
        // The shell's message, without the script's backtrace it adds on
        // the lines after it.
        error = "Plasma's shell (" + std::string(service) + ") did not run the script: " +
                error.substr(0, error.find('\n'));
        return false;
    }
    const char *text = nullptr;
    g_variant_get(reply, "(&s)", &text);
    output = text;
    g_variant_unref(reply);
    return true;
}

#ifdef STILLFRAME_TEST_HOOKS
// The tests' way to have the real shell fail a script half-way:
// STILLFRAME_TEST_PLASMA_STOP names the scripts that throw, "set" once its
// first desktop is set, and "restore" (after a comma) before it puts back
// any. The first part goes before the script's loop, the second at the
// start of each turn of it.
std::string stop_hook(const char *script, bool before_loop)
{
    const char *names = getenv("STILLFRAME_TEST_PLASMA_STOP");
    if (!names || !std::strstr(names, script))
        return "";
    if (before_loop)
        return "var turns = 0; // STILLFRAME_TEST_PLASMA_STOP\n";
    return std::string("    if (turns++ >= ") + (std::strcmp(script, "set") == 0 ? "1" : "0") +
           ")\n        throw new Error(\"stopped by STILLFRAME_TEST_PLASMA_STOP\");\n";
}
#else
std::string stop_hook(const char *, bool) { return ""; }
#endif

// Each desktop's wallpaper plugin, and the image wallpaper's Image and
// FillMode, which apply may change even where another plugin is in use.
// One line each, the values URI-encoded so that any text stays on its
// line.
const char *reading_script = R"(// Each desktop's wallpaper, for putting back later, after the shell's
// version, which tells how it shows a package's images.
function text(value) {
    return encodeURIComponent(value === undefined || value === null ? "" : String(value));
}
print("shell " + text(typeof applicationVersion === "undefined" ? "" : applicationVersion) + "\n");
desktops().forEach(function (d) {
    d.currentConfigGroup = ["Wallpaper", "org.kde.image", "General"];
    print("desktop " + d.id + " " + text(d.wallpaperPlugin) + " " + text(d.readConfig("Image")) + " " +
          text(d.readConfig("FillMode")) + "\n");
});
)";

std::string setting_script(const std::string &image_literal)
{
    return "// Every desktop shows the wallpaper package; Plasma takes from it the\n"
           "// image of each screen's size.\n"
           "var image = " + image_literal + ";\n" + stop_hook("set", true) +
           "desktops().forEach(function (d) {\n" + stop_hook("set", false) +
           R"(    d.wallpaperPlugin = "org.kde.image";
    d.currentConfigGroup = ["Wallpaper", "org.kde.image", "General"];
    // The images are the screens' own pixels where Plasma scales them to
    // the screen (stretched, fitted or cropped: 0, 1, 2); centred or tiled
    // they would be shown at the shell's scale, twice their size at 2.
    var fill = d.readConfig("FillMode");
    if (fill !== undefined && fill !== null && [0, 1, 2].indexOf(Number(fill)) < 0)
        d.writeConfig("FillMode", 2);
    // Empty first: the same URL again would not make Plasma read the
    // package anew, and its images may be new.
    d.writeConfig("Image", "");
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

// A desktop's wallpaper, as the reading script gives it and as it is saved.
struct desktop_wallpaper {
    std::string id, plugin, image, fill_mode; // empty where never set
};

// A saved line: "desktop ID PLUGIN IMAGE FILLMODE", the last three
// URI-encoded (empty ones as nothing between the spaces); the lines of
// the versions that kept no FillMode end at IMAGE.
bool parse_saved(const std::string &line, desktop_wallpaper &wallpaper)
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
    if ((words.size() != 4 && words.size() != 5) || words[0] != saved_word || !is_id(words[1]))
        return false;
    std::string decoded[3];
    for (size_t i = 2; i < words.size(); i++) {
        if (!is_encoded(words[i]))
            return false;
        char *text = g_uri_unescape_string(words[i].c_str(), nullptr);
        if (!text)
            return false;
        decoded[i - 2] = text;
        g_free(text);
    }
    wallpaper = {words[1], decoded[0], decoded[1], decoded[2]};
    return true;
}

// Each desktop's wallpaper as the shell says it now: its lines, and the
// desktops they give. False with why where the shell does not answer or
// names no desktop.
bool read_desktops(std::vector<std::string> &lines, std::vector<desktop_wallpaper> &desktops, std::string &error)
{
    std::string output;
    if (!run_script(reading_script, output, error))
        return false;
    lines.clear();
    desktops.clear();
    desktop_wallpaper wallpaper;
    shell_release = plasma_release::six;
    char **split = g_strsplit(output.c_str(), "\n", -1);
    for (char **line = split; *line; ++line)
        if (parse_saved(*line, wallpaper)) {
            lines.push_back(*line);
            desktops.push_back(wallpaper);
        } else if (std::strncmp(*line, "shell ", 6) == 0) {
            // "5.27.5": the number before the first dot.
            int major = 0;
            const char *version = *line + 6, *end = version + std::strlen(version);
            auto read = std::from_chars(version, end, major);
            if (read.ec == std::errc() && read.ptr != version && major < 6)
                shell_release = plasma_release::five;
        }
    g_strfreev(split);
    if (lines.empty()) {
        error = "Plasma's shell named no desktop";
        return false;
    }
    return true;
}

std::vector<std::string> plan(const wallpaper_set &set)
{
    std::vector<std::string> ignored;
    std::string images;
    for (const package_image &image : package_images(set, ignored)) {
        images += (images.empty() ? "" : ", ") + std::string("contents/images/") + image_name(image);
        if (image.factor > 1)
            images += " (the " + size_text(image.picture->width, image.picture->height) + " picture, each pixel " +
                      size_text(image.factor, image.factor) + ")";
        else if (image.width != image.picture->width || image.height != image.picture->height)
            images += " (the " + size_text(image.picture->width, image.picture->height) + " picture)";
    }
    return {"write the wallpaper package " + package_folder() + " (metadata.json, " + images + ")",
            "set every Plasma desktop's wallpaper plugin to org.kde.image and its Image to " + package_url() +
                " (a centred or tiled FillMode to 2, scaled and cropped)"};
}

bool save(const wallpaper_set &, std::vector<std::string> &saved, std::string &error)
{
    std::vector<desktop_wallpaper> desktops;
    return read_desktops(saved, desktops, error);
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

// Plasma's shell is there and runs scripts (a shell locked by the system's
// administrator runs none): the run asks it the same before it changes
// anything.
bool check(const wallpaper_set &set, std::vector<std::string> &notes, std::string &error)
{
    std::string literal;
    std::vector<std::string> lines;
    std::vector<desktop_wallpaper> desktops;
    if (!url_literal(literal, error) || !read_desktops(lines, desktops, error))
        return false;
    std::vector<std::string> told;
    if (!images_loadable(set, package_images(set, told), error))
        return false;
    notes.insert(notes.end(), told.begin(), told.end());
    return true;
}

bool restore(const std::vector<std::string> &saved, std::string &error);

apply_outcome apply(const wallpaper_set &set, std::string &error)
{
    std::string literal, output, previous;
    std::vector<std::string> before, notes;
    if (!url_literal(literal, error) || !save(set, before, error))
        return apply_outcome::unchanged;
    // The images for the shell that runs now, which save has just asked.
    std::vector<package_image> images = package_images(set, notes);
    if (!images_loadable(set, images, error) || !write_package(images, previous, error))
        return apply_outcome::unchanged;
    if (run_script(setting_script(literal), output, error)) {
        if (!previous.empty())
            remove_tree(previous);
        return apply_outcome::set;
    }
    // The script may have set some desktops before it failed: each is put
    // back, and read back, and then the package. Where the desktops cannot
    // be put back, the new package stays, the one they were given.
    std::vector<std::string> now;
    std::string why;
    bool desktops_back = restore(before, why) && save(set, now, why);
    if (desktops_back && now != before) {
        desktops_back = false;
        why = "the desktops do not read as they were";
    }
    if (desktops_back && put_back_package(previous, why))
        return apply_outcome::unchanged;
    if (!desktops_back && !previous.empty())
        remove_tree(previous);
    error += "; putting back each desktop's wallpaper failed too: " + why;
    return apply_outcome::left_changed;
}

// The program's while every desktop shows the package through the image
// wallpaper; another's where any shows something else.
background_owner owner(const wallpaper_set &, std::string &error)
{
    std::vector<std::string> lines;
    std::vector<desktop_wallpaper> desktops;
    if (!read_desktops(lines, desktops, error))
        return background_owner::unknown;
    for (const desktop_wallpaper &d : desktops)
        if (d.plugin != "org.kde.image" || !names_package(d.image)) {
            error = "desktop " + d.id + " shows " + (d.plugin == "org.kde.image" ? d.image : d.plugin);
            return background_owner::other;
        }
    return background_owner::program;
}

bool restore(const std::vector<std::string> &saved, std::string &error)
{
    std::string entries;
    for (const std::string &line : saved) {
        desktop_wallpaper wallpaper;
        std::string plugin_literal, image_literal, fill_literal;
        if (!parse_saved(line, wallpaper) || !javascript_string(wallpaper.plugin, plugin_literal) ||
            !javascript_string(wallpaper.image, image_literal) ||
            !javascript_string(wallpaper.fill_mode, fill_literal)) {
            error = "a saved Plasma setting does not read: " + line;
            return false;
        }
        entries += "    [" + wallpaper.id + ", " + plugin_literal + ", " + image_literal + ", " + fill_literal + "],\n";
    }
    std::string script = "// Each desktop's wallpaper as it was: its id, plugin, image and fill mode,\n"
                         "// each written only where it is not so now (a desktop that was never\n"
                         "// changed is left alone).\n" +
                         stop_hook("restore", true) +
                         R"(function differs(now, saved) {
    return (now === undefined || now === null ? "" : String(now)) !== saved;
}
[
)" + entries + "].forEach(function (saved) {\n" +
                         stop_hook("restore", false) +
                         R"(    var d = desktopById(saved[0]);
    if (!d)
        return;
    d.currentConfigGroup = ["Wallpaper", "org.kde.image", "General"];
    // A fill mode never set was never changed.
    if (saved[3] !== "" && differs(d.readConfig("FillMode"), saved[3]))
        d.writeConfig("FillMode", saved[3]);
    if (differs(d.readConfig("Image"), saved[2]))
        d.writeConfig("Image", saved[2]);
    if (saved[1] !== "" && differs(d.wallpaperPlugin, saved[1]))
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
