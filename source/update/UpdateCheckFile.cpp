#include "update/UpdateCheckFile.h"

#include <nlohmann/json.hpp>

namespace tarrow
{

namespace
{
// The record is a few dozen bytes; anything much larger is not ours and is treated as unreadable.
constexpr juce::int64 maxRecordBytes = 4096;

/** The record's "lastCheck" text; empty when the record cannot be read or holds none. Read with the
    JSON library that also reads the server's reply, not the framework's parser: the record is
    outside data (any program or person may change it), and the framework's parser overflows a
    64-bit integer on a long run of digits. */
juce::String readLastCheck (const juce::File& record)
{
    juce::MemoryBlock bytes;
    if (! record.loadFileAsData (bytes) || bytes.isEmpty())
        return {};

    const auto* text = static_cast<const char*> (bytes.getData());
    const auto json = nlohmann::json::parse (text, text + bytes.getSize(), nullptr, false);
    if (! json.is_object())
        return {};

    const auto lastCheck = json.find ("lastCheck");
    if (lastCheck == json.end() || ! lastCheck->is_string())
        return {};
    return juce::String::fromUTF8 (lastCheck->get_ref<const std::string&>().c_str());
}
} // namespace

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

    const auto lastCheck = readLastCheck (record);
    if (lastCheck.isEmpty())
        return true;

    // An unparsable time comes back as the epoch, which is long enough ago.
    const auto elapsedMs = (now - juce::Time::fromISO8601 (lastCheck)).inMilliseconds();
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
