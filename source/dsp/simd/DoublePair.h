/*
 * Two-lane double arithmetic with one interface and two layouts chosen at compile time: an SSE2
 * register, or a plain array of two doubles. Callers build pairs with of, broadcast, load or
 * fromFloats, combine them with the lane-wise operators, and read them back with left, right,
 * store or toFloats. Comparisons yield masks whose lanes are all ones or all zeros, carried in
 * double bits. select, any and the bitwise operators consume those masks, so a per-lane branch
 * becomes a blend.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 // Set on x86 targets known to have SSE2: every x86-64 build, or 32-bit MSVC built for SSE2 or
 // higher. Both layouts expose the same members.
 #define TARROW_DOUBLE_PAIR_SSE2 1
#else
 #define TARROW_DOUBLE_PAIR_SSE2 0
#endif

namespace tarrow
{

/** Two doubles processed side by side, lane 0 for the left (first) channel and lane 1 for the
    right (second), so that a stage whose two channels run the same arithmetic does both at once.

    Every operation is the plain IEEE operation per lane (no fused multiply-add, no reordering), so
    a lane gives bit for bit what the same scalar expression gives. Uses SSE2 where the target has
    it (every x86-64 build) and two plain doubles elsewhere. */
struct DoublePair
{
#if TARROW_DOUBLE_PAIR_SSE2
    // Lane 0 (left) is the low element of the register and lane 1 (right) the high one.
    __m128d v;

    // _mm_set_pd takes the high element first, so right is passed before left to put left in lane
    // 0.
    static DoublePair of (double left, double right) noexcept { return { _mm_set_pd (right, left) }; }
    static DoublePair broadcast (double x) noexcept { return { _mm_set1_pd (x) }; }
    static DoublePair zero() noexcept { return { _mm_setzero_pd() }; }
    // These are unaligned loads and stores: p needs two consecutive doubles but no 16-byte
    // alignment, and p[0] is the left lane.
    static DoublePair load (const double* p) noexcept { return { _mm_loadu_pd (p) }; }
    void store (double* p) const noexcept { _mm_storeu_pd (p, v); }

    /** Two floats, converted exactly. */
    static DoublePair fromFloats (float left, float right) noexcept
    {
        // _mm_set_ps also lists elements high first, so left sits in element 0. _mm_cvtps_pd
        // widens only the low two floats, so the two zero fillers are never read.
        return { _mm_cvtps_pd (_mm_set_ps (0.0f, 0.0f, right, left)) };
    }

    /** Both lanes rounded to float (round to nearest, as a scalar cast). */
    void toFloats (float& left, float& right) const noexcept
    {
        const auto f = _mm_cvtpd_ps (v);
        left = _mm_cvtss_f32 (f);
        // Shuffle selector 1 moves slot 1 of the converted floats into slot 0, where _mm_cvtss_f32
        // reads it.
        right = _mm_cvtss_f32 (_mm_shuffle_ps (f, f, 1));
    }

    double left() const noexcept { return _mm_cvtsd_f64 (v); }
    // Unpacking the high half with itself copies the right lane into the low slot, the only one
    // _mm_cvtsd_f64 reads.
    double right() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    /** (a.left, b.left), (a.right, b.right) and (a.left, b.right). */
    static DoublePair leftsOf (DoublePair a, DoublePair b) noexcept { return { _mm_unpacklo_pd (a.v, b.v) }; }
    static DoublePair rightsOf (DoublePair a, DoublePair b) noexcept { return { _mm_unpackhi_pd (a.v, b.v) }; }
    // The operands go in as (b, a) because _mm_move_sd keeps the high lane of its first operand
    // and takes the low lane of its second.
    static DoublePair leftAndRight (DoublePair a, DoublePair b) noexcept { return { _mm_move_sd (b.v, a.v) }; }

