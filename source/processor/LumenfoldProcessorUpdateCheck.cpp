// LumenfoldProcessor: the once-a-day update check, started by the first instance of the process on
// a worker thread of its own.

#include "processor/LumenfoldProcessor.h"

#include "update/UpdateCheckFile.h"
#include "update/UpdateChecker.h"

#include <system_error>

namespace tarrow
{

void LumenfoldProcessor::startUpdateCheck()
{
    bool expected = false;
    if (! UpdateChecker::updateCheckStarted.compare_exchange_strong (expected, true))
        return; // only the first processor of the process ever checks

    const auto record = UpdateCheckFile::getLocation();
    if (! UpdateCheckFile::isCheckDue (record, juce::Time::getCurrentTime()))
        return;

    const auto endpoint = updateEndpoint;
    if (! endpoint)
        return;

    try
    {
        updateThreads.emplace_back ([this, alive = aliveFlag, record, url = *endpoint, timeout = updateTimeoutMs]
                                    { runUpdateCheck (alive, record, url, timeout); });
    }
    catch (const std::system_error&)
    {
        // No thread to spare: skip the check quietly.
    }
}

void LumenfoldProcessor::runUpdateCheck (std::shared_ptr<AliveFlag> alive, juce::File recordFile, juce::URL endpoint,
                                         int timeoutMs)
{
    // The destructor joins this worker, so the flag alone may cut it short; the result task, which
    // writes into the processor on the message thread, holds it.
    const auto reply = UpdateChecker::run (endpoint, recordFile, alive->asAtomic(), timeoutMs);
    if (! reply || ! alive->load())
        return;

    juce::MessageManager::callAsync (
        [this, alive, latest = reply->latestVersion, url = reply->downloadUrl]
        {
        const AliveFlag::Hold hold (*alive);
        if (! hold)
            return;
        latestVersion = latest;
        updateUrl = url;
        updateAvailable = true;
    });
}

} // namespace tarrow
