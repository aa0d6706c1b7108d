#pragma once

#include <juce_core/juce_core.h>

namespace tarrow
{

/** The record of the last update-check attempt, {"lastCheck": ISO-8601 local time}, which keeps
    the check to at most one a day across processes. */
class UpdateCheckFile
{
public:
    static constexpr juce::int64 checkIntervalMs = 86400000; // one day

    /** <user application data>/Quarnell/Tarrow/update_check.json */
    static juce::File getLocation();

    /** True when the record is missing, unreadable, holds no usable time, or its time lies at least
        a day back. A time in the future (a clock set back, a hand-edited file) also counts as due,
        so it cannot switch the check off until that date. */
    static bool isCheckDue (const juce::File& record, juce::Time now);
};

/** Replaces the record with the given time (creating its folder). False when it cannot be written. */
bool writeUpdateCheckFile (const juce::File& record, juce::Time now = juce::Time::getCurrentTime());

} // namespace tarrow
