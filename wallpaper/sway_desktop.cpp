// SPDX-License-Identifier: GPL-3.0-or-later
// sway and compositors that speak its IPC: each output's background, set
// with `output NAME bg FILE fill` over the IPC socket. sway keeps it only
// until it exits, so the notes give the config lines that make it last.
#include "wallpaper/sway_ipc.h"
#include "wallpaper/wallpaper.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A connection closed when it goes out of scope.
struct sway_connection {
    int fd = -1;
    ~sway_connection()
    {
        if (fd >= 0)
            close(fd);
    }
};

bool has_control_character(const std::string &text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// sway reads a command in two passes. Its parser splits commands at ';'
// and ',' and arguments at white space, outside double quotes, and takes
// backslashes as they are; the background's file is then expanded as a
// shell word (wordexp), which would run a "$(...)" and expand '~', '*' and
// "$VAR". So every character of the path that is not plainly a file name's
// is escaped with a backslash, which the expansion removes, and the whole
// is double-quoted, which keeps the parser from splitting it. Bytes of
// UTF-8 sequences are left as they are. sway also replaces its config's
// variables ("set $name ...") wherever a '$' is followed by a name, escaped
// or not: the character after a '$' is escaped too, which no name begins
// with. A control character has no safe form (sway's parser takes a line
// break for the end of a command), so such a path is refused before
// anything is sent.
std::string escaped_path(const std::string &path)
{
    std::string out;
    char previous = 0;
    for (char c : path) {
        unsigned char u = static_cast<unsigned char>(c);
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || u >= 0x80 ||
                     c == '/' || c == '.' || c == '_' || c == '-' || c == '+';
        if (!plain || previous == '$')
            out += '\\';
        out += c;
        previous = c;
    }
    return out;
}

// Output names are not expanded, only parsed: double quotes keep them
// whole. A name that could end the quotes is refused.
bool name_is_safe(const std::string &name)
{
    return !name.empty() && !has_control_character(name) && name.find_first_of("\"\\'") == std::string::npos;
}

// The command over the IPC socket, or as a line of sway's config, whose
// reader takes away a backslash before a backslash or a quote before the
// parser sees the line: those get one more there.
std::string background_command(const std::string &output, const std::string &path, bool config)
{
    std::string escaped = escaped_path(path);
    if (config) {
        std::string doubled;
        for (char c : escaped) {
            if (c == '\\' || c == '"' || c == '\'')
                doubled += '\\';
            doubled += c;
        }
        escaped = doubled;
    }
    return "output \"" + output + "\" bg \"" + escaped + "\" fill";
}

// One of sway's outputs as GET_OUTPUTS reports it.
struct sway_output {
    std::string name;
    int x = 0, y = 0;
    double scale = 1;
};

bool get_outputs(int fd, std::vector<sway_output> &outputs, std::string &error)
{
    json_value reply;
    if (!sway_request(fd, sway_get_outputs, "", reply, error))
        return false;
    if (reply.kind != json_value::array_kind) {
        error = "sway's list of outputs is not a list";
        return false;
    }
    for (const json_value &item : reply.items) {
        const json_value *name = item.member("name"), *active = item.member("active");
        const json_value *scale = item.member("scale"), *rect = item.member("rect");
        if (!name || name->kind != json_value::string_kind || (active && active->kind == json_value::boolean_kind &&
                                                               !active->boolean))
            continue;
        sway_output output;
        output.name = name->text;
        if (scale && scale->kind == json_value::number_kind && scale->number > 0)
            output.scale = scale->number;
        if (rect) {
            const json_value *x = rect->member("x"), *y = rect->member("y");
            if (x && x->kind == json_value::number_kind)
                output.x = int(x->number);
            if (y && y->kind == json_value::number_kind)
                output.y = int(y->number);
        }
        outputs.push_back(output);
    }
    return true;
}

// sway's output for a monitor: by its name, or where the monitor has none,
// by its place in the compositor's space.
const sway_output *output_for(const std::vector<sway_output> &outputs, const display_monitor &monitor)
{
    for (const sway_output &output : outputs)
        if (monitor.name.empty() ? output.x == monitor.x && output.y == monitor.y : output.name == monitor.name)
            return &output;
    return nullptr;
}

// Runs one command and checks each of its results.
bool run_command(int fd, const std::string &command, std::string &error)
{
    json_value reply;
    if (!sway_request(fd, sway_run_command, command, reply, error))
        return false;
    if (reply.kind != json_value::array_kind || reply.items.empty()) {
        error = "sway gave no result for `" + command + "`";
        return false;
    }
    for (const json_value &result : reply.items) {
        const json_value *success = result.member("success");
        if (success && success->kind == json_value::boolean_kind && success->boolean)
            continue;
        const json_value *why = result.member("error");
        error = "sway refused `" + command + "`" +
                (why && why->kind == json_value::string_kind ? ": " + why->text : std::string());
        return false;
    }
    return true;
}

// The commands for every monitor, each with its output's name as sway
// knows it, all checked before any is sent.
bool commands_for(const wallpaper_set &set, const std::vector<sway_output> *outputs,
                  std::vector<std::string> &commands, std::vector<const sway_output *> &matched,
                  std::string &error)
{
    for (const display_monitor &monitor : set.monitors) {
        std::string name = monitor.name;
        const sway_output *output = nullptr;
        if (outputs) {
            output = output_for(*outputs, monitor);
            if (!output) {
                error = "sway has no output " +
                        (monitor.name.empty() ? "at " + std::to_string(monitor.x) + "," + std::to_string(monitor.y)
                                              : monitor.name);
                return false;
            }
            name = output->name;
        }
        if (!name_is_safe(name)) {
            error = "the output's name \"" + name + "\" cannot be written in a sway command";
            return false;
        }
        const std::string &path = file_for(set, monitor).path;
        if (has_control_character(path)) {
            // Not the path itself: its line break would break the line.
            error = "the picture's path holds a control character, which a sway command cannot carry";
            return false;
        }
        commands.push_back(background_command(name, path, false));
        matched.push_back(output);
    }
    return true;
}

std::vector<std::string> plan(const wallpaper_set &set)
{
    std::vector<std::string> commands;
    std::vector<const sway_output *> matched;
    std::string error;
    if (!commands_for(set, nullptr, commands, matched, error))
        return {"nothing: " + error};
    return commands;
}

// sway does not report an output's background, nor does its IPC give the
// config's `output * bg` lines as sway applied them. What can be put back
// is the config's own: `reload` reads the config again, which sets every
// output as the config says and drops what was set since. The lines only
// name the outputs this changes.
bool save(const wallpaper_set &set, std::vector<std::string> &saved, std::string &error)
{
    sway_connection connection;
    connection.fd = sway_connect(error);
    std::vector<sway_output> outputs;
    if (connection.fd < 0 || !get_outputs(connection.fd, outputs, error))
        return false;
    for (const display_monitor &monitor : set.monitors)
        if (const sway_output *output = output_for(outputs, monitor))
            saved.push_back("output " + output->name);
    return true;
}

// The outputs now, and the commands for every monitor, each checked.
bool prepare(int fd, const wallpaper_set &set, std::vector<sway_output> &outputs, std::vector<std::string> &commands,
             std::vector<const sway_output *> &matched, std::string &error)
{
    return get_outputs(fd, outputs, error) && commands_for(set, &outputs, commands, matched, error);
}

bool check(const wallpaper_set &set, std::vector<std::string> &notes, std::string &error)
{
    sway_connection connection;
    connection.fd = sway_connect(error);
    std::vector<sway_output> outputs;
    std::vector<std::string> commands;
    std::vector<const sway_output *> matched;
    if (connection.fd < 0 || !prepare(connection.fd, set, outputs, commands, matched, error))
        return false;
    notes.push_back("sway forgets this background when it exits; to keep it, add these lines to sway's config "
                    "(~/.config/sway/config):");
    for (std::size_t i = 0; i < set.monitors.size(); i++)
        notes.push_back("    " + background_command(matched[i]->name, file_for(set, set.monitors[i]).path, true));
    for (std::size_t i = 0; i < set.monitors.size(); i++) {
        double scale = matched[i]->scale;
        if (scale == std::floor(scale))
            continue;
        const wallpaper_file &file = file_for(set, set.monitors[i]);
        // The scale as sway writes it, whatever the program's locale.
        char number[32];
        auto written = std::to_chars(number, number + sizeof number, scale);
        notes.push_back("the picture is shown resampled: the " + size_text(file.width, file.height) +
                        " picture is shown on output " + matched[i]->name + " at scale " +
                        std::string(number, written.ptr) +
                        ", for which sway draws its background at another size and scales it to the output's pixels");
    }
    return true;
}

apply_outcome apply(const wallpaper_set &set, std::string &error)
{
    sway_connection connection;
    connection.fd = sway_connect(error);
    std::vector<sway_output> outputs;
    std::vector<std::string> commands;
    std::vector<const sway_output *> matched;
    if (connection.fd < 0 || !prepare(connection.fd, set, outputs, commands, matched, error))
        return apply_outcome::unchanged;
    for (std::size_t i = 0; i < commands.size(); i++)
        if (!run_command(connection.fd, commands[i], error))
            return i == 0 ? apply_outcome::unchanged : apply_outcome::left_changed;
    return apply_outcome::set;
}

// A file of /proc/PID whole: a process's command line or environment,
// each string ending in a NUL.
bool read_proc(const std::string &path, std::string &text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::vector<std::string> nul_separated(const std::string &text)
{
    std::vector<std::string> strings;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos)
            end = text.size();
        strings.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return strings;
}

// The arguments of the background client this sway session started last:
// a process of the user's named swaybg whose environment holds this
// session's IPC socket, which sway gives every client it starts. sway
// starts a new one, and ends the last, each time a background changes.
bool session_background_client(const std::string &socket, std::vector<std::string> &arguments)
{
    DIR *processes = opendir("/proc");
    if (!processes)
        return false;
    unsigned long long newest = 0;
    bool found = false;
    while (dirent *entry = readdir(processes)) {
        std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string folder = "/proc/" + pid, name, environment, command, stat;
        struct stat status{};
        if (::stat(folder.c_str(), &status) != 0 || status.st_uid != geteuid() || !read_proc(folder + "/comm", name) ||
            name != "swaybg\n" || !read_proc(folder + "/environ", environment))
            continue;
        std::vector<std::string> variables = nul_separated(environment);
        if (std::find(variables.begin(), variables.end(), "SWAYSOCK=" + socket) == variables.end() ||
            !read_proc(folder + "/stat", stat) || !read_proc(folder + "/cmdline", command))
            continue;
        // The start time, the 22nd field, the 20th after the command's
        // name in parentheses.
        std::istringstream fields(stat.substr(stat.rfind(')') + 1));
        std::string field;
        for (int i = 0; i < 20 && fields >> field; i++) {
        }
        unsigned long long started = 0;
        if (!(fields >> started) || (found && started < newest))
            continue;
        newest = started;
        found = true;
        arguments = nul_separated(command);
    }
    closedir(processes);
    return found;
}

// sway reports no output's background. It hands them all to the
// background client it starts, swaybg, as arguments: "-o NAME" then
// "-i FILE" (with "-m MODE") or "-c COLOUR" for each output that has one,
// "-o *" for every other. The background is the program's where each of
// the set's monitors gets the set's file there.
background_owner owner(const wallpaper_set &set, std::string &error)
{
    const char *socket = std::getenv("SWAYSOCK");
    if (!socket || !*socket) {
        error = "SWAYSOCK is not set: no sway session to ask";
        return background_owner::unknown;
    }
    std::vector<std::string> arguments;
    if (!session_background_client(socket, arguments)) {
        error = "no background client (swaybg) of this sway session is running";
        return background_owner::unknown;
    }
    std::vector<std::pair<std::string, std::string>> images; // output, file ("" for a colour)
    std::string output;
    for (std::size_t i = 1; i + 1 < arguments.size(); i++) {
        const std::string &option = arguments[i], &value = arguments[i + 1];
        if (option == "-o" || option == "--output") {
            output = value;
            i++;
        } else if (option == "-i" || option == "--image" || option == "-c" || option == "--color") {
            images.emplace_back(output, option == "-i" || option == "--image" ? value : "");
            i++;
        }
    }
    auto image_of = [&](const std::string &name, std::string &file) {
        for (auto it = images.rbegin(); it != images.rend(); ++it)
            if (it->first == name) {
                file = it->second;
                return true;
            }
        return false;
    };
    for (const display_monitor &monitor : set.monitors) {
        if (monitor.name.empty()) {
            error = "a monitor has no name, by which swaybg's arguments name each output";
            return background_owner::unknown;
        }
        std::string file;
        if (!image_of(monitor.name, file) && !image_of("*", file))
            return background_owner::other;
        if (file != file_for(set, monitor).path)
            return background_owner::other;
    }
    return background_owner::program;
}

bool restore(const std::vector<std::string> &saved, std::string &error)
{
    for (const std::string &line : saved)
        if (line.rfind("output ", 0) != 0) {
            error = "the saved sway settings hold a line that is not an output's: " + line;
            return false;
        }
    sway_connection connection;
    connection.fd = sway_connect(error);
    return connection.fd >= 0 && run_command(connection.fd, "reload", error);
}

} // namespace

const desktop sway_desktop = {"sway", "sway", plan, check, save, apply, restore, owner};
