// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures drawn in a process of their own, for --follow. The
// follower has threads (the session watch, GIO's worker where the desktop
// is reached through D-Bus), and a process forked from one may find a
// lock (the allocator's, a library's) held by a thread that no longer
// exists in it: so the child runs nothing but the few system calls that
// start this program again, in a new image, which draws what the
// follower asks through a pipe and says any failure through another.
#include "wallpaper/program.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Names the request's and the answer's file descriptors, "R,W", in the
// environment of the program started to draw.
constexpr const char drawing_variable[] = "STILLFRAME_WALLPAPER_DRAWING";

// The request: the set and what to draw, each field ended by a NUL byte.
void add_field(std::string &request, const std::string &field)
{
    request += field;
    request += '\0';
}

std::string drawing_request(const wallpaper_set &set, const std::vector<std::size_t> &to_draw, bool progress)
{
    std::string request;
    add_field(request, set.folder);
    add_field(request, progress ? "1" : "0");
    add_field(request, std::to_string(set.monitors.size()));
    for (const display_monitor &monitor : set.monitors) {
        add_field(request, monitor.name);
        add_field(request, std::to_string(monitor.width));
        add_field(request, std::to_string(monitor.height));
    }
    add_field(request, std::to_string(set.files.size()));
    for (const wallpaper_file &file : set.files) {
        add_field(request, std::to_string(file.width));
        add_field(request, std::to_string(file.height));
        add_field(request, file.path);
    }
    add_field(request, std::to_string(to_draw.size()));
    for (std::size_t index : to_draw)
        add_field(request, std::to_string(index));
    return request;
}

// Reads the request's fields back, in order; false once one is missing
// or, for a number, not a whole number up to limit.
struct request_reader {
    std::string text;
    std::size_t at = 0;

    bool field(std::string &value)
    {
        std::size_t end = text.find('\0', at);
        if (end == std::string::npos)
            return false;
        value = text.substr(at, end - at);
        at = end + 1;
        return true;
    }
    bool number(long limit, long &value)
    {
        std::string digits;
        if (!field(digits) || digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        value = std::stol(digits);
        return value <= limit;
    }
};

bool read_request(request_reader &reader, wallpaper_set &set, std::vector<std::size_t> &to_draw, bool &progress)
{
    std::string flag;
    long count = 0, width = 0, height = 0, index = 0;
    if (!reader.field(set.folder) || !reader.field(flag) || !reader.number(4096, count))
        return false;
    progress = flag == "1";
    set.monitors.resize(std::size_t(count));
    for (display_monitor &monitor : set.monitors) {
        if (!reader.field(monitor.name) || !reader.number(1 << 20, width) || !reader.number(1 << 20, height))
            return false;
        monitor.width = int(width);
        monitor.height = int(height);
    }
    if (!reader.number(4096, count))
        return false;
    set.files.resize(std::size_t(count));
    for (wallpaper_file &file : set.files) {
        if (!reader.number(1 << 20, width) || !reader.number(1 << 20, height) || !reader.field(file.path))
            return false;
        file.width = int(width);
        file.height = int(height);
    }
    if (!reader.number(4096, count))
        return false;
    for (long i = 0; i < count; i++) {
        if (!reader.number(long(set.files.size()) - 1, index))
            return false;
        to_draw.push_back(std::size_t(index));
    }
    return reader.at == reader.text.size();
}

// What this process was run as, for the one that draws: its lines then
// name the program as this one's do.
std::string own_argv0()
{
    std::string line;
    int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buffer[4096];
        ssize_t got = read(fd, buffer, sizeof buffer - 1);
        if (got > 0)
            line.assign(buffer, strnlen(buffer, std::size_t(got)));
        close(fd);
    }
    return line.empty() ? std::string(program_name) : line;
}

} // namespace

std::atomic<pid_t> drawing{0};

