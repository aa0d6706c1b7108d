#include "processor/AliveFlag.h"

#include <algorithm>

namespace tarrow
{

AliveFlag::AliveFlag()
{
    holders.reserve (4); // Holds are few and short: they seldom allocate
}

AliveFlag::Hold::Hold (AliveFlag& flagToHold)
    : flag (flagToHold)
{
    // Looked at under the lock that clear() lowers the flag with: a Hold either counts before
    // clear() looks for holders, or sees the flag down.
    const std::lock_guard<std::mutex> guard (flag.lock);
    if (! flag.alive.load())
        return;
    flag.holders.push_back (std::this_thread::get_id());
    held = true;
}

AliveFlag::Hold::~Hold()
{
    if (! held)
        return;
    const std::lock_guard<std::mutex> guard (flag.lock);
    flag.holders.erase (std::find (flag.holders.begin(), flag.holders.end(), std::this_thread::get_id()));
    flag.released.notify_all(); // under the lock: the waiter may destroy the flag once it returns
}

void AliveFlag::clear()
{
    const auto self = std::this_thread::get_id();
    const auto heldElsewhere = [this, self]
    { return std::any_of (holders.begin(), holders.end(), [self] (const auto& id) { return id != self; }); };

    {
        const std::lock_guard<std::mutex> guard (lock);
        alive.store (false);
        if (! heldElsewhere())
            return;
    }
    if (auto* observer = waitObserver.load())
        observer();
    std::unique_lock<std::mutex> guard (lock);
    released.wait (guard, [&heldElsewhere] { return ! heldElsewhere(); });
}

} // namespace tarrow
