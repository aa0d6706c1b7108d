#include "dsp/oversampling/HalfBandOversampler.h"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define TARROW_OVERSAMPLER_SSE 1
#else
 #define TARROW_OVERSAMPLER_SSE 0
#endif

namespace tarrow
{

namespace
{
/** The allpass coefficients of one half-band design, split into the two paths as
    juce::dsp::Oversampling's polyphase IIR stage splits them (the delayed path's leading delay
    is implied by the polyphase structure). */
void designPaths (HalfBandOversampler::Stage::Direction& direction, float transition, float stopbandDb)
{
    auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transition, stopbandDb);
    std::vector<float> all;
    for (int i = 0; i < structure.directPath.size(); ++i)
        all.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        all.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    const auto delayedCount = all.size() / 2;
    const auto directCount = all.size() - delayedCount;
    direction.direct.assign (all.begin(), all.begin() + (long) directCount);
    direction.delayed.assign (all.begin() + (long) directCount, all.end());
    direction.state.assign (4 * std::max (direction.direct.size(), direction.delayed.size()), 0.0f);
}

// JUCE's snap to zero of the filter states after every block (a NaN becomes 0 as well).
void snapToZero (std::vector<float>& state) noexcept
{
    for (auto& v : state)
        if (! (v < -1.0e-8f || v > 1.0e-8f))
            v = 0.0f;
}

constexpr size_t maxSections = 16;

/** The allpass cascades of both paths for one stage direction, the lanes being left direct,
    right direct, left delayed and right delayed. Per lane exactly the arithmetic of JUCE's stage:
    output = alpha * input + state; state = input - alpha * output. */
struct Cascades
{
#if TARROW_OVERSAMPLER_SSE
    using Lanes = __m128;
#else
    struct Lanes { float v[4]; };
#endif

    explicit Cascades (HalfBandOversampler::Stage::Direction& d) noexcept
        : direction (d), directCount (d.direct.size()), delayedCount (d.delayed.size()),
          common (std::min (directCount, delayedCount)), sections (std::max (directCount, delayedCount))
    {
        jassert (sections <= maxSections);
        for (size_t k = 0; k < sections; ++k)
        {
            const auto direct = k < directCount ? d.direct[k] : 0.0f;
            const auto delayed = k < delayedCount ? d.delayed[k] : 0.0f;
            alpha[k] = make (direct, direct, delayed, delayed);
            state[k] = load (d.state.data() + 4 * k);
        }
    }

    void store (bool bothChannels) noexcept
    {
        for (size_t k = 0; k < sections; ++k)
        {
            float lanes[4];
            storeLanes (lanes, state[k]);
            auto* kept = direction.state.data() + 4 * k;
            kept[0] = lanes[0];
            kept[2] = lanes[2];
            if (bothChannels) // a single channel leaves the right channel's state as it was
            {
                kept[1] = lanes[1];
                kept[3] = lanes[3];
            }
        }
    }

    Lanes run (Lanes v) noexcept
    {
        size_t k = 0;
        for (; k < common; ++k)
            v = section (k, v);
        for (; k < directCount; ++k)
            v = keepUpper (section (k, v), v);
        for (; k < delayedCount; ++k)
            v = keepUpper (v, section (k, v));
        return v;
    }

#if TARROW_OVERSAMPLER_SSE
    static Lanes make (float a, float b, float c, float d) noexcept { return _mm_setr_ps (a, b, c, d); }
    static Lanes load (const float* p) noexcept { return _mm_loadu_ps (p); }
    static void storeLanes (float* p, Lanes v) noexcept { _mm_storeu_ps (p, v); }
    /** Lanes 0-1 of low, 2-3 of high. */
    static Lanes keepUpper (Lanes low, Lanes high) noexcept { return _mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 2, 1, 0)); }

    Lanes section (size_t k, Lanes input) noexcept
    {
        const auto output = _mm_add_ps (_mm_mul_ps (alpha[k], input), state[k]);
        state[k] = _mm_sub_ps (input, _mm_mul_ps (alpha[k], output));
        return output;
    }
#else
    static Lanes make (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
    static Lanes load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    static void storeLanes (float* p, Lanes v) noexcept { std::copy (v.v, v.v + 4, p); }
    static Lanes keepUpper (Lanes low, Lanes high) noexcept { return { { low.v[0], low.v[1], high.v[2], high.v[3] } }; }

    Lanes section (size_t k, Lanes input) noexcept
    {
        Lanes output;
        for (int j = 0; j < 4; ++j)
        {
            output.v[j] = alpha[k].v[j] * input.v[j] + state[k].v[j];
            state[k].v[j] = input.v[j] - alpha[k].v[j] * output.v[j];
        }
        return output;
    }
#endif

    HalfBandOversampler::Stage::Direction& direction;
    const size_t directCount, delayedCount, common, sections;
    Lanes alpha[maxSections], state[maxSections];
};

/** 2x up: each input sample through both paths; the direct path gives the even output sample,
    the delayed path the odd one. */
