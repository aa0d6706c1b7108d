/*
 * Checks EQEngine's static section designers and the helpers that evaluate their output, comparing
 * peaks and shelves with analog prototype magnitudes written out here. The tests read a section's
 * c as b0, b1, b2, a1, a2 when numCoefficients is 5, and as b0, b1, a1 when it is 3. magnitudeAt
 * turns a frequency into the cos and sin of the normalised angle for sectionMagnitude. The
 * prototypes return squared magnitudes, so they are compared in dB through 10 log10, while section
 * magnitudes go through toDb.
 */
#include "dsp/eq/EQEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using tarrow::EQEngine;
using Section = EQEngine::SectionCoefficients;

namespace
{

constexpr double pi = 3.14159265358979323846;

double magnitudeAt (const Section& s, double freq, double fs)
{
    const auto w = 2.0 * pi * freq / fs;
    return EQEngine::sectionMagnitude (s, std::cos (w), std::sin (w));
}

double toDb (double gain) { return 20.0 * std::log10 (gain); }

// Squared magnitudes of the analog prototypes, written out independently of the designer.
double peakPrototype (double f, double f0, double gainDb, double q)
{
    // A is 10^(gain/40), so at f = f0 the squared magnitude is A^4 and the magnitude is A^2 =
    // 10^(gain/20); for +6 dB that gives 1.99526, the centre value checked below.
    const auto A = std::pow (10.0, gainDb / 40.0);
    const std::complex<double> s (0.0, f / f0);
    const auto h = (s * s + s * (A / q) + 1.0) / (s * s + s / (A * q) + 1.0);
    return std::norm (h);
}

double shelfPrototype (double f, double f0, double gainDb, double q, bool high)
{
    const auto A = std::pow (10.0, gainDb / 40.0);
    const std::complex<double> s (0.0, f / f0);
    // At DC (s = 0) the low shelf gives A * A = A^2, the full shelf gain, while the high shelf
    // gives A * 1 / A = 1.
    const auto sa = std::sqrt (A) / q;
    const auto h = high ? A * (A * s * s + sa * s + 1.0) / (s * s + sa * s + A)
                        : A * (s * s + sa * s + A) / (A * s * s + sa * s + 1.0);
    return std::norm (h);
}

double polesRadius (const Section& s)
{
    // Roots of z^2 + a1 z + a2: complex pair radius sqrt(a2), else the larger real root.
    const double a1 = s.c[3], a2 = s.c[4];
    const auto disc = a1 * a1 - 4.0 * a2;

    if (disc < 0.0)
        return std::sqrt (a2);

    return std::max (std::abs ((-a1 + std::sqrt (disc)) / 2.0), std::abs ((-a1 - std::sqrt (disc)) / 2.0));
}

} // namespace

TEST (EQSectionDesign, PeakAtOneKilohertzMatchesDcCentreAndNyquist)
{
    Section s;
    EQEngine::designPeak (s, 48000.0f, 1000.0f, 1.0f, 6.0f);

    EXPECT_EQ (s.numCoefficients, 5);
    EXPECT_NEAR (magnitudeAt (s, 0.0, 48000.0), 1.0, 1.0e-5);
    EXPECT_NEAR (magnitudeAt (s, 1000.0, 48000.0), 1.99526, 1.0e-4);
    EXPECT_NEAR (magnitudeAt (s, 24000.0, 48000.0), 1.0013, 1.0e-4);
    EXPECT_NEAR (magnitudeAt (s, 24000.0, 48000.0), std::sqrt (peakPrototype (24000.0, 1000.0, 6.0, 1.0)), 1.0e-5);
}

// Zero gain must give b0 = 1 with b1 = a1 and b2 = a2, so the numerator equals the denominator.
// That is flat at any angle, which is why the 44.1 kHz design can be probed with 48 kHz angles.
TEST (EQSectionDesign, ZeroGainGivesTheIdentity)
{
    Section peak, low, high;
    EQEngine::designPeak (peak, 48000.0f, 3000.0f, 0.7f, 0.0f);
    EQEngine::designShelf (low, 48000.0f, 200.0f, 0.0f, false, 0.49f);
    EQEngine::designShelf (high, 44100.0f, 5000.0f, 0.0f, true, 0.49f);

    for (const auto* s : { &peak, &low, &high })
    {
        EXPECT_NEAR (s->c[0], 1.0f, 1.0e-6f);
        EXPECT_NEAR (s->c[1], s->c[3], 1.0e-6f);
        EXPECT_NEAR (s->c[2], s->c[4], 1.0e-6f);

        for (double f : { 20.0, 1000.0, 10000.0, 20000.0 })
            EXPECT_NEAR (magnitudeAt (*s, f, 48000.0), 1.0, 1.0e-5) << f;
    }
}

