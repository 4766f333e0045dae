// SPDX-License-Identifier: GPL-3.0-or-later
// stillframe-export: the window program's picture, drawn offscreen in the
// same 27 strips with the same shaders and caption, written as a PNG.
#include "export/export.h"

#include "caption/caption.h"
#include "common/standard_streams.h"
#include "render/picture.h"

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

std::chrono::steady_clock::time_point process_start;

int failure(const std::string &message)
{
    fprintf(stderr, "%s: %s\n", program_name, message.c_str());
    output_abandon();
    return 1;
}

void print_version()
{
    printf("%s (stillframe) %s\n"
           "Copyright (C) 2026 The Stillframe developers.\n"
           "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n",
           program_name, STILLFRAME_VERSION);
    std::string reason;
    if (offscreen_context(reason))
        printf("GL renderer: %s, OpenGL %s\n", reinterpret_cast<const char *>(glGetString(GL_RENDERER)),
               reinterpret_cast<const char *>(glGetString(GL_VERSION)));
    else
        printf("GL renderer: none (%s)\n", reason.c_str());
}

// An 8-bit frame buffer, as the window's own, width x height.
void bind_target(int width, int height)
{
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    // With no window there is no viewport to inherit.
    glViewport(0, 0, width, height);
}

// The grey value of the target's rows first_row to first_row + rows - 1
// (from the bottom), turned the PNG's way up: from the top down.
void read_rows(int first_row, int rows, int width, std::vector<unsigned char> &bottom_up,
               std::vector<unsigned char> &top_down)
{
    std::size_t bytes = std::size_t(width) * rows;
    bottom_up.resize(bytes);
    top_down.resize(bytes);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, first_row, width, rows, GL_RED, GL_UNSIGNED_BYTE, bottom_up.data());
    for (int row = 0; row < rows; row++)
        memcpy(&top_down[std::size_t(row) * width], &bottom_up[std::size_t(rows - 1 - row) * width],
               std::size_t(width));
}

} // namespace

int main(int argc, char **argv)
{
    // First of all, so the printed time counts from process start.
    process_start = std::chrono::steady_clock::now();
    standard_streams_setup();
    caption_warning_name = program_name;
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

    // Opened first: an output that cannot be written fails at once, not
    // after the whole picture.
    std::string error;
    if (!output_open(options.output, error))
        return failure(error);
    std::string reason;
    if (!offscreen_context(reason))
        return failure("cannot create an OpenGL context: " + reason);
    // Every size, the picture's own too, is drawn a strip at a time into a
    // target the size of a strip: where output pixels share the picture
    // positions their taps reach, each position's value once and the
    // filter over them; elsewhere tap by tap.
    int width = options.width, height = options.height;
    int widest = widest_scaled_picture();
    if (width > widest)
        return failure(std::to_string(width) + "x" + std::to_string(height) + " is wider than the GL driver ("
                       + reinterpret_cast<const char *>(glGetString(GL_RENDERER)) + ") can draw: at most "
                       + std::to_string(widest) + " pixels");
    picture_stage stage = export_stage(width);
    bind_target(width, tallest_strip(height));
    if (!program_setup(stderr, stage)) {
        output_abandon();
        return 1;
    }
    begin_export_pass(stage, width, height);

    errno = 0;
    if (!png_start(output_stream(), width, height, error))
        return failure(output_write_error(error));
    progress_start(!options.quiet && isatty(STDERR_FILENO));
    // From the top down, as the PNG takes its rows: each strip's rows go to
    // the file as soon as it is finished, so memory holds one strip.
    std::vector<unsigned char> bottom_up, top_down;
    for (int done = 0; done != strip_count; done++) {
        int strip = strip_count - 1 - done;
        int first_row = strip_first_row(strip, height), rows = strip_rows(strip, height);
        draw_export_strip(first_row, rows);
        read_rows(0, rows, width, bottom_up, top_down);
        errno = 0;
        if (!png_rows(top_down.data(), rows, width, error)) {
            progress_clear();
            return failure(output_write_error(error));
        }
        progress_update(done + 1, strip_count);
    }
    progress_clear();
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
