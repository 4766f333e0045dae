// SPDX-License-Identifier: GPL-3.0-or-later
// sway's config read for its backgrounds, as sway reads it: lines joined
// where one ends in a backslash, blocks whose opening words go before each
// line inside, `set $name value` variables replaced in each line, the
// words split outside quotes and brackets, their quotes taken away and C
// escapes read, `include` files read in their place. Each `output NAME …
// bg …` line is then stored as the running release stores it (see
// sway_reading). swaybg shows an output the background of the settings for
// its identifier, else for its name, else for `*`.
#include "wallpaper/sway_config.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <strings.h>
#include <unistd.h>
#include <wordexp.h>

namespace {

constexpr const char *space_characters = " \f\n\r\t\v";

bool is_space(char c)
{
    return c != '\0' && std::strchr(space_characters, c);
}

std::string lower(std::string text)
{
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The words of a line, split at white space outside double quotes, single
// quotes and square brackets (a criterion); a backslash keeps the character
// after it from opening or closing any. The quotes stay in the words.
std::vector<std::string> split_words(const std::string &text)
{
    std::vector<std::string> words;
    std::size_t i = 0, n = text.size();
    for (;;) {
        while (i < n && is_space(text[i]))
            i++;
        if (i >= n)
            return words;
        std::size_t start = i;
        bool in_double = false, in_single = false, in_brackets = false, escaped = false;
        for (; i < n; i++) {
            char c = text[i];
            if (c == '\\') {
                escaped = !escaped;
                continue;
            }
            if (!escaped) {
                if (c == '"' && !in_single)
                    in_double = !in_double;
                else if (c == '\'' && !in_double)
                    in_single = !in_single;
                else if (c == '[' && !in_double && !in_single)
                    in_brackets = true;
                else if (c == ']' && !in_double && !in_single)
                    in_brackets = false;
                else if (!in_double && !in_single && !in_brackets && is_space(c))
                    break;
            }
            escaped = false;
        }
        words.push_back(text.substr(start, i - start));
    }
}

std::string joined(const std::vector<std::string> &words, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    std::string out;
    for (std::size_t i = from; i < std::min(to, words.size()); i++)
        out += (i > from ? " " : "") + words[i];
    return out;
}

// A word's quotes taken away: every quote that a backslash does not keep,
// and that is not inside quotes of the other kind.
std::string without_quotes(const std::string &word)
{
    std::string out;
    bool in_double = false, in_single = false, escaped = false;
    for (char c : word) {
        if (c == '\'' && !in_double && !escaped) {
            in_single = !in_single;
            continue;
        }
        if (c == '"' && !in_single && !escaped) {
            in_double = !in_double;
            continue;
        }
        escaped = c == '\\' && !escaped;
        out += c;
    }
    return out;
}

// The C escapes sway reads in a word: \a \b \f \n \r \t \v, \\ \' \" \?,
// \xDD with decimal digits only, and \0, which ends the word. An unknown
// escape stays as it is. Reading stops after a \x with a digit, as
// sway's does.
std::string unescaped(const std::string &word)
{
    // Characters taken away are marked, then left out.
    std::vector<int> chars(word.begin(), word.end());
    constexpr int gone = -1;
    const std::size_t n = chars.size();
    auto at = [&](std::size_t i) { return i < n ? chars[i] : 0; };
    auto digit = [&](std::size_t i) { return at(i) >= '0' && at(i) <= '9'; };
    for (std::size_t i = 0; i < n && chars[i] != gone; i++) {
        if (chars[i] != '\\')
            continue;
        i++;
        switch (at(i)) {
        case '0': {
            // The word ends where the first character was taken away.
            std::string out;
            for (std::size_t j = 0; j < i - 1 && chars[j] != gone; j++)
                out += char(chars[j]);
            return out;
        }
        case 'a': chars[i - 1] = '\a'; chars[i] = gone; break;
        case 'b': chars[i - 1] = '\b'; chars[i] = gone; break;
        case 'f': chars[i - 1] = '\f'; chars[i] = gone; break;
        case 'n': chars[i - 1] = '\n'; chars[i] = gone; break;
        case 'r': chars[i - 1] = '\r'; chars[i] = gone; break;
        case 't': chars[i - 1] = '\t'; chars[i] = gone; break;
        case 'v': chars[i - 1] = '\v'; chars[i] = gone; break;
        case '\\': chars[i] = gone; break;
        case '\'':
        case '"':
        case '?': chars[i - 1] = chars[i]; chars[i] = gone; break;
        case 'x': {
            int value = 0;
            if (digit(i + 1)) {
                value = at(i + 1) - '0';
                if (digit(i + 2)) {
                    value = value * 16 + at(i + 2) - '0';
                    chars[i + 2] = gone;
                }
                chars[i + 1] = gone;
            }
            chars[i] = gone;
            chars[i - 1] = value ? value : gone;
            break;
        }
        default: break;
        }
        if (i >= n)
            break;
    }
    std::string out;
    for (int c : chars)
        if (c != gone)
            out += char(c);
    return out;
}

// Escapes text for wordexp, so that it stands for itself.
std::string shell_literal(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '.' && c != '_' && c != '-')
            out += '\\';
        out += c;
    }
    return out;
}

