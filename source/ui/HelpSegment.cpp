/*
 * Turns a stored help text into drawable pieces: chooseLanguage first picks one language's half,
 * then split cuts that half into plain and warning segments in reading order, which callers are
 * expected to follow.
 */
#include "ui/HelpSegment.h"

namespace tarrow
{

juce::String HelpSegment::chooseLanguage (const juce::String& fullText, bool japanese)
{
    const auto separator = fullText.indexOf ("\n\n");

    if (separator < 0)
        return fullText;

    // Skipping two characters drops the blank line itself, so "A\n\nB" gives "A" or "B"; any later
    // "\n\n" stays inside the Japanese half.
    return japanese ? fullText.substring (separator + 2) : fullText.substring (0, separator);
}

std::vector<HelpSegment> HelpSegment::split (const juce::String& text)
{
    static const juce::String open ("{warn}"), close ("{/warn}");

    std::vector<HelpSegment> segments;
    const auto add = [&segments] (const juce::String& piece, bool warn)
    {
        if (piece.isNotEmpty())
            segments.push_back ({ piece, warn });
    };

    auto rest = text;

    while (rest.isNotEmpty())
    {
        const auto start = rest.indexOf (open);

        if (start < 0)
        {
            add (rest, false);
            break;
        }

        add (rest.substring (0, start), false);
        // Example: "x{warn}y{/warn}z" gives "x" plain, "y" warning, then "z" plain on the next
        // pass.
        rest = rest.substring (start + open.length());

        const auto end = rest.indexOf (close);

        if (end < 0)
        {
            add (rest, true);
            break;
        }

        add (rest.substring (0, end), true);
        rest = rest.substring (end + close.length());
    }

    return segments;
}

} // namespace tarrow
