#include "update/UpdateCheckFile.h"

namespace tarrow
{

namespace
{
// The record is a few dozen bytes; anything much larger is not ours and is treated as unreadable.
constexpr juce::int64 maxRecordBytes = 4096;
}

juce::File UpdateCheckFile::getLocation()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Quarnell")
        .getChildFile ("Tarrow")
        .getChildFile ("update_check.json");
}

bool UpdateCheckFile::isCheckDue (const juce::File& record, juce::Time now)
{
    if (! record.existsAsFile() || record.getSize() > maxRecordBytes)
        return true;

    const auto lastCheck = juce::JSON::parse (record.loadFileAsString()).getProperty ("lastCheck", {});
    if (! lastCheck.isString() || lastCheck.toString().isEmpty())
        return true;

    // An unparsable time comes back as the epoch, which is long enough ago.
    const auto elapsedMs = (now - juce::Time::fromISO8601 (lastCheck.toString())).inMilliseconds();
    return elapsedMs < 0 || elapsedMs >= checkIntervalMs;
}

bool writeUpdateCheckFile (const juce::File& record, juce::Time now)
{
    if (! record.getParentDirectory().createDirectory())
        return false;

    auto* object = new juce::DynamicObject();
    object->setProperty ("lastCheck", now.toISO8601 (true));
    const auto text = juce::JSON::toString (juce::var (object), false, 15);
    return record.replaceWithText (text, false, false, "\r\n");
}

} // namespace tarrow
