#pragma once

#include <future>

class TDataService;

// Holds the data service's thread as a slow disk holds it: every job asked for after it waits
// until it is let go. Made on the thread that asks the service for its jobs; it returns once
// the hold has begun.
class THeldService
{
public:
    explicit THeldService(TDataService& service);
    // Lets go, unless Release did.
    ~THeldService();
    THeldService(const THeldService&) = delete;
    THeldService& operator=(const THeldService&) = delete;

    // From any thread, once.
    void Release();

private:
    std::promise<void> FRelease;
    bool FReleased = false;
};
