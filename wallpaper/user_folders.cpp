// SPDX-License-Identifier: GPL-3.0-or-later
// The user's data and state folders as the XDG base directories define
// them: a variable that holds an absolute path, else the default under
// the home folder (a relative path in the variable is ignored), each
// without a slash at its end; and the folders made on the way to one.
#include "wallpaper/program.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The path with each run of slashes made one and none at the end, so that
// "/" and a name below it make one path: XDG_DATA_HOME=/ gives
// /backgrounds, not //backgrounds. The root itself is the empty string.
std::string without_extra_slashes(const std::string &path)
{
    std::string out;
    for (char c : path)
        if (c != '/' || out.empty() || out.back() != '/')
            out += c;
    if (!out.empty() && out.back() == '/')
        out.pop_back();
    return out;
}

} // namespace

std::string user_folder(const char *variable, const char *fallback)
{
    const char *value = getenv(variable);
    if (value && value[0] == '/')
        return without_extra_slashes(value);
    const char *home = getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd *user = getpwuid(geteuid());
        home = user && user->pw_dir ? user->pw_dir : "/";
    }
    return without_extra_slashes(std::string(home) + "/" + fallback);
}

bool folder_could_be_made(const std::string &folder, std::string &error)
{
    // Each folder on the way as making it would find it. Where one is
    // missing it is made and removed at once: only the file system says
    // for sure whether a folder can be made there (root is refused in
    // /proc, whatever the modes say), and what is below a new folder of
    // the user's own can be made too.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        bool last = slash == std::string::npos;
        struct stat status{};
        if (stat(part.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode)) {
                // mkdir says so of the next part, or of this one where it is the last.
                std::string next = last ? part : folder.substr(0, folder.find('/', slash + 1));
                error = "cannot make the folder " + next + ": " + strerror(last ? EEXIST : ENOTDIR);
                return false;
            }
        } else {
            if (mkdir(part.c_str(), 0700) != 0) {
                error = "cannot make the folder " + part + ": " + strerror(errno);
                return false;
            }
            rmdir(part.c_str());
            return true;
        }
        if (last)
            return true;
    }
}

bool make_folders(const std::string &folder, std::string &error)
{
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot make the folder " + part + ": " + strerror(errno);
            return false;
        }
        if (slash == std::string::npos)
            break;
    }
    return true;
}
