#include "processor/ParameterTreeSanitiser.h"

#include "processor/NumberReader.h"

#include <cmath>
#include <map>

namespace tarrow
{
namespace
{
const juce::Identifier paramType ("PARAM");
const juce::Identifier idKey ("id");
const juce::Identifier valueKey ("value");
} // namespace

juce::ValueTree ParameterTreeSanitiser::clean (const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
{
    juce::ValueTree result (treeType);
    if (! tree.isValid())
        return result;

    std::map<juce::String, juce::ValueTree> byId;

    for (const auto& child : tree)
    {
        if (! child.hasType (paramType))
            continue;

        const auto id = child[idKey].toString();
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr)
            continue;

        // A finite number is limited to the parameter's range before it becomes a float, however
        // far beyond the range (and a float's) it lies; only what is no finite number falls back.
        const auto& range = parameter->getNormalisableRange();
        const auto value = readNumber (child[valueKey])
                               .value_or ((double) parameter->convertFrom0to1 (parameter->getDefaultValue()));
        const auto limited = juce::jlimit ((double) range.start, (double) range.end, value);

        auto& entry = byId[id];
        if (! entry.isValid())
        {
            entry = juce::ValueTree (paramType);
            entry.setProperty (idKey, id, nullptr);
            result.appendChild (entry, nullptr);
        }
        // As the float the parameter holds, not the double the text gave: a stored slot is written
        // back as it came in, digit for digit, where a double of the text's nearly twenty digits
        // would be written with others.
        entry.setProperty (valueKey, (double) (float) limited, nullptr);
    }

    return result;
}

void ParameterTreeSanitiser::pinParameters (juce::ValueTree& tree, const juce::StringArray& ids,
                                            juce::AudioProcessorValueTreeState& parameters)
{
    for (const auto& id : ids)
    {
        auto* current = parameters.getRawParameterValue (id);
        if (current == nullptr)
            continue;

        auto child = tree.getChildWithProperty (idKey, id);
        if (! child.isValid())
        {
            child = juce::ValueTree (paramType);
            child.setProperty (idKey, id, nullptr);
            tree.appendChild (child, nullptr);
        }
        child.setProperty (valueKey, current->load(), nullptr);
    }
}

std::optional<double> ParameterTreeSanitiser::findValue (const juce::ValueTree& tree, const juce::String& id)
{
    std::optional<double> found;
    for (const auto& child : tree)
        if (child.hasType (paramType) && child[idKey].toString() == id)
            found = readNumber (child[valueKey]);
    return found;
}

std::optional<double> ParameterTreeSanitiser::readNumber (const juce::var& value)
{
    double d = 0.0;
    if (value.isBool() || value.isInt() || value.isInt64() || value.isDouble())
    {
        d = (double) value;
    }
    else if (value.isString())
    {
        const auto text = value.toString().trim();
        if (text.equalsIgnoreCase ("true"))
            return 1.0;
        if (text.equalsIgnoreCase ("false"))
            return 0.0;
        // Our own reader, not the framework's: see NumberReader.
        const auto number = NumberReader::read (text.toRawUTF8(), text.getNumBytesAsUTF8());
        if (! number)
            return std::nullopt;
        d = *number;
    }
    else
    {
        return std::nullopt;
    }

    if (! std::isfinite (d))
        return std::nullopt;
    return d;
}

} // namespace tarrow
