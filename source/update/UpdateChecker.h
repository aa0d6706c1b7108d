#pragma once

#include "update/UpdateReply.h"
#include "update/UpdateRequest.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>

namespace tarrow
{

/** The parts of the online update check that do not belong to a processor instance: the
    once-per-process flag, the endpoint and the worker's body. */
class UpdateChecker
{
public:
    static constexpr const char* builtInVersion = "1.0.2";
    static constexpr const char* requestPath = "/api/tarrow/version.json";

    /** Set by the first processor of the process that tries to start a check. */
    static inline std::atomic<bool> updateCheckStarted { false };

    /** The endpoint on the update server the build was configured with. Nothing when that
        address is not usable, in which case no check is made. */
    static std::optional<juce::URL> getEndpoint();

    /** The endpoint below baseUrl ("https://host[:port]"); nothing unless that is plain HTTPS. */
    static std::optional<juce::URL> makeEndpoint (const juce::String& baseUrl);

    /** The worker's body: asks the server, rewrites the record after the attempt whatever its
        outcome, and returns the reply only when it names a version newer than the built-in one
        and keepRunning still holds. The whole exchange ends within timeoutMs. Never throws;
        failures end quietly. */
    static std::optional<UpdateReply> run (const juce::URL& endpoint, const juce::File& record,
                                           const std::atomic<bool>& keepRunning,
                                           int timeoutMs = UpdateRequest::defaultTimeoutMs);
};

} // namespace tarrow
