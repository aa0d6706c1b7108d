#include "processor/StateDocument.h"

#include "processor/ParameterTreeSanitiser.h"

namespace tarrow
{
namespace
{
const juce::String paramTag ("PARAM");
const juce::StringArray paramKeys { "id", "value" };

void copyAttributes (const juce::XmlElement& from, juce::ValueTree& to, const juce::StringArray& keys)
{
    for (const auto& key : keys)
        if (from.hasAttribute (key))
            to.setProperty (juce::Identifier (key), from.getStringAttribute (key), nullptr);
}

juce::ValueTree paramOf (const juce::XmlElement& element)
{
    juce::ValueTree param (paramTag);
    copyAttributes (element, param, paramKeys);
    return param;
}

void copyParams (const juce::XmlElement& from, juce::ValueTree& to)
{
    for (auto* child : from.getChildIterator())
        if (! child->isTextElement() && child->getTagName() == paramTag)
            to.appendChild (paramOf (*child), nullptr);
}

const juce::XmlElement* firstElementOf (const juce::XmlElement& parent)
{
    for (auto* child : parent.getChildIterator())
        if (! child->isTextElement())
            return child;
    return nullptr;
}
} // namespace

juce::ValueTree StateDocument::read (const juce::XmlElement& document, const juce::StringArray& rootKeys,
                                     const juce::StringArray& slotWrappers)
{
    const auto& treeType = ParameterTreeSanitiser::treeType;
    // The root's name in any case, as the framework's own comparison of tag names takes it.
    if (! document.getTagName().equalsIgnoreCase (treeType.toString()))
        return {};

    juce::ValueTree tree (treeType);
    copyAttributes (document, tree, rootKeys);

    for (auto* child : document.getChildIterator())
    {
        if (child->isTextElement())
            continue;

        if (child->getTagName() == paramTag)
        {
            tree.appendChild (paramOf (*child), nullptr);
        }
        else if (slotWrappers.contains (child->getTagName()))
        {
            // A wrapper whose first element is anything but a parameter tree stays empty: that slot
            // is then refused on its own, and the rest of the document still read.
            juce::ValueTree wrapper (child->getTagName());
            const auto* slot = firstElementOf (*child);
            if (slot != nullptr && slot->getTagName() == treeType.toString())
            {
                juce::ValueTree slotTree (treeType);
                copyParams (*slot, slotTree);
                wrapper.appendChild (slotTree, nullptr);
            }
            tree.appendChild (wrapper, nullptr);
        }
    }

    return tree;
}

} // namespace tarrow
