#include "processor/LumenfoldProcessor.h"
#include "processor/ProcessorTestSupport.h"
#include "support/BufferMeasures.h"
#include "support/NoiseBuffer.h"

#include <gtest/gtest.h>

#include <cmath>

// The small stages around the equaliser and the nonlinear section, seen from the audio path: the
// mid/side conversion, the DC blocker and the CPU load reading.
namespace tarrow
{
namespace
{
using test::noise;
using test::processInBlocks;
using test::rms;
using test::setPlain;

// With mid/side on, the first channel's equaliser works on the side signal and the second
// channel's on the mid signal; with it off they work on left and right.
TEST (MidSide, TheEqualiserChannelsWorkOnSideAndMid)
{
    enum Source { mid, side };
    enum Effect { unchanged, boosted, boostedInPhase, boostedInAntiphase };
    struct Case { bool midSide; Source source; const char* boostedGain; Effect left, right; };
    const Case cases[] = {
        { true, mid, "lfGain", unchanged, unchanged },          // S is silent
        { true, mid, "lfGainB", boostedInPhase, boostedInPhase },
        { true, side, "lfGain", boostedInAntiphase, boostedInAntiphase },
        { true, side, "lfGainB", unchanged, unchanged },        // M is silent
        { false, mid, "lfGain", boosted, unchanged },
        { false, mid, "lfGainB", unchanged, boosted },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.midSide ? "M/S, " : "L/R, ") << (c.source == mid ? "mid" : "side")
                                         << " signal, " << c.boostedGain << " +12 dB");
        LumenfoldProcessor boostedChain, reference;
        for (auto* p : { &boostedChain, &reference })
        {
            setPlain (*p, "stereoLink", 0.0f);
            setPlain (*p, "clipper", 0.0f);
            setPlain (*p, "msStereoMode", c.midSide ? 1.0f : 0.0f);
            p->prepareToPlay (48000.0, 512);
        }
        setPlain (boostedChain, c.boostedGain, 12.0f);

        juce::AudioBuffer<float> a (2, 8192);
        for (int i = 0; i < 8192; ++i)
        {
            const auto x = 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * i / 48000.0);
            a.setSample (0, i, x);
            a.setSample (1, i, c.source == mid ? x : -x);
        }
        auto b = a;
        processInBlocks (boostedChain, a, 512);
        processInBlocks (reference, b, 512);

        const Effect effects[] = { c.left, c.right };
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto gain = rms (a, ch, 4096) / rms (b, ch, 4096);
            if (effects[ch] == unchanged)
                EXPECT_NEAR (gain, 1.0, 1e-5) << "channel " << ch;
            else
                EXPECT_GT (gain, 2.5) << "channel " << ch; // the shelf lifts 60 Hz by about 12 dB
        }
        for (int i = 0; i < 8192; ++i)
        {
            if (c.left == boostedInPhase)
            {
                ASSERT_EQ (a.getSample (0, i), a.getSample (1, i)) << i;
            }
            if (c.left == boostedInAntiphase)
            {
                ASSERT_EQ (a.getSample (0, i), -a.getSample (1, i)) << i;
            }
        }
    }
}

// Encoding and decoding around a linked (identical, linear) chain gives what the chain gives
// without them: the conversion itself is transparent.
TEST (MidSide, RoundTripAroundALinkedChainIsTransparent)
{
    LumenfoldProcessor withMidSide, without;
    for (auto* p : { &withMidSide, &without })
    {
        setPlain (*p, "clipper", 0.0f);
        setPlain (*p, "hmfGain", -4.0f);
        setPlain (*p, "hfGain", 5.0f);
        setPlain (*p, "lpfStep", 12000.0f);
        setPlain (*p, "inputTrim", 3.0f);
        setPlain (*p, "msStereoMode", p == &withMidSide ? 1.0f : 0.0f);
        p->prepareToPlay (48000.0, 512);
    }
    auto a = noise (2, 4096, 7), b = a;
    processInBlocks (withMidSide, a, 512);
    processInBlocks (without, b, 512);

    double largest = 0.0, level = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
        {
            largest = std::max (largest, (double) std::abs (a.getSample (c, i) - b.getSample (c, i)));
            level = std::max (level, (double) std::abs (b.getSample (c, i)));
        }
    EXPECT_GT (level, 0.1);
    EXPECT_LT (largest, 1e-5 * level);
}

