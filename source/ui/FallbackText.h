#pragma once

#include "ui/FontCoverage.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tarrow
{

/** Single-line text drawn from two typefaces: each character in the primary face when it has
    it, else in the fallback face, else (for the few symbols the editor uses that neither face
    has, such as the settings gear) as a drawn path.

    JUCE 7 on Linux draws a character its typeface lacks as an empty box; the embedded Latin face
    has no arrows or Japanese, the Japanese face no gear, so text such as "▲  EQ Curve" needs
    this. Text the primary face covers completely is drawn exactly as one run of that font. */
class FallbackText
{
public:
    struct Faces
    {
        juce::Font primary;
        juce::Font fallback;
        const FontCoverage* primaryCoverage = nullptr;
        const FontCoverage* fallbackCoverage = nullptr;
    };

    enum class Face
    {
        primary,
        fallback,
        symbol
    };

    struct Run
    {
        juce::String text;
        Face face;
    };

    /** True when some character of the text is missing from the primary face. An empty (unknown)
        coverage counts as covering everything. */
    static bool needsFallback (const juce::String& text, const FontCoverage* primaryCoverage);

    /** The text cut into runs of one face each, in order. */
    static std::vector<Run> split (const juce::String& text, const Faces& faces);

    static float getWidth (const juce::String& text, const Faces& faces);

    /** Draws the text on one line inside the area with the graphics context's colour. Text
        wider than the area is squeezed horizontally down to 60 %, then clipped. */
    static void draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                      juce::Justification justification, const Faces& faces);

    /** The characters drawn as paths when neither face has them. */
    static bool isDrawnSymbol (juce::juce_wchar c) noexcept;

    /** The settings gear (U+2699) as a path, centred in the box. */
    static juce::Path makeGearPath (juce::Rectangle<float> box);
};

} // namespace tarrow
