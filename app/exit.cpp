// The single exit path of the process.
#include "app/app.h"

#include <cstdio>
#include <sys/syscall.h>
#include <unistd.h>

void app_exit(int status)
{
    // exit_group skips stdio's own flush at exit; without this a timing line
    // or shader log written to a file or pipe would be lost in the buffer.
    fflush(stdout);
    syscall(SYS_exit_group, status);
    __builtin_unreachable();
}
