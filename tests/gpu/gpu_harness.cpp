// SPDX-License-Identifier: GPL-3.0-or-later
// Offscreen GPU harness on Mesa's surfaceless EGL platform.
#include "gpu/gpu_harness.h"

#include "caption/caption.h"
#include "shaders/shader_sources.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

// Makes one offscreen GL context per process, builds shader programs for it, draws them into
// textures and reads the pixels back as floats. gpu_renderer, build_program, make_picture_target
// and bind_caption_page call gpu_init themselves, so a test may start with whichever it needs.
// run_cases creates and deletes its objects within one call, whereas a picture target, its program
// and the caption stay alive between draws. All of them share the context's bindings: the caption
// sits on texture unit 0, case inputs on unit 1, and begin_picture leaves the scissor test
// enabled.
void gpu_init()
{
    static bool ready = false;
    if (ready)
        return;
    std::string reason;
    if (!offscreen_context(reason)) {
        fprintf(stderr,
                "\n*** GPU tests cannot run: %s.\n"
                "*** They need Mesa's EGL with the surfaceless platform and an OpenGL 4.3 core\n"
                "*** context (Debian packages libegl-mesa0 and libgl1-mesa-dri).\n\n",
                reason.c_str());
        exit(1);
    }
    // Set only once a context exists; the failure branch ends the process, so callers need no
    // check of their own.
    ready = true;
    printf("GL_RENDERER: %s\nGL_VERSION: %s\n", gpu_renderer().c_str(),
           reinterpret_cast<const char *>(glGetString(GL_VERSION)));
    fflush(stdout);
}

std::string gpu_renderer()
{
    gpu_init();
    return reinterpret_cast<const char *>(glGetString(GL_RENDERER));
}

// Swaps the extension, so tests/golden/picture.png gives tests/golden/picture.renderer; a path
// without a dot just gains the suffix.
std::string golden_renderer_path(const std::string &golden_path)
{
    return golden_path.substr(0, golden_path.rfind('.')) + ".renderer";
}

bool renderer_made_golden(const std::string &golden_path)
{
    std::ifstream file(golden_renderer_path(golden_path));
    std::string made_by;
    // Compares the first line only, and exactly. A missing or empty file makes getline fail, which
    // counts as another renderer.
    return std::getline(file, made_by) && made_by == gpu_renderer();
}

using get_parameter = void (*)(GLuint, GLenum, GLint *);
using get_log = void (*)(GLuint, GLsizei, GLsizei *, GLchar *);

// Serves shaders and programs alike: the caller passes the matching pair of GL query functions.
static void read_log(GLuint object, get_parameter parameter, get_log log, std::string *text)
{
    if (!text)
        return;
    GLint length = 0;
    parameter(object, GL_INFO_LOG_LENGTH, &length);
    // The length GL reports includes the terminating null and is 0 when there is no log. Keeping
    // at least one byte means the search for '\0' below finds one: a reported 4 for "abc" is cut
    // to 3, and a reported 0 ends as an empty string.
    text->assign(std::size_t(length > 0 ? length : 1), '\0');
    log(object, GLsizei(text->size()), nullptr, text->data());
    text->resize(text->find('\0'));
}

// Returns 0 after deleting a shader that fails to compile; the log is written only in that case.
static GLuint compile(GLenum type, const char *source, std::string *log)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return shader;
    read_log(shader, glGetShaderiv, glGetShaderInfoLog, log);
    glDeleteShader(shader);
    return 0;
}

GLuint build_program(const std::string &fragment_source, std::string *log)
{
    gpu_init();
    GLuint fragment = compile(GL_FRAGMENT_SHADER, fragment_source.c_str(), log);
    if (!fragment)
        return 0;
    GLuint vertex = compile(GL_VERTEX_SHADER, VERTEX_SOURCE, log);
    if (!vertex)
        return 0;
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // Attached shaders are only marked for deletion here; GL frees them when the program goes, so
    // the caller has just the program to delete.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked)
        return program;
    read_log(program, glGetProgramiv, glGetProgramInfoLog, log);
    glDeleteProgram(program);
    return 0;
}

std::string case_shader(const std::vector<std::string> &parts)
{
    std::string source = "#version 420\n"
                         "uniform sampler2D caseInputs;\n"
                         "vec4 caseInput(int k) { return texelFetch(caseInputs, ivec2(int(gl_FragCoord.x), k), 0); }\n"
                         "out vec4 fragColor;\n";
    for (const std::string &part : parts) {
        source += part;
        // The newline keeps a #line directive that opens the next part at the start of a line.
        source += '\n';
    }
    return source;
}

static GLuint float_texture(int width, int height, const float *data, GLenum format = GL_RGBA32F)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // There are no mipmaps, and GL's default minifying filter expects them; without this the
    // texture would be incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0, GL_RGBA, GL_FLOAT, data);
    return texture;
}

// Leaves the new framebuffer bound, which run_cases relies on when it draws without binding it
// again.
static GLuint framebuffer_for(GLuint texture)
{
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    return framebuffer;
}

