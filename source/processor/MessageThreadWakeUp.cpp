#include "processor/MessageThreadWakeUp.h"

#include "processor/AliveFlag.h"

#if JUCE_LINUX
 #include <sys/eventfd.h>
 #include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tarrow
{

namespace
{
// How often the fallback looks for requests.
constexpr int pollIntervalMs = 10;

/** Runs the function on the message thread: now when this is it, else posted. False when it can
    be neither (the message manager is going). */
template <typename Function>
bool onMessageThread (Function&& function)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr)
        return false;
    if (messageManager->isThisTheMessageThread())
    {
        function();
        return true;
    }
    return juce::MessageManager::callAsync (std::forward<Function> (function));
}
} // namespace

/** One wake-up's flag, which the descriptor looks at; it outlives the wake-up while the message
    thread may still look. */
struct MessageThreadWakeUp::Request
{
    explicit Request (MessageThreadWakeUp& wakeUp)
        : owner (wakeUp)
    {
    }

    MessageThreadWakeUp& owner; // used only under a hold of ownerAlive
    AliveFlag ownerAlive;       // cleared first by the owner's destructor
    std::atomic<bool> raised { false };
};

/** The eventfd that every wake-up of the process shares while any exists, and its place in the
    event loop. The loop's callback holds it too, so it stays open while it is watched. */
struct MessageThreadWakeUp::Descriptor : std::enable_shared_from_this<Descriptor>
{
    int fd = -1;
    bool watched = false; // message thread
#if JUCE_LINUX
    pid_t process = ::getpid(); // the process that made it
#endif

    std::mutex requestsLock;
    std::vector<std::shared_ptr<Request>> requests; // requestsLock

    ~Descriptor()
    {
#if JUCE_LINUX
        if (fd >= 0)
            ::close (fd);
#endif
    }

    /** False in a process forked from the one that made the descriptor: the child's copy of the
        descriptor is the parent's eventfd, which the child must neither drain nor raise. */
    bool belongsToThisProcess() const noexcept
    {
#if JUCE_LINUX
        return process == ::getpid();
#else
        return true;
#endif
    }

    static std::mutex& processLock()
    {
        static std::mutex lock;
        return lock;
    }

    /** The descriptor the process's wake-ups share now (processLock). */
    static std::weak_ptr<Descriptor>& current()
    {
        static std::weak_ptr<Descriptor> descriptor;
        return descriptor;
    }

    /** Adds a request to the shared descriptor, making it (and having the message thread watch
        it) for the first; nullptr when there is no descriptor to be had. */
    static std::shared_ptr<Descriptor> join (const std::shared_ptr<Request>& request)
    {
#if JUCE_LINUX
        std::shared_ptr<Descriptor> descriptor;
        bool made = false;
        {
            const std::lock_guard<std::mutex> processGuard (processLock());
            descriptor = current().lock();
            if (descriptor == nullptr || ! descriptor->belongsToThisProcess())
            {
                const auto fd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
                if (fd < 0)
                    return nullptr;
                descriptor = std::make_shared<Descriptor>();
                descriptor->fd = fd;
                current() = descriptor;
                made = true;
            }
            const std::lock_guard<std::mutex> guard (descriptor->requestsLock);
            descriptor->requests.push_back (request);
        }
        if (made && ! onMessageThread ([descriptor] { descriptor->watch(); }))
        {
            leave (descriptor, *request);
            return nullptr;
        }
        return descriptor;
#else
        juce::ignoreUnused (request);
        return nullptr;
#endif
    }

