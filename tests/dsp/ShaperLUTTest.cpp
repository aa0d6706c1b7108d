/*
 * Tests ShaperLUT, which keeps one residual table per input and channel, two of each, loaded from
 * JSON text. interpolate reads a table linearly, holds the end values beyond the axis, and gives 0
 * for non-finite inputs or unusable tables. lookup blends a channel's curve with the mean of its
 * input's two curves. interpolateBoth reads both channels of an input at once when hasSharedAxis
 * reports matching axes, and must agree bit for bit with two interpolate calls. The embedded
 * resources are checked against the polynomials they sample.
 */
#include "dsp/shaper/ShaperLUT.h"

#include "dsp/ShaperPolynomials.h"

#include <BinaryData.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tarrow
{
namespace
{
using test::polynomialResidual;

// Gives an empty string when no resource has that name; callers catch this with an emptiness check
// or a refused load.
std::string resourceText (const char* name)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (name, size);
    return data != nullptr ? std::string (data, (size_t) size) : std::string();
}

ShaperLUT::Table smallTable()
{
    ShaperLUT::Table t;
    t.x = { -1.0, 0.0, 1.0 };
    t.residual = { 0.0, 1.0, 4.0 };
    t.range = 1.0;
    return t;
}

TEST (ShaperLUT, EmbeddedTablesSampleTheirPolynomials)
{
    for (const auto& t : test::shaperPolynomials)
    {
        SCOPED_TRACE (t.resource);
        const auto json = resourceText (t.resource);
        ASSERT_FALSE (json.empty());

        ShaperLUT lut;
        ASSERT_TRUE (lut.loadFromJson (json, t.input, t.channel));

        const auto& table = lut.getTable (t.input, t.channel);
        // The embedded axes span -1 to 1 in 4097 points, so the middle point is exactly 0.
        EXPECT_EQ (table.range, 1.0);
        ASSERT_EQ (table.x.size(), 4097u);
        EXPECT_EQ (table.x[2048], 0.0);

        for (const double x : { 0.5, -0.75, 0.999 })
            EXPECT_NEAR (ShaperLUT::interpolate (x, table), polynomialResidual (t, x), 1e-5) << "x = " << x;

        // 0.5 lies on axis point 3072, where the table holds the polynomial's own sample, so the
        // match there is to 1e-14 rather than 1e-5.
        EXPECT_NEAR (ShaperLUT::interpolate (0.5, table), polynomialResidual (t, 0.5), 1e-14);
    }
}

TEST (ShaperLUT, InterpolateEndsBeyondAndNonFinite)
{
    const auto t = smallTable();
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // Beyond the axis the end residual is held (2 gives 4, -7 gives 0). NaN and both infinities
    // give 0 rather than an end value.
    const struct { double x, expected; } cases[] = {
        { -1.0, 0.0 }, { 1.0, 4.0 }, { 2.0, 4.0 }, { -7.0, 0.0 }, { 0.5, 2.5 }, { -0.25, 0.75 },
        { 0.0, 1.0 }, { nan, 0.0 }, { inf, 0.0 }, { -inf, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ShaperLUT::interpolate (c.x, t), c.expected) << "x = " << c.x;

    ShaperLUT::Table mismatched = t;
    mismatched.residual.pop_back();
    // A residual array one shorter than the axis reads as 0, and so does an empty table.
    EXPECT_EQ (ShaperLUT::interpolate (0.5, mismatched), 0.0);
    EXPECT_EQ (ShaperLUT::interpolate (0.5, ShaperLUT::Table {}), 0.0);

    ShaperLUT::Table duplicated;
    duplicated.x = { 0.0, 0.0, 1.0 };
    duplicated.residual = { 3.0, 5.0, 7.0 };
    // With x 0 repeated, 0.5 falls in the segment from 0 to 1 and gives 5 + (7 - 5) * 0.5 = 6; the
    // zero-width segment is not used.
    EXPECT_EQ (ShaperLUT::interpolate (0.5, duplicated), 6.0);
}

TEST (ShaperLUT, BlendBetweenOwnCurveAndChannelMean)
{
    const auto micL = resourceText ("MicIn_L_lut_json");
    const auto micR = resourceText ("MicIn_R_lut_json");
    const double x = 0.8;

    ShaperLUT both;
    ASSERT_TRUE (both.loadFromJson (micL, 0, 0));
    ASSERT_TRUE (both.loadFromJson (micR, 0, 1));
    const auto yL = ShaperLUT::interpolate (x, both.getTable (0, 0));
    const auto yR = ShaperLUT::interpolate (x, both.getTable (0, 1));
    ASSERT_NE (yL, yR);

    ShaperLUT onlyLeft;
    ASSERT_TRUE (onlyLeft.loadFromJson (micL, 0, 0));

    // Blend 0 gives the mean of the input's two curves, blend 1 the channel's own curve, and
    // values between give mean + (own - mean) * blend. A channel never loaded counts as 0, so
    // onlyLeft gives yL / 2 at blend 0.
    const struct { const ShaperLUT& lut; int input, channel; double blend, expected; } cases[] = {
        { both, 0, 0, 0.0, (yL + yR) / 2.0 },
        { both, 0, 1, 0.0, (yL + yR) / 2.0 },
        { both, 0, 0, 1.0, yL },
        { both, 0, 1, 1.0, yR },
        { both, 0, 1, 0.25, (yL + yR) / 2.0 + (yR - (yL + yR) / 2.0) * 0.25 },
        { onlyLeft, 0, 0, 1.0, yL },
        { onlyLeft, 0, 1, 1.0, 0.0 },
        { onlyLeft, 0, 0, 0.0, yL / 2.0 },
        { onlyLeft, 0, 1, 0.0, yL / 2.0 },
        { both, 1, 0, 1.0, 0.0 },                 // Line tables never loaded
        { both, 2, 0, 1.0, 0.0 },                 // out-of-range indices read nothing
        { both, -1, 0, 1.0, 0.0 },
        { both, 0, 2, 1.0, 0.0 },
        { both, 0, -1, 1.0, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (c.lut.lookup (x, c.input, c.channel, c.blend), c.expected)
            << "input " << c.input << " channel " << c.channel << " blend " << c.blend;
}

TEST (ShaperLUT, TablesAtTheLargestMagnitudeGiveFiniteValuesAndNoneBeyondLoads)
{
    // Residuals alternate sign point by point, so neighbours differ by twice residualEnd: at the
    // largest magnitude, 2 * maxMagnitude.
    const auto table = [] (const std::vector<double>& axis, double residualEnd)
    {
        nlohmann::json doc { { "format", "standard_static_waveshaper_1d" }, { "x_axis", axis } };
        std::vector<double> residual;
        for (size_t i = 0; i < axis.size(); ++i)
            residual.push_back (i % 2 == 0 ? -residualEnd : residualEnd);
        doc["residual"] = residual;
        return doc.dump();
    };
    const auto m = ShaperLUT::maxMagnitude;
    // The next double above maxMagnitude, which the loader must refuse in either array.
    const auto beyond = std::nextafter (m, std::numeric_limits<double>::infinity());

    // Both curves of an input at the extremes, in opposite directions, on small and extreme axes,
    // evenly spaced (both curves are then served as a pair) and not: every difference,
    // interpolation and blend the lookup makes stays finite.
    for (const double end : { 1.0, m })
    {
        // The first axis has uneven steps of 2/3, 1/3 and 1 times end; the second has even steps
        // of end / 2.
        for (const auto& axis : { std::vector<double> { -end, -end / 3.0, 0.0, end },
                                  std::vector<double> { -end, -end / 2.0, 0.0, end / 2.0, end } })
        {
            ShaperLUT lut;
            ASSERT_TRUE (lut.loadFromJson (table (axis, m), 0, 0));
            ASSERT_TRUE (lut.loadFromJson (table (axis, -m), 0, 1));
            for (const double x : { -end, -end / 2.5, -end / 4.0, 0.0, end / 3.0, end, 2.0 * end })
            {
                for (const double blend : { 0.0, 0.3, 1.0 })
                    for (const int channel : { 0, 1 })
                        EXPECT_TRUE (std::isfinite (lut.lookup (x, 0, channel, blend)))
                            << x << " " << blend << " " << channel;
                if (lut.hasSharedAxis (0))
                {
                    const auto both = lut.interpolateBoth (x, 0);
                    EXPECT_TRUE (std::isfinite (both.left()) && std::isfinite (both.right())) << x;
                }
            }
        }
    }

    ShaperLUT lut;
    EXPECT_FALSE (lut.loadFromJson (table ({ -1.0, 1.0 }, beyond), 0, 0));
    EXPECT_FALSE (lut.loadFromJson (table ({ -beyond, 1.0 }, 1.0), 0, 0));
}

TEST (ShaperLUT, LoadRejectsOutOfRangeIndices)
{
    const auto json = resourceText ("LineIn_L_lut_json");
    ShaperLUT lut;

    for (const auto& [input, channel] : { std::pair { 2, 0 }, { -1, 0 }, { 0, 2 }, { 0, -1 } })
        EXPECT_FALSE (lut.loadFromJson (json, input, channel)) << input << "/" << channel;

    // Reading an out-of-range slot gives an empty table with range 0 instead of failing.
    EXPECT_EQ (lut.getTable (5, 5).range, 0.0);
}

TEST (ShaperLUT, BothCurvesAtOnceMatchEachCurveBitForBit)
{
    ShaperLUT lut;
    const struct { const char* resource; int input, channel; } resources[] = {
        { "MicIn_L_lut_json", 0, 0 }, { "MicIn_R_lut_json", 0, 1 }, { "LineIn_L_lut_json", 1, 0 }, { "LineIn_R_lut_json", 1, 1 }
    };
    for (const auto& t : resources)
        ASSERT_TRUE (lut.loadFromJson (resourceText (t.resource), t.input, t.channel));

    const auto inf = std::numeric_limits<double>::infinity();
    // Both infinities, NaN, the axis ends, a point just below -1, one beyond 1, and both signed
    // zeros.
    std::vector<double> xs { -inf, inf, std::numeric_limits<double>::quiet_NaN(), -1.0, 1.0, -1.0000001, 1.5, 0.0, -0.0 };
    // k = 0, 97, ..., 4074 gives 43 points that fall exactly on the 2^-11 axis.
    for (int k = 0; k <= 4096; k += 97)
        xs.push_back (-1.0 + k / 2048.0); // exactly on axis points
    // 200000 points sweeping to plus and minus 1.2, past both ends, with a 1e-9 wobble added.
    for (int i = 0; i < 200000; ++i)
        xs.push_back (1.2 * std::sin (0.0137 * i) + 1e-9 * std::sin (3.1 * i));

    // A shared axis whose step is no power of two takes the dividing path.
    const auto evenTable = [] (double step, double scale)
    {
        nlohmann::json doc { { "format", "standard_static_waveshaper_1d" } };
        std::vector<double> x, r;
        for (int k = 0; k <= 200; ++k)
        {
            // 201 points from -1 in steps of 0.01, which is no power of two.
            x.push_back (-1.0 + k * step);
            r.push_back (scale * std::sin (3.0 * x.back()));
        }
        doc["x_axis"] = x;
        doc["residual"] = r;
        return doc.dump();
    };
    // These replace the Line tables on input 1 with two curves on the same 0.01-step axis, scaled
    // in opposite directions.
    ASSERT_TRUE (lut.loadFromJson (evenTable (0.01, 0.3), 1, 0));
    ASSERT_TRUE (lut.loadFromJson (evenTable (0.01, -0.2), 1, 1));
    EXPECT_TRUE (lut.getTable (0, 0).stepIsPowerOfTwo); // the embedded axes: steps of 2^-11
    EXPECT_FALSE (lut.getTable (1, 0).stepIsPowerOfTwo);

    for (int input = 0; input < 2; ++input)
    {
        ASSERT_TRUE (lut.hasSharedAxis (input));
        for (const auto x : xs)
        {
            const auto both = lut.interpolateBoth (x, input);
            ASSERT_EQ (both.left(), ShaperLUT::interpolate (x, lut.getTable (input, 0))) << "x = " << x;
            ASSERT_EQ (both.right(), ShaperLUT::interpolate (x, lut.getTable (input, 1))) << "x = " << x;
        }
    }

    // Curves on different axes, or one curve alone, are not served as a pair.
    ShaperLUT single;
    ASSERT_TRUE (single.loadFromJson (resourceText ("MicIn_L_lut_json"), 0, 0));
    // Input 0 has only channel 0 loaded and input 1 has nothing, so neither input has a shared
    // axis.
    EXPECT_FALSE (single.hasSharedAxis (0));
    EXPECT_FALSE (single.hasSharedAxis (1));
}

} // namespace
} // namespace tarrow
