// SPDX-License-Identifier: GPL-3.0-or-later
// Part of the toolkit-free core. Shader program set-up: compiles the
// embedded stages, links them into picture_program and creates the vertex
// array of the full-area quad.
#include "render/picture.h"

#include "shaders/shader_sources.h"

#include <cstdio>
#include <cstdlib>

GLuint picture_program;
GLuint quad_vertex_array;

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
static const char *fragment_source(picture_stage stage)
{
    const char *picture = getenv("STILLFRAME_TEST_PICTURE");
    if (picture && strcmp(picture, "stand_in") == 0)
        return stage == picture_stage::scaled ? STAND_IN_SCALED_FRAGMENT_SOURCE : STAND_IN_FRAGMENT_SOURCE;
    return stage == picture_stage::scaled ? SCALED_FRAGMENT_SOURCE : FRAGMENT_SOURCE;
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
static const char *fragment_source(picture_stage stage)
{
    return stage == picture_stage::scaled ? SCALED_FRAGMENT_SOURCE : FRAGMENT_SOURCE;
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
        fprintf(stream, "stillframe: %s (the driver gave no log)\n", failure);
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

bool program_setup(FILE *stream, picture_stage stage)
{
    // Fragment first: on a driver short of the needed GL version its log is
    // the one that shows, and the vertex stage is never compiled.
    GLuint fragment =
        compile_stage(stream, GL_FRAGMENT_SHADER, fragment_source(stage), "the fragment shader failed to compile");
    if (!fragment)
        return false;
    GLuint vertex = compile_stage(stream, GL_VERTEX_SHADER, vertex_source(), "the vertex shader failed to compile");
    if (!vertex)
        return false;

    picture_program = glCreateProgram();
    glAttachShader(picture_program, vertex);
    glAttachShader(picture_program, fragment);
    glLinkProgram(picture_program);
    GLint linked = 0;
    glGetProgramiv(picture_program, GL_LINK_STATUS, &linked);
    if (linked == 0) {
        report_log(stream, picture_program, glGetProgramiv, glGetProgramInfoLog, "the shader program failed to link");
        return false;
    }

    // The quad's corners come from gl_VertexID: no buffer, no attribute array.
    glGenVertexArrays(1, &quad_vertex_array);
    return true;
}
