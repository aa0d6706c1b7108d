/*
 * Builds the update endpoint from a configured base address and runs one check on a worker thread.
 * The check opens the request, records the attempt in the throttle file, reads and parses the
 * body, and keeps the reply only when its version is newer. keepRunning is polled between the
 * blocking steps, so an owner that is stopping gets no reply.
 */
#include "update/UpdateChecker.h"

#include "update/UpdateCheckFile.h"
#include "update/UpdateRequest.h"

namespace tarrow
{

std::optional<juce::URL> UpdateChecker::getEndpoint()
{
    return makeEndpoint (LUMENFOLD_UPDATE_BASE_URL);
}

std::optional<juce::URL> UpdateChecker::makeEndpoint (const juce::String& baseUrl)
{
    const auto base = baseUrl.trim().trimCharactersAtEnd ("/");
    // Rejecting user info, query, fragment and whitespace leaves only scheme, host and port before
    // the path is added.
    if (base.containsAnyOf ("@?# \t\r\n"))
        return {};

    const juce::URL url (base);
    if (url.getScheme().toLowerCase() != "https" || url.getDomain().isEmpty())
        return {};

    return juce::URL (base + requestPath);
}

std::optional<UpdateReply> UpdateChecker::run (const juce::URL& endpoint, const juce::File& record,
                                               const std::atomic<bool>& keepRunning, int timeoutMs)
{
    try
    {
        UpdateRequest request (endpoint, keepRunning, timeoutMs);
        const bool opened = request.open();
        writeUpdateCheckFile (record); // a failed attempt counts for the one-day throttle too

        // keepRunning is checked again after each blocking step; false means the owner is going
        // away.
        if (! opened || ! keepRunning.load())
            return {};

        const auto body = request.readAll();
        if (! body || body->empty() || ! keepRunning.load())
            return {};

        auto reply = UpdateReply::parse (*body);
        if (reply.isNewerThan (builtInVersion) && keepRunning.load())
            return reply;
    }
    catch (...)
    {
        // An exception still records the attempt, and a failure of that write is swallowed so that
        // run cannot throw.
        try
        {
            writeUpdateCheckFile (record);
        }
        catch (...)
        {
        }
    }
    return {};
}

} // namespace tarrow
