#pragma once

#include <array>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define TARROW_BIQUAD_SSE 1
#else
 #define TARROW_BIQUAD_SSE 0
#endif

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

    /** Runs the same chain on two channels at once (independent sections and state per channel):
        the two channels share the lanes of one register, each lane doing exactly what
        processChain does for its channel. */
    template <size_t numSections>
    static void processChainStereo (BiquadSection* left, BiquadSection* right,
                                    float* dataLeft, float* dataRight, int numSamples) noexcept
    {
        BiquadSection* leftSections[numSections];
        BiquadSection* rightSections[numSections];
        for (size_t k = 0; k < numSections; ++k)
        {
            leftSections[k] = left + k;
            rightSections[k] = right + k;
        }
        processChainStereo<numSections> (leftSections, rightSections, dataLeft, dataRight, numSamples);
    }

    /** The same for chains of sections that need not be neighbours in memory. */
    template <size_t numSections>
    static void processChainStereo (BiquadSection* const (&left)[numSections], BiquadSection* const (&right)[numSections],
                                    float* dataLeft, float* dataRight, int numSamples) noexcept
    {
       #if TARROW_BIQUAD_SSE
        __m128 c[numSections][5], s1[numSections], s2[numSections];
        for (size_t k = 0; k < numSections; ++k)
        {
            for (size_t j = 0; j < 5; ++j)
                c[k][j] = _mm_setr_ps (left[k]->coefficients[j], right[k]->coefficients[j], 0.0f, 0.0f);
            s1[k] = _mm_setr_ps (left[k]->state1, right[k]->state1, 0.0f, 0.0f);
            s2[k] = _mm_setr_ps (left[k]->state2, right[k]->state2, 0.0f, 0.0f);
        }

        for (int i = 0; i < numSamples; ++i)
        {
            auto x = _mm_unpacklo_ps (_mm_load_ss (dataLeft + i), _mm_load_ss (dataRight + i));
            for (size_t k = 0; k < numSections; ++k)
            {
                const auto y = _mm_add_ps (_mm_mul_ps (x, c[k][0]), s1[k]);
                s1[k] = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (x, c[k][1]), _mm_mul_ps (y, c[k][3])), s2[k]);
                s2[k] = _mm_sub_ps (_mm_mul_ps (x, c[k][2]), _mm_mul_ps (y, c[k][4]));
                x = y;
            }
            _mm_store_ss (dataLeft + i, x);
            _mm_store_ss (dataRight + i, _mm_shuffle_ps (x, x, _MM_SHUFFLE (1, 1, 1, 1)));
        }

        for (size_t k = 0; k < numSections; ++k)
        {
            alignas (16) float first[4], second[4];
            _mm_store_ps (first, s1[k]);
            _mm_store_ps (second, s2[k]);
            left[k]->state1 = first[0];
            left[k]->state2 = second[0];
            right[k]->state1 = first[1];
            right[k]->state2 = second[1];
            left[k]->snapToZero();
            right[k]->snapToZero();
        }
       #else
        Chain<numSections> chainLeft (left);
        Chain<numSections> chainRight (right);

        for (int i = 0; i < numSamples; ++i)
        {
            dataLeft[i] = chainLeft.tick (dataLeft[i]);
            dataRight[i] = chainRight.tick (dataRight[i]);
        }

        chainLeft.store (left);
        chainRight.store (right);
       #endif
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
                load (k, sections[k]);
        }

        explicit Chain (BiquadSection* const (&sections)[numSections]) noexcept
        {
            for (size_t k = 0; k < numSections; ++k)
                load (k, *sections[k]);
        }

        void load (size_t k, const BiquadSection& section) noexcept
        {
            for (size_t j = 0; j < 5; ++j)
                c[k][j] = section.coefficients[j];

            s1[k] = section.state1;
            s2[k] = section.state2;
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
                store (k, sections[k]);
        }

        void store (BiquadSection* const (&sections)[numSections]) const noexcept
        {
            for (size_t k = 0; k < numSections; ++k)
                store (k, *sections[k]);
        }

        void store (size_t k, BiquadSection& section) const noexcept
        {
            section.state1 = s1[k];
            section.state2 = s2[k];
            section.snapToZero();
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
