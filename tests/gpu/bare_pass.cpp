// SPDX-License-Identifier: GPL-3.0-or-later
// The program's 27-strip pass alone, offscreen: no toolkit, no window, no
// PostScript library (a white caption). For the benchmark:
//   bare_pass [--strips]
// prints the shader compile+link time and the pass time in seconds, and
// with --strips the time of each strip.
#include "gpu/gpu_harness.h"

#include "shaders/shader_sources.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {
double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}

int main(int argc, char **argv)
{
    bool strips = argc > 1 && strcmp(argv[1], "--strips") == 0;
    gpu_init();
    picture_target target = make_picture_target(GL_RGBA8);
    bind_white_caption();

    auto start = std::chrono::steady_clock::now();
    std::string log;
    GLuint program = build_program(FRAGMENT_SOURCE, &log);
    glFinish();
    double build = seconds_since(start);
    if (!program) {
        fprintf(stderr, "the fragment stage does not build:\n%s\n", log.c_str());
        return 1;
    }

    std::vector<double> strip_seconds;
    start = std::chrono::steady_clock::now();
    begin_picture(target, program);
    for (int strip = 0; strip != strip_count; strip++) {
        auto strip_start = std::chrono::steady_clock::now();
        draw_strip(strip);
        strip_seconds.push_back(seconds_since(strip_start));
    }
    double pass = seconds_since(start);

    printf("compile_link_seconds %f\npass_seconds %f\n", build, pass);
    if (strips)
        for (std::size_t i = 0; i < strip_seconds.size(); i++)
            printf("strip %zu y %zu seconds %f\n", i, i * 40, strip_seconds[i]);
    return 0;
}
