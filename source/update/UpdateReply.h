#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace tarrow
{

/** The update server's answer: {"latest": version text, "url": download address}, other members
    ignored. */
class UpdateReply
{
public:
    /** Reads the reply. Throws the JSON library's exceptions for text that is not JSON, for a value
        that is not an object and for members of the wrong type. A version text that cannot be
        shown reads as empty; a download address that is not an https URL reads as empty, so that
        nothing else can be opened in the user's browser. */
    static UpdateReply parse (const std::string& body);

    /** Natural, case-insensitive order: 1.0.10 is newer than 1.0.2. */
    bool isNewerThan (const juce::String& version) const;

    static bool isShowableVersion (const juce::String& text);
    static bool isAcceptableDownloadUrl (const juce::String& text);

    juce::String latestVersion;
    juce::String downloadUrl;
};

} // namespace tarrow
