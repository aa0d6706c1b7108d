#include "processor/ChainModel.h"
#include "processor/LumenfoldProcessor.h"
#include "processor/StubWaveNetEngine.h"
#include "support/BufferMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tarrow
{
namespace
{

using test::setPlain;

// Runs single samples through the clipper and returns (output, reduction).
std::pair<float, float> clip (LumenfoldProcessor& p, float x)
{
    float sample = x;
    float* channels[1] = { &sample };
    juce::dsp::AudioBlock<float> block (channels, 1, 1);
    p.clipperGainReduction[0] = 0.0f;
    p.processClipper (block, 1, 1);
    return { sample, p.clipperGainReduction[0].load() };
}

TEST (Clipper, Curves)
{
    LumenfoldProcessor p;
    p.clipperModel.practical = { 1.0, 8.0, 8.0 };
    p.clipperModel.setMode (0);
    const auto s = std::pow (2.0f, 1.0f / 8.0f);

    struct Case { float in, out, reduction, tolerance; };
    for (auto c : { Case { 1.0f, 1.0f, 1.0f - 1.0f / s, 1e-5f }, { 0.01f, 0.01f * s, 0.0f, 1e-5f },
                    { 50.0f, 1.0f, -1.0f, 1e-6f }, { -50.0f, -1.0f, -1.0f, 1e-6f }, { -1.0f, -1.0f, 1.0f - 1.0f / s, 1e-5f } })
    {
        const auto [out, reduction] = clip (p, c.in);
        EXPECT_NEAR (out, c.out, c.tolerance) << c.in;
        if (c.reduction >= 0.0f)
        {
            EXPECT_NEAR (reduction, c.reduction, 1e-4f) << c.in;
        }
    }

    // The negative side has its own exponent and scale.
    p.clipperModel.practical = { 1.0, 8.0, 2.0 };
    p.clipperModel.setMode (0);
    EXPECT_NEAR (clip (p, -0.01f).first, -0.01f * std::sqrt (2.0f), 1e-5f);
    EXPECT_NEAR (clip (p, -1.0f).first, -1.0f, 1e-5f);
    EXPECT_NEAR (clip (p, 0.5f).first, 0.5f * s / std::pow (std::pow (0.5f, 8.0f) + 1.0f, 0.125f), 1e-5f);
}

TEST (Clipper, EmbeddedFitAndAccurateMode)
{
    LumenfoldProcessor p;
    p.clipperModel.setMode (0);
    EXPECT_NEAR (clip (p, 0.001f).first / 0.001f, 1.19043f, 1e-4f);

    p.clipperModel.setMode (1);
    EXPECT_NEAR (p.clipperModel.rail, 2.5119, 1e-9);
    float previous = 0.0f;
    for (auto x : { 1.0f, 3.0f, 10.0f, 100.0f })
    {
        const auto y = clip (p, x).first;
        EXPECT_LE (y, 2.5119f);
        EXPECT_GT (y, previous);
        previous = y;
    }
    EXPECT_LT (clip (p, 10.0f).first, 2.5119f * 0.9999f); // approached, not reached
    EXPECT_NEAR (previous, 2.5119f, 1e-3f);
}

// Renders a 1 kHz tone and returns the output RMS over the settled part.
double renderTone (LumenfoldProcessor& p, double rate, float amplitude = 0.1f, int length = 16384)
{
    juce::AudioBuffer<float> audio (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += 512)
    {
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, std::min (512, length - start));
        p.processBlock (view, midi);
    }
    return test::rms (audio, 0, length / 2);
}

TEST (Clipper, DriveAppliesEvenWhenTheClipperIsOff)
{
    struct Case { float driveDb; bool unityToClip; double ratio; };
    for (auto c : { Case { 6.0f, false, 1.995 }, { -6.0f, true, 0.501 }, { -6.0f, false, 1.0 } })
    {
        LumenfoldProcessor reference, driven;
        for (auto* p : { &reference, &driven })
            setPlain (*p, "clipper", 0.0f);
        if (c.unityToClip)
            setPlain (driven, "unityToClip", 1.0f);
        setPlain (driven, "clipperDrive", c.driveDb);
        reference.prepareToPlay (48000.0, 512);
        driven.prepareToPlay (48000.0, 512);
        EXPECT_NEAR (renderTone (driven, 48000.0) / renderTone (reference, 48000.0), c.ratio, 0.002) << c.driveDb;
    }
}

TEST (LowEndClean, CutoffLimits)
{
    SvfFilter filter;
    struct Case { double requested, rate, used; };
    for (auto c : { Case { 20.0, 48000.0, 20.0 }, { 100.0, 48000.0, 100.0 }, { 500.0, 96000.0, 500.0 },
                    { 30000.0, 48000.0, 21600.0 }, { 0.2, 48000.0, 1.0 } })
    {
        filter.setCutoff (c.requested, c.rate);
        EXPECT_NEAR (filter.g, std::tan (juce::MathConstants<double>::pi * c.used / c.rate), 1e-12) << c.requested;
    }

    // A Butterworth high-pass: -3 dB at the cutoff, DC removed.
    filter.setCutoff (100.0, 48000.0);
    filter.reset();
    double peak = 0.0;
    for (int i = 0; i < 96000; ++i)
    {
        const auto y = filter.processHighPass (std::sin (2.0 * juce::MathConstants<double>::pi * 100.0 * i / 48000.0));
        if (i > 48000)
            peak = std::max (peak, std::abs (y));
    }
    EXPECT_NEAR (20.0 * std::log10 (peak), -3.0103, 0.01);
}

// Every output sample against the model of the chain: the measured curve of the selected input,
// blended towards each channel's own curve by the expansion and scaled by the drive, added to the
// dry signal at the oversampled rate.
TEST (NonlinearSection, StandardResidualIsTheMeasuredCurveScaledByTheDrive)
{
    struct Case { int input; float drive, expansion; int choice, factor; };
    const Case cases[] = {
        { 0, 25.0f, 0.0f, 0, 1 },  { 0, 50.0f, 0.0f, 0, 1 },   { 0, 100.0f, 0.0f, 0, 1 }, { 1, 25.0f, 0.0f, 0, 1 },
        { 1, 100.0f, 100.0f, 0, 1 }, { 0, 60.0f, 100.0f, 0, 1 }, { 0, 80.0f, 50.0f, 1, 2 }, { 1, 70.0f, 0.0f, 2, 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.input == 0 ? "Mic" : "Line") << ", drive " << c.drive << " %, expansion "
                                         << c.expansion << " %, x" << c.factor);
        const test::ChainSetup setup { 48000.0, 512, c.choice, c.factor, c.input, false };
        LumenfoldProcessor p;
        test::buildNeutralChain (p, setup);
        p.prepareToPlay (setup.rate, setup.blockSize);
        test::ChainModel model (setup), dry (setup);

        test::ChainControls controls;
        controls.drive = c.drive;
        controls.expansion = c.expansion;
        const auto signal = test::chainTestSignal (2, 4 * setup.blockSize, setup.rate);
        const auto out = test::renderChain (p, setup, signal, { controls });
        const auto expected = test::renderChain (model, setup, signal, { controls });
        EXPECT_LT (test::largestDifference (out, expected), c.factor == 1 ? 2.0e-6f : 1.0e-5f);

        // The residual itself is far above that tolerance.
        EXPECT_GT (test::largestDifference (expected, test::renderChain (dry, setup, signal, { test::ChainControls {} })),
                   1.0e-3f);
    }
}

