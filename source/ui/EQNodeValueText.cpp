/*
 * Produces the starting text of the in-place value editor from a double.
 */
#include "ui/EQNodeValueText.h"

namespace tarrow
{

juce::String EQNodeValueText::formatEditValue (double value)
{
    auto text = juce::String (value, 4);

    // Zeros are trimmed only when the text has a point, so a text without one keeps its zeros.
    if (text.containsChar ('.'))
    {
        text = text.trimCharactersAtEnd ("0");
        if (text.endsWithChar ('.'))
            text = text.dropLastCharacters (1);
    }

    return text;
}

} // namespace tarrow
