#pragma once

// The update check's two readers of outside data: the server's reply (the one input that comes
// from the network) and the record of the last check.

#include "FuzzOutcome.h"

#include "update/UpdateCheckFile.h"
#include "update/UpdateChecker.h"
#include "update/UpdateReply.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace tarrow::fuzz
{

/** Reads the bytes as the server's reply, as the check does. Text that is not JSON and members of
    the wrong type throw the JSON library's exceptions, which the check catches; nothing else may
    escape. An update is reported only with a version that can be shown, and the address the menu
    would open is empty or https. */
inline Outcome readUpdateReply (const void* data, size_t size)
{
    Outcome outcome;
    try
    {
        const auto reply = UpdateReply::parse (std::string (static_cast<const char*> (data), size));
        outcome.taken = reply.isNewerThan (UpdateChecker::builtInVersion);
        outcome.require (reply.latestVersion.isEmpty() || UpdateReply::isShowableVersion (reply.latestVersion),
                         "a version that cannot be shown was read");
        outcome.require (reply.downloadUrl.isEmpty() || reply.downloadUrl.startsWithIgnoreCase ("https://"),
                         "a download address other than https was read");
    }
    catch (const nlohmann::json::exception&)
    {
        // refused: the check writes its record again and shows nothing
    }
    catch (...)
    {
        outcome.problem = "an exception other than the JSON library's left the reply parser";
    }
    return outcome;
}

/** The moment the record is judged against (fixed, so that a fuzzer finding reproduces). */
inline juce::Time recordJudgedAt()
{
    return juce::Time (2024, 4, 17, 12, 0, 0, 0, false); // 17 May 2024, 12:00 UTC
}

/** Reads the bytes as the update-check record (written to scratch first). Whatever it holds, it
    holds the check back for less than a day: at the latest a day after any moment at which it
    held the check back, the check is due. */
inline Outcome readUpdateRecord (const juce::File& scratch, const void* data, size_t size)
{
    Outcome outcome;
    outcome.require (scratch.replaceWithData (data, size), "the record could not be written");

    const auto now = recordJudgedAt();
    outcome.taken = ! UpdateCheckFile::isCheckDue (scratch, now);
    if (outcome.taken)
        outcome.require (UpdateCheckFile::isCheckDue (
                             scratch, now + juce::RelativeTime::milliseconds (UpdateCheckFile::checkIntervalMs)),
                         "the record held the check back for a day or more");
    return outcome;
}

} // namespace tarrow::fuzz
