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

/** The numeric reference at text (just after "&#"), its length counted from there; a length of 0
    when it is not one. */
XmlReferenceCheck::Reference readNumeric (const char* text, size_t available) noexcept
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
            return {};
        value = value * (hex ? 16u : 10u) + (std::uint64_t) digit; // at most 12 decimal digits: no overflow
    }

    if (i == start || i == available || ! isRepresentable (value))
        return {}; // no digits, cut off before its ";", or no character the framework can hold
    return { (std::uint32_t) value, i + 1 };
}

/** The predefined name at text (just after "&"), its length counted from there; a length of 0
    when it is none. */
XmlReferenceCheck::Reference readNamed (const char* text, size_t available) noexcept
{
    static constexpr struct
    {
        const char* name;
        char character;
    } names[] = { { "amp;", '&' }, { "lt;", '<' }, { "gt;", '>' }, { "quot;", '"' }, { "apos;", '\'' } };

    for (const auto& n : names)
    {
        const auto length = std::strlen (n.name);
        if (available >= length && std::memcmp (text, n.name, length) == 0)
            return { (std::uint32_t) n.character, length };
    }
    return {};
}
} // namespace

XmlReferenceCheck::Reference XmlReferenceCheck::read (const char* text, size_t available) noexcept
{
    if (text == nullptr || available < 2 || text[0] != '&')
        return {};

    auto reference = text[1] == '#' ? readNumeric (text + 2, available - 2) : readNamed (text + 1, available - 1);
    if (reference.length > 0)
        reference.length += text[1] == '#' ? 2 : 1;
    return reference;
}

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

        const auto at = (size_t) (ampersand - data);
        const auto length = read (ampersand, numBytes - at).length;
        if (length == 0)
            return false;
        i = at + length;
    }
    return true;
}

} // namespace tarrow
