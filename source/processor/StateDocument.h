#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tarrow
{

/** The tree the state code reads from a document that came from outside, a host chunk or a preset
    file: built here from the parts our documents have, and from nothing else.

    Not the framework's ValueTree::fromXml, which copies whatever a document holds and decodes every
    attribute whose name begins with "base64:" into a block of the size its text names: a few bytes
    of text could ask for gigabytes, or throw out to the host. */
class StateDocument
{
public:
    /** The document as a "Parameters" tree holding, as text (the framework's own tree holds
        attributes so): the root's attributes named in rootKeys; its "PARAM" children with their "id"
        and "value"; and each child named in slotWrappers, holding a copy of its first element when
        that is a "Parameters" element (its "PARAM" children alone, read the same way), else nothing.
        Children keep their order; of an attribute repeated in one element the first counts, as in
        the framework's tree. Everything else is left out.

        An invalid tree when the root is not "Parameters". */
    static juce::ValueTree read (const juce::XmlElement& document, const juce::StringArray& rootKeys,
                                 const juce::StringArray& slotWrappers);
};

} // namespace tarrow
