/*
 * Blocks the service's thread inside a journal job that waits on a shared future until Release
 * fulfils the promise.
 */
#include "HeldService.h"

#include "core/service/DataService.h"

#include <functional>

THeldService::THeldService(TDataService& service)
{
    std::promise<void> held;
    std::shared_future<void> release = FRelease.get_future().share();
    service.ReadJournal(nullptr, [&held, release](const TKillJournal&) {
        held.set_value();
        release.wait();
        return std::function<void()>();
    });
    held.get_future().wait();
}

THeldService::~THeldService()
{
    // A second set_value on the same promise would throw, here out of a destructor.
    if (!FReleased)
        Release();
}

void THeldService::Release()
{
    FReleased = true;
    FRelease.set_value();
}
