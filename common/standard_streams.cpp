// SPDX-License-Identifier: GPL-3.0-or-later
// Standard streams made safe to write before the toolkit opens anything.
#include "common/standard_streams.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

void standard_streams_setup()
{
    // A launcher may start the program with a standard stream closed. The
    // next descriptor opened would then take its number, and the display
    // connection would become standard output: the timing line would be
    // written into the protocol stream and hang the program. Each closed one
    // is opened on /dev/null; open() takes the lowest free number, which is
    // that stream's own since the ones below it are open by then.
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int opened = open("/dev/null", O_RDWR);
        if (opened != -1 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
    // A pipe whose reader has gone must not kill the process before the
    // picture is done; the failed write is reported instead.
    signal(SIGPIPE, SIG_IGN);
}
