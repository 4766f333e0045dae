// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures: one for each distinct monitor size, drawn with the
// exporter's pass into the user's backgrounds folder, named by their size
// (stillframe-3840x2160.png), and not drawn again while this version's
// file of that size is there.
#include "wallpaper/program.h"

#include "export/export.h"
#include "render/picture.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the exporter's PNG says of itself in its Software text.
constexpr char software[] = "stillframe-export " STILLFRAME_VERSION;

uint32_t big_endian(const unsigned char *bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

bool read_exactly(int fd, unsigned char *buffer, std::size_t size)
{
    while (size) {
        ssize_t got = read(fd, buffer, size);
        if (got <= 0)
            return false;
        buffer += got;
        size -= std::size_t(got);
    }
    return true;
}

// The PNG's size from its header, its Software text from the chunks before
// the image data, and whether it ends with its end chunk: a file cut short
// is drawn again.
bool drawn_by_this_version(int fd, int width, int height)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    unsigned char head[8 + 8 + 13 + 4];
    if (!read_exactly(fd, head, sizeof head) || memcmp(head, signature, 8) != 0 || big_endian(head + 8) != 13
        || memcmp(head + 12, "IHDR", 4) != 0 || big_endian(head + 16) != uint32_t(width)
        || big_endian(head + 20) != uint32_t(height))
        return false;
    bool software_found = false;
    for (;;) {
        unsigned char chunk[8];
        if (!read_exactly(fd, chunk, sizeof chunk))
            return false;
        uint32_t length = big_endian(chunk);
        if (memcmp(chunk + 4, "IDAT", 4) == 0 || length > 4096)
            break;
        std::string data(length + 4, '\0');
        if (!read_exactly(fd, reinterpret_cast<unsigned char *>(data.data()), data.size()))
            return false;
        data.resize(length);
        if (memcmp(chunk + 4, "tEXt", 4) == 0 && data == std::string("Software") + '\0' + software)
            software_found = true;
    }
    static const unsigned char end[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
    unsigned char tail[12];
    return software_found && lseek(fd, -12, SEEK_END) >= 0 && read_exactly(fd, tail, sizeof tail)
           && memcmp(tail, end, sizeof end) == 0;
}

// "monitor DP-1", or "monitor #2" where it has no name.
std::string monitor_of_size(const wallpaper_set &set, const wallpaper_file &file)
{
    for (std::size_t i = 0; i < set.monitors.size(); i++)
        if (set.monitors[i].width == file.width && set.monitors[i].height == file.height)
            return "monitor " + monitor_name(set, i);
    return "no monitor";
}

// A link, a pipe or a device there would be written through, or in place;
// the file is this program's own to replace, a regular one.
bool file_replaceable(const wallpaper_file &file, std::string &error)
{
    struct stat existing{};
    if (lstat(file.path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        error = "cannot write " + file.path + ": it is not a regular file";
        return false;
    }
    return true;
}

bool draw_one(const wallpaper_file &file, bool progress, std::string &error)
{
    if (!file_replaceable(file, error) || !output_open(file.path, error))
        return false;
    if (!export_picture(file.width, file.height, progress, error)) {
        output_abandon();
        if (error.empty())
            error = "cannot draw " + size_text(file.width, file.height) + ": the shader program did not build";
        return false;
    }
    errno = 0;
    if (!png_finish(error)) {
        error = output_write_error(error);
        output_abandon();
        return false;
    }
    return output_complete(error) && output_commit(error);
}

} // namespace

std::string pictures_folder()
{
    return user_folder("XDG_DATA_HOME", ".local/share") + "/backgrounds/stillframe";
}

wallpaper_set picture_set(const std::vector<display_monitor> &monitors, const std::string &folder)
{
    wallpaper_set set;
    set.monitors = monitors;
    set.folder = folder;
    for (const display_monitor &monitor : monitors) {
        bool known = false;
        for (const wallpaper_file &file : set.files)
            known = known || (file.width == monitor.width && file.height == monitor.height);
        if (!known)
            set.files.push_back({monitor.width, monitor.height,
                                 folder + "/stillframe-" + size_text(monitor.width, monitor.height) + ".png"});
    }
    return set;
}

std::string monitor_name(const wallpaper_set &set, std::size_t index)
{
    return monitor_label(set.monitors[index].name, index);
}

const wallpaper_file &file_for(const wallpaper_set &set, const display_monitor &monitor)
{
    for (const wallpaper_file &file : set.files)
        if (file.width == monitor.width && file.height == monitor.height)
            return file;
    // Every monitor of the set has its size's file.
    return set.files.front();
}

bool already_drawn(const wallpaper_file &file)
{
    int fd = open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat status{};
    bool drawn = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid()
                 && drawn_by_this_version(fd, file.width, file.height);
    close(fd);
    return drawn;
}

bool prepare_folder(const std::string &folder, std::string &error)
{
    if (!make_folders(folder, error))
        return false;
    struct stat status{};
    if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        error = "cannot make the folder " + folder + ": " + strerror(S_ISDIR(status.st_mode) ? errno : EEXIST);
        return false;
    }
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        error = "cannot write to the folder " + folder + ": " + strerror(errno);
        return false;
    }
    return true;
}

bool check_folder(const std::string &folder, std::string &error)
{
    if (!folder_could_be_made(folder, error))
        return false;
    struct stat status{};
    if (stat(folder.c_str(), &status) == 0 && faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        error = "cannot write to the folder " + folder + ": " + strerror(errno);
        return false;
    }
    return true;
}

std::vector<std::size_t> pictures_to_draw(const wallpaper_set &set)
{
    std::vector<std::size_t> to_draw;
    for (std::size_t i = 0; i < set.files.size(); i++)
        if (!already_drawn(set.files[i]))
            to_draw.push_back(i);
    return to_draw;
}

bool check_pictures(const wallpaper_set &set, const std::vector<std::size_t> &to_draw, std::string &error)
{
    if (to_draw.empty())
        return true;
    // One context for the checks and the drawing after them.
    static bool context_made = false;
    std::string reason;
    if (!context_made && !offscreen_context(reason)) {
        error = "cannot create an OpenGL context: " + reason;
        return false;
    }
    context_made = true;
    int largest = widest_scaled_picture();
    for (std::size_t i : to_draw) {
        const wallpaper_file &file = set.files[i];
        std::string what =
            "cannot draw " + size_text(file.width, file.height) + " (" + monitor_of_size(set, file) + ")";
        if (file.width > largest || file.height > largest) {
            error = what + ": the GL driver draws at most " + std::to_string(largest) + " pixels a side";
            return false;
        }
        if (file.width < 16 || file.height < 9) {
            error = what + ": the picture needs at least 16x9 pixels";
            return false;
        }
    }
    for (std::size_t i : to_draw)
        if (!file_replaceable(set.files[i], error))
            return false;
    return true;
}

bool draw_pictures(const wallpaper_set &set, const std::vector<std::size_t> &to_draw, bool progress,
                   std::string &error)
{
    if (!check_pictures(set, to_draw, error))
        return false;
    for (std::size_t i : to_draw)
        if (!draw_one(set.files[i], progress, error))
            return false;
    return true;
}
