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

// An 8-bit frame buffer, as the window's own, the size of the picture.
void bind_picture_target()
{
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, picture_width, picture_height);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    // With no window there is no viewport to inherit.
    glViewport(0, 0, picture_width, picture_height);
}

// The grey value of every pixel, rows from the top down as the PNG has them.
std::vector<unsigned char> read_picture()
{
    std::vector<unsigned char> bottom_up(std::size_t(picture_width) * picture_height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, picture_width, picture_height, GL_RED, GL_UNSIGNED_BYTE, bottom_up.data());
    std::vector<unsigned char> top_down(bottom_up.size());
    for (int row = 0; row < picture_height; row++)
        memcpy(&top_down[std::size_t(row) * picture_width],
               &bottom_up[std::size_t(picture_height - 1 - row) * picture_width], picture_width);
    return top_down;
}

} // namespace

int main(int argc, char **argv)
{
    // First of all, so the printed time counts from process start.
    process_start = std::chrono::steady_clock::now();
    standard_streams_setup();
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
    bind_picture_target();
    if (!program_setup(stderr)) {
        output_abandon();
        return 1;
    }
    caption_setup();

    progress_start(!options.quiet && isatty(STDERR_FILENO));
    begin_picture_pass();
    for (int strip = 0; strip != strip_count; strip++) {
        draw_strip(strip);
        progress_update(strip + 1, strip_count);
    }
    progress_clear();
    // The render time, as the window program counts it: from process start
    // until the last strip is finished. Writing the file comes after.
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - process_start).count();

    std::vector<unsigned char> pixels = read_picture();
    errno = 0;
    if (!write_grey_png(output_stream(), pixels.data(), picture_width, picture_height, error))
        return failure(output_write_error(error));
    if (!output_commit(error))
        return failure(error);

    return write_timing_line(output_is_standard_output() ? stderr : stdout, elapsed, program_name) ? 0 : 1;
}
