#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace tarrow
{

/** A typeface that FreeType reads in place from font data that outlives it (an embedded
    resource). juce::Typeface::createSystemTypefaceFor copies the whole font first, and the first
    typeface it makes in a process scans every font installed on the system; this does neither,
    which matters for the 5.7 MB Japanese face that an editor needs for its first picture.

    Glyphs, advances and kerning are loaded on first use exactly as the framework's FreeType
    typeface loads them, so text looks the same. Message thread only, like every typeface. */
class EmbeddedTypeface final : public juce::CustomTypeface
{
public:
    /** A typeface of the first face in the data, or null when FreeType cannot read it. The data
        must stay valid and unchanged as long as the typeface exists. */
    static juce::Typeface::Ptr create (const void* fontData, size_t size);

    ~EmbeddedTypeface() override;

    /** The face maps this character to a glyph of its own. */
    bool hasGlyphFor (juce::juce_wchar character) const;

protected:
    bool loadGlyphIfPossible (juce::juce_wchar character) override;

private:
    struct Library;
    struct Face;

    explicit EmbeddedTypeface (std::unique_ptr<Face>);

    std::unique_ptr<Face> face;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbeddedTypeface)
};

} // namespace tarrow