// Sweeps 4 rates, 9 frequencies, 6 gains, 4 Qs and 3 kinds, 2592 designs in all. Each checked
// design must have stable poles and match the prototype to 0.01 dB at DC and at Nyquist.
TEST (EQSectionDesign, MatchedPointsFollowThePrototypeAndPolesAreStable)
{
    struct Design { bool peak; bool high; };
    const Design kinds[] = { { true, false }, { false, false }, { false, true } };
    int centresChecked = 0;

    for (double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (double f0 : { 30.0, 95.0, 200.0, 400.0, 800.0, 1500.0, 6000.0, 15000.0, 20000.0 })
        {
            for (double gain : { -20.0, -6.0, -0.5, 0.5, 6.0, 20.0 })
            {
                for (double q : { 0.2, 0.49, 0.7071, 1.2 })
                {
                    for (const auto& kind : kinds)
                    {
                        Section s;
                        if (kind.peak)
                            EQEngine::designPeak (s, (float) fs, (float) f0, (float) q, (float) gain);
                        else
                            EQEngine::designShelf (s, (float) fs, (float) f0, (float) gain, kind.high, (float) q);

                        const auto proto = [&] (double f)
                        {
                            return kind.peak ? peakPrototype (f, f0, gain, q) : shelfPrototype (f, f0, gain, q, kind.high);
                        };

                        // Poles this close to z = 1 are beyond what single-precision coefficients resolve.
                        if (f0 / fs < 0.004)
                            continue;

                        // Reaching here means f0/fs is at least 0.004, so 200 Hz at 48 kHz
                        // (0.0042) is checked while 95 Hz at 44.1 kHz (0.0022) is skipped.
                        SCOPED_TRACE (testing::Message() << "fs " << fs << " f0 " << f0 << " gain " << gain
                                                         << " q " << q << (kind.peak ? " peak" : kind.high ? " high" : " low"));

                        EXPECT_LT (polesRadius (s), 1.0);
                        EXPECT_NEAR (toDb (magnitudeAt (s, 0.0, fs)), 10.0 * std::log10 (proto (0.0)), 0.01);
                        EXPECT_NEAR (toDb (magnitudeAt (s, fs * 0.5, fs)), 10.0 * std::log10 (proto (fs * 0.5)), 0.01);

                        // The centre is matched wherever the zeros can reach it (D^2 >= 0).
                        const double a1 = s.c[3], a2 = s.c[4];
                        const auto w0 = 2.0 * pi * f0 / fs;
                        // Multiplying the denominator's squared magnitude by the prototype target
                        // gives the numerator's square, so these roots are b0 + b1 + b2 at DC and
                        // b0 - b1 + b2 at Nyquist. Half their difference is b1 and half their sum
                        // is b0 + b2.
                        const auto b0PlusB2Dc = std::sqrt (EQEngine::polyMagnitudeSquared (a1, a2, 0.0) * proto (0.0));
                        const auto b0PlusB2Ny = std::sqrt (EQEngine::polyMagnitudeSquared (a1, a2, pi) * proto (fs * 0.5));
                        const auto b1 = (b0PlusB2Dc - b0PlusB2Ny) / 2.0;
                        const auto sum = (b0PlusB2Dc + b0PlusB2Ny) / 2.0;
                        const auto t = EQEngine::polyMagnitudeSquared (a1, a2, w0) * proto (f0);
                        // With S = b0 + b2 and D = b0 - b2, the numerator's squared magnitude at
                        // w0 is S^2 + b1^2 + 2 b1 S cos w0 + (S^2 - D^2)(cos 2w0 - 1)/2. Solving
                        // for the target t gives D^2, and real b0 and b2 exist only when it is not
                        // negative.
                        const auto dSq = sum * sum - 4.0 * (t - sum * sum - b1 * b1 - 2.0 * b1 * sum * std::cos (w0))
                                                         / (2.0 * (std::cos (2.0 * w0) - 1.0));

                        if (dSq >= 1.0e-9)
                        {
                            EXPECT_NEAR (toDb (magnitudeAt (s, f0, fs)), 10.0 * std::log10 (proto (f0)), 0.01);
                            ++centresChecked;
                        }
                    }
                }
            }
        }
    }

    EXPECT_GT (centresChecked, 800);
}

