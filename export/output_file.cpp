// SPDX-License-Identifier: GPL-3.0-or-later
// The output file. A regular file, or a new name, is written under a
// temporary name of a fixed length in the target's own directory and
// renamed into place once complete, as install(1) and sed -i do; a replaced
// file keeps its mode, and its owner when run as root, and a symbolic link
// there is replaced, not followed. Anything else that exists (a device such
// as /dev/null, a named pipe, /dev/stdout, a shell's >(...)) is opened and
// written in place, as shell redirection does: renaming over it would
// replace the device or pipe itself. A folder, a folder that cannot be
// written, and an existing file that may not be written or replaced, fail
// at once. "-" is standard output; neither it nor any other output may be a
// terminal.
#include "export/export.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string target;
FILE *stream;
bool to_standard_output;
bool in_place;
bool to_standard_output_by_name;
// The temporary file's name, for the signal handler, which may only make
// async-signal-safe calls (unlink and write) and read this name and
// volatile sig_atomic_t flags.
char temporary[4096];

void on_signal(int number)
{
    if (temporary[0])
        unlink(temporary);
    progress_clear();
    // Ended by the signal itself, as the caller expects (status 128 + N).
    signal(number, SIG_DFL);
    raise(number);
}

bool refuse(std::string &error, int error_number)
{
    errno = error_number;
    error = output_write_error("");
    return false;
}

// Gives up on fd, and on the temporary file if there is one, with errno's
// reason.
bool give_up(int fd, std::string &error)
{
    int error_number = errno;
    close(fd);
    output_abandon();
    return refuse(error, error_number);
}

// Binary data would garble the terminal, as gzip and xz refuse too.
constexpr char terminal_refusal[] = "not writing a PNG to a terminal; redirect standard output, or use -o FILE";

bool open_standard_output(std::string &error)
{
    to_standard_output = true;
    if (isatty(STDOUT_FILENO)) {
        error = terminal_refusal;
        return false;
    }
    stream = stdout;
    return true;
}

// Opens what already exists there, in place: it is not a file that a
// rename could replace.
bool open_in_place(std::string &error)
{
    in_place = true;
    // A named pipe waits here for its reader, as shell redirection does. A
    // terminal opened here must not become the controlling one.
    int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return refuse(error, errno);
    // /dev/stdout, or a name for what standard output is.
    struct stat output{}, standard{};
    to_standard_output_by_name = fstat(fd, &output) == 0 && fstat(STDOUT_FILENO, &standard) == 0
                                 && output.st_dev == standard.st_dev && output.st_ino == standard.st_ino;
    // A terminal by name (/dev/stdout onto one, /dev/tty) is no better a
    // place for the PNG than standard output is.
    if (isatty(fd)) {
        close(fd);
        error = to_standard_output_by_name ? terminal_refusal : "not writing a PNG to a terminal: " + quoted(target);
        return false;
    }
    stream = fdopen(fd, "wb");
    if (!stream)
        return give_up(fd, error);
    return true;
}

// The mode a new file gets: 0666 less the umask.
mode_t new_file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool open_temporary(const std::string &directory, std::string &error)
{
    // Beside the target, so that the rename stays on one file system and is
    // atomic; of a fixed length, so that every name the file system takes
    // for the target can be written, 255 bytes long too.
    std::string pattern = directory + ".stillframe-XXXXXX";
    if (pattern.size() >= sizeof temporary)
        return refuse(error, ENAMETOOLONG);
    memcpy(temporary, pattern.c_str(), pattern.size() + 1);
    // Signals are caught before the file exists, so none can leave it.
    for (int number : {SIGINT, SIGTERM, SIGHUP})
        signal(number, on_signal);
    int fd = mkstemp(temporary);
    if (fd < 0) {
        temporary[0] = '\0';
        return refuse(error, errno);
    }
    // mkstemp makes the file private. A file that is replaced keeps its
    // permission bits and, for root, its owner and group (before the mode:
    // a change of owner clears the set-id bits); a new one, or one that
    // replaces a link, gets the usual mode.
    struct stat existing{};
    mode_t mode = new_file_mode();
    if (lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        mode = existing.st_mode & 07777;
        if (geteuid() == 0 && fchown(fd, existing.st_uid, existing.st_gid) != 0)
            return give_up(fd, error);
    }
    fchmod(fd, mode);
    stream = fdopen(fd, "wb");
    if (!stream)
        return give_up(fd, error);
    return true;
}

