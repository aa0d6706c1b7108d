#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace tarrow
{

/** Which characters a TrueType/OpenType font maps, read from its cmap table.

    JUCE 7 on Linux has no glyph fallback: a character the typeface lacks is drawn as the font's
    empty ".notdef" box, and the typeface object cannot tell us beforehand. Reading the cmap of
    the embedded font data lets the look and feel pick another face (or a drawn symbol) for such
    characters. Malformed or truncated data gives an empty coverage, never a crash.

    The cmap is read on first use (from any thread, once), not when the object is made: the
    Japanese face maps tens of thousands of characters, and an editor opening needs at most a few
    of them right away. The font data must stay valid until then (embedded data always is). */
class FontCoverage
{
public:
    FontCoverage();
    FontCoverage (const void* fontData, size_t size);
    FontCoverage (FontCoverage&&) noexcept;
    FontCoverage& operator= (FontCoverage&&) noexcept;
    ~FontCoverage();

    bool contains (juce::juce_wchar character) const;
    bool isEmpty() const;

private:
    struct Range
    {
        juce::uint32 first, last;
    };

    struct Table;

    static void addRange (std::vector<Range>& ranges, juce::uint32 first, juce::uint32 last);
    static bool parseFormat4 (std::vector<Range>& ranges, const juce::uint8* table, size_t available);
    static bool parseFormat12 (std::vector<Range>& ranges, const juce::uint8* table, size_t available);
    static std::vector<Range> read (const juce::uint8* data, size_t size);
    static void normalise (std::vector<Range>& ranges);

    /** The ranges, read on the first call; empty for no data. */
    const std::vector<Range>& getRanges() const;

    std::unique_ptr<Table> table;
};

} // namespace tarrow
