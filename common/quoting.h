// SPDX-License-Identifier: GPL-3.0-or-later
// Text from outside (a name, an argument, a path) as the programs' messages
// show it, for a shell to read back as itself.
#pragma once

#include <string>

// As it is where a shell would read it back so, else quoted as the
// shell-escape style of ls quotes it ('a'$'\n''b.jpg'), and cut past a
// thousand bytes.
std::string quoted(const std::string &text);
