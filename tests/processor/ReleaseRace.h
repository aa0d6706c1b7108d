#pragma once

#include "processor/AliveFlag.h"

#include <atomic>
#include <functional>
#include <thread>

namespace tarrow::test
{

/** Puts a host thread's release of an object exactly into work that the message thread runs for
    that object, without luck: the work, once it runs, calls atWork(), which lets the host thread
    release the object and returns when the release has either ended (the object went while its
    work ran) or stopped to wait for the work (AliveFlag's observer). One at a time. */
class ReleaseRace
{
public:
    ReleaseRace()
    {
        releaseWaits = false;
        AliveFlag::waitObserver = [] { releaseWaits = true; };
    }

    ~ReleaseRace()
    {
        giveUp();
        if (host.joinable())
            host.join();
        AliveFlag::waitObserver = nullptr;
    }

    /** Starts the host thread, which runs release once the work runs. */
    void startHost (std::function<void()> release)
    {
        host = std::thread (
            [this, release = std::move (release)]
            {
            while (! working.load() && ! givenUp.load())
                std::this_thread::yield();
            if (givenUp.load())
                return;
            release();
            released = true;
        });
    }

    /** From the work, on the message thread. Returns true when the object was released before
        the work went on, that is while it ran. */
    bool atWork()
    {
        working = true;
        while (! released.load() && ! releaseWaits.load())
            std::this_thread::yield();
        const auto goneWhileWorking = released.load();
        workEnded = true;
        return goneWhileWorking;
    }

    bool hasWorkEnded() const noexcept { return workEnded.load(); }

    /** Waits for the host thread; a host that still waits for the work gives up first. */
    void finish()
    {
        giveUp();
        if (host.joinable())
            host.join();
    }

    bool wasReleased() const noexcept { return released.load(); }

private:
    void giveUp() { givenUp = true; }

    static inline std::atomic<bool> releaseWaits { false };
    std::atomic<bool> working { false }, released { false }, workEnded { false }, givenUp { false };
    std::thread host;
};

} // namespace tarrow::test
