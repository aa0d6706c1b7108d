#pragma once

#include <cstddef>
#include <cstdint>

namespace tarrow
{

/** Reads the markup of a document as the framework's parser will, before it does, and measures how
    deep its elements nest.

    The parser recurses once per level of nesting, so a document that nests deeply enough overflows
    the stack of whatever thread reads it. Counting "<" and "/>" in the raw text does not measure
    that: a "/>" in text or a "</" in an attribute value is no markup to the parser. This check walks
    the markup itself, and accepts only the plain form our documents are written in, where it and
    the parser cannot disagree: one root element, each start tag "<" directly followed by its name,
    then attributes (name, "=", a quoted value), closed by "/>" or by ">", content and an end tag
    naming the same element; content is text and such elements. Spaces, tabs and line ends may stand
    where the parser skips white space. Whatever follows the root element's end is not read by the
    parser, nor here.

    An attribute whose name begins with "base64:" is refused too: it is the framework's form for
    binary data, which our documents never hold, and the framework's conversion to a tree allocates
    whatever size its text names.

    Rules can bound what the framework's parser spends on a document that is well-formed: every
    distinct element or attribute name goes into one sorted list the framework keeps for the whole
    process (each new name inserted in place, so a flood of names costs their number squared), every
    element and attribute is an allocation, and at each reference in an attribute value, and at each
    stretch of text between references, the parser copies the whole value read so far: a value costs
    its length times its references. Rules can also keep text out from between elements.

    Comments, CDATA, declarations and processing instructions are refused (StateChunk keeps them out
    before this runs). Plain C++ on the raw UTF-8 bytes: all markup characters are ASCII. */
class XmlStructureCheck
{
public:
    /** The deepest nesting that can be asked for; deeper documents are never accepted. */
    static constexpr int maxSupportedDepth = 64;

    /** What a document may hold; the defaults bound nothing but the nesting. */
    struct Rules
    {
        int maxDepth = maxSupportedDepth;
        size_t maxElements = SIZE_MAX;
        size_t maxAttributes = SIZE_MAX; // in the whole document
        /** The longest attribute value, in bytes, both as the document holds it and as the
            framework's writer writes the characters it reads (XmlWrittenLength): a document taken
            must be taken again once saved. */
        size_t maxValueBytes = SIZE_MAX;
        size_t maxReferences = SIZE_MAX; // "&" in all attribute values together
        /** Whether anything but white space may stand between elements. */
        bool allowsText = true;
        /** The names a document may use (the bytes of the name and their count); null allows any. */
        bool (*isElementName) (const char* name, size_t length) = nullptr;
        bool (*isAttributeName) (const char* name, size_t length) = nullptr;
    };

    /** True when the text is one element in the plain form above that nests at most maxDepth levels
        (the root element alone is one level). */
    static bool accepts (const char* data, size_t numBytes, int maxDepth) noexcept;

    /** True when the text is one element in the plain form above that keeps the rules. */
    static bool accepts (const char* data, size_t numBytes, const Rules& rules) noexcept;
};

} // namespace tarrow