// The DC blocker stands aside for a channel while that channel's high-pass runs, and when the
// high-pass stops it starts again from silence rather than from what it held before.
TEST (DcBlocker, RestartsFromZeroWhenTheHighPassStops)
{
    enum Which { first, second, both };
    struct Case { bool eqOn; bool linked; Which hpf; bool restarts[2]; };
    const Case cases[] = {
        { true, true, both, { true, true } },
        { true, false, first, { true, false } },
        { true, false, second, { false, true } },
        { false, true, both, { false, false } }, // with the equaliser off the high-pass never runs
    };
    constexpr int block = 256;
    const auto r = 1.0 - 4.0 * juce::MathConstants<double>::pi / 48000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "EQ " << (c.eqOn ? "on" : "off") << (c.linked ? ", linked" : ", unlinked")
                                         << ", high-pass on " << (c.hpf == first ? "channel 0" : c.hpf == second ? "channel 1" : "both"));
        LumenfoldProcessor p;
        setPlain (p, "eqOn", c.eqOn ? 1.0f : 0.0f);
        setPlain (p, "stereoLink", c.linked ? 1.0f : 0.0f);
        setPlain (p, "clipper", 0.0f);
        setPlain (p, "msStereoMode", 0.0f);
        p.prepareToPlay (48000.0, block);

        // The blocker alone: y = x - x' + R y', its state cleared while the high-pass runs.
        double previousIn[2] {}, previousOut[2] {};
        juce::MidiBuffer midi;
        for (int b = 0; b < 12; ++b)
        {
            const auto hpfPhase = b >= 4 && b < 8;
            const auto frequency = hpfPhase ? 105.0f : 0.0f;
            if (c.linked || c.hpf != second)
                setPlain (p, "hpfStep", frequency);
            if (! c.linked && c.hpf != first)
                setPlain (p, "hpfStepB", frequency);

            juce::AudioBuffer<float> audio (2, block);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    audio.setSample (ch, i, 0.5f + 0.1f * (float) std::sin (0.05 * (b * block + i) + ch));
            const auto input = audio;
            p.processBlock (audio, midi);

            for (int ch = 0; ch < 2; ++ch)
            {
                if (hpfPhase && c.restarts[ch])
                {
                    previousIn[ch] = previousOut[ch] = 0.0; // high-passed, not blocked
                    continue;
                }
                for (int i = 0; i < block; ++i)
                {
                    const auto x = (double) input.getSample (ch, i);
                    const auto y = (x - previousIn[ch]) + r * previousOut[ch];
                    previousIn[ch] = x;
                    previousOut[ch] = y;
                    ASSERT_NEAR (audio.getSample (ch, i), y, 1e-6) << "block " << b << ", channel " << ch << ", sample " << i;
                }
            }
        }
    }
}

// The CPU load reading: a bypassed float block sets it to 0, a bypassed double block leaves it as
// it was, and a processed block smooths the block's load into it (0.9 of the old reading).
TEST (CpuLoad, ReadsZeroWhileBypassedOnTheFloatPath)
{
    enum Path { floatPath, doublePath };
    enum Reading { zero, unchanged, smoothed };
    struct Case { Path path; bool bypass; Reading reading; };
    const Case cases[] = {
        { floatPath, true, zero },           { doublePath, true, unchanged },
        { floatPath, false, smoothed },      { doublePath, false, smoothed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.path == floatPath ? "float" : "double") << (c.bypass ? ", bypassed" : ""));
        LumenfoldProcessor p;
        p.prepareToPlay (48000.0, 512);
        auto audio = noise (2, 512, 1);
        juce::MidiBuffer midi;
        for (int b = 0; b < 20; ++b)
            p.processBlock (audio, midi);
        const auto before = p.cpuLoad.load();
        ASSERT_GT (before, 0.0f); // the chain (equaliser, clipper) does measurable work

        setPlain (p, "bypass", c.bypass ? 1.0f : 0.0f);
        if (c.path == floatPath)
        {
            p.processBlock (audio, midi);
        }
        else
        {
            juce::AudioBuffer<double> doubles (2, 512);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    doubles.setSample (ch, i, audio.getSample (ch, i));
            p.processBlock (doubles, midi);
        }

        const auto after = p.cpuLoad.load();
        switch (c.reading)
        {
            case zero: EXPECT_EQ (after, 0.0f); break;
            case unchanged: EXPECT_EQ (after, before); break;
            case smoothed:
                EXPECT_GE (after, 0.9f * before * (1.0f - 1e-6f));
                EXPECT_NE (after, before);
                break;
        }
    }
}

} // namespace
} // namespace tarrow
