/*
 * Checks each vectorised clipper build (SSE2, the dispatched entry point, and AVX-512 where the
 * CPU reports it) against the scalar processSample, sample by sample. Both the curve values and
 * the returned gain reduction are compared. Shapes come from a ClipperModel whose two calibrations
 * are given the same parameter set. The inputs are a dense sweep of values plus edge values:
 * signed zeros, subnormals, infinities and NaN.
 */
#include "dsp/shaper/ClipperCurve.h"
#include "dsp/wavenet/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace tarrow
{
namespace
{
// The number of representable floats between a and b; 0 means identical values, with +0 and -0
// counted equal.
int64_t ulpDistance (float a, float b)
{
    int32_t ia, ib;
    std::memcpy (&ia, &a, sizeof (ia));
    std::memcpy (&ib, &b, sizeof (ib));
    // Map the sign-magnitude bit patterns onto one ordered line.
    const auto ordered = [] (int32_t i) { return i < 0 ? (int64_t) std::numeric_limits<int32_t>::min() - i : (int64_t) i; };
    // For a negative bit pattern i, INT32_MIN - i is minus its magnitude bits: -0.0f (pattern
    // INT32_MIN) maps to 0 like +0.0f, and the smallest negative subnormal (INT32_MIN + 1) maps to
    // -1, one step below zero. The int64 arithmetic keeps the difference from overflowing.
    return std::llabs (ordered (ia) - ordered (ib));
}

using Build = float (*) (float*, int, const ClipperCurve::Shape&) noexcept;

/** Every build this processor can run, with its name. */
std::vector<std::pair<const char*, Build>> builds()
{
    std::vector<std::pair<const char*, Build>> result { { "SSE2", &ClipperCurve::processSse2 }, { "dispatched", &ClipperCurve::process } };
    // The AVX-512 build is added only when detectCpuFeatures reports support, so machines without
    // it test just the other two.
    if (detectCpuFeatures().avx512)
        result.push_back ({ "AVX-512", &ClipperCurve::processAvx512 });
    return result;
}

ClipperCurve::Shape shapeFor (ClipperModel::ParameterSet set, int mode)
{
    ClipperModel model;
    // Both calibrations get the same set, so the shape is built from that set whichever
    // calibration setMode picks.
    model.practical = set;
    model.accurate = set;
    model.setMode (mode);
    return ClipperCurve::fromModel (model);
}

// The block form against the std::pow form, sample by sample: the same curve to within the
// rounding of the float powers, and the same gain reduction exactly.
TEST (ClipperCurve, BlocksMatchTheStdPowFormWithinFloatRounding)
{
    struct Case { ClipperModel::ParameterSet set; int mode; };
    // The cases mix equal exponents with strongly unequal ones (8 against 2, 1.5 against 12) and
    // rails below, at and above 1.
    const Case cases[] = { { { 1.0, 3.9765, 3.9765 }, 0 }, { { 2.5119, 3.9765, 3.9765 }, 1 },
                           { { 1.0, 8.0, 2.0 }, 0 }, { { 0.5, 1.5, 12.0 }, 1 } };

    for (const auto& [name, build] : builds())
    for (const auto& c : cases)
    {
        SCOPED_TRACE (name);
        const auto shape = shapeFor (c.set, c.mode);
        // The input alternates sign with magnitude 40 (i / n)^3, dense near zero and reaching
        // almost 40; for example, i = 200000 (even) gives about -40 * 0.125 = -5.
        const int n = 400001;
        std::vector<float> data ((size_t) n);
        for (int i = 0; i < n; ++i)
            data[(size_t) i] = -40.0f * std::pow (-1.0f, (float) i) * std::pow ((float) i / (float) n, 3.0f);

        std::vector<float> expected = data;
        float expectedReduction = 0.0f;
        for (auto& v : expected)
            v = ClipperCurve::processSample (v, shape, expectedReduction);

        const auto reduction = build (data.data(), n, shape);
        EXPECT_EQ (reduction, expectedReduction);

        int differing = 0;
        for (int i = 0; i < n; ++i)
        {
            // Any single sample more than 2 ULP from the reference fails at once and stops this
            // case.
            ASSERT_LE (ulpDistance (data[(size_t) i], expected[(size_t) i]), 2)
                << "x = " << -40.0f * std::pow (-1.0f, (float) i) * std::pow ((float) i / (float) n, 3.0f)
                << ", rail " << c.set.rail << ", exponents " << c.set.exponentPos << "/" << c.set.exponentNeg;
            differing += data[(size_t) i] != expected[(size_t) i] ? 1 : 0;
        }
        // The integer n / 200 is 2000, so fewer than 2000 of the 400001 samples may differ at all.
        EXPECT_LT (differing, n / 200) << "rail " << c.set.rail; // almost every sample is identical
    }
}

TEST (ClipperCurve, EveryLengthAndTheEdgeValues)
{
    const auto shape = shapeFor ({ 1.0, 3.9765, 3.9765 }, 0);
    const auto inf = std::numeric_limits<float>::infinity();
    // Signed zeros, subnormals, a tiny value, the unit points, a value past the clip, huge values
    // and both infinities.
    const float specials[] = { 0.0f, -0.0f, 1e-40f, -1e-40f, 1e-7f, 1.0f, -1.0f, 30.0f, 1e30f, -1e30f, inf, -inf };

    // The lengths fall just below, at and above multiples of the 4-float SSE2 and 16-float AVX-512
    // vector widths, so every tail length is run.
    for (const auto& [name, build] : builds())
    for (int length : { 1, 2, 3, 4, 5, 7, 15, 16, 17, 63, 64, 65, 127, 1000, 8192 })
    {
        SCOPED_TRACE (name);
        std::vector<float> data ((size_t) length);
        for (int i = 0; i < length; ++i)
            data[(size_t) i] = i < 12 ? specials[i] : 3.0f * std::sin (0.37f * (float) i);

        auto expected = data;
        float expectedReduction = 0.0f;
        for (auto& v : expected)
            v = ClipperCurve::processSample (v, shape, expectedReduction);

        EXPECT_EQ (build (data.data(), length, shape), expectedReduction) << length;
        for (int i = 0; i < length; ++i)
            ASSERT_LE (ulpDistance (data[(size_t) i], expected[(size_t) i]), 2) << "length " << length << ", sample " << i;
    }

    // A NaN stays NaN (the chain's final check then restarts from silence) and counts for no reduction.
    for (const auto& [name, build] : builds())
    {
        // The NaN comes first, so it shares a vector with finite samples.
        float nan[5] = { std::numeric_limits<float>::quiet_NaN(), 0.1f, -0.5f, 0.1f, 0.1f };
        float expectedReduction = 0.0f;
        // The expected reduction uses 0.1 and -0.5 only, and the block result must equal it, so
        // the NaN adds nothing.
        for (float x : { 0.1f, -0.5f })
            ClipperCurve::processSample (x, shape, expectedReduction);
        EXPECT_EQ (build (nan, 5, shape), expectedReduction) << name;
        EXPECT_TRUE (std::isnan (nan[0])) << name;
        // A NaN must not spread to the next sample in its vector.
        EXPECT_FALSE (std::isnan (nan[1])) << name;
    }
}

} // namespace
} // namespace tarrow
