#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tarrow
{

/** Says whether an object is still there for the work that it handed to other threads (posted
    tasks, dialogs' answers, a worker's reply), and keeps it there while such work uses it.

    The work shares the flag (a std::shared_ptr) and takes a Hold before it touches the object; the
    object's destructor calls clear() first, which lowers the flag, so that no Hold is taken any
    more, and waits until every Hold taken on another thread is given back. Looking at the flag
    alone is not enough for work that uses the object: the destructor may run on another thread
    between the look and the use.

    A Hold taken on the thread that calls clear() (the object destroyed from inside work that holds
    it) is not waited for, which would never end; such work must not use the object once the call
    that destroyed it returns. Nothing that holds may wait for the destroying thread. */
class AliveFlag
{
public:
    AliveFlag();

    /** Any thread: whether the object is still there. Enough for work that only stops early when
        the object goes (a worker that the destructor joins); work that uses the object holds. */
    bool load() const noexcept { return alive.load(); }

    /** The flag itself, for code that takes a plain one. */
    const std::atomic<bool>& asAtomic() const noexcept { return alive; }

    /** While it exists, and when it was made while the flag stood, the object stays. */
    class Hold
    {
    public:
        explicit Hold (AliveFlag& flag);
        ~Hold();

        /** True when the object was still there: the holder may use it. */
        explicit operator bool() const noexcept { return held; }

    private:
        AliveFlag& flag;
        bool held = false;

        JUCE_DECLARE_NON_COPYABLE (Hold)
    };

    /** The object's destructor, before anything else: lowers the flag and waits until the Holds
        taken on other threads are given back. Calling it again does nothing more. */
    void clear();

    /** For tests: called, when set, on the thread in clear() just before it waits for a holder,
        so that a test can let the holder go on at exactly that point. */
    static inline std::atomic<void (*)()> waitObserver { nullptr };

private:
    std::atomic<bool> alive { true };
    std::mutex lock;
    std::condition_variable released;
    std::vector<std::thread::id> holders; // lock; one entry per Hold

    JUCE_DECLARE_NON_COPYABLE (AliveFlag)
};

} // namespace tarrow