bool draw_apart(const wallpaper_set &set, const std::vector<std::size_t> &to_draw, bool progress,
                std::string &error)
{
    if (to_draw.empty())
        return true;
    // Everything the child needs is made before it exists: between fork
    // and exec it may only make system calls.
    std::string argv0 = own_argv0();
    char *arguments[] = {argv0.data(), nullptr};
    int request[2], reason[2];
    if (pipe2(request, O_CLOEXEC) != 0) {
        error = std::string("cannot draw the pictures: ") + strerror(errno);
        return false;
    }
    if (pipe2(reason, O_CLOEXEC) != 0) {
        error = std::string("cannot draw the pictures: ") + strerror(errno);
        close(request[0]);
        close(request[1]);
        return false;
    }
    std::string variable =
        std::string(drawing_variable) + "=" + std::to_string(request[0]) + "," + std::to_string(reason[1]);
    std::vector<char *> environment;
    for (char **entry = environ; *entry; entry++)
        if (strncmp(*entry, drawing_variable, sizeof drawing_variable - 1) != 0 ||
            (*entry)[sizeof drawing_variable - 1] != '=')
            environment.push_back(*entry);
    environment.push_back(variable.data());
    environment.push_back(nullptr);
    static const char not_started[] = "cannot draw the pictures: the program could not be started again to draw them";
    fflush(stdout);
    fflush(stderr);
    pid_t parent = getpid();
    pid_t child = fork();
    if (child < 0) {
        error = std::string("cannot draw the pictures: ") + strerror(errno);
        for (int fd : {request[0], request[1], reason[0], reason[1]})
            close(fd);
        return false;
    }
    if (child == 0) {
        // The drawing ends with the program, whatever ends it; its SIGTERM
        // removes the picture it was writing.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        fcntl(request[0], F_SETFD, 0);
        fcntl(reason[1], F_SETFD, 0);
        execve("/proc/self/exe", arguments, environment.data());
        if (write(reason[1], not_started, sizeof not_started - 1) < 0)
            _exit(2);
        _exit(1);
    }
    drawing = child;
    close(request[0]);
    close(reason[1]);
    // A child that ended early leaves the pipe without a reader: its
    // reason, or its status, says why.
    write_all(request[1], drawing_request(set, to_draw, progress));
    close(request[1]);
    std::string why;
    char buffer[512];
    for (ssize_t got; (got = read(reason[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        why.append(buffer, std::size_t(got));
    }
    close(reason[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    drawing = 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    if (WIFSIGNALED(status))
        error = std::string("the drawing's process ended by ") + strsignal(WTERMSIG(status));
    else
        error = why.empty() ? "the drawing's process failed" : why;
    return false;
}

bool drawing_requested(int &status)
{
    const char *value = getenv(drawing_variable);
    if (!value)
        return false;
    int in = -1, out = -1;
    char end = 0;
    bool named = sscanf(value, "%d,%d%c", &in, &out, &end) == 2 && in > 2 && out > 2 && in != out &&
                 fcntl(in, F_GETFD) >= 0 && fcntl(out, F_GETFD) >= 0;
    // Not passed on to anything this process starts.
    unsetenv(drawing_variable);
    if (!named) {
        status = failure(std::string(drawing_variable) + " names no request to draw");
        return true;
    }
    fcntl(in, F_SETFD, FD_CLOEXEC);
    fcntl(out, F_SETFD, FD_CLOEXEC);
    request_reader reader;
    char buffer[4096];
    for (ssize_t got; (got = read(in, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        reader.text.append(buffer, std::size_t(got));
    }
    close(in);
    wallpaper_set set;
    std::vector<std::size_t> to_draw;
    bool progress = false;
    std::string why;
    bool drawn = false;
    if (!read_request(reader, set, to_draw, progress))
        why = "cannot draw the pictures: the request to draw them was not understood";
    else
        drawn = check_pictures(set, to_draw, why) && prepare_folder(set.folder, why) &&
                draw_pictures(set, to_draw, progress, why);
    if (!drawn)
        write_all(out, why);
    close(out);
    status = drawn ? 0 : 1;
    return true;
}
