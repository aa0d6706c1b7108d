/*
 * Runs one HTTP GET on the calling thread while a watchdog thread cancels the stream once the
 * deadline passes or keepRunning turns false. The constructor starts the watchdog. The destructor
 * sets done under the mutex, wakes the watchdog and joins it before the stream is destroyed. The
 * watchdog sets cancelled, and open and readAll read it to report a cut-off request.
 */
#include "update/UpdateRequest.h"

namespace tarrow
{

UpdateRequest::UpdateRequest (const juce::URL& endpoint, const std::atomic<bool>& keepRunningFlag, int timeoutMs)
    : stream (endpoint, false),
      keepRunning (keepRunningFlag),
      deadline (std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs))
{
    // With no redirects followed, a 3xx reply comes back as its own status, and open rejects it.
    stream.withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (0);
    // Started last, once stream, deadline and keepRunning are set, because watch reads all three.
    watchdog = std::thread ([this] { watch(); });
}

UpdateRequest::~UpdateRequest()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        done = true;
    }
    wake.notify_all();
    watchdog.join();
}

void UpdateRequest::watch()
{
    std::unique_lock<std::mutex> lock (mutex);
    while (! done)
    {
        if (std::chrono::steady_clock::now() >= deadline || ! keepRunning.load())
        {
            cancelled = true;
            stream.cancel(); // wakes a blocked connect or read
            return;
        }
        // Polls every 20 ms, or wakes at once when the destructor notifies; wait_for releases the
        // mutex while it waits.
        wake.wait_for (lock, std::chrono::milliseconds (20));
    }
}

bool UpdateRequest::open()
{
    // cancelled is checked even after a successful connect, because the cancel may arrive just
    // after it.
    if (! stream.connect (nullptr) || cancelled)
        return false;

    const auto status = stream.getStatusCode();
    return status >= 200 && status < 300;
}

std::optional<std::string> UpdateRequest::readAll()
{
    std::string body;
    char buffer[4096];

    while (! stream.isExhausted() && ! cancelled)
    {
        const auto n = stream.read (buffer, (int) sizeof (buffer));
        if (n <= 0)
            break;
        // The size is checked before appending, so the body never grows past maxReplyBytes: with
        // 4096-byte reads, a 70000-byte reply fails on the read that would pass 65536.
        if (body.size() + (size_t) n > (size_t) maxReplyBytes)
            return {};
        body.append (buffer, (size_t) n);
    }

    // A loop that stopped on a zero read still fails here if the stream reports an error or was
    // cancelled.
    if (cancelled || stream.isError())
        return {};
    return body;
}

} // namespace tarrow
