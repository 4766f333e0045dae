// SPDX-License-Identifier: GPL-3.0-or-later
// The exporter's command line, in the GNU style.
#include "common/program_names.h"
#include "export/export.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <getopt.h>
#include <string>

namespace {

enum { help_option = 256, version_option };

void usage_error()
{
    fprintf(stderr,
            "Usage: %s [-s WIDTHxHEIGHT] [-q] [[-o] FILE] [--help] [--version]\n"
            "Try '%s --help' for more information.\n",
            program_name, program_name);
}

// Digits only, no sign or space; more than an int holds is INT_MAX, which
// no driver draws.
bool parse_length(const std::string &text, int &length)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    std::size_t first = std::min(text.find_first_not_of('0'), text.size() - 1);
    if (text.size() - first > 10 || std::stoll(text.substr(first)) > INT_MAX)
        length = INT_MAX;
    else
        length = std::stoi(text.substr(first));
    return true;
}

// WIDTHxHEIGHT of any shape (x or X), or a shorthand in any case; empty, or
// why not. The smallest is the smallest 16:9 picture, 16x9: a width of at
// least 16 and a height of at least 9 show the whole picture at least that
// large. The largest is the driver's, known once there is a context.
std::string parse_size(const std::string &text, int &width, int &height)
{
    static const struct {
        const char *name;
        int width, height;
    } shorthands[] = {{"hd", 1920, 1080}, {"4k", 3840, 2160}, {"8k", 7680, 4320}};
    std::string lower = text;
    for (char &c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const auto &shorthand : shorthands)
        if (lower == shorthand.name) {
            width = shorthand.width;
            height = shorthand.height;
            return "";
        }
    std::size_t x = lower.find('x');
    if (x == std::string::npos || !parse_length(text.substr(0, x), width) || !parse_length(text.substr(x + 1), height))
        return "a size is WIDTHxHEIGHT in pixels, such as 2560x1600 (or hd, 4k, 8k)";
    if (width < 16 || height < 9)
        return "too small: the picture needs a width of at least 16 and a height of at least 9";
    return "";
}

// The format another image tool would write for the name's extension, in
// any case: a name that asks for one must not get a PNG under it. Null for
// no extension, or one of no other image format.
const char *other_image_format(const std::string &path)
{
    static const struct {
        const char *extension, *format;
    } formats[] = {{"jpg", "JPEG"},  {"jpeg", "JPEG"}, {"webp", "WebP"}, {"tif", "TIFF"},     {"tiff", "TIFF"},
                   {"gif", "GIF"},   {"bmp", "BMP"},   {"avif", "AVIF"}, {"heic", "HEIF"},    {"heif", "HEIF"},
                   {"jxl", "JPEG XL"}, {"exr", "OpenEXR"}, {"ppm", "PPM"}, {"pgm", "PGM"}, {"pnm", "PNM"}};
    std::string name = path.substr(path.rfind('/') + 1);
    std::size_t dot = name.rfind('.');
    // ".jpg" alone is a hidden file's name, not an extension.
    if (dot == std::string::npos || dot == 0)
        return nullptr;
    std::string extension = name.substr(dot + 1);
    for (char &c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const auto &known : formats)
        if (extension == known.extension)
            return known.format;
    return nullptr;
}

} // namespace

void print_help(FILE *stream)
{
    fprintf(stream,
            "Usage: %s [OPTION]... [FILE]\n"
            "Draw stillframe's picture offscreen, without a display, into a PNG file.\n"
            "\n"
            "  -o, --output=FILE  write the picture to FILE (default stillframe.png);\n"
            "                     with - it goes to standard output; FILE may also\n"
            "                     be given alone, without -o\n"
            "  -s, --size=WIDTHxHEIGHT\n"
            "                     draw the picture at this size (default 1920x1080):\n"
            "                     any size of at least 16x9, such as 3840x2160,\n"
            "                     2560x1600 or 1080x1920; hd, 4k and 8k, in any case,\n"
            "                     stand for 1920x1080, 3840x2160 and 7680x4320\n"
            "  -q, --quiet        draw no progress line on a terminal, and say nothing\n"
            "                     of a caption left out\n"
            "      --help         display this help and exit\n"
            "      --version      output version information and exit\n"
            "\n"
            "The picture is 8-bit grey; at 1920x1080 it holds the pixels the window\n"
            "program shows, at other sizes the same picture computed at that size. At a\n"
            "size that is not 16:9 (16:10, 21:9, an upright screen) the whole picture\n"
            "is shown as large as it fits, centred, and its paper goes on to the edges\n"
            "around it. Each side can be at most what the GL driver draws (16384 for\n"
            "Mesa's llvmpipe). The caption is drawn where the picture itself, its frame,\n"
            "is at least 43 pixels wide, as it is at every size of at least 43x25; in a\n"
            "narrower frame (at 16x9, 32x18, 42x24, 16x100, 16384x9) the picture is\n"
            "written without it, and a note says so. The file is always a PNG: a FILE\n"
            "named for another format (.jpg, .webp, .tiff...) is refused; convert\n"
            "instead with ImageMagick, as in\n"
            "'%s -o - | convert - picture.jpg'. When the picture is\n"
            "written, \"render time: SECONDS\" goes to standard output (to standard\n"
            "error with -o -).\n"
            "\n"
            "Some sizes take longer than larger ones: 2560x1440 longer than 3840x2160,\n"
            "and 1366x768 longer than 1920x1080; the manual page says why.\n"
            "\n"
            "Exit status: 0 when the picture is written, 1 when it cannot be drawn or\n"
            "written, 2 for a bad option, size or FILE.\n",
            program_name, program_name);
}

