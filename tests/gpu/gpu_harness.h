// SPDX-License-Identifier: GPL-3.0-or-later
// Offscreen GPU harness: a surfaceless EGL context (OpenGL 4.3+ core), the
// program's own shader sources with test entry points, float render targets
// and read-back.
#pragma once

#include "render/picture.h"
#include "shaders/shader_pieces.h"

#include <epoxy/gl.h>

#include <array>
#include <string>
#include <vector>

using vec4 = std::array<float, 4>;


// Makes the context current (once per process) and prints GL_RENDERER. When
// no context can be made it says why and ends the process with status 1.
void gpu_init();

// GL_RENDERER of that context (making it first if need be).
std::string gpu_renderer();

// The file beside a golden picture that names the renderer that made it,
// and whether this renderer is that one.
std::string golden_renderer_path(const std::string &golden_path);
bool renderer_made_golden(const std::string &golden_path);

// Builds a program from the program's vertex stage and this fragment source.
// Returns 0 and the GL log on failure.
GLuint build_program(const std::string &fragment_source, std::string *log = nullptr);

// A fragment source for evaluating shader functions case by case: a prelude
// ("#version 420", fragColor, and caseInput(k), the k-th input of this
// fragment's case), then the parts in order (pieces of shaders/ other than
// the interface and output, and test code such as stubs and a main).
std::string case_shader(const std::vector<std::string> &parts);

// Runs a case shader once per case: case i is fragment i of an N x 1 float
// target, and reads its inputs with caseInput(0), caseInput(1), ... Returns
// each fragment's fragColor. The build fails the current test on error.
std::vector<vec4> run_cases(const std::string &fragment_source, const std::vector<std::vector<vec4>> &inputs);

// The common case of run_cases: a main that reads the case's inputs into a,
// b and c (caseInput 0, 1, 2) and writes the given vec4 expression, after
// the given pieces.
std::vector<vec4> evaluate(const std::vector<std::string> &pieces, const std::string &expression,
                           const std::vector<std::vector<vec4>> &inputs);

// A 1920x1080 target for the real fragment stage (or one with a stub),
// drawn like the program draws it: the full-area quad under a scissor box.
// The caption texture must be bound on unit 0. Tests read float values
// (GL_RGBA32F); the benchmark draws into 8 bits a channel, as the window's
// own frame buffer has.
struct picture_target {
    GLuint framebuffer = 0;
    GLuint texture = 0;
    GLuint vertex_array = 0;
};
picture_target make_picture_target(GLenum format = GL_RGBA32F);

// Binds the target, program and vertex array and enables the scissor test,
// as the program does before its strips (draw_box and draw_strips do this).
void begin_picture(const picture_target &target, GLuint program);

// Draws the box (GL window coordinates, origin bottom-left) and returns its
// red channel, rows from the bottom up.
std::vector<float> draw_box(const picture_target &target, GLuint program, int x, int y, int width, int height);

// Draws the whole picture in 27 strips of 40 rows, each finished with
// glFinish, as the program does; returns the red channel, rows from the top
// down (as a screenshot reads).
std::vector<float> draw_strips(const picture_target &target, GLuint program);

// Binds a caption texture on unit 0 filled with this page (1920x1080 BGRA,
// rows from the top), through the program's own texture code.
void bind_caption_page(const unsigned char *page);
// A blank white page: the picture without a caption.
void bind_white_caption();
