#include "processor/MessageThreadWakeUp.h"

#if JUCE_LINUX
 #include <sys/eventfd.h>
 #include <unistd.h>
#endif

#include <cstdint>

namespace tarrow
{

namespace
{
// How often the fallback looks for requests.
constexpr int pollIntervalMs = 10;
} // namespace

/** The eventfd and its place in the event loop. The loop's callback holds it too, so what is left
    to do on the message thread when the owner goes (leaving the loop, closing) can run after the
    owner is gone. */
struct MessageThreadWakeUp::Descriptor
{
    int fd = -1;
    bool registered = false; // message thread
    std::atomic<MessageThreadWakeUp*> owner { nullptr };

    /** Message thread: starts watching the descriptor, unless its owner went first. */
    static void attach (const std::shared_ptr<Descriptor>& d)
    {
#if JUCE_LINUX
        if (d->owner.load() == nullptr || d->registered || d->fd < 0)
            return;
        d->registered = true;
        juce::LinuxEventLoop::registerFdCallback (d->fd, [d] (int) { readable (*d); });
#else
        juce::ignoreUnused (d);
#endif
    }

    /** Message thread (or any, once there is no loop): stops watching and closes. */
    static void release (const std::shared_ptr<Descriptor>& d)
    {
#if JUCE_LINUX
        if (d->registered)
            juce::LinuxEventLoop::unregisterFdCallback (d->fd);
        d->registered = false;
        if (d->fd >= 0)
            ::close (d->fd);
        d->fd = -1;
#else
        juce::ignoreUnused (d);
#endif
    }

    /** Message thread, when the descriptor has something to read: takes every request at once. */
    static void readable (Descriptor& d)
    {
#if JUCE_LINUX
        std::uint64_t requests = 0;
        [[maybe_unused]] const auto bytes = ::read (d.fd, &requests, sizeof requests);
#endif
        if (auto* owner = d.owner.load())
        {
            owner->wakeCount.fetch_add (1, std::memory_order_relaxed);
            owner->function();
        }
    }
};

MessageThreadWakeUp::MessageThreadWakeUp (std::function<void()> functionToRun)
    : function (std::move (functionToRun)),
      poller ([this] { lookForRequests(); })
{
#if JUCE_LINUX
    // The loop's descriptors are changed on the message thread; from elsewhere the change is posted.
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
    {
        const auto fd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (fd >= 0)
        {
            descriptor = std::make_shared<Descriptor>();
            descriptor->fd = fd;
            descriptor->owner = this;
            if (messageManager->isThisTheMessageThread())
            {
                Descriptor::attach (descriptor);
            }
            else if (! juce::MessageManager::callAsync ([d = descriptor] { Descriptor::attach (d); }))
            {
                Descriptor::release (descriptor);
                descriptor = nullptr;
            }
        }
    }
#endif

    if (descriptor == nullptr)
        poller.startTimer (pollIntervalMs);
}

MessageThreadWakeUp::~MessageThreadWakeUp()
{
    poller.stopTimer();
    if (descriptor == nullptr)
        return;

    descriptor->owner = nullptr;
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread()
        || ! juce::MessageManager::callAsync ([d = descriptor] { Descriptor::release (d); }))
        Descriptor::release (descriptor);
}

void MessageThreadWakeUp::wakeUp() noexcept
{
#if JUCE_LINUX
    if (descriptor != nullptr)
    {
        // One write(2) to a counter: no allocation, no lock; the loop reads it on the message thread.
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (descriptor->fd, &one, sizeof one);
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
