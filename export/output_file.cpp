// SPDX-License-Identifier: GPL-3.0-or-later
// The output file: written under a temporary name in the target's own
// directory and renamed into place once complete, as install(1) and sed -i
// do; or standard output for "-".
#include "export/export.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string target;
FILE *stream;
bool to_standard_output;
// The temporary file's name, for the signal handler, which may only make
// async-signal-safe calls: unlink and write.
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

} // namespace

std::string output_write_error(const std::string &otherwise)
{
    return "cannot write " + (to_standard_output ? std::string("standard output") : target) + ": "
           + (errno ? strerror(errno) : otherwise);
}

bool output_open(const std::string &path, std::string &error)
{
    target = path;
    if (path == "-") {
        to_standard_output = true;
        stream = stdout;
        return true;
    }
    // ".NAME.XXXXXX" beside the target: the same file system, so the
    // rename is atomic.
    std::size_t slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = path.substr(directory.size());
    std::string pattern = directory + "." + name + ".XXXXXX";
    if (name.empty() || pattern.size() >= sizeof temporary) {
        error = "cannot write " + path + ": not a file name";
        return false;
    }
    memcpy(temporary, pattern.c_str(), pattern.size() + 1);
    // Signals are caught before the file exists, so none can leave it.
    for (int number : {SIGINT, SIGTERM, SIGHUP})
        signal(number, on_signal);
    int fd = mkstemp(temporary);
    if (fd < 0) {
        error = output_write_error("");
        temporary[0] = '\0';
        return false;
    }
    // mkstemp makes the file private; the picture gets the usual mode.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    stream = fdopen(fd, "wb");
    if (!stream) {
        error = output_write_error("");
        close(fd);
        output_abandon();
        return false;
    }
    return true;
}

FILE *output_stream()
{
    return stream;
}

bool output_commit(std::string &error)
{
    bool written = fflush(stream) == 0 && !ferror(stream);
    int error_number = written ? 0 : errno;
    if (!to_standard_output) {
        // On disk before the rename, so that the name never stands for half
        // a file, even after a crash.
        if (written && fsync(fileno(stream)) != 0) {
            written = false;
            error_number = errno;
        }
        if (fclose(stream) != 0 && written) {
            written = false;
            error_number = errno;
        }
        stream = nullptr;
        if (written && rename(temporary, target.c_str()) != 0) {
            written = false;
            error_number = errno;
        }
    }
    if (!written) {
        errno = error_number;
        error = output_write_error("write error");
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
