/*
 * Designs the equaliser's section coefficients, each divided through so that a0 is 1. Peak and
 * shelf bands become biquads in two steps. placePoles maps the analog prototype's pole pair to
 * digital poles by impulse invariance. designMatchedBiquad then solves the numerator so the
 * magnitude matches the prototype at DC, the band frequency and Nyquist. Pass bands are a
 * first-order section plus a Q = 1 biquad from JUCE designs. numCoefficients marks a section as
 * {b0, b1, b2, a1, a2} or {b0, b1, a1}, and sectionMagnitude and toBiquad both read it.
 */
#include "dsp/eq/EQEngine.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace tarrow
{

namespace
{

constexpr double pi = juce::MathConstants<double>::pi;

/** Poles by impulse invariance of an analog pole pair at fp with quality qp; real poles when qp < 0.5. */
void placePoles (double fs, double fp, double qp, double& a1, double& a2) noexcept
{
    // The analog poles are -zeta*w ± w*sqrt(zeta^2 - 1), and z = exp(sT) turns them into a1 = -(z1
    // + z2) and a2 = z1*z2 = r^2. At qp = 0.5, zeta is 1 and both branches give the repeated real
    // pole a1 = -2r.
    const auto zeta = 1.0 / (2.0 * qp);
    const auto wp = 2.0 * pi * fp / fs;
    const auto r = std::exp (-zeta * wp);

    if (zeta <= 1.0)
        a1 = -2.0 * r * std::cos (std::sqrt (1.0 - zeta * zeta) * wp);
    else
        a1 = -2.0 * r * std::cosh (std::sqrt (zeta * zeta - 1.0) * wp);

    a2 = std::exp (-2.0 * zeta * wp);
}

/** Squared magnitudes of the analog prototypes at normalised frequency omega = f / f0. */
double peakMagSq (double omega, double A, double q) noexcept
{
    // This tends to 1 at omega 0 and at high omega, and equals A^4 (the squared linear gain) at
    // omega 1. For example, 12 dB gives A ≈ 1.995 and A^4 ≈ 15.85 = 10^(12/10).
    const auto o2 = omega * omega;
    const auto num = (1.0 - o2) * (1.0 - o2) + (A * omega / q) * (A * omega / q);
    const auto den = (1.0 - o2) * (1.0 - o2) + (omega / (A * q)) * (omega / (A * q));
    return num / den;
}

// This is A^4 at omega 0 and A^2 (half the dB gain) at omega 1, and it tends to 1 at high omega;
// its poles sit at omega 1/sqrt(A) with quality q.
double lowShelfMagSq (double omega, double A, double q) noexcept
{
    const auto o2 = omega * omega;
    const auto k = (std::sqrt (A) * omega / q) * (std::sqrt (A) * omega / q);
    return A * A * ((A - o2) * (A - o2) + k) / ((1.0 - A * o2) * (1.0 - A * o2) + k);
}

// This mirrors the low shelf: 1 at omega 0, A^2 at omega 1, tending to A^4, with poles at omega
// sqrt(A).
double highShelfMagSq (double omega, double A, double q) noexcept
{
    const auto o2 = omega * omega;
    const auto k = (std::sqrt (A) * omega / q) * (std::sqrt (A) * omega / q);
    return A * A * ((A * o2 - 1.0) * (A * o2 - 1.0) + k) / ((o2 - A) * (o2 - A) + k);
}

float normaliser (float a0) noexcept
{
    // A vanishing a0 zeroes the section instead of making it infinite.
    return juce::approximatelyEqual (a0, 0.0f) ? 0.0f : 1.0f / a0;
}

// The input is {b0, b1, a0, a1}; it is divided by a0 and stored as {b0, b1, a1} with the unused
// slots zeroed.
void assignFirstOrder (EQEngine::SectionCoefficients& out, const std::array<float, 4>& four) noexcept
{
    const auto m = normaliser (four[2]);
    out.c[0] = four[0] * m;
    out.c[1] = four[1] * m;
    out.c[2] = four[3] * m;
    out.c[3] = 0.0f;
    out.c[4] = 0.0f;
    out.numCoefficients = 3;
}

} // namespace

double EQEngine::polyMagnitudeSquared (double a1, double a2, double w) noexcept
{
    const auto re = 1.0 + a1 * std::cos (w) + a2 * std::cos (2.0 * w);
    const auto im = a1 * std::sin (w) + a2 * std::sin (2.0 * w);
    return re * re + im * im;
}

void EQEngine::designMatchedBiquad (SectionCoefficients& out, double sampleRate, double freqHz,
                                    double a1, double a2,
                                    double magSqDc, double magSqCentre, double magSqNyquist)
{
    const auto w0 = 2.0 * pi * freqHz / sampleRate;

    // For b0 + b1 z^-1 + b2 z^-2, |B| is b0 + b1 + b2 at DC and b0 - b1 + b2 at Nyquist; each is
    // set to the target magnitude times the denominator's magnitude there, taken as non-negative.
    const auto sumAtDc = std::sqrt (std::max (0.0, polyMagnitudeSquared (a1, a2, 0.0) * magSqDc));
    const auto sumAtNyquist = std::sqrt (std::max (0.0, polyMagnitudeSquared (a1, a2, pi) * magSqNyquist));

    const auto b1 = (sumAtDc - sumAtNyquist) * 0.5;
    const auto s = (sumAtDc + sumAtNyquist) * 0.5; // b0 + b2
    const auto target = polyMagnitudeSquared (a1, a2, w0) * magSqCentre;
    const auto cosW0 = std::cos (w0);

    // At w0, |B|^2 = (b1 + s cos w0)^2 + d^2 sin^2 w0, and this solves for d^2 using 2(cos 2w0 -
    // 1) = -4 sin^2 w0. A negative d^2 means no real d reaches the centre target, so it is floored
    // to 0, giving b0 = b2.
    const auto dSquared = s * s - 4.0 * (target - s * s - b1 * b1 - 2.0 * b1 * s * cosW0)
                                      / (2.0 * (std::cos (2.0 * w0) - 1.0));
    const auto d = std::sqrt (std::max (0.0, dSquared)); // b0 - b2

    out.c[0] = (float) ((s + d) * 0.5);
    out.c[1] = (float) b1;
    out.c[2] = (float) ((s - d) * 0.5);
    out.c[3] = (float) a1;
    out.c[4] = (float) a2;
    out.numCoefficients = 5;
}

void EQEngine::designPeak (SectionCoefficients& out, float sampleRate, float freqHz, float q, float gainDb)
{
    const double fs = sampleRate, f0 = freqHz, Q = q;
    const auto A = std::pow (10.0, (double) gainDb / 40.0);

    double a1, a2;
    // The peak prototype's denominator is s^2 + s/(A q) + 1, so the poles take quality Q * A: a
    // boost narrows them and a cut widens them.
    placePoles (fs, f0, Q * A, a1, a2);

    designMatchedBiquad (out, fs, f0, a1, a2,
                         peakMagSq (0.0, A, Q),
                         peakMagSq (1.0, A, Q),
                         peakMagSq ((fs * 0.5) / f0, A, Q));
}

void EQEngine::designShelf (SectionCoefficients& out, float sampleRate, float freqHz, float gainDb, bool high, float q)
{
    const double fs = sampleRate, f0 = freqHz, Q = q;
    const auto A = std::pow (10.0, (double) gainDb / 40.0);

    // For a +12 dB low shelf at 100 Hz, A ≈ 1.995 and the poles land near 100 / 1.413 ≈ 70.8 Hz.
    auto fp = high ? f0 * std::sqrt (A) : f0 / std::sqrt (A);
    fp = fp < 1.0 ? 1.0 : std::min (fs * 0.49, fp);

    double a1, a2;
    placePoles (fs, fp, Q, a1, a2);

    // The targets stay centred on f0 even where the poles were held below Nyquist.
    const auto magSq = high ? highShelfMagSq : lowShelfMagSq;
    designMatchedBiquad (out, fs, f0, a1, a2,
                         magSq (0.0, A, Q),
                         magSq (1.0, A, Q),
                         magSq ((fs * 0.5) / f0, A, Q));
}

void EQEngine::designHighPass (SectionCoefficients& first, SectionCoefficients& second, float sampleRate, float freqHz)
{
    using Designs = juce::dsp::IIR::ArrayCoefficients<float>;
    // The two high-pass sections share one cutoff and together give a third-order slope.
    assignFirstOrder (first, Designs::makeFirstOrderHighPass (sampleRate, freqHz));
    assignCoefficients (second, Designs::makeHighPass (sampleRate, freqHz, 1.0f).data());
}

void EQEngine::designLowPass (SectionCoefficients& first, SectionCoefficients& second, float sampleRate, float freqHz)
{
    using Designs = juce::dsp::IIR::ArrayCoefficients<float>;
    const auto f0 = std::min ((float) (sampleRate * 0.49), freqHz);
    assignFirstOrder (first, Designs::makeFirstOrderLowPass (sampleRate, f0));
    assignCoefficients (second, Designs::makeLowPass (sampleRate, f0, 1.0f).data());
}

// six is {b0, b1, b2, a0, a1, a2}; dividing by a0 leaves the five-value layout.
void EQEngine::assignCoefficients (SectionCoefficients& out, const float six[6])
{
    const auto m = normaliser (six[3]);
    out.c[0] = six[0] * m;
    out.c[1] = six[1] * m;
    out.c[2] = six[2] * m;
    out.c[3] = six[4] * m;
    out.c[4] = six[5] * m;
    out.numCoefficients = 5;
}

// This gives |H(e^jw)| for w passed as its cosine and sine. cos 2w and sin 2w come from
// double-angle identities, so no trigonometric call is made.
double EQEngine::sectionMagnitude (const SectionCoefficients& section, double cosW, double sinW) noexcept
{
    const auto* c = section.c;
    double numRe, numIm, denRe, denIm;

    if (section.numCoefficients == 5)
    {
        const auto cos2W = 2.0 * cosW * cosW - 1.0;
        const auto sin2W = 2.0 * cosW * sinW;
        numRe = c[0] + c[1] * cosW + c[2] * cos2W;
        numIm = -(c[1] * sinW + c[2] * sin2W);
        denRe = 1.0 + c[3] * cosW + c[4] * cos2W;
        denIm = -(c[3] * sinW + c[4] * sin2W);
    }
    else
    {
        numRe = c[0] + c[1] * cosW;
        numIm = -c[1] * sinW;
        denRe = 1.0 + c[2] * cosW;
        denIm = -c[2] * sinW;
    }

    const auto numSq = numRe * numRe + numIm * numIm;
    const auto denSq = denRe * denRe + denIm * denIm;
    // The floor keeps a denominator that vanishes at w from dividing by zero.
    return std::sqrt (numSq / std::max (1.0e-12, denSq));
}

void EQEngine::setAllPass (SectionCoefficients& out, float sampleRate)
{
    assignCoefficients (out, juce::dsp::IIR::ArrayCoefficients<float>::makeAllPass (sampleRate, 1000.0f, 1.0f).data());
}

void EQEngine::toBiquad (const SectionCoefficients& section, float five[5]) noexcept
{
    if (section.numCoefficients == 5)
    {
        std::copy (section.c, section.c + 5, five);
        return;
    }

    // First order {b0, b1, a1} padded into biquad form: same response, same shape as every other section.
    five[0] = section.c[0];
    five[1] = section.c[1];
    five[2] = 0.0f;
    five[3] = section.c[2];
    five[4] = 0.0f;
}

} // namespace tarrow