bool size_within(const export_options &options, int largest, const char *renderer)
{
    if (options.width <= largest && options.height <= largest)
        return true;
    std::string size = options.size_argument.empty()
                           ? std::to_string(options.width) + "x" + std::to_string(options.height)
                           : options.size_argument;
    fprintf(stderr, "%s: invalid size %s: too large: the GL driver, %s, draws at most %d pixels a side\n",
            program_name, quoted(size).c_str(), renderer, largest);
    return false;
}

namespace {

// What getopt found wrong, said in the program's own words with the
// argument quoted: getopt's own messages would echo it as it is.
void option_error(int option, char **argv)
{
    // The option as given, where getopt has moved past it.
    std::string given = optind > 0 ? argv[optind - 1] : "";
    switch (option) {
    case ':':
        fprintf(stderr, "%s: option %s needs a value\n", program_name,
                optopt == 'o' ? "-o (--output)" : optopt == 's' ? "-s (--size)" : quoted(given).c_str());
        break;
    case '?':
        // An unknown long option, whole; one of those that take no value,
        // given one, by its value (-q can be given none); else an unknown
        // letter, which getopt may have found inside a group (-qx).
        if (optopt == 0)
            fprintf(stderr, "%s: unknown option %s\n", program_name, quoted(given).c_str());
        else if (optopt == 'q' || optopt == help_option || optopt == version_option)
            fprintf(stderr, "%s: option %s takes no value\n", program_name,
                    optopt == 'q' ? "--quiet" : optopt == help_option ? "--help" : "--version");
        else
            fprintf(stderr, "%s: unknown option %s\n", program_name,
                    quoted(std::string("-") + char(optopt)).c_str());
        break;
    }
}

// A second output, by -o or alone: which is meant is unclear.
void two_outputs(const std::string &first, const std::string &second)
{
    fprintf(stderr, "%s: two outputs, %s and %s: one output file at most, by -o or alone\n", program_name,
            quoted(first).c_str(), quoted(second).c_str());
    usage_error();
}

// A name as a pasted command line takes it: quoted for the shell, and
// after ./ where it starts with a dash, which would make it an option.
std::string as_shell_word(const std::string &name)
{
    return quoted(name[0] == '-' ? "./" + name : name);
}

} // namespace

bool parse_options(int argc, char **argv, export_options &options)
{
    static const option long_options[] = {{"output", required_argument, nullptr, 'o'},
                                          {"size", required_argument, nullptr, 's'},
                                          {"quiet", no_argument, nullptr, 'q'},
                                          {"help", no_argument, nullptr, help_option},
                                          {"version", no_argument, nullptr, version_option},
                                          {nullptr, 0, nullptr, 0}};
    // getopt's own messages are replaced by the program's (option_error).
    opterr = 0;
    int option = 0;
    bool output_given = false;
    while ((option = getopt_long(argc, argv, ":o:s:q", long_options, nullptr)) != -1) {
        switch (option) {
        case 'o':
            if (output_given) {
                two_outputs(options.output, optarg);
                return false;
            }
            options.output = optarg;
            output_given = true;
            break;
        case 's': {
            std::string why = parse_size(optarg, options.width, options.height);
            if (!why.empty()) {
                fprintf(stderr, "%s: invalid size %s: %s\n", program_name, quoted(optarg).c_str(), why.c_str());
                usage_error();
                return false;
            }
            options.size_argument = optarg;
            break;
        }
        case 'q':
            options.quiet = true;
            break;
        case help_option:
            options.help = true;
            break;
        case version_option:
            options.version = true;
            break;
        default:
            option_error(option, argv);
            usage_error();
            return false;
        }
    }
    // One plain argument is the output, as screenshot tools take it; a
    // second, or one beside -o, leaves it unclear which is meant.
    if (optind < argc && !output_given) {
        options.output = argv[optind++];
        output_given = true;
    }
    if (optind < argc) {
        two_outputs(options.output, argv[optind]);
        return false;
    }
    if (options.output.empty()) {
        fprintf(stderr, "%s: the output file name is empty\n", program_name);
        usage_error();
        return false;
    }
    // Refused before anything is opened or drawn: the file would be a PNG
    // whatever its name says. The advice is a command line to paste: at
    // the size asked for, the name quoted for the shell.
    const char *format = options.help || options.version ? nullptr : other_image_format(options.output);
    if (format) {
        std::string size = options.size_argument.empty() ? "" : " -s " + quoted(options.size_argument);
        fprintf(stderr,
                "%s: not writing %s: its name asks for %s, and %s writes PNG; for %s, convert its output with "
                "ImageMagick: %s%s -o - | convert - %s\n",
                program_name, quoted(options.output).c_str(), format, program_name, format,
                command_self(program_name).c_str(), size.c_str(), as_shell_word(options.output).c_str());
        return false;
    }
    return true;
}