std::vector<vec4> run_cases(const std::string &fragment_source, const std::vector<std::vector<vec4>> &inputs)
{
    std::string log;
    GLuint program = build_program(fragment_source, &log);
    if (!program) {
        ADD_FAILURE() << "the case shader does not build:\n" << log;
        return {};
    }
    const int cases = int(inputs.size());
    // Starts at 1 so that cases without inputs still get a texture of valid height.
    std::size_t rows = 1;
    for (const auto &one : inputs)
        rows = std::max(rows, one.size());
    std::vector<vec4> packed(rows * cases, vec4{0, 0, 0, 0});
    // Input k of case i goes to row k, column i. With 3 cases, input 1 of case 2 lands at 1 * 3 +
    // 2 = 5. Cases with fewer inputs than the longest keep zeros in the remaining rows.
    for (int i = 0; i < cases; i++)
        for (std::size_t k = 0; k < inputs[i].size(); k++)
            packed[k * cases + i] = inputs[i][k];

    glActiveTexture(GL_TEXTURE1);
    GLuint input_texture = float_texture(cases, int(rows), packed[0].data());
    // The output texture is bound on unit 0 and so displaces a caption bound there; bind the
    // caption again before drawing a picture after this.
    glActiveTexture(GL_TEXTURE0);
    GLuint output_texture = float_texture(cases, 1, nullptr);
    GLuint framebuffer = framebuffer_for(output_texture);
    GLuint vertex_array = 0;
    glGenVertexArrays(1, &vertex_array);

    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "caseInputs"), 1);
    glBindVertexArray(vertex_array);
    // A scissor box left over from draw_box would otherwise cut off most cases.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, cases, 1);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    std::vector<vec4> results(cases);
    glReadPixels(0, 0, cases, 1, GL_RGBA, GL_FLOAT, results.data());

    glDeleteVertexArrays(1, &vertex_array);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &output_texture);
    glDeleteTextures(1, &input_texture);
    glDeleteProgram(program);
    return results;
}

std::vector<vec4> evaluate(const std::vector<std::string> &pieces, const std::string &expression,
                           const std::vector<std::vector<vec4>> &inputs)
{
    std::vector<std::string> parts = pieces;
    parts.push_back("#line 1 100\n"
                    "void main()\n"
                    "{\n"
                    "    vec4 a = caseInput(0);\n"
                    "    vec4 b = caseInput(1);\n"
                    "    vec4 c = caseInput(2);\n"
                    "    fragColor = " + expression + ";\n"
                    "}\n");
    return run_cases(case_shader(parts), inputs);
}

picture_target make_picture_target(GLenum format)
{
    gpu_init();
    picture_target target;
    // Binds the new texture on the active unit, which is normally 0, so the caption has to be
    // bound after the target is made.
    target.texture = float_texture(picture_width, picture_height, nullptr, format);
    target.framebuffer = framebuffer_for(target.texture);
    glGenVertexArrays(1, &target.vertex_array);
    return target;
}

void begin_picture(const picture_target &target, GLuint program)
{
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, picture_width, picture_height);
    glUseProgram(program);
    glBindVertexArray(target.vertex_array);
    // The vertex array has no array enabled for attribute 0, so every vertex reads this constant.
    // It belongs to the context and would otherwise carry over from earlier draws.
    glVertexAttrib1f(0, 0.0f);
    glEnable(GL_SCISSOR_TEST);
}

static std::vector<float> read_red(int x, int y, int width, int height)
{
    std::vector<float> red(std::size_t(width) * height);
    // Rows must follow each other without padding: a one-pixel row is 4 bytes, which an alignment
    // of 8 would stretch past the vector's layout.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RED, GL_FLOAT, red.data());
    return red;
}

std::vector<float> draw_box(const picture_target &target, GLuint program, int x, int y, int width, int height)
{
    begin_picture(target, program);
    // The viewport still spans the whole picture, so gl_FragCoord, and with it each pixel's value,
    // is the same as in a full draw.
    glScissor(x, y, width, height);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
    return read_red(x, y, width, height);
}

std::vector<float> draw_strips(const picture_target &target, GLuint program)
{
    begin_picture(target, program);
    for (int strip = 0; strip != strip_count; strip++)
        draw_strip(strip);
    std::vector<float> bottom_up = read_red(0, 0, picture_width, picture_height);
    std::vector<float> top_down(bottom_up.size());
    // GL returns the bottom row first, so output row 0 is copied from row picture_height - 1.
    for (int row = 0; row < picture_height; row++)
        std::copy_n(bottom_up.begin() + std::ptrdiff_t(picture_height - 1 - row) * picture_width, picture_width,
                    top_down.begin() + std::ptrdiff_t(row) * picture_width);
    return top_down;
}

void bind_caption_page(const unsigned char *page)
{
    gpu_init();
    // Texture calls act on the active unit, so unit 0 is selected before the caption texture is
    // created.
    glActiveTexture(GL_TEXTURE0);
    create_caption_texture();
    upload_caption_page(page);
}

void bind_white_caption()
{
    // Static, so the page is filled once and reused by later calls; 0xff in every byte is white in
    // all channels.
    static const std::vector<unsigned char> white(std::size_t(CAPTION_ROW_BYTES) * CAPTION_HEIGHT, 0xff);
    bind_caption_page(white.data());
}