// The low end cut shapes only what the model hears: the residual is computed from the high-passed
// signal but added to the untouched one, and the cutoff (20 Hz x 25^(x / 10)) is set for the rate
// the section runs at, the oversampled one.
TEST (NonlinearSection, LowEndCutShapesOnlyWhatTheModelHears)
{
    struct Case { bool hybrid; float lecf; bool muted; double rate; int choice, factor; };
    const Case cases[] = {
        { false, 5.0f, false, 48000.0, 0, 1 },   { false, 10.0f, false, 48000.0, 1, 2 }, // 500 Hz at 96 kHz
        { false, 2.5f, false, 48000.0, 2, 4 },   { false, 10.0f, true, 48000.0, 1, 2 },  // muted: no cut
        { false, 10.0f, false, 192000.0, 2, 2 }, // x4 at 192 kHz runs at 384 kHz
        { true, 5.0f, false, 48000.0, 0, 1 },    { true, 10.0f, false, 48000.0, 1, 2 },
        { true, 0.0f, false, 48000.0, 1, 2 },    { true, 7.5f, false, 96000.0, 1, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.hybrid ? "Hybrid" : "Standard") << ", LECF " << c.lecf
                                         << (c.muted ? " muted" : "") << " at " << c.rate << " Hz, x" << c.factor);
        const test::ChainSetup setup { c.rate, 512, c.choice, c.factor, 0, c.hybrid };
        LumenfoldProcessor p;
        if (c.hybrid)
            test::installStubEngines (p);
        test::buildNeutralChain (p, setup);
        p.prepareToPlay (setup.rate, setup.blockSize);

        test::ChainControls controls;
        controls.drive = c.hybrid ? 50.0f : 100.0f;
        controls.lecf = c.lecf;
        controls.lecfMuted = c.muted;
        const auto signal = test::chainTestSignal (2, 6 * setup.blockSize, setup.rate);
        const auto render = [&] (test::ChainVariant v)
        {
            test::ChainModel model (setup, v);
            return test::renderChain (model, setup, signal, { controls });
        };
        const auto out = test::renderChain (p, setup, signal, { controls });
        const auto tolerance = c.factor == 1 ? 2.0e-6f : 1.0e-5f;
        EXPECT_LT (test::largestDifference (out, render ({})), tolerance);

        if (c.lecf > 0.0f && ! c.muted)
        {
            // Cutting the dry signal too, or setting the cutoff for the internal rate, would show.
            test::ChainVariant cutDry, internalRate;
            cutDry.cutTheDrySignal = true;
            internalRate.lecfRateFactor = 1.0 / c.factor;
            EXPECT_GT (test::largestDifference (out, render (cutDry)), 100.0f * tolerance);
            if (c.factor > 1)
            {
                EXPECT_GT (test::largestDifference (out, render (internalRate)), 100.0f * tolerance);
            }
        }
    }
}

