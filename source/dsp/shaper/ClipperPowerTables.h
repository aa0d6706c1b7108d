#pragma once

#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstring>

namespace tarrow
{

/** The tables the clipper's vector builds form their powers with, in double precision, the way a
    good scalar powf does: log2 from 2^bits reciprocals c of points spread over the reduced range of
    the argument, with log2 (1 / c), and 2^t from the 2^bits values 2^(i / 2^bits). */
template <int bits>
struct ClipperPowerTables
{
    static constexpr int size = 1 << bits;

    /** Reduced arguments z (float bit patterns offset by this) lie in [0.699, 1.398). */
    static constexpr uint32_t logOffset = 0x3f330000;

    ClipperPowerTables() noexcept
    {
        for (int i = 0; i < size; ++i)
        {
            // The centre of entry i's range of z.
            const uint32_t centreBits = logOffset + ((uint32_t) i << (23 - bits)) + (1u << (22 - bits));
            float centre;
            std::memcpy (&centre, &centreBits, sizeof (centre));
            invC[i] = 1.0 / (double) centre;
            logC[i] = (double) -std::log2 ((long double) invC[i]);

            // 2^(i / size) with i / size taken off the exponent field, so that adding
            // j << (52 - bits) for j = size k + i gives 2^(k + i / size).
            const auto value = (double) std::exp2 ((long double) i / size);
            uint64_t valueBits;
            std::memcpy (&valueBits, &value, sizeof (valueBits));
            exp[i] = valueBits - ((uint64_t) i << (52 - bits));
        }
    }

    alignas (64) double invC[(std::size_t) size];  // 1 / c, rounded to double
    alignas (64) double logC[(std::size_t) size];  // -log2 (invC)
    alignas (64) uint64_t exp[(std::size_t) size]; // the bits of 2^(i / size), less i << (52 - bits)
};

} // namespace tarrow
