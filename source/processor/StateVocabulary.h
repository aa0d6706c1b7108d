#pragma once

#include "processor/XmlStructureCheck.h"
#include "processor/XmlWrittenLength.h"

#include <juce_data_structures/juce_data_structures.h>

namespace tarrow
{

/** The names a host chunk or a preset file of ours uses, and what such a document can hold.

    Elements: the root "Parameters" (in any case, as the readers compare it), "PARAM" and the two
    slot wrappers. Attributes: "id" and "value" of a parameter, the chunk's settings properties
    (UiSettingsState, which include the user-default preset's) and the two slot names. A document
    using any other name, holding more than a real state can, or holding text between its elements
    (ours hold none) is refused before the framework's parser reads it: each new name costs the
    framework more than the last, a value its length times its references (see XmlStructureCheck),
    and a preset is read by every new instance. The bounds follow from what our writers produce, so
    that every document they write is taken, and taken again once saved. */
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
    /** The longest name a slot can be given, in bytes of UTF-8. The top bar names a slot by the
        text of its preset box: the preset's folder path below the preset folder, a slash, and its
        file name without the extension. On Linux a path that can be opened holds at most PATH_MAX
        (4096) bytes and a file name NAME_MAX (255). */
    static constexpr size_t maxSlotNameBytes = 4096 + 255;
    /** The longest attribute value, in bytes, as a document holds it and as the framework's writer
        writes it again. A slot name as long as it can be, with every byte written as the longest
        reference ('"' as "&quot;", six bytes), takes 26,106 bytes; numbers take a few dozen. A
        longer value would cost the framework's parser its length times its references. */
    static constexpr size_t maxValueBytes = 32 * 1024;
    static_assert (maxValueBytes >= XmlWrittenLength::maxPerByte * maxSlotNameBytes);
    /** References in the attribute values of a whole document: both slot names as long as a value
        may be, each character written as the shortest reference ("&lt;", four bytes). So the save of
        any document taken keeps within it; our numbers hold none. */
    static constexpr size_t maxReferences = 2 * maxValueBytes / 4;

    static bool isElementName (const char* name, size_t length) noexcept;
    static bool isAttributeName (const char* name, size_t length) noexcept;

    /** All of the above, no text between elements, and at most maxDepth levels of nesting. */
    static XmlStructureCheck::Rules rules (int maxDepth) noexcept;
};

} // namespace tarrow