// Muting the drive, the analog expansion or the core stage fades its amount out over 5 ms and
// unmuting fades it back in: the drive and expansion ramps at the oversampled rate of the section,
// the core ramp at the host rate. Once a muted ramp is down the stage stops (and holds its state).
TEST (NonlinearSection, MuteRampsFadeOverFiveMillisecondsAtTheirStageRate)
{
    enum Stage { drive, expansion, core };
    struct Case { Stage stage; double rate; int choice, factor; };
    const Case cases[] = {
        { drive, 48000.0, 0, 1 },     { drive, 48000.0, 1, 2 },     { drive, 96000.0, 0, 1 },
        { drive, 96000.0, 2, 4 },     { expansion, 48000.0, 0, 1 }, { expansion, 48000.0, 2, 4 },
        { core, 48000.0, 0, 1 },      { core, 96000.0, 1, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.stage == drive ? "drive" : c.stage == expansion ? "expansion" : "core")
                                         << " at " << c.rate << " Hz, x" << c.factor);
        const test::ChainSetup setup { c.rate, 256, c.choice, c.factor, 0, false };
        LumenfoldProcessor p;
        test::buildNeutralChain (p, setup);
        p.prepareToPlay (setup.rate, setup.blockSize);

        // Muted from block 12 to block 17; the core's level detector needs the first blocks to rise.
        std::vector<test::ChainControls> controls (24);
        for (size_t b = 0; b < controls.size(); ++b)
        {
            auto& k = controls[b];
            k.drive = c.stage == core ? 0.0f : 80.0f;
            k.expansion = c.stage == expansion ? 100.0f : 0.0f;
            k.core = c.stage == core ? 100.0f : 0.0f;
            const auto muted = b >= 12 && b < 18;
            (c.stage == drive ? k.driveMuted : c.stage == expansion ? k.expansionMuted : k.coreMuted) = muted;
        }
        const auto signal = test::chainTestSignal (2, 24 * setup.blockSize, setup.rate);
        const auto render = [&] (test::ChainVariant v)
        {
            test::ChainModel model (setup, v);
            return test::renderChain (model, setup, signal, controls);
        };
        const auto out = test::renderChain (p, setup, signal, controls);
        const auto tolerance = c.factor == 1 ? 2.0e-6f : 1.0e-5f;
        EXPECT_LT (test::largestDifference (out, render ({})), tolerance);

        // An instant switch, and a ramp timed at the rate before oversampling, would both show.
        test::ChainVariant instant, internalRate;
        instant.rampRateFactor = instant.coreRampRateFactor = 1.0e-9;
        internalRate.rampRateFactor = 1.0 / c.factor;
        EXPECT_GT (test::largestDifference (out, render (instant)), 50.0f * tolerance);
        if (c.stage != core && c.factor > 1)
        {
            EXPECT_GT (test::largestDifference (out, render (internalRate)), 50.0f * tolerance);
        }
    }
}

