// SPDX-License-Identifier: GPL-3.0-or-later
// User input in messages, quoted where it needs it in the shell-escape
// style of ls and the coreutils: what a shell reads back as the same bytes,
// so that a newline or an escape sequence in a name is shown, never sent to
// the terminal as itself. An argument of thousands of bytes is cut. All
// three programs quote with it: the names in their messages, and the
// commands their advice lines give.
#include "common/quoting.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace {

// Past this many bytes an argument is cut to about as many.
constexpr std::size_t longest_echoed = 1000;

// Each character of text, in the locale's encoding: its bytes, and whether
// it is printable (an invalid byte is a character of one byte that is not).
struct character {
    std::size_t length;
    bool printable;
};

character character_at(const std::string &text, std::size_t at, std::mbstate_t &state)
{
    unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80)
        return {1, byte >= 0x20 && byte != 0x7f};
    wchar_t wide = 0;
    std::size_t length = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
    if (length == std::size_t(-1) || length == std::size_t(-2) || length == 0) {
        state = std::mbstate_t{};
        return {1, false};
    }
    return {length, std::iswprint(wint_t(wide)) != 0};
}

// Whether every character of text is printable and none is one of the
// single-byte special ones.
bool printable_without(const std::string &text, const char *special)
{
    std::mbstate_t state{};
    for (std::size_t at = 0; at < text.size();) {
        character c = character_at(text, at, state);
        if (!c.printable || (c.length == 1 && strchr(special, text[at])))
            return false;
        at += c.length;
    }
    return true;
}

// Whether text is read back by a shell as itself, unquoted: printable, with
// none of the shell's special characters; # and ~ are special only first,
// a brace only alone.
bool plain(const std::string &text)
{
    if (text.empty() || text[0] == '#' || text[0] == '~' || text == "{" || text == "}")
        return false;
    return printable_without(text, " !\"$&'()*;<=>?[\\^`|");
}

// Double quotes serve where single quotes would need escaping: a quote
// mark among printable characters none of which is special inside them.
bool double_quotable(const std::string &text)
{
    return text.find('\'') != std::string::npos && printable_without(text, "\"$`\\!");
}

// A byte as a C escape: by its letter where it has one, else in octal.
std::string escaped(unsigned char byte)
{
    static const struct {
        unsigned char byte;
        char letter;
    } letters[] = {{'\a', 'a'}, {'\b', 'b'}, {'\f', 'f'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}, {'\v', 'v'}};
    for (const auto &named : letters)
        if (byte == named.byte)
            return {'\\', named.letter};
    char octal[8];
    snprintf(octal, sizeof octal, "\\%03o", byte);
    return octal;
}

// In single quotes, each quote mark as \' between two quoted runs, and each
// run of characters that cannot be shown as a $'...' run of C escapes:
// 'a'$'\n''b.jpg'.
std::string single_quoted(const std::string &text)
{
    std::string out = "'";
    bool escaping = false;
    std::mbstate_t state{};
    for (std::size_t at = 0; at < text.size();) {
        character c = character_at(text, at, state);
        if (c.printable) {
            if (escaping)
                out += "''";
            escaping = false;
            if (text[at] == '\'')
                out += "'\\''";
            else
                out.append(text, at, c.length);
        } else {
            if (!escaping)
                out += "'$'";
            escaping = true;
            for (std::size_t k = 0; k < c.length; k++) {
                out += escaped(static_cast<unsigned char>(text[at + k]));
            }
        }
        at += c.length;
    }
    return out + "'";
}

std::string quoted_whole(const std::string &text, bool always)
{
    if (plain(text))
        return always ? "'" + text + "'" : text;
    if (double_quotable(text))
        return "\"" + text + "\"";
    return single_quoted(text);
}

} // namespace

std::string quoted(const std::string &text)
{
    if (text.size() <= longest_echoed)
        return quoted_whole(text, false);
    // Cut at the start of a character, and quoted even where it needs no
    // quotes, so that the dots after it are plainly not part of it.
    std::size_t cut = 0;
    std::mbstate_t state{};
    while (cut < longest_echoed) {
        std::size_t length = character_at(text, cut, state).length;
        if (cut + length > longest_echoed)
            break;
        cut += length;
    }
    return quoted_whole(text.substr(0, cut), true) + "... (" + std::to_string(text.size()) + " bytes)";
}
