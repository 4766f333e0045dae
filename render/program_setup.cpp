// SPDX-License-Identifier: GPL-3.0-or-later
// Part of the toolkit-free core. Shader program set-up: compiles the
// embedded stages, links them into picture_program and creates the vertex
// array of the full-area quad.
#include "render/picture.h"

#include "shaders/shader_sources.h"

#include <cstdio>
#include <cstdlib>

const char *shader_log_name = "stillframe";
GLuint picture_program;
GLuint quad_vertex_array;
GLuint values_program;

// The fragment stage of a program: the window's, or one of the exporter's.
enum class fragment { window, scaled, values, shared };
static const char *real_fragment_source(fragment stage)
{
    switch (stage) {
    case fragment::scaled: return SCALED_FRAGMENT_SOURCE;
    case fragment::values: return VALUES_FRAGMENT_SOURCE;
    case fragment::shared: return SHARED_FRAGMENT_SOURCE;
    case fragment::window: break;
    }
    return FRAGMENT_SOURCE;
}

#ifdef STILLFRAME_TEST_HOOKS
#include "shaders/stand_in_sources.h"

#include <cstring>
// Test builds only; the installed program reads no environment. A vertex
// source from STILLFRAME_TEST_VERTEX_SOURCE makes the link fail (or the
// compile), STILLFRAME_TEST_PICTURE=stand_in puts a stand-in that costs
// next to nothing in place of the picture under the real entry points,
// for the tests that check the host and not the picture, and
// STILLFRAME_TEST_NO_LOG stands in for a driver that gives an empty log.
static const char *vertex_source()
{
    const char *source = getenv("STILLFRAME_TEST_VERTEX_SOURCE");
    return source ? source : VERTEX_SOURCE;
}
static const char *fragment_source(fragment stage)
{
    const char *picture = getenv("STILLFRAME_TEST_PICTURE");
    if (picture && strcmp(picture, "stand_in") == 0) {
        switch (stage) {
        case fragment::window: return STAND_IN_FRAGMENT_SOURCE;
        case fragment::scaled: return STAND_IN_SCALED_FRAGMENT_SOURCE;
        case fragment::values: return STAND_IN_VALUES_FRAGMENT_SOURCE;
        case fragment::shared: return STAND_IN_SHARED_FRAGMENT_SOURCE;
        }
    }
    return real_fragment_source(stage);
}
static bool log_withheld()
{
    return getenv("STILLFRAME_TEST_NO_LOG") != nullptr;
}
#else
static const char *vertex_source()
{
    return VERTEX_SOURCE;
}
static const char *fragment_source(fragment stage)
{
    return real_fragment_source(stage);
}
static bool log_withheld()
{
    return false;
}
#endif

using get_parameter = void (*)(GLuint, GLenum, GLint *);
using get_log = void (*)(GLuint, GLsizei, GLsizei *, GLchar *);

// Writes the GL info log of a failed shader or program. A driver may give
// an empty log; a line naming the failure stands in for it.
static void report_log(FILE *stream, GLuint object, get_parameter parameter, get_log log, const char *failure)
{
    GLint length = 0;
    parameter(object, GL_INFO_LOG_LENGTH, &length);
    if (length > 1 && !log_withheld()) {
        char *text = static_cast<char *>(malloc(size_t(length)));
        log(object, length, nullptr, text);
        fprintf(stream, "%s\n", text);
    } else {
        fprintf(stream, "%s: %s (the driver gave no log)\n", shader_log_name, failure);
    }
}

// Compiles one stage; 0 after reporting its log.
static GLuint compile_stage(FILE *stream, GLenum type, const char *source, const char *failure)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != 0)
        return shader;
    report_log(stream, shader, glGetShaderiv, glGetShaderInfoLog, failure);
    return 0;
}

// Links a program from the vertex stage and this fragment stage; 0 after
// reporting the log.
static GLuint build_program(FILE *stream, fragment stage)
{
    // Fragment first: on a driver short of the needed GL version its log is
    // the one that shows, and the vertex stage is never compiled.
    GLuint fragment =
        compile_stage(stream, GL_FRAGMENT_SHADER, fragment_source(stage), "the fragment shader failed to compile");
    if (!fragment)
        return 0;
    GLuint vertex = compile_stage(stream, GL_VERTEX_SHADER, vertex_source(), "the vertex shader failed to compile");
    if (!vertex)
        return 0;

    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0) {
        report_log(stream, program, glGetProgramiv, glGetProgramInfoLog, "the shader program failed to link");
        return 0;
    }
    return program;
}

bool program_setup(FILE *stream, picture_stage stage)
{
    switch (stage) {
    case picture_stage::own_size: picture_program = build_program(stream, fragment::window); break;
    case picture_stage::scaled: picture_program = build_program(stream, fragment::scaled); break;
    case picture_stage::shared:
        values_program = build_program(stream, fragment::values);
        if (!values_program)
            return false;
        picture_program = build_program(stream, fragment::shared);
        break;
    }
    if (!picture_program)
        return false;

    // The quad's corners come from gl_VertexID: no buffer, no attribute array.
    glGenVertexArrays(1, &quad_vertex_array);
    return true;
}
