#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tarrow
{

/** The editor's palette. Every panel names its colours by these constants so that the whole
    window stays in one set of tones (the artwork in resources/images is drawn to match). */
namespace UiColours
{
    inline const juce::Colour highlightYellow { 0xFFF6D516 };
    inline const juce::Colour textLight { 0xFFF0F0F0 };
    inline const juce::Colour textDark { 0xFF0F0F0F };
    inline const juce::Colour buttonBlue { 0xFF5565CE };
    inline const juce::Colour windowBlue { 0xFF4E5DBD };
    inline const juce::Colour deepBlue { 0xFF3B4790 };
    inline const juce::Colour barNavy { 0xFF161C38 };
    inline const juce::Colour outlineGrey { 0xFF5C5F6D };
    inline const juce::Colour dialGrey { 0xFFA4A7B4 };
    inline const juce::Colour accentCyan { 0xFF4FC3F7 };
    inline const juce::Colour accentYellow { 0xFFFDD835 };
    inline const juce::Colour accentRed { 0xFFE53935 };
    inline const juce::Colour accentOrange { 0xFFFF9800 };
    inline const juce::Colour accentDeepOrange { 0xFFFF8800 };
    inline const juce::Colour lampRed { 0xFFDA2C35 };
    inline const juce::Colour tickYellow { 0xFFFAE062 };
} // namespace UiColours

} // namespace tarrow
