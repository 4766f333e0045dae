// SPDX-License-Identifier: GPL-3.0-or-later
// Process entry. The program takes no arguments: nothing of the command line
// is passed on, not even to the toolkit.
#include "app/app.h"

int main()
{
    app_start();
}
