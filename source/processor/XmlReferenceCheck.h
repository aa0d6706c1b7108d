#pragma once

#include <cstddef>
#include <cstdint>

namespace tarrow
{

/** Checks every reference ("&...;") of an XML document before the framework's parser sees it.

    The parser trusts references too far: a hex reference cut off by the end of the text makes it
    step over the terminating zero and read on, a numeric reference beyond Unicode becomes an
    overlong sequence (the strict UTF-8 check would refuse it in the file itself), a surrogate half
    goes into a string as is, zero vanishes, and a decimal reference takes letters for digits.

    A document passes only when each "&" starts one of the five predefined names (amp, lt, gt,
    quot, apos) or a decimal ("&#65;") or hex ("&#x41;") reference that ends in ";", has at most
    as many digits as the parser reads, and names a character the framework can hold: U+0001 to
    U+10FFFF, surrogate halves excluded. Names and the hex marker are matched exactly as XML spells
    them (lower case). Plain C++ on the raw UTF-8 bytes: every byte of a reference is ASCII. */
class XmlReferenceCheck
{
public:
    /** The most digits the framework's parser reads in a reference; it refuses more. */
    static constexpr size_t maxDecimalDigits = 12;
    static constexpr size_t maxHexDigits = 8;

    static bool accepts (const char* data, size_t numBytes) noexcept;

    /** A reference as the check reads it: the character it names and its length, "&" and ";"
        included; a length of 0 for one that does not pass. */
    struct Reference
    {
        std::uint32_t codePoint = 0;
        size_t length = 0;
    };

    /** The reference that starts at text (its "&"), within the bytes available there. */
    static Reference read (const char* text, size_t available) noexcept;
};

} // namespace tarrow