// Whether what is at the target now may be replaced. A file the user may
// not write is refused, as cp refuses it: the rename needs only the
// folder's permission and would lose a file someone protected (mode 444).
// In a folder with the sticky bit (/tmp) another user's file or link can
// be replaced only by its owner or the folder's; said now, not after the
// whole picture when the rename fails. Root may do either, so for root
// this changes nothing.
bool may_replace(const std::string &directory, std::string &error)
{
    struct stat existing{};
    if (lstat(target.c_str(), &existing) != 0)
        return true;
    // A link is replaced, not written through: what it points to is not
    // the user's to write or not.
    if (S_ISREG(existing.st_mode) && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return refuse(error, errno);
    struct stat folder{};
    uid_t user = geteuid();
    if (user != 0 && existing.st_uid != user && stat(directory.empty() ? "." : directory.c_str(), &folder) == 0
        && (folder.st_mode & S_ISVTX) && folder.st_uid != user) {
        errno = EPERM;
        error = output_write_error("") + " (another user's file, in a sticky folder such as /tmp)";
        return false;
    }
    return true;
}

// /dev/stdout, /dev/fd/N and /proc/self/fd/N are links to a file the
// process already has open, whatever kind it is: written through, in
// place. Replacing one would replace a link of the system's.
bool names_open_file(const std::string &directory)
{
    char resolved[PATH_MAX];
    if (realpath(directory.empty() ? "." : directory.c_str(), resolved) && strncmp(resolved, "/proc/", 6) == 0)
        return true;
    char text[16];
    ssize_t length = readlink(target.c_str(), text, sizeof text);
    return length >= 6 && strncmp(text, "/proc/", 6) == 0;
}

} // namespace

std::string output_write_error(const std::string &otherwise)
{
    return "cannot write " + (to_standard_output ? std::string("standard output") : quoted(target)) + ": "
           + (errno ? strerror(errno) : otherwise);
}

bool output_open(const std::string &path, std::string &error)
{
    target = path;
    if (path == "-")
        return open_standard_output(error);

    // What the name stands for, through any links.
    struct stat followed{}, link{};
    bool exists = stat(path.c_str(), &followed) == 0;
    int missing = exists ? 0 : errno;
    // A link that may not be followed (another user's, in a sticky folder
    // where the kernel protects links) is replaced as one that leads
    // nowhere is: never written through.
    if (!exists && missing == EACCES && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        missing = ENOENT;
    if (exists && S_ISDIR(followed.st_mode))
        return refuse(error, EISDIR);

    std::size_t slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = path.substr(directory.size());
    // "NAME/" names a folder, which open(2) would not create either; said
    // as such, not as the reason for a folder that is not there.
    if (name.empty()) {
        errno = 0;
        error = output_write_error("a name ending in / names a folder, and no folder has that name");
        return false;
    }
    // Anything but a name that is not there yet fails now, not at the
    // rename: a name longer than the file system takes, a file where a
    // folder should be, a folder that may not be searched.
    if (!exists && missing != ENOENT)
        return refuse(error, missing);
    if (exists && (!S_ISREG(followed.st_mode) || names_open_file(directory)))
        return open_in_place(error);
    if (!may_replace(directory, error))
        return false;
    return open_temporary(directory, error);
}

FILE *output_stream()
{
    return stream;
}

bool output_is_standard_output()
{
    return to_standard_output || to_standard_output_by_name;
}

bool output_complete(std::string &error)
{
    bool written = fflush(stream) == 0 && !ferror(stream);
    int error_number = written ? 0 : errno;
    if (!to_standard_output) {
        // On disk before the rename, so that the name never stands for half
        // a file, even after a crash. A pipe or device has no disk.
        if (written && !in_place && fsync(fileno(stream)) != 0) {
            written = false;
            error_number = errno;
        }
        if (fclose(stream) != 0 && written) {
            written = false;
            error_number = errno;
        }
        stream = nullptr;
    }
    if (!written) {
        errno = error_number;
        error = output_write_error("write error");
        output_abandon();
        return false;
    }
    return true;
}

bool output_commit(std::string &error)
{
    if (temporary[0] && rename(temporary, target.c_str()) != 0) {
        error = output_write_error("");
        output_abandon();
        return false;
    }
    temporary[0] = '\0';
    return true;
}

void output_abandon()
{
    if (stream && !to_standard_output)
        fclose(stream);
    stream = nullptr;
    if (temporary[0])
        unlink(temporary);
    temporary[0] = '\0';
}
