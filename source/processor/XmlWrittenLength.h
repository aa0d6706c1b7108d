#pragma once

#include <cstddef>
#include <cstdint>

namespace tarrow
{

/** How long the framework's XML writer makes an attribute value: the value as a document holds it
    (raw UTF-8 and references), read as the framework's parser reads it, then written again.

    The writer keeps letters, digits, the space and a few punctuation marks as they are and spells
    every other character as a reference: "&amp;", "&quot;", "&lt;", "&gt;", and "&#" with the
    decimal code and ";" for the rest (line ends, tabs, other control characters, and everything
    beyond ASCII: "&#12354;" for a character of three bytes). A value can therefore come back from
    a save up to six times as long as it went in ('"' as "&quot;"), so a bound on what a document
    may hold must measure what its save will hold too.

    Plain C++ on the raw bytes. References are read as XmlReferenceCheck reads them; one that it
    does not pass is counted as a bare "&" (it refuses such documents anyway). */
class XmlWrittenLength
{
public:
    /** The bytes the writer uses for one character. */
    static size_t ofCharacter (std::uint32_t codePoint) noexcept;

    /** The bytes the writer uses for the characters of a value as it stands between its quotes. */
    static size_t ofValue (const char* text, size_t numBytes) noexcept;

    /** The most bytes the writer uses for any character: '"' becomes "&quot;". */
    static constexpr size_t maxPerByte = 6;
};

} // namespace tarrow
