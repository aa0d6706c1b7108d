#pragma once

#include <array>
#include <cmath>
#include <cstddef>

namespace tarrow
{

/** One live filter section in a fixed biquad form {b0, b1, b2, a1, a2} (a0 = 1) with its own state.

    A first-order section is held with b2 = a2 = 0, so a section never changes shape: switching a
    filter between first and second order never resizes anything on the audio thread.

    The arithmetic is the transposed direct form II in exactly the operation order of
    juce::dsp::IIR::Filter, so a section gives bit-identical output to a JUCE filter with the same
    coefficients. Sections of a chain run per sample rather than per block: the recursions of
    consecutive sections overlap, which is what keeps the full equaliser cheap.
*/
class BiquadSection
{
public:
    /** Copies five coefficients {b0, b1, b2, a1, a2}. */
    void setCoefficients (const float* five) noexcept
    {
        for (size_t i = 0; i < coefficients.size(); ++i)
            coefficients[i] = five[i];
    }

    const std::array<float, 5>& getCoefficients() const noexcept { return coefficients; }

    void reset() noexcept
    {
        state1 = 0.0f;
        state2 = 0.0f;
    }

    /** Flushes state values within +-1e-8 (and any non-finite value) to zero, so denormals and a
        stray NaN/Inf input cannot keep circulating in the recursion. */
    void snapToZero() noexcept
    {
        state1 = snapped (state1);
        state2 = snapped (state2);
    }

    /** Runs numSections consecutive sections in series over one channel, in place. */
    template <size_t numSections>
    static void processChain (BiquadSection* sections, float* data, int numSamples) noexcept
    {
        Chain<numSections> chain (sections);

        for (int i = 0; i < numSamples; ++i)
            data[i] = chain.tick (data[i]);

        chain.store (sections);
    }

    /** Runs the same chain on two channels at once (independent sections and state per channel). */
    template <size_t numSections>
    static void processChainStereo (BiquadSection* left, BiquadSection* right,
                                    float* dataLeft, float* dataRight, int numSamples) noexcept
    {
        Chain<numSections> chainLeft (left);
        Chain<numSections> chainRight (right);

        for (int i = 0; i < numSamples; ++i)
        {
            dataLeft[i] = chainLeft.tick (dataLeft[i]);
            dataRight[i] = chainRight.tick (dataRight[i]);
        }

        chainLeft.store (left);
        chainRight.store (right);
    }

private:
    static float snapped (float v) noexcept
    {
        return (! (v < -1.0e-8f || v > 1.0e-8f) || ! std::isfinite (v)) ? 0.0f : v;
    }

    /** Coefficients and state of a chain copied into locals, so the compiler keeps them in registers. */
    template <size_t numSections>
    struct Chain
    {
        explicit Chain (const BiquadSection* sections) noexcept
        {
            for (size_t k = 0; k < numSections; ++k)
            {
                for (size_t j = 0; j < 5; ++j)
                    c[k][j] = sections[k].coefficients[j];

                s1[k] = sections[k].state1;
                s2[k] = sections[k].state2;
            }
        }

        float tick (float x) noexcept
        {
            for (size_t k = 0; k < numSections; ++k)
            {
                const auto y = (x * c[k][0]) + s1[k];
                s1[k] = (x * c[k][1]) - (y * c[k][3]) + s2[k];
                s2[k] = (x * c[k][2]) - (y * c[k][4]);
                x = y;
            }

            return x;
        }

        void store (BiquadSection* sections) const noexcept
        {
            for (size_t k = 0; k < numSections; ++k)
            {
                sections[k].state1 = s1[k];
                sections[k].state2 = s2[k];
                sections[k].snapToZero();
            }
        }

        float c[numSections][5];
        float s1[numSections];
        float s2[numSections];
    };

    std::array<float, 5> coefficients { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    float state1 = 0.0f;
    float state2 = 0.0f;
};

} // namespace tarrow
