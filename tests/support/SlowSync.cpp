// Loaded with LD_PRELOAD: once the program has called SlowSyncStart (found with dlsym), every
// fdatasync waits 50 ms before doing its work, as on a slow disk. Before that syncs run at the
// disk's own speed: a crash test never kills its child during start-up, so the start-up's
// syncs are not waited for.

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<bool> Slow{false};

} // namespace

extern "C" {

void SlowSyncStart()
{
    Slow = true;
}

int fdatasync(int fd)
{
    if (Slow) {
        timespec pause{0, 50'000'000};
        while (nanosleep(&pause, &pause) != 0) {
        }
    }
    return int(syscall(SYS_fdatasync, fd));
}
}
