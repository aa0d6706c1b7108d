/*
 * Turns the server's JSON body into a version text and a download address. Each is checked and
 * blanked when it fails, and versions are compared in natural order.
 */
#include "update/UpdateReply.h"

#include <nlohmann/json.hpp>

namespace tarrow
{

namespace
{
bool isPrintableAscii (const juce::String& text)
{
    // Each code point must lie in 0x21 to 0x7E, which rules out spaces, control characters, DEL
    // and anything beyond ASCII.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= 0x20 || *p >= 0x7f)
            return false;
    return true;
}
} // namespace

UpdateReply UpdateReply::parse (const std::string& body)
{
    const auto json = nlohmann::json::parse (body);
    // A missing member falls back to an empty string, which then fails the checks below.
    const auto latest = juce::String::fromUTF8 (json.value ("latest", std::string()).c_str());
    const auto url = juce::String::fromUTF8 (json.value ("url", std::string()).c_str());

    UpdateReply reply;
    reply.latestVersion = isShowableVersion (latest) ? latest : juce::String();
    reply.downloadUrl = isAcceptableDownloadUrl (url) ? url : juce::String();
    return reply;
}

bool UpdateReply::isNewerThan (const juce::String& version) const
{
    // An empty version is never newer, so a reply whose version was blanked never reports an
    // update.
    return latestVersion.isNotEmpty() && latestVersion.compareNatural (version) > 0;
}

bool UpdateReply::isShowableVersion (const juce::String& text)
{
    return text.isNotEmpty() && text.length() <= 32 && isPrintableAscii (text);
}

bool UpdateReply::isAcceptableDownloadUrl (const juce::String& text)
{
    if (text.length() > 2048 || ! isPrintableAscii (text) || ! text.startsWithIgnoreCase ("https://"))
        return false;
    return juce::URL (text).getDomain().isNotEmpty();
}

} // namespace tarrow
