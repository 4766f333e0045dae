// SPDX-License-Identifier: GPL-3.0-or-later
// The programs' names in their advice, as the user can run them: a program
// run from the build folder names its neighbours there, not as installed
// programs a shell would not find.
#include "common/program_names.h"

#include "common/quoting.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// argv[0] as given, and as an absolute path from the working folder at
// start; PATH as it was then. Read once, on the main thread: the lines may
// be made on another (the window program's from a thread of their own),
// where reading the environment is not safe.
std::string run_as, run_absolute, path_at_start;
bool path_set;

bool same_file(const std::string &a, const std::string &b)
{
    struct stat first{}, second{};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

// The file a shell would run for NAME: the first executable regular file
// of that name in PATH's folders (an empty entry is the working folder);
// "" where there is none.
std::string on_path(const char *name)
{
    if (!path_set)
        return "";
    const std::string &folders = path_at_start;
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(start, end - start);
        std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        struct stat status{};
        if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

// NAME in the folder of PATH, a path with a slash in it.
std::string beside(const std::string &path, const char *name)
{
    return path.substr(0, path.rfind('/') + 1) + name;
}

bool run_through_path()
{
    return run_as.find('/') == std::string::npos;
}

} // namespace

void program_names_setup(const char *argv0)
{
    run_as = argv0 ? argv0 : "";
    const char *path = getenv("PATH");
    path_set = path != nullptr;
    path_at_start = path ? path : "";
    if (run_through_path())
        return;
    // The folder as the file system has it (no "." or ".." left in it),
    // then the program's own name, kept where it is a link.
    std::string folder = run_as.substr(0, run_as.rfind('/') + 1);
    char *found = realpath(folder.c_str(), nullptr);
    run_absolute = found ? std::string(found) + (found[1] ? "/" : "") + run_as.substr(folder.size()) : run_as;
    free(found);
}

std::string command_beside(const char *name)
{
    if (run_through_path())
        return name;
    std::string file = beside(run_absolute, name);
    struct stat status{};
    if (stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || same_file(on_path(name), file))
        return name;
    return quoted(beside(run_as, name));
}

std::string command_self(const char *name)
{
    if (run_through_path())
        return run_as.empty() ? name : quoted(run_as);
    return same_file(on_path(name), run_absolute) ? name : quoted(run_as);
}

std::string command_self_anywhere(const char *name)
{
    if (run_through_path() || same_file(on_path(name), run_absolute))
        return command_self(name);
    return quoted(run_absolute);
}

std::string path_self_anywhere(const char *name)
{
    if (run_through_path())
        return run_as.empty() ? name : run_as;
    return same_file(on_path(name), run_absolute) ? name : run_absolute;
}
