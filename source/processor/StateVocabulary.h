#pragma once

#include "processor/XmlStructureCheck.h"

#include <juce_data_structures/juce_data_structures.h>

namespace tarrow
{

/** The names a host chunk or a preset file of ours uses, and what such a document can hold.

    Elements: the root "Parameters" (in any case, as the readers compare it), "PARAM" and the two
    slot wrappers. Attributes: "id" and "value" of a parameter, the chunk's settings properties
    (UiSettingsState, which include the user-default preset's) and the two slot names. A document
    using any other name, or holding more than a real state can, is refused before the framework's
    parser reads it: each new name costs the framework more than the last (see XmlStructureCheck),
    and a preset is read by every new instance. */
class StateVocabulary
{
public:
    static inline const juce::Identifier slotElementIds[2] { "abSlotA", "abSlotB" };
    static inline const juce::Identifier slotNameKeys[2] { "abPresetNameA", "abPresetNameB" };

    /** A chunk with both slots holds three parameter trees of 60 parameters each and five other
        elements (185). Repeated parameters are read as one, so the bound leaves room for those. */
    static constexpr size_t maxElements = 1024;
    /** Two for each parameter and sixteen on the root (376 in a chunk with both slots). */
    static constexpr size_t maxAttributes = 2 * maxElements + 64;
    /** A slot's preset name is a file name of at most 255 characters, and the writer spells each
        character beyond ASCII as a reference. Our numbers hold none. */
    static constexpr size_t maxReferencesPerValue = 256;

    static bool isElementName (const char* name, size_t length) noexcept;
    static bool isAttributeName (const char* name, size_t length) noexcept;

    /** All of the above, and at most maxDepth levels of nesting. */
    static XmlStructureCheck::Rules rules (int maxDepth) noexcept;
};

} // namespace tarrow
