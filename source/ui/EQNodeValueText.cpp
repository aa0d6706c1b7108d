#include "ui/EQNodeValueText.h"

namespace tarrow
{

juce::String EQNodeValueText::formatEditValue (double value)
{
    auto text = juce::String (value, 4);

    if (text.containsChar ('.'))
    {
        text = text.trimCharactersAtEnd ("0");
        if (text.endsWithChar ('.'))
            text = text.dropLastCharacters (1);
    }

    return text;
}

double EQNodeValueText::parseFrequency (const juce::String& text, double lo, double hi)
{
    const auto trimmed = text.trim();
    auto hz = trimmed.getDoubleValue();

    if (trimmed.containsChar ('k') || trimmed.containsChar ('K'))
        hz *= 1000.0;
    else if (hz < lo && lo <= 1000.0 * hz && 1000.0 * hz <= hi)
        hz *= 1000.0;

    return hz;
}

} // namespace tarrow
