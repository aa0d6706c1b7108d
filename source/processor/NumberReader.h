#pragma once

#include <cstddef>
#include <optional>

namespace tarrow
{

/** Reads a number stored as text in a host chunk or a preset, in the plain decimal form our writers
    produce: an optional sign, digits with an optional decimal point, and an optional exponent of a
    few digits ("-12.5", "0.00009604308434063569", "1e-05"). Surrounding white space is allowed.

    Not the framework's reader, which keeps the exponent in a plain int (a long exponent overflows
    it: undefined behaviour, and in practice "1e4294967296" reads as 1) and reads a long run of
    digits as a finite number. Text longer than maxLength, in any other form, or whose value is
    beyond the range of a double gives nothing; the caller falls back as it does for any text that
    is no number. Plain C++ on UTF-8 bytes. */
class NumberReader
{
public:
    /** Far above the twenty-odd characters a written value takes. */
    static constexpr size_t maxLength = 64;
    /** Enough for every finite double and its smallest values. */
    static constexpr size_t maxExponentDigits = 3;

    static std::optional<double> read (const char* text, size_t numBytes) noexcept;
};

} // namespace tarrow
