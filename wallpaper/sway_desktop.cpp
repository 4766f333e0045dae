// SPDX-License-Identifier: GPL-3.0-or-later
// sway and compositors that speak its IPC: each output's background, set
// with `output NAME bg FILE fill` over the IPC socket. sway keeps it only
// until it exits, so the notes give the config lines that make it last.
// What is put back is the background sway's config gives each output.
#include "wallpaper/sway_config.h"
#include "wallpaper/sway_ipc.h"
#include "wallpaper/wallpaper.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <strings.h>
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
std::string picture_command(const std::string &output, const std::string &path, bool config)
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
    std::string identifier; // "make model serial", which config lines may name
    int x = 0, y = 0;
    double scale = 1;
};

// Whether GET_VERSION's sway is 1.10 or later, which reads its config's
// output lines its own way and draws what lies under the background
// otherwise.
bool from_1_10(const json_value &version)
{
    const json_value *major = version.member("major"), *minor = version.member("minor");
    bool known = major && major->kind == json_value::number_kind && minor && minor->kind == json_value::number_kind;
    return known && (major->number > 1 || (major->number == 1 && minor->number >= 10));
}

// What sway shows where no background is set. Up to 1.9 its renderer
// clears an output to a quarter of full, which it draws as #3f3f3f (as
// sway 1.7 does); from 1.10, whose outputs are drawn through wlroots'
// scene, nothing lies under the background but black. A background
// client's picture with no colour of its own around it shows the same.
const char *no_background_colour(const json_value &version)
{
    return from_1_10(version) ? "#000000" : "#3f3f3f";
}

bool is_mode(const std::string &text)
{
    for (const char *mode : {"stretch", "fill", "fit", "center", "tile"})
        if (strcasecmp(text.c_str(), mode) == 0)
            return true;
    return false;
}

// The command that gives an output a background of its config's: a
// colour, sway's own (none_colour) where the config gives none, or a file
// by its path as sway expanded it, which is passed on as it is.
std::string background_command(const std::string &output, const sway_background &background,
                               const char *none_colour)
{
    std::string head = "output \"" + output + "\" bg ";
    switch (background.kind) {
    case sway_background::solid_colour:
        return head + background.colour + " solid_color";
    case sway_background::picture_file:
        return head + "\"" + escaped_path(background.path) + "\" " + background.mode +
               (background.fallback.empty() ? "" : " " + background.fallback);
    case sway_background::no_background:
        break;
    }
    return head + none_colour + " solid_color";
}

// Whether a saved line is one that background_command writes, and nothing
// else: restore sends it to sway as it is.
bool is_background_command(const std::string &line)
{
    const std::string head = "output \"";
    if (line.rfind(head, 0) != 0)
        return false;
    std::size_t end = line.find('"', head.size());
    if (end == std::string::npos || line.compare(end, 5, "\" bg ") != 0)
        return false;
    std::string name = line.substr(head.size(), end - head.size());
    std::string rest = line.substr(end + 5);
    sway_background background;
    std::vector<std::string> words;
    if (!rest.empty() && rest[0] == '"') {
        std::size_t i = 1;
        for (; i < rest.size() && rest[i] != '"'; i++) {
            if (rest[i] == '\\' && i + 1 < rest.size())
                i++;
            background.path += rest[i];
        }
        if (i >= rest.size() || has_control_character(background.path))
            return false;
        background.kind = sway_background::picture_file;
        rest = rest.substr(i + 1);
    } else {
        rest = " " + rest;
    }
    for (std::size_t at = 0; at < rest.size();) {
        if (rest[at] != ' ')
            return false;
        std::size_t next = rest.find(' ', at + 1);
        words.push_back(rest.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        at = next == std::string::npos ? rest.size() : next;
    }
    if (background.kind == sway_background::picture_file) {
        if (words.empty() || words.size() > 2 || !is_mode(words[0]) || (words.size() == 2 && !is_sway_colour(words[1])))
            return false;
        background.mode = words[0];
        background.fallback = words.size() == 2 ? words[1] : "";
    } else {
        if (words.size() != 2 || !is_sway_colour(words[0]) || words[1] != "solid_color")
            return false;
        background.kind = sway_background::solid_colour;
        background.colour = words[0];
    }
    return name_is_safe(name) && background_command(name, background, "") == line;
}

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
        std::string parts[3];
        const char *keys[3] = {"make", "model", "serial"};
        for (int i = 0; i < 3; i++)
            if (const json_value *part = item.member(keys[i]); part && part->kind == json_value::string_kind)
                parts[i] = part->text;
        output.identifier = parts[0] + " " + parts[1] + " " + parts[2];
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
        commands.push_back(picture_command(name, path, false));
        matched.push_back(output);
    }
    return true;
}

// What a run sends, and what puts each output back: the outputs now, and
// for each monitor its output (by its place in outputs), the command that
// sets its picture, and the one that gives it the background its config
// gives, all checked before any is sent.
struct sway_plan {
    std::vector<sway_output> outputs;
    std::vector<std::size_t> matched;
    std::vector<std::string> commands, put_back;
};

