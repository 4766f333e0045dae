// SPDX-License-Identifier: GPL-3.0-or-later
// The exporter: the picture drawn offscreen into an 8-bit grey PNG. Its
// pieces: the command line, the output file, the PNG, the progress line,
// and the drawing, which the wallpaper program shares (all but the command
// line are the exporter's library).
#pragma once

#include "common/quoting.h"

#include <cstdio>
#include <string>

// The running program's name, for its lines and its progress line: each
// program that links the exporter's library defines its own.
extern const char *const program_name;
// The lines of --version on standard output, naming program_name: the
// version, the licence, and the renderer the picture is drawn with (or why
// there is none). Both programs print them alike.
void print_version();

struct export_options {
    std::string output = "stillframe.png"; // "-" for standard output
    int width = 1920;                      // any size, at least 16x9
    int height = 1080;
    std::string size_argument;             // -s as given, for messages
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// Parses the command line: the options, and at most one plain argument,
// the output, in place of -o. On a bad option or argument it writes the
// reason and a usage line on standard error and returns false; so too,
// with a line on how to convert, for an output named for another image
// format than PNG. A size past what an int holds is taken as INT_MAX, for
// the driver's limit to refuse.
bool parse_options(int argc, char **argv, export_options &options);
void print_help(FILE *stream);
// Whether the size is within what the driver draws, largest a side; where
// it is not, the line that says so, naming the limit and the renderer.
bool size_within(const export_options &options, int largest, const char *renderer);

// User input as a message shows it: quoted() of common/quoting.h.

// The output. A regular file or a new name: a temporary file in the
// target's directory, renamed into place only when complete, so that a
// failed or interrupted export never leaves half a file nor clobbers an
// existing one; a replaced file keeps its mode (and owner, for root), and
// a link there is replaced, not followed. A device, a pipe or /dev/stdout:
// written in place. Or standard output, which must not be a terminal.
// output_open fails at once for what cannot be written. SIGINT, SIGTERM
// and SIGHUP delete the temporary file before the process ends. Each
// returns false with the reason in error.
bool output_open(const std::string &path, std::string &error);
FILE *output_stream();
// Whether the picture goes to standard output, as "-" or by another name
// (/dev/stdout): the timing line must not go there too.
bool output_is_standard_output();
// The whole picture written: flushed, and a file on disk under its
// temporary name. Then the file takes the target's name, or is abandoned
// (deleted, an existing file left as it was).
bool output_complete(std::string &error);
bool output_commit(std::string &error);
void output_abandon();
// "cannot write NAME: REASON" for the output, the reason errno's where it
// is set, else the one given.
std::string output_write_error(const std::string &otherwise);

// An 8-bit grey PNG of width x height written as its rows come, from the
// top down: the header (with the sRGB colour space, the program and its
// version, and no time), count rows of width bytes at a time, the end. Each
// returns false with libpng's reason; after a failure nothing more is
// written.
bool png_start(FILE *stream, int width, int height, std::string &error);
bool png_rows(const unsigned char *rows, int count, int width, std::string &error);
bool png_finish(std::string &error);

// The progress line on standard error, redrawn after each strip when
// enabled (standard error a terminal, no -q), and cleared at the end or
// when a signal ends the run.
void progress_start(bool enabled);
void progress_update(int done, int total);
void progress_clear();

// The picture at width x height, drawn on the current GL context a strip at
// a time and written as a PNG into the opened output: the pass, each
// strip's rows as it is finished, the progress line when enabled. False
// when the shader program does not build (its log written on standard
// error, error empty) or the output cannot be written (error says why).
bool export_picture(int width, int height, bool progress, std::string &error);
