#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

namespace tarrow
{

/** Which characters a TrueType/OpenType font maps, read from its cmap table.

    JUCE 7 on Linux has no glyph fallback: a character the typeface lacks is drawn as the font's
    empty ".notdef" box, and the typeface object cannot tell us beforehand. Reading the cmap of
    the embedded font data lets the look and feel pick another face (or a drawn symbol) for such
    characters. Malformed or truncated data gives an empty coverage, never a crash. */
class FontCoverage
{
public:
    FontCoverage() = default;
    FontCoverage (const void* fontData, size_t size);

    bool contains (juce::juce_wchar character) const noexcept;
    bool isEmpty() const noexcept { return ranges.empty(); }

private:
    struct Range
    {
        juce::uint32 first, last;
    };

    void addRange (juce::uint32 first, juce::uint32 last);
    bool parseFormat4 (const juce::uint8* table, size_t available);
    bool parseFormat12 (const juce::uint8* table, size_t available);
    void normalise();

    std::vector<Range> ranges; // sorted, non-overlapping
};

} // namespace tarrow