    /** Takes a request away; with the last, the descriptor is retired (a later wake-up makes a new
        one) and the message thread stops watching it. */
    static void leave (const std::shared_ptr<Descriptor>& descriptor, const Request& request)
    {
        bool last = false;
        {
            const std::lock_guard<std::mutex> processGuard (processLock());
            const std::lock_guard<std::mutex> guard (descriptor->requestsLock);
            auto& requests = descriptor->requests;
            requests.erase (std::remove_if (requests.begin(), requests.end(),
                                            [&request] (const auto& r) { return r.get() == &request; }),
                            requests.end());
            last = requests.empty();
            if (last && current().lock() == descriptor)
                current().reset();
        }
        if (last && ! onMessageThread ([descriptor] { descriptor->unwatch(); }))
            descriptor->unwatch(); // no message thread left to do it: the loop goes with it
    }

    /** Message thread. */
    void watch()
    {
#if JUCE_LINUX
        if (watched || fd < 0)
            return;
        watched = true;
        juce::LinuxEventLoop::registerFdCallback (fd, [self = shared_from_this()] (int) { self->readable(); });
#endif
    }

    /** Message thread (or any, once there is no message thread). */
    void unwatch()
    {
#if JUCE_LINUX
        if (watched)
            juce::LinuxEventLoop::unregisterFdCallback (fd);
        watched = false;
        if (fd >= 0)
            ::close (fd);
        fd = -1;
#endif
    }

    /** Message thread, when the descriptor has something to read: runs the function of every
        wake-up whose flag is up, outside the lock, so that a function may make or destroy
        wake-ups. */
    void readable()
    {
#if JUCE_LINUX
        if (! belongsToThisProcess())
        {
            // A forked child running the loop it inherited: reading here would take the parent's
            // request, whose flag the parent keeps raised and never writes for again. Only stop
            // watching (the poll would find the parent's count again and again).
            juce::LinuxEventLoop::unregisterFdCallback (fd);
            watched = false;
            return;
        }
        std::uint64_t count = 0;
        [[maybe_unused]] const auto bytes = ::read (fd, &count, sizeof count);
#endif
        std::vector<std::shared_ptr<Request>> raised;
        {
            const std::lock_guard<std::mutex> guard (requestsLock);
            for (const auto& request : requests)
                if (request->raised.exchange (false))
                    raised.push_back (request);
        }
        for (const auto& request : raised)
        {
            // Held while the function runs: a destructor on another thread waits until it has
            // returned, and one that began before keeps it from starting.
            const AliveFlag::Hold hold (request->ownerAlive);
            if (! hold)
                continue;
            request->owner.wakeCount.fetch_add (1, std::memory_order_relaxed);
            request->owner.function();
        }
    }
};

MessageThreadWakeUp::MessageThreadWakeUp (std::function<void()> functionToRun)
    : function (std::move (functionToRun)),
      poller ([this] { lookForRequests(); })
{
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        request = std::make_shared<Request> (*this);
        descriptor = Descriptor::join (request);
        if (descriptor == nullptr)
            request = nullptr;
    }

    if (descriptor == nullptr)
        poller.startTimer (pollIntervalMs);
}

MessageThreadWakeUp::~MessageThreadWakeUp()
{
    poller.stopTimer();
    if (descriptor == nullptr)
        return;
    request->ownerAlive.clear(); // waits for a run of the function on the message thread
    Descriptor::leave (descriptor, *request);
}

void MessageThreadWakeUp::wakeUp() noexcept
{
#if JUCE_LINUX
    if (descriptor != nullptr)
    {
        // An atomic flag and, when it was down, one write(2) to a counter (after a getpid(2): a
        // forked child leaves its parent's counter alone): no allocation, no lock.
        if (! request->raised.exchange (true) && descriptor->belongsToThisProcess())
        {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write (descriptor->fd, &one, sizeof one);
        }
        return;
    }
#endif
    requested.store (true);
}

void MessageThreadWakeUp::lookForRequests()
{
    wakeCount.fetch_add (1, std::memory_order_relaxed);
    if (requested.exchange (false))
        function();
}

bool MessageThreadWakeUp::isEventDriven() const noexcept
{
    return descriptor != nullptr;
}

} // namespace tarrow
