/*
 * Answers the structure checker's questions about names and fills its rules with this program's
 * bounds. Element names are the root tree type, compared ignoring ASCII case, plus exact "PARAM"
 * and the two slot wrapper names. Attribute names come from a list built once from the parameter
 * keys, the UI settings properties and the slot name keys.
 */
#include "processor/StateVocabulary.h"

#include "processor/ParameterTreeSanitiser.h"
#include "processor/UiSettingsState.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tarrow
{
namespace
{
// name is not zero-terminated, so the length is compared before the bytes.
bool equals (const char* name, size_t length, const char* expected) noexcept
{
    return std::strlen (expected) == length && std::memcmp (name, expected, length) == 0;
}

bool equalsIgnoringAsciiCase (const char* name, size_t length, const char* expected) noexcept
{
    if (std::strlen (expected) != length)
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        // Folds only A to Z; every other byte, including those of UTF-8 sequences, must match
        // exactly.
        const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
        if (lower (name[i]) != lower (expected[i]))
            return false;
    }
    return true;
}

const std::vector<std::string>& attributeNames()
{
    // Built on the first call only, which the language makes thread-safe for a function-local
    // static.
    static const auto names = []
    {
        std::vector<std::string> result { "id", "value" };
        for (const auto& key : UiSettingsState::chunkPropertyNames())
            result.push_back (key.toStdString());
        for (const auto& key : StateVocabulary::slotNameKeys)
            result.push_back (key.toString().toStdString());
        return result;
    }();
    return names;
}
} // namespace

bool StateVocabulary::isElementName (const char* name, size_t length) noexcept
{
    // Converted once, so later calls allocate nothing.
    static const auto root = ParameterTreeSanitiser::treeType.toString().toStdString();
    static const auto slotA = slotElementIds[0].toString().toStdString();
    static const auto slotB = slotElementIds[1].toString().toStdString();
    return equalsIgnoringAsciiCase (name, length, root.c_str()) || equals (name, length, "PARAM")
           || equals (name, length, slotA.c_str()) || equals (name, length, slotB.c_str());
}

bool StateVocabulary::isAttributeName (const char* name, size_t length) noexcept
{
    const auto& names = attributeNames();
    return std::any_of (names.begin(), names.end(),
                        [&] (const std::string& known) { return equals (name, length, known.c_str()); });
}

XmlStructureCheck::Rules StateVocabulary::rules (int maxDepth) noexcept
{
    XmlStructureCheck::Rules result;
    result.maxDepth = maxDepth;
    result.maxElements = maxElements;
    result.maxAttributes = maxAttributes;
    result.maxValueBytes = maxValueBytes;
    result.maxReferences = maxReferences;
    result.allowsText = false;
    result.isElementName = isElementName;
    result.isAttributeName = isAttributeName;
    return result;
}

} // namespace tarrow
