#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tarrow
{

/** One GET of the update endpoint with a hard bound on the whole exchange.

    The connection time-out alone does not bound a server that accepts and then stalls, and the
    processor's destructor waits for the worker that runs this request. So a watchdog cancels the
    request when the time limit passes or when keepRunning turns false (the processor is going
    away), whichever comes first. Redirects are not followed, TLS certificates are verified (the
    transport's default), and the reply is read up to a size limit. */
class UpdateRequest
{
public:
    static constexpr int defaultTimeoutMs = 3000;
    static constexpr int maxReplyBytes = 64 * 1024;

    /** keepRunning must outlive the request. */
    UpdateRequest (const juce::URL& endpoint, const std::atomic<bool>& keepRunning,
                   int timeoutMs = defaultTimeoutMs);
    ~UpdateRequest();

    /** Connects and reads the status. False when there is no connection, the request was cut off,
        or the status is not a success (a redirect included). */
    bool open();

    /** The whole reply body. Nothing when the request was cut off, failed, or the body exceeds
        maxReplyBytes. */
    std::optional<std::string> readAll();

private:
    void watch();

    juce::WebInputStream stream;
    const std::atomic<bool>& keepRunning;
    const std::chrono::steady_clock::time_point deadline;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::atomic<bool> cancelled { false };
    std::thread watchdog;

    JUCE_DECLARE_NON_COPYABLE (UpdateRequest)
};

} // namespace tarrow