// sway reports no output's background. What its config gives each one is
// read from the config it last loaded (GET_CONFIG), with the files it
// includes, relative to its file (GET_VERSION).
bool config_backgrounds(int fd, sway_plan &plan, std::string &error)
{
    json_value version, config;
    if (!sway_request(fd, sway_get_version, "", version, error) ||
        !sway_request(fd, sway_get_config, "", config, error))
        return false;
    const json_value *text = config.member("config"), *path = version.member("loaded_config_file_name");
    if (!text || text->kind != json_value::string_kind) {
        error = "sway gave no config for what it shows where the program's background is taken away";
        return false;
    }
    std::vector<sway_output_names> names;
    for (std::size_t index : plan.matched)
        names.push_back({plan.outputs[index].name, plan.outputs[index].identifier});
    std::vector<sway_background> backgrounds;
    std::string why;
    if (!sway_config_backgrounds(text->text, path && path->kind == json_value::string_kind ? path->text : "",
                                 names, from_1_10(version) ? sway_reading::from_1_10 : sway_reading::before_1_10,
                                 backgrounds, why)) {
        error = why;
        return false;
    }
    for (std::size_t i = 0; i < backgrounds.size(); i++) {
        if (has_control_character(backgrounds[i].path)) {
            error = "the background sway's config gives output " + names[i].name +
                    " has a control character in its path, which a sway command cannot carry";
            return false;
        }
        plan.put_back.push_back(background_command(names[i].name, backgrounds[i], no_background_colour(version)));
    }
    return true;
}

bool prepare(int fd, const wallpaper_set &set, sway_plan &plan, std::string &error)
{
    std::vector<const sway_output *> matched;
    if (!get_outputs(fd, plan.outputs, error) || !commands_for(set, &plan.outputs, plan.commands, matched, error))
        return false;
    for (const sway_output *output : matched)
        plan.matched.push_back(std::size_t(output - plan.outputs.data()));
    return config_backgrounds(fd, plan, error);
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

// What is saved for --restore is the command that gives each output the
// background its config gives: sway's own way back, which leaves each
// output's mode, scale, transform and place, and the rest of sway's
// state, as they are. (A background set with swaymsg before the first run
// is not known to the program; the config's is put back.)
bool save(const wallpaper_set &set, std::vector<std::string> &saved, std::string &error)
{
    sway_connection connection;
    connection.fd = sway_connect(error);
    sway_plan plan;
    if (connection.fd < 0 || !prepare(connection.fd, set, plan, error))
        return false;
    saved = plan.put_back;
    return true;
}

bool check(const wallpaper_set &set, std::vector<std::string> &notes, std::string &error)
{
    sway_connection connection;
    connection.fd = sway_connect(error);
    sway_plan plan;
    if (connection.fd < 0 || !prepare(connection.fd, set, plan, error))
        return false;
    notes.push_back("sway forgets this background when it exits; to keep it, add these lines to sway's config "
                    "(~/.config/sway/config):");
    for (std::size_t i = 0; i < set.monitors.size(); i++)
        notes.push_back("    " + picture_command(plan.outputs[plan.matched[i]].name,
                                                 file_for(set, set.monitors[i]).path, true));
    for (std::size_t i = 0; i < set.monitors.size(); i++) {
        const sway_output &output = plan.outputs[plan.matched[i]];
        if (output.scale == std::floor(output.scale))
            continue;
        const wallpaper_file &file = file_for(set, set.monitors[i]);
        // The scale as sway writes it, whatever the program's locale.
        char number[32];
        auto written = std::to_chars(number, number + sizeof number, output.scale);
        notes.push_back("the picture is shown resampled: the " + size_text(file.width, file.height) +
                        " picture is shown on output " + output.name + " at scale " +
                        std::string(number, written.ptr) +
                        ", for which sway draws its background at another size and scales it to the output's pixels");
    }
    return true;
}

// One command for each output. Where sway refuses one after taking those
// before it, each of those outputs is given its config's background again,
// which is what it showed before a first run; sway reports no background to
// read back, so a command it takes is counted as done.
apply_outcome apply(const wallpaper_set &set, std::string &error)
{
    sway_connection connection;
    connection.fd = sway_connect(error);
    sway_plan plan;
    if (connection.fd < 0 || !prepare(connection.fd, set, plan, error))
        return apply_outcome::unchanged;
    for (std::size_t i = 0; i < plan.commands.size(); i++) {
        if (run_command(connection.fd, plan.commands[i], error))
            continue;
        std::string why;
        for (std::size_t j = 0; j < i; j++) {
            std::string failed;
            if (!run_command(connection.fd, plan.put_back[j], failed) && why.empty())
                why = failed;
        }
        if (why.empty())
            return apply_outcome::unchanged;
        error += "; putting back the backgrounds set before it failed too: " + why;
        return apply_outcome::left_changed;
    }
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

// Each saved command sent again, every one tried so that one that fails
// leaves no other undone; the first failure is the one told. Only lines
// the program writes are sent.
bool restore(const std::vector<std::string> &saved, std::string &error)
{
    for (const std::string &line : saved)
        if (!is_background_command(line)) {
            error = "the saved sway settings hold a line that is not an output's background: " + line;
            return false;
        }
    sway_connection connection;
    connection.fd = sway_connect(error);
    if (connection.fd < 0)
        return false;
    std::string first;
    for (const std::string &line : saved) {
        std::string failed;
        if (!run_command(connection.fd, line, failed) && first.empty())
            first = failed;
    }
    if (first.empty())
        return true;
    error = first;
    return false;
}

} // namespace

const desktop sway_desktop = {"sway", "sway", plan, check, save, apply, restore, owner};
