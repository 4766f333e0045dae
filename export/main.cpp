// SPDX-License-Identifier: GPL-3.0-or-later
// stillframe-export: the window program's picture, drawn offscreen with the
// same shaders and caption, at any size, written as a PNG.
#include "export/export.h"

#include "caption/caption.h"
#include "common/program_names.h"
#include "common/standard_streams.h"
#include "render/picture.h"

#include <cerrno>
#include <chrono>
#include <clocale>
#include <unistd.h>

const char *const program_name = "stillframe-export";

namespace {

std::chrono::steady_clock::time_point process_start;

int failure(const std::string &message)
{
    fprintf(stderr, "%s: %s\n", program_name, message.c_str());
    output_abandon();
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // First of all, so the printed time counts from process start.
    process_start = std::chrono::steady_clock::now();
    program_names_setup(argv[0]);
    standard_streams_setup();
    caption_warning_name = program_name;
    shader_log_name = program_name;
    // The timing line's number in the user's own form, as the window
    // program's toolkit sets it.
    setlocale(LC_ALL, "");

    export_options options;
    if (!parse_options(argc, argv, options))
        return 2;
    if (options.help) {
        print_help(stdout);
        return 0;
    }
    if (options.version) {
        print_version();
        return 0;
    }

    caption_size_note = !options.quiet;

    // The context first, for the driver's limit: a size larger than it
    // draws is a bad size, status 2, whatever the output. Then the output,
    // so that one that cannot be written fails at once, not after the whole
    // picture, and before a driver short of what the picture needs.
    std::string reason;
    bool context = offscreen_context(reason);
    if (context && !size_within(options, widest_scaled_picture(),
                                reinterpret_cast<const char *>(glGetString(GL_RENDERER))))
        return 2;
    std::string error;
    if (!output_open(options.output, error))
        return failure(error);
    if (!context)
        return failure("cannot create an OpenGL context: " + reason);
    // Every size, the picture's own too, is drawn a strip at a time into a
    // target the size of a strip: where output pixels share the picture
    // positions their taps reach, each position's value once and the
    // filter over them; elsewhere tap by tap.
    int width = options.width, height = options.height;
    if (!export_picture(width, height, !options.quiet && isatty(STDERR_FILENO), error)) {
        // Without a reason the shader log has said it.
        if (error.empty()) {
            output_abandon();
            return 1;
        }
        return failure(error);
    }
    // The render time, as the window program counts it: from process start
    // until the last strip is finished.
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - process_start).count();

    errno = 0;
    if (!png_finish(error))
        return failure(output_write_error(error));
    if (!output_complete(error))
        return failure(error);
    // The timing line before the rename: where it cannot be written the
    // run fails, and a failed run leaves an existing file as it was.
    if (!write_timing_line(output_is_standard_output() ? stderr : stdout, elapsed, program_name)) {
        output_abandon();
        return 1;
    }
    if (!output_commit(error))
        return failure(error);
    return 0;
}
