// Loaded with LD_PRELOAD: fdatasync waits 50 ms before doing its work, as on a slow disk.

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

extern "C" int fdatasync(int fd)
{
    timespec pause{0, 50'000'000};
    while (nanosleep(&pause, &pause) != 0) {
    }
    return int(syscall(SYS_fdatasync, fd));
}
