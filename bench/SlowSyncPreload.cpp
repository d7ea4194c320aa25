/*
 * Gets the slow-sync shim loaded by putting it first in LD_PRELOAD and replacing the process with
 * a new run of the same executable and arguments.
 */
#include "SlowSyncPreload.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

const std::atomic<long>* SlowSyncCalls()
{
    return static_cast<const std::atomic<long>*>(dlsym(RTLD_DEFAULT, "QlSlowSyncCalls"));
}

void PreloadSlowSyncShim(char** argv)
{
    if (SlowSyncCalls())
        return;
    const char* loaded = std::getenv("LD_PRELOAD");
    std::string preload = QL_SLOW_SYNC_SHIM;
    if (loaded && *loaded) {
        if (std::strstr(loaded, QL_SLOW_SYNC_SHIM))
            return; // preloaded but not found: the benchmark says so
        preload += ':';
        preload += loaded;
    }
    setenv("LD_PRELOAD", preload.c_str(), 1);
    // Comes back only on failure; the caller then runs on without the shim.
    execv("/proc/self/exe", argv);
}