void upsample (HalfBandOversampler::Stage::Direction& direction, const float* const* input, float* const* output,
               size_t numSamples, bool stereo) noexcept
{
    Cascades cascades (direction);
    const auto* left = input[0];
    const auto* right = stereo ? input[1] : nullptr;
    auto* outLeft = output[0];
    auto* outRight = output[1];
    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto l = left[i], r = right != nullptr ? right[i] : 0.0f;
        float lanes[4];
        Cascades::storeLanes (lanes, cascades.run (Cascades::make (l, r, l, r)));
        outLeft[2 * i] = lanes[0];
        outLeft[2 * i + 1] = lanes[2];
        if (right != nullptr)
        {
            outRight[2 * i] = lanes[1];
            outRight[2 * i + 1] = lanes[3];
        }
    }
    cascades.store (stereo);
    snapToZero (direction.state);
}

/** 2x down: even samples through the direct path, odd ones through the delayed path; each output
    is half the sum of the direct path's result and the delayed path's previous one. */
void downsample (HalfBandOversampler::Stage& stage, const float* const* input, float* const* output, size_t numSamples,
                 bool stereo) noexcept
{
    Cascades cascades (stage.down);
    const auto* left = input[0];
    const auto* right = stereo ? input[1] : nullptr;
    auto delayLeft = stage.delayDown[0], delayRight = stage.delayDown[1];
    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto v = Cascades::make (left[2 * i], right != nullptr ? right[2 * i] : 0.0f, left[2 * i + 1],
                                       right != nullptr ? right[2 * i + 1] : 0.0f);
        float lanes[4];
        Cascades::storeLanes (lanes, cascades.run (v));
        output[0][i] = (delayLeft + lanes[0]) * 0.5f;
        delayLeft = lanes[2];
        if (right != nullptr)
        {
            output[1][i] = (delayRight + lanes[1]) * 0.5f;
            delayRight = lanes[3];
        }
    }
    stage.delayDown[0] = delayLeft;
    stage.delayDown[1] = delayRight;
    cascades.store (stereo);
    snapToZero (stage.down.state);
}
} // namespace

HalfBandOversampler::Stage::Stage (float transitionUp, float stopbandUpDb, float transitionDown, float stopbandDownDb)
{
    designPaths (up, transitionUp, stopbandUpDb);
    designPaths (down, transitionDown, stopbandDownDb);
}

HalfBandOversampler::HalfBandOversampler (int channels, int factorExponent)
    : numChannels (juce::jlimit (1, 2, channels))
{
    // The designs of juce::dsp::Oversampling with maximum quality off: the first stage narrower.
    for (int n = 0; n < juce::jlimit (1, 2, factorExponent); ++n)
        stages.emplace_back (0.12f * (n == 0 ? 0.5f : 1.0f), -70.0f + 8.0f * (float) n,
                             0.15f * (n == 0 ? 0.5f : 1.0f), -60.0f + 8.0f * (float) n);
}

void HalfBandOversampler::initProcessing (size_t maximumBlockSize)
{
    auto samples = maximumBlockSize;
    for (auto& stage : stages)
    {
        samples *= 2;
        stage.capacity = samples;
        stage.buffer.assign ((size_t) numChannels * samples, 0.0f);
        stage.channels[0] = stage.buffer.data();
        stage.channels[1] = stage.buffer.data() + (numChannels > 1 ? samples : 0);
    }
    ready = true;
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        std::fill (stage.up.state.begin(), stage.up.state.end(), 0.0f);
        std::fill (stage.down.state.begin(), stage.down.state.end(), 0.0f);
        stage.delayDown[0] = stage.delayDown[1] = 0.0f;
        std::fill (stage.buffer.begin(), stage.buffer.end(), 0.0f);
    }
}

juce::dsp::AudioBlock<float> HalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    if (! ready)
        return {};

    const auto stereo = numChannels > 1 && input.getNumChannels() > 1;
    const float* from[2] = { input.getChannelPointer (0), stereo ? input.getChannelPointer (1) : nullptr };
    auto numSamples = input.getNumSamples();
    for (auto& stage : stages)
    {
        jassert (numSamples * 2 <= stage.capacity);
        upsample (stage.up, from, stage.channels, numSamples, stereo);
        from[0] = stage.channels[0];
        from[1] = stage.channels[1];
        numSamples *= 2;
    }
    // A view of the last stage's buffer, whose channel array lives as long as the stage.
    return juce::dsp::AudioBlock<float> (stages.back().channels, (size_t) numChannels, numSamples);
}

void HalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    if (! ready)
        return;

    const auto stereo = numChannels > 1 && output.getNumChannels() > 1;

    // From the highest rate down: each stage into the buffer of the stage below, the first one
    // into the output.
    auto numSamples = output.getNumSamples() << (stages.size() - 1);
    for (auto s = stages.size() - 1; s > 0; --s)
    {
        downsample (stages[s], stages[s].channels, stages[s - 1].channels, numSamples, stereo);
        numSamples /= 2;
    }
    float* to[2] = { output.getChannelPointer (0), stereo ? output.getChannelPointer (1) : nullptr };
    downsample (stages.front(), stages.front().channels, to, numSamples, stereo);
}

} // namespace tarrow
