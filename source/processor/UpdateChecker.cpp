/*
 * Finds the update endpoint and runs one check against it: open the request, record the attempt in
 * a file, read the body, and return the parsed reply only if it is newer than the built-in
 * version. The shared keepRunning flag is checked after each blocking step, and any failure or
 * exception yields no reply.
 */
#include "processor/UpdateChecker.h"

#include "processor/UpdateCheckFile.h"
#include "processor/UpdateRequest.h"

#include <cstdlib>

namespace tarrow
{

std::optional<juce::URL> UpdateChecker::getEndpoint()
{
#if LUMENFOLD_TEST_BUILD
    // Only test builds accept a base URL from the environment, and only that one may use plain
    // http to the loopback host.
    if (const auto* overridden = std::getenv ("LUMENFOLD_UPDATE_BASE_URL"))
        return makeEndpoint (juce::String::fromUTF8 (overridden), true);
#endif
    return makeEndpoint (LUMENFOLD_UPDATE_BASE_URL, false);
}

std::optional<juce::URL> UpdateChecker::makeEndpoint (const juce::String& baseUrl, bool allowLoopbackHttp)
{
    const auto base = baseUrl.trim().trimCharactersAtEnd ("/");
    // Credentials, a query, a fragment or whitespace in the base would change where the request
    // goes, so such a base yields no endpoint.
    if (base.containsAnyOf ("@?# \t\r\n"))
        return {};

    const juce::URL url (base);
    const auto scheme = url.getScheme().toLowerCase();
    const auto host = url.getDomain();

    const bool secure = scheme == "https" && host.isNotEmpty();
    const bool loopback = allowLoopbackHttp && scheme == "http" && (host == "127.0.0.1" || host == "localhost");
    if (! secure && ! loopback)
        return {};

    return juce::URL (base + requestPath);
}

std::optional<UpdateReply> UpdateChecker::run (const juce::URL& endpoint, const juce::File& record,
                                               const std::atomic<bool>& keepRunning)
{
    try
    {
        UpdateRequest request (endpoint, keepRunning);
        const bool opened = request.open();
        writeUpdateCheckFile (record); // a failed attempt counts for the one-day throttle too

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
        // Even after an exception the attempt is recorded; a failure to record is swallowed, so
        // run never throws.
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