TEST (NonlinearSection, TopRatesRunFourTimesAsTwice)
{
    struct Case { double rate; bool identical; };
    for (auto c : { Case { 192000.0, true }, { 176400.0, true }, { 96000.0, false } })
    {
        LumenfoldProcessor x2, x4;
        for (auto* p : { &x2, &x4 })
        {
            setPlain (*p, "driveMic", 70.0f);
            setPlain (*p, "oversample", p == &x2 ? 1.0f : 2.0f);
            p->prepareToPlay (c.rate, 512);
        }
        juce::AudioBuffer<float> a (2, 4096);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4096; ++i)
                a.setSample (ch, i, 0.6f * std::sin (0.05f * (float) i));
        auto b = a;
        juce::MidiBuffer midi;
        for (int start = 0; start < 4096; start += 512)
        {
            juce::AudioBuffer<float> va (a.getArrayOfWritePointers(), 2, start, 512), vb (b.getArrayOfWritePointers(), 2, start, 512);
            x2.processBlock (va, midi);
            x4.processBlock (vb, midi);
        }
        bool same = true;
        for (int i = 0; i < 4096 && same; ++i)
            same = a.getSample (0, i) == b.getSample (0, i);
        EXPECT_EQ (same, c.identical) << c.rate;
    }
}

// The Standard path runs both channels side by side; each must come out as the plain per-channel loop
// (filter, table lookup with the blend, drive) gives it.
TEST (NonlinearSection, StandardPathChannelsTogetherMatchThePlainLoop)
{
    struct Case { int channels; bool lecf; int input; int length; };
    for (auto c : { Case { 2, true, 0, 512 }, Case { 2, false, 1, 7 }, Case { 1, true, 0, 1 }, Case { 1, false, 1, 8192 },
                    Case { 2, true, 1, 2048 } })
    {
        LumenfoldProcessor p;
        for (auto& filter : p.lecfFilters)
            filter.setCutoff (100.0, 48000.0);
        auto expectedFilters = p.lecfFilters[0];
        tarrow::SvfFilter expectedRight = p.lecfFilters[1];

        juce::AudioBuffer<float> audio (2, c.length);
        std::vector<double> drive ((size_t) c.length), expansion ((size_t) c.length);
        for (int i = 0; i < c.length; ++i)
        {
            audio.setSample (0, i, 1.3f * std::sin (0.031f * (float) i));
            audio.setSample (1, i, 0.7f * std::sin (0.17f * (float) i + 1.0f));
            drive[(size_t) i] = 0.5 + 0.5 * std::sin (0.001 * i);
            expansion[(size_t) i] = 0.25 * i / c.length;
        }
        if (c.length > 3 && ! c.lecf) // (through the filter a NaN would poison the rest of the run)
            audio.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
        auto expected = audio;

        tarrow::SvfFilter* filters[2] = { &expectedFilters, &expectedRight };
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.length; ++i)
            {
                const auto x = (double) expected.getSample (ch, i);
                const auto m = c.lecf ? filters[ch]->processHighPass (x) : x;
                const auto y = p.shaperLut.lookup (m, c.input, ch, expansion[(size_t) i]);
                expected.setSample (ch, i, (float) (y * drive[(size_t) i] + x));
            }

        juce::dsp::AudioBlock<float> block (audio.getArrayOfWritePointers(), (size_t) c.channels, (size_t) c.length);
        p.processAnalogPath (block, c.length, c.channels, c.input == 0, drive.data(), expansion.data(), c.lecf);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.length; ++i)
            {
                const auto got = audio.getSample (ch, i), want = expected.getSample (ch, i);
                if (std::isnan (want))
                    ASSERT_TRUE (std::isnan (got));
                else
                    ASSERT_EQ (got, want) << "channels " << c.channels << ", channel " << ch << ", sample " << i;
            }
        EXPECT_EQ (p.lecfFilters[0].ic1eq, expectedFilters.ic1eq);
        EXPECT_EQ (p.lecfFilters[1].ic2eq, expectedRight.ic2eq); // untouched for one channel
    }
}

} // namespace
} // namespace tarrow
