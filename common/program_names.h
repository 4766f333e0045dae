// SPDX-License-Identifier: GPL-3.0-or-later
// How a line of advice names one of the programs for the user to run: by
// its bare name where the shell's PATH finds that very file, else by the
// path it was run by (build/stillframe-export, before an install has put
// it on PATH), quoted for the shell.
#pragma once

#include <string>

// Keeps how the running program was run (its argv[0]), the folder it was
// run from and PATH: called once, first thing in main, on the main thread.
// The calls below may then come from any thread.
void program_names_setup(const char *argv0);

// The program NAME that lies beside the running one, for a line pasted
// into the shell that ran it: NAME where the running program was found
// through PATH, where PATH finds that very file, or where there is none
// beside it; else its path in the form the running program's was given
// (build/stillframe-export beside build/stillframe).
std::string command_beside(const char *name);

// The running program itself, whose installed name is NAME, for the same:
// NAME where PATH finds this very file, else the path it was run by.
std::string command_self(const char *name);

// The same for a line run from elsewhere, later (an autostart entry):
// NAME where PATH finds this very file, else its absolute path.
std::string command_self_anywhere(const char *name);
// The same, unquoted, for a line with quoting rules of its own (an
// autostart entry's Exec key).
std::string path_self_anywhere(const char *name);
