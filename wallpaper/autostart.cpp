// SPDX-License-Identifier: GPL-3.0-or-later
// --autostart: --follow run at every login. GNOME, KDE Plasma, Xfce, MATE
// and Cinnamon run the entries of $XDG_CONFIG_HOME/autostart/ once the
// desktop itself has started; the program writes its own there. sway and a
// plain X session have no such folder: the line for sway's config or for
// ~/.xsession is printed instead. --restore removes the entry.
#include "wallpaper/program.h"

#include "export/export.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char entry_name[] = "org.stillframe.wallpaper.desktop";

std::string entry_path()
{
    return user_folder("XDG_CONFIG_HOME", ".config") + "/autostart/" + entry_name;
}

// The program as the user would start it: the one of its name on PATH
// where that is this very program (the installed one), else this program
// where it was run from.
std::string program_path()
{
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return program_name;
    self[length] = '\0';
    struct stat running{};
    if (stat(self, &running) != 0)
        return self;
    const char *path = getenv("PATH");
    std::string folders = path ? path : "";
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(start, end - start);
        start = end + 1;
        // A relative folder names another one from each folder it is run in.
        if (folder.empty() || folder[0] != '/')
            continue;
        std::string candidate = folder + "/" + program_name;
        struct stat found{};
        if (stat(candidate.c_str(), &found) == 0 && found.st_dev == running.st_dev && found.st_ino == running.st_ino)
            return candidate;
    }
    return self;
}

bool plain_word(const std::string &text)
{
    for (unsigned char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
              c == '_' || c == '-' || c == '+' || c == ',' || c == ':' || c == '=' || c == '@'))
            return false;
    return true;
}

// Whether the Exec key can hold the path: printable ASCII, as its values
// are, and no '%', which would begin a field code: the escaped "%%" is the
// key's, but GLib's desktops look for a program named with both.
bool exec_can_hold(const std::string &text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c >= 0x7f || c == '%')
            return false;
    return true;
}

// The path as the Exec key's first word: quoted where it holds one of the
// key's reserved characters, with '"', '`', '$' and '\' escaped inside the
// quotes; then each '\' doubled again, as the key's string value takes it.
std::string exec_word(const std::string &path)
{
    std::string word;
    bool quoted = path.find_first_of(" \t\"'\\><~|&;$*?#()`") != std::string::npos;
    if (quoted)
        word += '"';
    for (char c : path) {
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\'))
            word += '\\';
        word += c;
    }
    if (quoted)
        word += '"';
    std::string value;
    for (char c : word) {
        if (c == '\\')
            value += '\\';
        value += c;
    }
    return value;
}

// The path as a word of a shell's command line: single-quoted where it is
// not plain.
std::string shell_word(const std::string &path)
{
    if (plain_word(path))
        return path;
    std::string word = "'";
    for (char c : path) {
        if (c == '\'')
            word += "'\\''";
        else
            word += c;
    }
    return word + "'";
}

std::string entry_text(const std::string &exec)
{
    // No X-GNOME-Autostart-Phase: GNOME's own start-up passes over every
    // entry that names a phase, and without one the entry runs in the last,
    // once the shell is up, as in MATE and Cinnamon. Plasma's phase 2 comes
    // after its shell. No OnlyShowIn: every desktop that runs it has a
    // setter here.
    return std::string("[Desktop Entry]\n"
                       "# Written by stillframe-wallpaper --autostart; stillframe-wallpaper --restore removes it.\n"
                       "Type=Application\n"
                       "Name=Stillframe Wallpaper\n"
                       "Comment=Keep the picture as the background at each monitor's own pixels\n"
                       "Exec=") +
           exec + " --follow\n" +
           "Icon=org.stillframe.stillframe\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n"
           "X-KDE-autostart-phase=2\n";
}

// Writes the entry under a temporary name and renames it into place, the
// folders made 0700 where missing.
bool write_entry(const std::string &path, const std::string &text, std::string &error)
{
    std::string folder = path.substr(0, path.rfind('/'));
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot make the folder " + part + ": " + strerror(errno);
            return false;
        }
        if (slash == std::string::npos)
            break;
    }
    struct stat existing{};
    if (lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        error = "cannot write the autostart entry " + path + ": it is not a regular file";
        return false;
    }
    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = "cannot write the autostart entry " + path + ": " + strerror(errno);
        return false;
    }
    bool written = fchmod(fd, 0644) == 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
    int error_number = errno;
    written = close(fd) == 0 && written;
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write the autostart entry " + path + ": " + strerror(written ? errno : error_number);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

int install_autostart(const session &found)
{
    if (!found.chosen) {
        if (found.system == window_system::none)
            return failure("cannot tell which desktop to start it on at login: no display, and XDG_CURRENT_DESKTOP "
                           "names none the program knows; name it with --desktop");
        return failure("nothing to start at login on this Wayland compositor: the program sets no background here");
    }
    std::string program = program_path();
    if (found.chosen == &sway_desktop) {
        say(stdout, "to follow the monitors at every login, add this line to sway's config (~/.config/sway/config):");
        say(stdout, "    exec " + shell_word(program) + " --follow");
        return 0;
    }
    if (found.chosen == &x11_desktop) {
        say(stdout, "to follow the monitors at every login, add this line to ~/.xsession, before the line that "
                    "starts the window manager:");
        say(stdout, "    " + shell_word(program) + " --follow &");
        return 0;
    }
    std::string path = entry_path(), error;
    if (!exec_can_hold(program))
        return failure("cannot write the autostart entry " + path + ": the program's path " + quoted(program) +
                       " holds a '%' or a character other than printable ASCII, which the entry cannot name");
    if (!write_entry(path, entry_text(exec_word(program)), error))
        return failure(error);
    say(stdout, "wrote the autostart entry " + path + ": " + found.chosen->title + " runs " + program +
                    " --follow at every login");
    return 0;
}

bool remove_autostart(bool &removed, std::string &error)
{
    removed = false;
    std::string path = entry_path();
    struct stat existing{};
    if (lstat(path.c_str(), &existing) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return true;
        error = "cannot remove the autostart entry " + path + ": " + strerror(errno);
        return false;
    }
    if (S_ISDIR(existing.st_mode) || unlink(path.c_str()) != 0) {
        error = "cannot remove the autostart entry " + path + ": " + strerror(S_ISDIR(existing.st_mode) ? EISDIR : errno);
        return false;
    }
    removed = true;
    say(stdout, "removed the autostart entry " + path);
    return true;
}
