// SPDX-License-Identifier: GPL-3.0-or-later
// The settings a desktop had before the program first changed them, kept
// in the user's state folder so that --restore can put them back: one file
// a desktop, the setter's own lines, each escaped onto one line. Written
// under a temporary name and renamed into place, private (0600) in a
// private folder; read back only from the user's own regular file, and
// only one this program wrote for that desktop. Beside it, the monitors
// the background was last set for (see last_set_path).
#include "wallpaper/program.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file's first line, then the desktop's name on the second.
constexpr char header[] = "# stillframe-wallpaper: the settings before its first run, for --restore";
constexpr char last_set_header[] = "# stillframe-wallpaper: the monitors it last set the background for";
// Larger than any setter's lines; a larger file is not this program's.
constexpr off_t largest_file = 1 << 20;

std::string escaped(const std::string &line)
{
    std::string out;
    for (char c : line) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

bool unescaped(const std::string &text, std::string &line)
{
    line.clear();
    for (std::size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\\') {
            line += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case '\\': line += '\\'; break;
        case 'n': line += '\n'; break;
        case 'r': line += '\r'; break;
        default: return false;
        }
    }
    return true;
}

std::string folder_of(const std::string &path)
{
    return path.substr(0, path.rfind('/'));
}

bool fail(std::string &error, const std::string &what, int error_number)
{
    error = what + ": " + strerror(error_number);
    return false;
}

// The state folder, and stillframe/ in it, made private where missing; the
// stillframe/ folder must be the user's own.
bool prepare_state_folder(const std::string &folder, std::string &error)
{
    if (!make_folders(folder, error))
        return false;
    struct stat status{};
    if (lstat(folder.c_str(), &status) != 0)
        return fail(error, "cannot make the folder " + folder, errno);
    if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid()) {
        error = "cannot keep the settings in " + folder + ": it is not a folder of the user's own";
        return false;
    }
    return true;
}

} // namespace

bool write_all(int fd, const std::string &text)
{
    const char *data = text.data();
    std::size_t left = text.size();
    while (left) {
        ssize_t written = write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= std::size_t(written);
    }
    return true;
}

std::string saved_settings_path(const desktop &chosen)
{
    return user_folder("XDG_STATE_HOME", ".local/state") + "/stillframe/wallpaper-" + chosen.name + ".saved";
}

bool settings_saved(const std::string &path)
{
    struct stat status{};
    return lstat(path.c_str(), &status) == 0;
}

bool check_saved_folder(const std::string &path, std::string &error)
{
    std::string folder = folder_of(path);
    if (!folder_could_be_made(folder, error))
        return false;
    struct stat status{};
    if (lstat(folder.c_str(), &status) != 0)
        return true; // it would be made, the user's own
    if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid()) {
        error = "cannot keep the settings in " + folder + ": it is not a folder of the user's own";
        return false;
    }
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return fail(error, "cannot save the settings in " + folder, errno);
    return true;
}

namespace {

// The file at path: header, the desktop's name, then the lines, each
// escaped; written under a temporary name and renamed into place, 0600.
bool write_state(const std::string &path, const char *first_line, const desktop &chosen,
                 const std::vector<std::string> &lines, std::string &error)
{
    std::string folder = folder_of(path);
    if (!prepare_state_folder(folder, error))
        return false;
    std::string text = std::string(first_line) + "\n" + chosen.name + "\n";
    for (const std::string &line : lines)
        text += escaped(line) + "\n";
    std::string temporary = folder + "/.wallpaper-" + chosen.name + ".XXXXXX";
    // mkstemp makes the file 0600 whatever the umask.
    int fd = mkstemp(temporary.data());
    if (fd < 0)
        return fail(error, "cannot save the settings in " + folder, errno);
    if (!write_all(fd, text) || fsync(fd) != 0) {
        int error_number = errno;
        close(fd);
        unlink(temporary.c_str());
        return fail(error, "cannot save the settings in " + path, error_number);
    }
    if (close(fd) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
        int error_number = errno;
        unlink(temporary.c_str());
        return fail(error, "cannot save the settings in " + path, error_number);
    }
    return true;
}

// What read_state found where it read no lines.
enum class state_read { read, missing, not_ours, not_for_desktop };

// The lines of a file write_state wrote with that first line for that
// desktop; only from the user's own private regular file, never through a
// link or from a pipe. error: why, where it could not be opened.
state_read read_state(const std::string &path, const char *first_line, const desktop &chosen,
                      std::vector<std::string> &lines, std::string &error)
{
    error.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        int error_number = errno;
        error = "cannot read " + path + ": " + strerror(error_number);
        return error_number == ENOENT ? state_read::missing : state_read::not_ours;
    }
    struct stat status{};
    std::string text;
    bool ours = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid()
                && !(status.st_mode & 022) && status.st_size <= largest_file;
    if (ours) {
        text.resize(std::size_t(status.st_size));
        ssize_t got = read(fd, text.data(), text.size());
        ours = got == status.st_size;
    }
    close(fd);
    if (!ours)
        return state_read::not_ours;
    std::string expected = std::string(first_line) + "\n" + chosen.name + "\n";
    if (text.compare(0, expected.size(), expected) != 0 || text.back() != '\n')
        return state_read::not_for_desktop;
    lines.clear();
    for (std::size_t start = expected.size(); start < text.size();) {
        std::size_t end = text.find('\n', start);
        std::string line;
        if (!unescaped(text.substr(start, end - start), line))
            return state_read::not_for_desktop;
        lines.push_back(line);
        start = end + 1;
    }
    return state_read::read;
}

