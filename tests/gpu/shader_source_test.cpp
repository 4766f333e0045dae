// SPDX-License-Identifier: GPL-3.0-or-later
// The embedded shader sources: their interface, and compiler messages that
// point at the right file and line.
#include "gpu/gpu_harness.h"

#include "shaders/shader_sources.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

TEST(ShaderSources, VersionsAndInterface)
{
    // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
    // test: nothing may come before the version directive.
    EXPECT_EQ(std::string(VERTEX_SOURCE).rfind("#version 430\n", 0), 0u);
    EXPECT_EQ(std::string(FRAGMENT_SOURCE).rfind("#version 420\n", 0), 0u);
    std::string log;
    GLuint program = build_program(FRAGMENT_SOURCE, &log);
    ASSERT_NE(program, 0u) << log;
    // The location is -1 for a uniform that is not active, so one declared but never used in the
    // linked program fails here too.
    EXPECT_GE(glGetUniformLocation(program, "captionTexture"), 0);
    EXPECT_EQ(glGetFragDataLocation(program, "fragColor"), 0);
    // Starts at a value the check rejects, so a query that writes nothing cannot pass.
    GLint inputs = -1;
    glGetProgramInterfaceiv(program, GL_PROGRAM_INPUT, GL_ACTIVE_RESOURCES, &inputs);
    EXPECT_EQ(inputs, 1) << "the vertex stage reads gl_VertexID only";
}

// Shader files with their source string numbers, the same in every stage,
// and the stage each is checked in.
struct shader_file {
    const char *name;
    // Number 0 occurs twice, for vertex and interface, which is unambiguous because the two are
    // looked up in different stages.
    int number;
    const char *stage;
};
const shader_file shader_files[] = {
    {"vertex", 0, VERTEX_SOURCE},
    {"interface", 0, FRAGMENT_SOURCE},
    {"primitives", 1, FRAGMENT_SOURCE},
    {"scene", 2, FRAGMENT_SOURCE},
    {"shading", 3, FRAGMENT_SOURCE},
    {"composition", 4, FRAGMENT_SOURCE},
    {"taps", 5, FRAGMENT_SOURCE},
    {"mode_filter", 6, FRAGMENT_SOURCE},
    {"filter", 7, FRAGMENT_SOURCE},
    {"caption", 8, FRAGMENT_SOURCE},
    {"output", 9, FRAGMENT_SOURCE},
    {"scaled_interface", 10, SCALED_FRAGMENT_SOURCE},
    {"output_scaled", 11, SCALED_FRAGMENT_SOURCE},
    {"picture_values", 12, VALUES_FRAGMENT_SOURCE},
    {"output_shared", 13, SHARED_FRAGMENT_SOURCE},
    {"mode_filter_sorted", 14, SHARED_FRAGMENT_SOURCE},
    {"tap_positions", 15, SCALED_FRAGMENT_SOURCE},
    {"scaled_filter", 16, SCALED_FRAGMENT_SOURCE},
};

// A final newline adds no empty last line, and lines come without their newline, so they compare
// directly with literals.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Plants an #error at a known line of each file's embedded copy, compiles the stage and looks for
// that file's number and line in the log. A failed ASSERT ends the whole loop, leaving later files
// unchecked.
TEST(ShaderSources, CompilerMessagesNameTheFileAndLine)
{
    for (auto [file_name, number, stage] : shader_files) {
        std::string name = file_name;
        SCOPED_TRACE(name + ".glsl");
        std::ifstream file(std::string(STILLFRAME_SOURCE_DIR) + "/shaders/" + name + ".glsl");
        ASSERT_TRUE(file) << "cannot read the shader file";
        std::stringstream text;
        text << file.rdbuf();
        auto file_lines = lines_of(text.str());
        // The file's first blank line becomes an #error: line numbers stay.
        int blank = 0;
        while (blank < int(file_lines.size()) && !file_lines[blank].empty())
            blank++;
        ASSERT_LT(blank, int(file_lines.size())) << "no blank line to put the error on";

        bool vertex = name == "vertex";
        auto source = lines_of(stage);
        std::size_t marker = 0;
        int first_line = 0;
        for (; marker < source.size(); marker++) {
            if (source[marker] == "#line 1 " + std::to_string(number))
                first_line = 1;
            if (source[marker] == "#line 2 " + std::to_string(number))
                first_line = 2;
            if (first_line)
                break;
        }
        ASSERT_NE(first_line, 0) << "no #line directive for this file";
        std::size_t at = marker + 1 + (blank + 1 - first_line);
        ASSERT_LT(at, source.size());
        ASSERT_EQ(source[at], "") << "the embedded text differs from the file";
        source[at] = "#error marker";
        std::string joined;
        for (const std::string &line : source)
            joined += line + "\n";

        gpu_init();
        GLuint shader = glCreateShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
        const char *text_pointer = joined.c_str();
        // Passed as one string, so the numbers in messages come from the #line directives alone.
        glShaderSource(shader, 1, &text_pointer, nullptr);
        glCompileShader(shader);
        GLint compiled = 1;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        EXPECT_EQ(compiled, 0);
        char log[4096] = "";
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        glDeleteShader(shader);
        std::string expected = std::to_string(number) + ":" + std::to_string(blank + 1) + "(";
        EXPECT_NE(std::string(log).find(expected), std::string::npos)
            << "expected a message at " << expected << " in:\n" << log;
    }
}

} // namespace
