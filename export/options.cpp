// SPDX-License-Identifier: GPL-3.0-or-later
// The exporter's command line, in the GNU style.
#include "export/export.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <getopt.h>
#include <string>

namespace {

void usage_error()
{
    fprintf(stderr,
            "Usage: %s [-s WIDTHxHEIGHT] [-q] [[-o] FILE] [--help] [--version]\n"
            "Try '%s --help' for more information.\n",
            program_name, program_name);
}

// Digits only, no sign or space; large is set where they make more than an
// int holds.
bool parse_length(const std::string &text, int &length, bool &large)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    std::size_t first = std::min(text.find_first_not_of('0'), text.size() - 1);
    if (text.size() - first > 10 || std::stoll(text.substr(first)) > INT_MAX) {
        large = true;
        return true;
    }
    length = std::stoi(text.substr(first));
    return true;
}

// WIDTHxHEIGHT of any shape, or a shorthand; empty, or why not. The
// smallest is the smallest 16:9 picture, 16x9: a width of at least 16 and
// a height of at least 9 show the whole picture at least that large.
std::string parse_size(const std::string &text, int &width, int &height)
{
    static const struct {
        const char *name;
        int width, height;
    } shorthands[] = {{"hd", 1920, 1080}, {"4k", 3840, 2160}, {"8k", 7680, 4320}};
    for (const auto &shorthand : shorthands)
        if (text == shorthand.name) {
            width = shorthand.width;
            height = shorthand.height;
            return "";
        }
    std::size_t x = text.find('x');
    bool large = false;
    if (x == std::string::npos || !parse_length(text.substr(0, x), width, large)
        || !parse_length(text.substr(x + 1), height, large))
        return "a size is WIDTHxHEIGHT in pixels, such as 2560x1600 (or hd, 4k, 8k)";
    if (large)
        return "larger than a GL driver draws";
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
            "                     2560x1600 or 1080x1920; hd, 4k and 8k stand for\n"
            "                     1920x1080, 3840x2160 and 7680x4320\n"
            "  -q, --quiet        draw no progress line on a terminal\n"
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
            "written without it. The file is always a PNG: a FILE named for another\n"
            "format (.jpg, .webp, .tiff...) is refused; convert instead, as in\n"
            "'%s -o - | convert - picture.jpg'. When the picture is\n"
            "written, \"render time: SECONDS\" goes to standard output (to standard\n"
            "error with -o -).\n"
            "\n"
            "Exit status: 0 when the picture is written, 1 when it cannot be drawn or\n"
            "written, 2 for a bad option or FILE.\n",
            program_name, program_name);
}

bool parse_options(int argc, char **argv, export_options &options)
{
    enum { help_option = 256, version_option };
    static const option long_options[] = {{"output", required_argument, nullptr, 'o'},
                                          {"size", required_argument, nullptr, 's'},
                                          {"quiet", no_argument, nullptr, 'q'},
                                          {"help", no_argument, nullptr, help_option},
                                          {"version", no_argument, nullptr, version_option},
                                          {nullptr, 0, nullptr, 0}};
    // getopt says what is wrong with an option itself, under the program's
    // own name.
    argv[0] = const_cast<char *>(program_name);
    int option = 0;
    bool output_given = false;
    while ((option = getopt_long(argc, argv, "o:s:q", long_options, nullptr)) != -1) {
        switch (option) {
        case 'o':
            options.output = optarg;
            output_given = true;
            break;
        case 's': {
            std::string why = parse_size(optarg, options.width, options.height);
            if (!why.empty()) {
                fprintf(stderr, "%s: invalid size '%s': %s\n", program_name, optarg, why.c_str());
                usage_error();
                return false;
            }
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
        fprintf(stderr, "%s: unexpected argument '%s': one output file at most, by -o or alone\n", program_name,
                argv[optind]);
        usage_error();
        return false;
    }
    if (options.output.empty()) {
        fprintf(stderr, "%s: the output file name is empty\n", program_name);
        usage_error();
        return false;
    }
    // Refused before anything is opened or drawn: the file would be a PNG
    // whatever its name says.
    const char *format = options.help || options.version ? nullptr : other_image_format(options.output);
    if (format) {
        fprintf(stderr,
                "%s: not writing %s: its name asks for %s, and %s writes PNG; for %s, convert its output: "
                "%s -o - | convert - %s\n",
                program_name, options.output.c_str(), format, program_name, format, program_name,
                options.output.c_str());
        return false;
    }
    return true;
}
