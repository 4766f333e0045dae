// SPDX-License-Identifier: GPL-3.0-or-later
// The timing line both programs print when the picture is finished.
#include "common/standard_streams.h"

#include <cerrno>
#include <cstring>

bool write_timing_line(FILE *stream, double seconds, const char *program)
{
    errno = 0;
    bool written = fprintf(stream, "render time: %f\n", seconds) >= 0;
    written = fflush(stream) == 0 && written;
    if (!written)
        fprintf(stderr, "%s: the render time could not be written: %s\n", program, strerror(errno));
    return written;
}