// Q 0.49 gives zeta = 1/0.98, above 1, so the poles are real and their product a2 is exp(-2 zeta
// wp T). Inverting that recovers 100 / 10^(20/80) = 100 / 1.778 = 56.23 Hz.
TEST (EQSectionDesign, PolePlacement)
{
    // Poles at 100 / 10^(20/80) Hz for a +20 dB low shelf: a2 = exp(-2 zeta wp).
    Section low;
    EQEngine::designShelf (low, 48000.0f, 100.0f, 20.0f, false, 0.49f);
    const auto zeta = 1.0 / 0.98;
    const auto fp = -std::log ((double) low.c[4]) / (2.0 * zeta) * 48000.0 / (2.0 * pi);
    EXPECT_NEAR (fp, 56.23, 0.01);

    // A high shelf whose pole frequency would pass 0.49 fs is held there; its targets stay on f0.
    Section high;
    // Mirrored, this +20 dB high shelf would put its poles near 15000 x 1.778, about 26.7 kHz,
    // which is beyond 0.49 x 44100 = 21609 Hz.
    EQEngine::designShelf (high, 44100.0f, 15000.0f, 20.0f, true, 0.49f);
    const auto fpHigh = -std::log ((double) high.c[4]) / (2.0 * zeta) * 44100.0 / (2.0 * pi);
    EXPECT_NEAR (fpHigh, 44100.0 * 0.49, 1.0);
    EXPECT_NEAR (toDb (magnitudeAt (high, 0.0, 44100.0)), 0.0, 1.0e-3);

    // A peak with q * A < 0.5 has two real poles.
    Section peak;
    // -12 dB gives A = 0.501 and q A = 0.1, so the denominator's damping 1/(2 A q) is about 5 and
    // the poles are real.
    EQEngine::designPeak (peak, 48000.0f, 1000.0f, 0.2f, -12.0f);
    const double a1 = peak.c[3], a2 = peak.c[4];
    EXPECT_GT (a1 * a1 - 4.0 * a2, 0.0);
}

// Each pass filter is a first-order section with c[3] and c[4] left at zero, followed by a biquad.
// Together they are 3.0103 dB down at designedAt, which for the 32 kHz low-pass is 0.49 x 32000 =
// 15680 Hz rather than 17884.2 Hz.
TEST (EQSectionDesign, PassFiltersAreThirdOrderAtTheirCutoff)
{
    struct Case { bool high; float fs, f0, designedAt; };
    const Case cases[] = {
        { true, 48000.0f, 103.8046f, 103.8046f },
        { true, 32000.0f, 15900.0f, 15900.0f }, // the high-pass is not held at 0.49 fs
        { false, 48000.0f, 4121.6f, 4121.6f },
        { false, 32000.0f, 17884.2f, 15680.0f }, // the low-pass is held at 0.49 fs
    };

    for (const auto& c : cases)
    {
        Section first, second;
        if (c.high)
            EQEngine::designHighPass (first, second, c.fs, c.f0);
        else
            EQEngine::designLowPass (first, second, c.fs, c.f0);

        EXPECT_EQ (first.numCoefficients, 3);
        EXPECT_EQ (second.numCoefficients, 5);
        EXPECT_EQ (first.c[3], 0.0f);
        EXPECT_EQ (first.c[4], 0.0f);

        if (c.designedAt < c.fs * 0.5f)
        {
            const auto db = toDb (magnitudeAt (first, c.designedAt, c.fs) * magnitudeAt (second, c.designedAt, c.fs));
            EXPECT_NEAR (db, -3.0103, 0.01) << c.f0;
        }

        // Third order: 18 dB per octave well below a high-pass cutoff.
        if (c.high)
        {
            const auto response = [&] (double f) { return toDb (magnitudeAt (first, f, c.fs) * magnitudeAt (second, f, c.fs)); };
            EXPECT_NEAR (response (c.designedAt / 16.0) - response (c.designedAt / 32.0), 18.06, 0.1) << c.f0;
        }
    }
}

// At cos 1 and sin 0 (DC) this gives (0.5 + 0.5) / (1 + 0) = 1, and at cos -1 it gives 0. Both
// results hold only if c[2] is read as a1 and the two 7s are ignored.
TEST (EQSectionDesign, SectionMagnitudeReadsFirstOrderAndFloorsTheDenominator)
{
    // First order {b0, b1, a1}: the trailing slots must not be read as b2 / a2.
    Section first;
    first.c[0] = 0.5f; first.c[1] = 0.5f; first.c[2] = 0.0f; first.c[3] = 7.0f; first.c[4] = 7.0f;
    first.numCoefficients = 3;
    EXPECT_NEAR (EQEngine::sectionMagnitude (first, 1.0, 0.0), 1.0, 1.0e-12);
    EXPECT_NEAR (EQEngine::sectionMagnitude (first, -1.0, 0.0), 0.0, 1.0e-12);

    // A pole on the unit circle: |den|^2 is floored at 1e-12, never divided by zero.
    Section integrator;
    integrator.c[0] = 1.0f; integrator.c[1] = 0.0f; integrator.c[2] = -1.0f;
    integrator.numCoefficients = 3;
    // The integrator's denominator 1 - z^-1 is zero at DC; floored at 1e-12, the magnitude becomes
    // sqrt(1 / 1e-12) = 1e6.
    const auto m = EQEngine::sectionMagnitude (integrator, 1.0, 0.0);
    EXPECT_TRUE (std::isfinite (m));
    EXPECT_NEAR (m, 1.0e6, 1.0);
}

TEST (EQSectionDesign, VanishingA0ZeroesTheSection)
{
    Section s;
    // The six values are b0, b1, b2, a0, a1, a2, with a0 = 0, and every coefficient must come out
    // zero.
    const float six[6] = { 1.0f, 2.0f, 3.0f, 0.0f, 4.0f, 5.0f };
    EQEngine::assignCoefficients (s, six);

    for (auto v : s.c)
        EXPECT_EQ (v, 0.0f);
}
