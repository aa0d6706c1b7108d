#include "processor/XmlReferenceCheck.h"

#include <cstdint>
#include <cstring>

namespace tarrow
{
namespace
{
int digitValue (char c, bool hex) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isRepresentable (std::uint64_t codePoint) noexcept
{
    return codePoint >= 1 && codePoint <= 0x10ffff && ! (codePoint >= 0xd800 && codePoint <= 0xdfff);
}

/** The length of the numeric reference at text (just after "&#"), or 0 when it is not one. */
size_t numericReferenceLength (const char* text, size_t available) noexcept
{
    const bool hex = available > 0 && text[0] == 'x';
    const size_t start = hex ? 1 : 0;
    const size_t maxDigits = hex ? XmlReferenceCheck::maxHexDigits : XmlReferenceCheck::maxDecimalDigits;
    std::uint64_t value = 0;
    size_t i = start;

    for (; i < available && text[i] != ';'; ++i)
    {
        const auto digit = digitValue (text[i], hex);
        if (digit < 0 || i - start >= maxDigits)
            return 0;
        value = value * (hex ? 16u : 10u) + (std::uint64_t) digit; // at most 12 decimal digits: no overflow
    }

    if (i == start || i == available || ! isRepresentable (value))
        return 0; // no digits, cut off before its ";", or no character the framework can hold
    return i + 1;
}

/** The length of the predefined name at text (just after "&"), or 0. */
size_t namedReferenceLength (const char* text, size_t available) noexcept
{
    static constexpr const char* names[] = { "amp;", "lt;", "gt;", "quot;", "apos;" };
    for (const char* name : names)
    {
        const auto length = std::strlen (name);
        if (available >= length && std::memcmp (text, name, length) == 0)
            return length;
    }
    return 0;
}
} // namespace

bool XmlReferenceCheck::accepts (const char* data, size_t numBytes) noexcept
{
    if (data == nullptr)
        return numBytes == 0;

    size_t i = 0;
    while (i < numBytes)
    {
        const auto* ampersand = static_cast<const char*> (std::memchr (data + i, '&', numBytes - i));
        if (ampersand == nullptr)
            return true;

        const auto at = (size_t) (ampersand - data) + 1;
        const auto available = numBytes - at;
        size_t length = 0;
        if (available > 0 && data[at] == '#')
        {
            if (const auto numeric = numericReferenceLength (data + at + 1, available - 1); numeric > 0)
                length = numeric + 1;
        }
        else
        {
            length = namedReferenceLength (data + at, available);
        }

        if (length == 0)
            return false;
        i = at + length;
    }
    return true;
}

} // namespace tarrow
