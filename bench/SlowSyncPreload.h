#pragma once

#include <atomic>

// Puts the slow-sync shim built beside the benchmarks (SlowSyncShim.cpp: every fdatasync and
// fsync takes 50 ms more) in place and starts the program again with it, once; returns when
// the shim is in place, or when it was asked for and still is not (SlowSyncCalls then says
// so). Call first thing in main, before any thread starts.
void PreloadSlowSyncShim(char** argv);
// The shim's count of syncs so far; nullptr without the shim.
const std::atomic<long>* SlowSyncCalls();