std::string folder_of(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// An output's settings of a background, as sway keeps them; a field not
// set by a line is left as it was when the line is stored.
struct background_settings {
    std::optional<std::string> background, option, fallback;
};

void merge(background_settings &into, const background_settings &from)
{
    if (from.background)
        into.background = from.background;
    if (from.option)
        into.option = from.option;
    if (from.fallback)
        into.fallback = from.fallback;
}

struct stored_output {
    std::string target; // a name, an identifier or *
    background_settings settings;
};

struct config_reader {
    sway_reading reading = sway_reading::before_1_10;
    // Variables, the longest name first, so that $ab is not read as $a.
    std::vector<std::pair<std::string, std::string>> variables;
    std::vector<stored_output> outputs;
    // The files read, by their real paths: each is read once.
    std::vector<std::string> chain;
    std::string error;
};

stored_output *stored(config_reader &reader, const std::string &target)
{
    for (stored_output &output : reader.outputs)
        if (output.target == target)
            return &output;
    return nullptr;
}

// What a line sets taken away from settings, as sway 1.10 supersedes them.
void supersede(background_settings &settings, const background_settings &line)
{
    if (line.background)
        settings.background.reset();
    if (line.option)
        settings.option.reset();
    if (line.fallback)
        settings.fallback.reset();
}

void store(config_reader &reader, const std::string &target, const background_settings &line)
{
    if (reader.reading == sway_reading::from_1_10) {
        if (target == "*")
            for (stored_output &output : reader.outputs)
                if (output.target != "*")
                    supersede(output.settings, line);
        if (stored_output *output = stored(reader, target))
            merge(output->settings, line);
        else
            reader.outputs.push_back({target, line});
        return;
    }
    if (target == "*") {
        for (stored_output &output : reader.outputs)
            if (output.target != "*")
                merge(output.settings, line);
    }
    if (stored_output *output = stored(reader, target)) {
        merge(output->settings, line);
        return;
    }
    stored_output made{target, {}};
    if (const stored_output *wildcard = stored(reader, "*"))
        made.settings = wildcard->settings;
    merge(made.settings, line);
    reader.outputs.push_back(made);
}

std::string replace_variables(const config_reader &reader, std::string text)
{
    std::size_t at = 0;
    while ((at = text.find('$', at)) != std::string::npos) {
        // A $ after one backslash is kept; after two, it is replaced.
        if (at > 0 && text[at - 1] == '\\' && (at == 1 || text[at - 2] != '\\')) {
            at++;
            continue;
        }
        // $$ stands for $.
        if (at + 1 < text.size() && text[at + 1] == '$') {
            text.erase(at, 1);
            at++;
            continue;
        }
        bool replaced = false;
        for (const auto &[name, value] : reader.variables) {
            if (text.compare(at, name.size(), name) == 0) {
                text.replace(at, name.size(), value);
                at += value.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            at++;
    }
    return text;
}

// A path expanded as sway expands one: runs of spaces kept, then the
// text as shell words (~, $VAR, globs), joined with single spaces. False
// where it does not expand, with error set only for what sway would run.
bool expand(const std::string &text, std::string &path, std::string &error)
{
    std::string escaped = text;
    for (std::size_t at; (at = escaped.find("  ")) != std::string::npos;)
        escaped.insert(at + 1, "\\");
    wordexp_t words;
    int status = wordexp(escaped.c_str(), &words, WRDE_NOCMD);
    if (status == WRDE_CMDSUB) {
        error = "its path holds a command substitution (" + text + "), which is not run here";
        return false;
    }
    if (status != 0)
        return false;
    bool any = words.we_wordc > 0;
    path.clear();
    for (std::size_t i = 0; i < words.we_wordc; i++)
        path += (i ? " " : "") + std::string(words.we_wordv[i]);
    wordfree(&words);
    return any;
}

// The background subcommand's words from args[at], into line: how many
// words it takes, or -1 where sway refuses it (and so the whole line).
int read_background(const config_reader &reader, const std::vector<std::string> &args, std::size_t at,
                    const std::string &file, background_settings &line, std::string &error)
{
    std::size_t count = args.size() - at;
    if (count < 2)
        return -1;
    if (strcasecmp(args[at + 1].c_str(), "solid_color") == 0) {
        if (!is_sway_colour(args[at]))
            return -1;
        line.background = args[at];
        line.option = "solid_color";
        return 2;
    }
    static const char *const modes[] = {"stretch", "fill", "fit", "center", "tile"};
    std::size_t mode = at;
    for (; mode < args.size(); mode++)
        if (std::any_of(std::begin(modes), std::end(modes),
                        [&](const char *m) { return strcasecmp(args[mode].c_str(), m) == 0; }))
            break;
    if (mode == args.size() || mode == at)
        return -1;
    std::string path;
    if (!expand(joined(args, at, mode), path, error))
        return -1;
    if (path[0] != '/')
        path = folder_of(file) + "/" + path;
    bool readable = access(path.c_str(), F_OK) == 0;
    if (!readable && reader.reading == sway_reading::from_1_10)
        return -1;
    std::size_t taken = mode - at + 1;
    line.fallback.reset();
    if (mode + 1 < args.size() && args[mode + 1][0] == '#') {
        if (!is_sway_colour(args[mode + 1]))
            return -1;
        line.fallback = args[mode + 1];
        taken++;
    }
    if (readable) {
        line.background = path;
        line.option = args[mode];
    } else if (line.fallback) {
        // sway shows the fallback colour where the file is not there.
        line.background = line.fallback;
        line.option = "solid_color";
        line.fallback.reset();
    }
    return int(taken);
}

void read_text(config_reader &reader, const std::string &text, const std::string &file);

// An include line's files, each read where it is named, once.
void include(config_reader &reader, const std::string &pattern, const std::string &file)
{
    std::string folder = folder_of(file), text = pattern;
    if (!text.empty() && text[0] != '/' && text[0] != '~' && text[0] != '$')
        text = shell_literal(folder) + "/" + text;
    wordexp_t words;
    int status = wordexp(text.c_str(), &words, WRDE_NOCMD);
    if (status == WRDE_CMDSUB) {
        reader.error = "sway's config includes files by a command substitution (" + pattern +
                       "), which is not run here";
        return;
    }
    if (status != 0)
        return;
    for (std::size_t i = 0; i < words.we_wordc && reader.error.empty(); i++) {
        std::string path = words.we_wordv[i];
        if (path[0] != '/')
            path = folder + "/" + path;
        char *real = realpath(path.c_str(), nullptr);
        if (!real)
            continue;
        std::string real_path = real;
        std::free(real);
        if (std::find(reader.chain.begin(), reader.chain.end(), real_path) != reader.chain.end())
            continue;
        reader.chain.push_back(real_path);
        std::ifstream in(real_path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        if (in)
            read_text(reader, content.str(), real_path);
    }
    wordfree(&words);
}

// One line of the config, with its block's words before it.
void read_command(config_reader &reader, const std::string &line, const std::string &file,
                  std::vector<std::string> &blocks)
{
    std::vector<std::string> words = split_words(line);
    if (words.empty())
        return;
    if (words.size() > 1 && words.back() == "{") {
        blocks.push_back(joined(words, 0, words.size() - 1));
        return;
    }
    if (words.back() == "}") {
        if (!blocks.empty())
            blocks.pop_back();
        return;
    }
    // A command kept in a variable.
    if (words[0][0] == '$') {
        words[0] = replace_variables(reader, words[0]);
        words = split_words(joined(words));
        if (words.empty())
            return;
    }
    std::string command = lower(words[0]);
    bool is_set = command == "set";
    if (is_set && words.size() > 1 && words[1][0] == '$')
        words[1] = "$" + words[1]; // kept from being replaced, as $$
    words = split_words(replace_variables(reader, joined(words)));
    if (command != "set" && command != "include" && command != "output")
        return;
    for (std::size_t i = is_set ? 2 : 1; i < words.size(); i++) {
        if (!is_set && (words[i][0] == '"' || words[i][0] == '\''))
            words[i] = without_quotes(words[i]);
        words[i] = unescaped(words[i]);
    }
    if (is_set) {
        if (words.size() < 3)
            return;
        std::string name = words[1][0] == '$' ? words[1] : "$" + words[1];
        std::string value = joined(words, 2);
        auto found = std::find_if(reader.variables.begin(), reader.variables.end(),
                                  [&](const auto &variable) { return variable.first == name; });
        if (found != reader.variables.end()) {
            found->second = value;
        } else {
            reader.variables.emplace_back(name, value);
            std::stable_sort(reader.variables.begin(), reader.variables.end(),
                             [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
        }
    } else if (command == "include") {
        if (words.size() == 2)
            include(reader, words[1], file);
    } else if (words.size() > 2) {
        // output NAME SUBCOMMAND…: only the background subcommands are
        // read; no other subcommand takes "bg" or "background" as a word.
        background_settings settings;
        for (std::size_t i = 2; i < words.size(); i++) {
            std::string word = lower(words[i]);
            if (word != "bg" && word != "background")
                continue;
            std::string why;
            int taken = read_background(reader, words, i + 1, file, settings, why);
            if (taken < 0) {
                if (!why.empty())
                    reader.error = "sway's config gives output " + words[1] + " a background that " + why;
                return;
            }
            i += std::size_t(taken);
        }
        store(reader, words[1], settings);
    }
}

std::string trimmed(const std::string &line)
{
    std::size_t first = line.find_first_not_of(space_characters);
    if (first == std::string::npos)
        return "";
    std::size_t last = line.size();
    while (last > first && std::isspace(static_cast<unsigned char>(line[last - 1])))
        last--;
    return line.substr(first, last - first);
}

// A config's lines as sway reads them: each with the lines a backslash
// before its line break joins on, and whether a brace alone on the next
// line that is not empty opens a block with it (those lines are then
// taken with it).
struct config_line {
    std::string text; // as read, its line break included
    bool brace = false;
};

std::vector<config_line> config_lines(const std::string &text)
{
    std::vector<std::string> raw;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        raw.push_back(text.substr(at, end - at));
        at = end;
    }
    std::vector<config_line> lines;
    for (std::size_t i = 0; i < raw.size(); i++) {
        config_line line{raw[i]};
        while (line.text.size() >= 2 && line.text.compare(line.text.size() - 2, 2, "\\\n") == 0 &&
               i + 1 < raw.size())
            line.text = line.text.substr(0, line.text.size() - 2) + raw[++i];
        std::string command = trimmed(line.text);
        if (!command.empty() && command[0] != '#' && command.back() != '{' && command.back() != '}') {
            for (std::size_t j = i + 1; j < raw.size(); j++) {
                std::string next = trimmed(raw[j]);
                if (next.empty())
                    continue;
                if (next == "{") {
                    line.brace = true;
                    i = j;
                }
                break;
            }
        }
        lines.push_back(line);
    }
    return lines;
}

void read_text(config_reader &reader, const std::string &text, const std::string &file)
{
    std::vector<std::string> blocks;
    for (const config_line &read : config_lines(text)) {
        if (!reader.error.empty())
            return;
        std::string line = trimmed(read.text);
        if (line.empty() || line[0] == '#')
            continue;
        std::string expanded = (blocks.empty() ? "" : blocks.back() + " ") + line + (read.brace ? " {" : "");
        read_command(reader, expanded, file, blocks);
    }
}

// sway keeps its config's text as it read its lines: joined, and without
// the lines it took with a block's first line. Where the file still reads
// so, it is read rather than the text, which has lost those braces.
std::string config_as_loaded(const std::string &kept, const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    if (!in)
        return kept;
    std::string as_kept;
    for (const config_line &line : config_lines(content.str()))
        as_kept += line.text;
    return as_kept == kept ? content.str() : kept;
}

// The settings swaybg takes for an output: those for its identifier, else
// its name, else *, each only where it holds a background.
const background_settings *shown(const config_reader &reader, const sway_output_names &output)
{
    for (const std::string &target : {output.identifier, output.name, std::string("*")})
        for (const stored_output &stored : reader.outputs)
            if (stored.target == target && stored.settings.background && stored.settings.option)
                return &stored.settings;
    return nullptr;
}

} // namespace

bool sway_config_backgrounds(const std::string &main_text, const std::string &main_path,
                             const std::vector<sway_output_names> &outputs, sway_reading reading,
                             std::vector<sway_background> &backgrounds, std::string &error)
{
    config_reader reader;
    reader.reading = reading;
    if (char *real = realpath(main_path.c_str(), nullptr)) {
        reader.chain.push_back(real);
        std::free(real);
    }
    read_text(reader, config_as_loaded(main_text, main_path), main_path);
    if (!reader.error.empty()) {
        error = reader.error;
        return false;
    }
    backgrounds.clear();
    for (const sway_output_names &output : outputs) {
        sway_background background;
        if (const background_settings *settings = shown(reader, output)) {
            if (*settings->option == "solid_color") {
                background.kind = sway_background::solid_colour;
                background.colour = *settings->background;
            } else {
                background.kind = sway_background::picture_file;
                background.path = *settings->background;
                background.mode = *settings->option;
                background.fallback = settings->fallback.value_or("");
            }
        }
        backgrounds.push_back(background);
    }
    return true;
}

bool is_sway_colour(const std::string &text)
{
    return text.size() == 7 && text[0] == '#' &&
           std::all_of(text.begin() + 1, text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}