// A number of the record's, in the C locale's form whatever the user's.
template <typename number> bool parse_number(const std::string &text, number &value)
{
    const char *end = text.data() + text.size();
    auto [stop, failed] = std::from_chars(text.data(), end, value);
    return failed == std::errc() && stop == end;
}

std::string number_text(double value)
{
    char buffer[32];
    auto [end, failed] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return failed == std::errc() ? std::string(buffer, end) : "0";
}

} // namespace

bool save_settings(const std::string &path, const desktop &chosen, const std::vector<std::string> &lines,
                   std::string &error)
{
    return write_state(path, header, chosen, lines, error);
}

bool read_settings(const std::string &path, const desktop &chosen, std::vector<std::string> &lines,
                   std::string &error)
{
    switch (read_state(path, header, chosen, lines, error)) {
    case state_read::read: return true;
    case state_read::missing:
        error = std::string("nothing to restore for ") + chosen.title + ": no settings were saved (" + path + ")";
        return false;
    case state_read::not_ours:
        if (error.empty())
            error = "not restoring from " + path + ": it is not the user's own private file";
        return false;
    case state_read::not_for_desktop:
        error = "not restoring from " + path + ": it holds no settings saved for " + chosen.title;
        return false;
    }
    return false;
}

bool remove_settings(const std::string &path, std::string &error)
{
    if (unlink(path.c_str()) != 0)
        return fail(error, "cannot remove " + path, errno);
    return true;
}

std::string last_set_path(const desktop &chosen)
{
    return user_folder("XDG_STATE_HOME", ".local/state") + "/stillframe/wallpaper-" + chosen.name + ".last";
}

// "folder PATH", then a line a monitor: "monitor X Y WIDTH HEIGHT SCALE
// LAYOUT-WIDTH LAYOUT-HEIGHT PRIMARY NAME", the name last, as it is.
bool save_last_set(const desktop &chosen, const wallpaper_set &set, std::string &error)
{
    std::vector<std::string> lines = {"folder " + set.folder};
    for (const display_monitor &m : set.monitors)
        lines.push_back("monitor " + std::to_string(m.x) + " " + std::to_string(m.y) + " " + std::to_string(m.width) +
                        " " + std::to_string(m.height) + " " + number_text(m.scale) + " " +
                        std::to_string(m.layout_width) + " " + std::to_string(m.layout_height) + " " +
                        (m.primary ? "1" : "0") + " " + m.name);
    // A run that sets what was set leaves the file as it was.
    std::vector<std::string> there;
    std::string ignored;
    if (read_state(last_set_path(chosen), last_set_header, chosen, there, ignored) == state_read::read &&
        there == lines)
        return true;
    return write_state(last_set_path(chosen), last_set_header, chosen, lines, error);
}

bool read_last_set(const desktop &chosen, wallpaper_set &set)
{
    std::vector<std::string> lines;
    std::string error;
    if (read_state(last_set_path(chosen), last_set_header, chosen, lines, error) != state_read::read ||
        lines.empty() || lines[0].rfind("folder /", 0) != 0)
        return false;
    std::vector<display_monitor> monitors;
    for (std::size_t i = 1; i < lines.size(); i++) {
        std::vector<std::string> words;
        std::size_t start = 0;
        // Nine words, then the name, which may hold spaces.
        while (words.size() < 9) {
            std::size_t space = lines[i].find(' ', start);
            if (space == std::string::npos)
                return false;
            words.push_back(lines[i].substr(start, space - start));
            start = space + 1;
        }
        display_monitor m;
        m.name = lines[i].substr(start);
        int primary = 0;
        if (words[0] != "monitor" || !parse_number(words[1], m.x) || !parse_number(words[2], m.y) ||
            !parse_number(words[3], m.width) || !parse_number(words[4], m.height) ||
            !parse_number(words[5], m.scale) || !parse_number(words[6], m.layout_width) ||
            !parse_number(words[7], m.layout_height) || !parse_number(words[8], primary) || m.width <= 0 ||
            m.height <= 0)
            return false;
        m.primary = primary != 0;
        monitors.push_back(m);
    }
    if (monitors.empty())
        return false;
    set = picture_set(monitors, lines[0].substr(std::strlen("folder ")));
    return true;
}

bool remove_last_set(const desktop &chosen, std::string &error)
{
    std::string path = last_set_path(chosen);
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
        return fail(error, "cannot remove " + path, errno);
    return true;
}
