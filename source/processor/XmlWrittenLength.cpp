#include "processor/XmlWrittenLength.h"

#include "processor/XmlReferenceCheck.h"

#include <cstring>

namespace tarrow
{
namespace
{
// The ASCII characters the framework's writer keeps as they are.
bool isKeptAsItIs (std::uint32_t c) noexcept
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return c != 0 && c < 128 && std::strchr (" .,;:-()_+=?!$#@[]/|*%~{}'\\", (int) c) != nullptr;
}

size_t decimalDigits (std::uint32_t value) noexcept
{
    size_t digits = 1;
    while (value >= 10)
    {
        value /= 10;
        ++digits;
    }
    return digits;
}

/** The code point of the UTF-8 sequence at text and its length; a byte that starts no sequence
    counts as a character of its own. */
XmlReferenceCheck::Reference readUtf8 (const unsigned char* text, size_t available) noexcept
{
    const auto lead = text[0];
    const size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    if (length == 1 || length > available)
        return { lead, 1 };

    std::uint32_t value = lead & (0x7fu >> length);
    for (size_t k = 1; k < length; ++k)
        value = (value << 6) | (text[k] & 0x3fu);
    return { value, length };
}
} // namespace

size_t XmlWrittenLength::ofCharacter (std::uint32_t c) noexcept
{
    if (isKeptAsItIs (c))
        return 1;
    switch (c)
    {
        case '&': return 5; // &amp;
        case '"': return 6; // &quot;
        case '<':
        case '>': return 4;                    // &lt; &gt;
        default: return 3 + decimalDigits (c); // &#...;
    }
}

size_t XmlWrittenLength::ofValue (const char* text, size_t numBytes) noexcept
{
    if (text == nullptr)
        return 0;

    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    size_t written = 0;
    for (size_t i = 0; i < numBytes;)
    {
        auto character = XmlReferenceCheck::read (text + i, numBytes - i);
        if (character.length == 0)
            character = readUtf8 (bytes + i, numBytes - i);
        written += ofCharacter (character.codePoint);
        i += character.length;
    }
    return written;
}

} // namespace tarrow
