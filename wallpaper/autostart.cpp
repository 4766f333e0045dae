// SPDX-License-Identifier: GPL-3.0-or-later
// --autostart: --follow run at every login. GNOME, KDE Plasma, Xfce, MATE
// and Cinnamon run the entries of $XDG_CONFIG_HOME/autostart/ once the
// desktop itself has started; the program writes its own there. sway and a
// plain X session have no such folder: the line for sway's config or for
// ~/.xsession is printed instead. --restore removes the entry.
#include "wallpaper/program.h"

#include "common/program_names.h"
#include "common/quoting.h"

#include <cerrno>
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
    if (!make_folders(path.substr(0, path.rfind('/')), error))
        return false;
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
    // As the user's session will find it at login: by its name where PATH
    // finds this very program, else by its absolute path.
    std::string program = path_self_anywhere(program_name);
    if (found.chosen == &sway_desktop) {
        say(stdout, "to follow the monitors at every login, add this line to sway's config (~/.config/sway/config):");
        say(stdout, "    exec " + command_self_anywhere(program_name) + " --follow");
        return 0;
    }
    if (found.chosen == &x11_desktop) {
        say(stdout, "to follow the monitors at every login, add this line to ~/.xsession, before the line that "
                    "starts the window manager:");
        say(stdout, "    " + command_self_anywhere(program_name) + " --follow &");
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
