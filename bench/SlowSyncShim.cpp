// Preloaded into the kill-stall benchmark (LD_PRELOAD): every fdatasync and fsync first sleeps
// 50 ms, as a slow or busy disk would make it wait, then does the real call.

#include <dlfcn.h>
#include <time.h>

#include <atomic>

namespace {

using TSyncCall = int (*)(int);

void SlowDisk()
{
    timespec pause{0, 50'000'000};
    while (nanosleep(&pause, &pause) != 0) {
    }
}

TSyncCall Real(const char* name)
{
    return reinterpret_cast<TSyncCall>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

// Read by the benchmark through dlsym: proof that the shim is in place, and how many syncs a
// kill costs.
__attribute__((visibility("default"))) std::atomic<long> QlSlowSyncCalls{0};

__attribute__((visibility("default"))) int fdatasync(int fd)
{
    static const TSyncCall real = Real("fdatasync");
    ++QlSlowSyncCalls;
    SlowDisk();
    return real(fd);
}

__attribute__((visibility("default"))) int fsync(int fd)
{
    static const TSyncCall real = Real("fsync");
    ++QlSlowSyncCalls;
    SlowDisk();
    return real(fd);
}
}
