// SPDX-License-Identifier: GPL-3.0-or-later
// The exporter's command line, in the GNU style.
#include "export/export.h"

#include <getopt.h>

namespace {

void usage_error()
{
    fprintf(stderr, "Usage: %s [-o FILE] [-q] [--help] [--version]\nTry '%s --help' for more information.\n",
            program_name, program_name);
}

} // namespace

void print_help(FILE *stream)
{
    fprintf(stream,
            "Usage: %s [OPTION]...\n"
            "Draw stillframe's picture offscreen, without a display, into a PNG file.\n"
            "\n"
            "  -o, --output=FILE  write the picture to FILE (default stillframe.png);\n"
            "                     with - it goes to standard output\n"
            "  -q, --quiet        draw no progress line on a terminal\n"
            "      --help         display this help and exit\n"
            "      --version      output version information and exit\n"
            "\n"
            "The picture is 1920x1080 pixels, 8-bit grey, the pixels the window program\n"
            "shows, drawn in 27 strips. When it is written, \"render time: SECONDS\" goes to\n"
            "standard output (to standard error with -o -).\n"
            "\n"
            "Exit status: 0 when the picture is written, 1 when it cannot be drawn or\n"
            "written, 2 for a bad option.\n",
            program_name);
}

bool parse_options(int argc, char **argv, export_options &options)
{
    enum { help_option = 256, version_option };
    static const option long_options[] = {{"output", required_argument, nullptr, 'o'},
                                          {"quiet", no_argument, nullptr, 'q'},
                                          {"help", no_argument, nullptr, help_option},
                                          {"version", no_argument, nullptr, version_option},
                                          {nullptr, 0, nullptr, 0}};
    // getopt says what is wrong with an option itself, under the program's
    // own name.
    argv[0] = const_cast<char *>(program_name);
    int option = 0;
    while ((option = getopt_long(argc, argv, "o:q", long_options, nullptr)) != -1) {
        switch (option) {
        case 'o':
            options.output = optarg;
            break;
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
    if (optind < argc) {
        fprintf(stderr, "%s: unexpected argument '%s'\n", program_name, argv[optind]);
        usage_error();
        return false;
    }
    if (options.output.empty()) {
        fprintf(stderr, "%s: the output file name is empty\n", program_name);
        usage_error();
        return false;
    }
    return true;
}