    friend DoublePair operator+ (DoublePair a, DoublePair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend DoublePair operator- (DoublePair a, DoublePair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend DoublePair operator* (DoublePair a, DoublePair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
    friend DoublePair operator/ (DoublePair a, DoublePair b) noexcept { return { _mm_div_pd (a.v, b.v) }; }

    /** Lane masks: all bits set where the comparison holds (false for NaN, as in C++). */
    friend DoublePair operator> (DoublePair a, DoublePair b) noexcept { return { _mm_cmpgt_pd (a.v, b.v) }; }
    friend DoublePair operator>= (DoublePair a, DoublePair b) noexcept { return { _mm_cmpge_pd (a.v, b.v) }; }
    friend DoublePair operator< (DoublePair a, DoublePair b) noexcept { return { _mm_cmplt_pd (a.v, b.v) }; }
    friend DoublePair operator<= (DoublePair a, DoublePair b) noexcept { return { _mm_cmple_pd (a.v, b.v) }; }
    friend DoublePair operator== (DoublePair a, DoublePair b) noexcept { return { _mm_cmpeq_pd (a.v, b.v) }; }
    friend DoublePair operator& (DoublePair a, DoublePair b) noexcept { return { _mm_and_pd (a.v, b.v) }; }
    friend DoublePair operator| (DoublePair a, DoublePair b) noexcept { return { _mm_or_pd (a.v, b.v) }; }
    friend DoublePair operator^ (DoublePair a, DoublePair b) noexcept { return { _mm_xor_pd (a.v, b.v) }; }

    /** mask ? a : b per lane. */
    static DoublePair select (DoublePair mask, DoublePair a, DoublePair b) noexcept
    {
        return { _mm_or_pd (_mm_and_pd (mask.v, a.v), _mm_andnot_pd (mask.v, b.v)) };
    }

    /** std::min (a, b) and std::max (a, b) per lane, with their NaN and signed-zero behaviour. */
    static DoublePair min (DoublePair a, DoublePair b) noexcept { return { _mm_min_pd (b.v, a.v) }; }
    // The same operand swap applies to max: a is returned whenever a < b is false, including NaN
    // and equal zeros.
    static DoublePair max (DoublePair a, DoublePair b) noexcept { return { _mm_max_pd (b.v, a.v) }; }

    // -0.0 has only the sign bit set, so and-not clears the sign and keeps every other bit, NaN
    // payloads included.
    static DoublePair abs (DoublePair a) noexcept { return { _mm_andnot_pd (_mm_set1_pd (-0.0), a.v) }; }
    // Xor with the sign bit flips it, so 0.0 becomes -0.0, as scalar negation gives.
    DoublePair operator-() const noexcept { return { _mm_xor_pd (v, _mm_set1_pd (-0.0)) }; }

    /** Mask of the lanes that hold a finite number. */
    static DoublePair isFinite (DoublePair a) noexcept { return a - a == zero(); }

    /** True when any lane of the mask is set. */
    static bool any (DoublePair mask) noexcept { return _mm_movemask_pd (mask.v) != 0; }
#else
    double v[2];

    static DoublePair of (double left, double right) noexcept { return { { left, right } }; }
    static DoublePair broadcast (double x) noexcept { return { { x, x } }; }
    static DoublePair zero() noexcept { return { { 0.0, 0.0 } }; }
    static DoublePair load (const double* p) noexcept { return { { p[0], p[1] } }; }
    void store (double* p) const noexcept { p[0] = v[0]; p[1] = v[1]; }
    static DoublePair fromFloats (float left, float right) noexcept { return { { (double) left, (double) right } }; }
    void toFloats (float& left, float& right) const noexcept { left = (float) v[0]; right = (float) v[1]; }
    double left() const noexcept { return v[0]; }
    double right() const noexcept { return v[1]; }
    static DoublePair leftsOf (DoublePair a, DoublePair b) noexcept { return { { a.v[0], b.v[0] } }; }
    static DoublePair rightsOf (DoublePair a, DoublePair b) noexcept { return { { a.v[1], b.v[1] } }; }
    static DoublePair leftAndRight (DoublePair a, DoublePair b) noexcept { return { { a.v[0], b.v[1] } }; }

    // Applies a scalar operation lane by lane. The arithmetic and comparison operators below are
    // built on it, so each lane is the plain scalar expression.
    template <typename Op>
    static DoublePair each (DoublePair a, DoublePair b, Op op) noexcept { return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]) } }; }

    // Gives a comparison result in the same form the SSE2 compares produce: all 64 bits set for
    // true, all clear for false, carried in a double.
    static double maskOf (bool on) noexcept
    {
        const uint64_t bits = on ? ~uint64_t { 0 } : 0;
        double d;
        // memcpy moves the bits without reading a uint64_t through a double pointer, which the
        // aliasing rules forbid.
        std::memcpy (&d, &bits, sizeof (d));
        return d;
    }

    static uint64_t bitsOf (double d) noexcept
    {
        uint64_t bits;
        std::memcpy (&bits, &d, sizeof (d));
        return bits;
    }

    static double fromBits (uint64_t bits) noexcept
    {
        double d;
        std::memcpy (&d, &bits, sizeof (d));
        return d;
    }

    // Operates on the raw 64-bit patterns of each lane, so masks combine exactly as with the SSE2
    // logical instructions.
    template <typename Op>
    static DoublePair bitwise (DoublePair a, DoublePair b, Op op) noexcept
    {
        return { { fromBits (op (bitsOf (a.v[0]), bitsOf (b.v[0]))), fromBits (op (bitsOf (a.v[1]), bitsOf (b.v[1]))) } };
    }

    friend DoublePair operator+ (DoublePair a, DoublePair b) noexcept { return each (a, b, [] (double x, double y) { return x + y; }); }
    friend DoublePair operator- (DoublePair a, DoublePair b) noexcept { return each (a, b, [] (double x, double y) { return x - y; }); }
    friend DoublePair operator* (DoublePair a, DoublePair b) noexcept { return each (a, b, [] (double x, double y) { return x * y; }); }
    friend DoublePair operator/ (DoublePair a, DoublePair b) noexcept { return each (a, b, [] (double x, double y) { return x / y; }); }
    // Any comparison involving a NaN is false, so that lane's mask is all zeros, as with the SSE2
    // compare.
    friend DoublePair operator> (DoublePair a, DoublePair b) noexcept { return each (a, b, [] (double x, double y) { return maskOf (x > y); }); }
    friend DoublePair operator>= (DoublePair a, DoublePair b) noexcept { return each (a, b, [] (double x, double y) { return maskOf (x >= y); }); }
    friend DoublePair operator< (DoublePair a, DoublePair b) noexcept { return each (a, b, [] (double x, double y) { return maskOf (x < y); }); }
    friend DoublePair operator<= (DoublePair a, DoublePair b) noexcept { return each (a, b, [] (double x, double y) { return maskOf (x <= y); }); }
    friend DoublePair operator== (DoublePair a, DoublePair b) noexcept { return each (a, b, [] (double x, double y) { return maskOf (x == y); }); }
    friend DoublePair operator& (DoublePair a, DoublePair b) noexcept { return bitwise (a, b, [] (uint64_t x, uint64_t y) { return x & y; }); }
    friend DoublePair operator| (DoublePair a, DoublePair b) noexcept { return bitwise (a, b, [] (uint64_t x, uint64_t y) { return x | y; }); }
    friend DoublePair operator^ (DoublePair a, DoublePair b) noexcept { return bitwise (a, b, [] (uint64_t x, uint64_t y) { return x ^ y; }); }

    static DoublePair select (DoublePair mask, DoublePair a, DoublePair b) noexcept
    {
        // Any set bit picks a. For masks from the comparisons, which are all ones or all zeros,
        // this equals the SSE2 bitwise blend.
        return { { bitsOf (mask.v[0]) != 0 ? a.v[0] : b.v[0], bitsOf (mask.v[1]) != 0 ? a.v[1] : b.v[1] } };
    }

    // y < x ? y : x is std::min (x, y) written out, so the NaN and equal-zero cases return x,
    // matching the SSE2 layout.
    static DoublePair min (DoublePair a, DoublePair b) noexcept { return each (a, b, [] (double x, double y) { return y < x ? y : x; }); }
    static DoublePair max (DoublePair a, DoublePair b) noexcept { return each (a, b, [] (double x, double y) { return x < y ? y : x; }); }
    static DoublePair abs (DoublePair a) noexcept { return { { std::abs (a.v[0]), std::abs (a.v[1]) } }; }
    DoublePair operator-() const noexcept { return { { -v[0], -v[1] } }; }
    // x - x is 0 for finite x and NaN for an infinity or NaN, and NaN == 0 is false. Example:
    // (1.5, inf) gives masks (all ones, all zeros).
    static DoublePair isFinite (DoublePair a) noexcept { return a - a == zero(); }
    // For masks from the comparisons, testing for any set bit agrees with the sign-bit test of
    // _mm_movemask_pd.
    static bool any (DoublePair mask) noexcept { return bitsOf (mask.v[0]) != 0 || bitsOf (mask.v[1]) != 0; }
#endif
};

} // namespace tarrow
