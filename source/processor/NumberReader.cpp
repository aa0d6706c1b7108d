#include "processor/NumberReader.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace tarrow
{
namespace
{
bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/** Steps over a run of digits and returns how many there were. */
size_t takeDigits (const char*& p, const char* end) noexcept
{
    const auto* start = p;
    while (p < end && isDigit (*p))
        ++p;
    return (size_t) (p - start);
}
} // namespace

std::optional<double> NumberReader::read (const char* text, size_t numBytes) noexcept
{
    if (text == nullptr)
        return std::nullopt;

    const auto* begin = text;
    const auto* end = text + numBytes;
    while (begin < end && isSpace (*begin))
        ++begin;
    while (end > begin && isSpace (end[-1]))
        --end;

    if (begin == end || (size_t) (end - begin) > maxLength)
        return std::nullopt;

    // The form is checked here, whole; the conversion below then only rounds.
    const auto* p = begin;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    const auto* mantissa = p;

    auto digits = takeDigits (p, end);
    if (p < end && *p == '.')
    {
        ++p;
        digits += takeDigits (p, end);
    }
    if (digits == 0)
        return std::nullopt;

    if (p < end && (*p == 'e' || *p == 'E'))
    {
        ++p;
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        const auto exponentDigits = takeDigits (p, end);
        if (exponentDigits == 0 || exponentDigits > maxExponentDigits)
            return std::nullopt;
    }

    if (p != end)
        return std::nullopt;

    // from_chars takes no "+" and no sign after one; the sign is applied afterwards.
    if (*mantissa == '-' || *mantissa == '+')
        return std::nullopt;
    double value = 0.0;
    const auto result = std::from_chars (mantissa, end, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != end || ! std::isfinite (value))
        return std::nullopt; // beyond the range of a double (or too small to be held)
    return negative ? -value : value;
}

} // namespace tarrow
