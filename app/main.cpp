// SPDX-License-Identifier: GPL-3.0-or-later
// Process entry. The program takes no arguments: nothing of the command line
// is passed on, not even to the toolkit. Only how it was run is kept, for
// the advice to name the exporter beside it as the user can run it.
#include "app/app.h"
#include "common/program_names.h"

int main(int, char **argv)
{
    program_names_setup(argv[0]);
    app_start();
}
