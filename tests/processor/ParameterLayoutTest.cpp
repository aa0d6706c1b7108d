/*
 * Checks the processor's parameter layout as a host sees it: the order and ids of all 60
 * parameters, some defaults, names, labels and meta flags, the stepped and normalised ranges,
 * value text in both directions, and which bus layouts are accepted. The ParameterTest fixture
 * gives each test a newly built processor that is never prepared. Its helpers look a parameter up
 * by id, set it through setValueNotifyingHost as a host would, and read back the plain value it
 * then holds. Within one test the step flags persist from case to case, so each case sets the flag
 * it relies on before setting its value.
 */
#include "processor/LumenfoldProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using tarrow::LumenfoldProcessor;

class ParameterTest : public ::testing::Test
{
protected:
    LumenfoldProcessor processor;

    // A missing id is recorded as a test failure that names the id.
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor.apvts.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Sets a normalised value and returns the plain value the parameter then holds.
    float plainAt (const juce::String& id, float normalised)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (normalised);
        // Reads the value back through getValue instead of converting the requested one, so any
        // snapping the range applies under the step flags shows in the result.
        return p.convertFrom0to1 (p.getValue());
    }

    void setFlag (const char* id, bool on)
    {
        parameter (id).setValueNotifyingHost (on ? 1.0f : 0.0f);
    }
};

TEST_F (ParameterTest, HostOrderIdsAndDefaults)
{
    // Host order, one id per position; a mismatch reports its position counting from one.
    const char* ids[] = { "bypass", "polarity", "mode", "presetAB", "input", "driveMic", "driveLine", "driveX3",
                          "coreHystX3", "analogExpansionX3", "x3RangeOnly", "lecfFreq", "stepMode", "stepGain",
                          "stepFreq", "clipper", "clipperDrive", "oversample", "eqOn", "stereoLink", "hpfStep",
                          "lpfStep", "lfStep", "lfGain", "lfQ", "coreHyst", "lmfFreq", "lmfQ", "lmfGain", "hmfFreq",
                          "hmfQ", "hmfGain", "hfStep", "hfGain", "hfQ", "analogExpansion", "eqOnB", "hpfStepB",
                          "lpfStepB", "lfStepB", "lfGainB", "lfQB", "lmfFreqB", "lmfQB", "lmfGainB", "hmfFreqB",
                          "hmfQB", "hmfGainB", "hfStepB", "hfGainB", "hfQB", "inputTrim", "outputTrim", "unityGain",
                          "unityToClip", "refCal", "msStereoMode", "digitalF", "digitalQ", "digitalG" };

    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 60);
    for (int i = 0; i < 60; ++i)
    {
        // getParameters yields base-class pointers that carry no id, hence the cast.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), ids[i]) << "position " << i + 1;
    }

    struct Default { const char* id; float plain; };
    // Raw parameter values are plain units, so these defaults are compared in Hz, dB or Q, not as
    // 0..1 values.
    for (auto [id, plain] : { Default { "hpfStep", 0.0f }, { "lpfStep", 24000.0f }, { "lfStep", 95.0f },
                              { "lmfFreq", 330.0f }, { "hmfFreq", 3900.0f }, { "hfStep", 6800.0f },
                              { "clipper", 1.0f }, { "lfQB", 0.49f }, { "lmfQ", 0.5f }, { "driveX3", 1.0f },
                              { "msStereoMode", 1.0f }, { "eqOnB", 1.0f }, { "unityToClip", 0.0f } })
        EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (id)->load(), plain) << id;
}

TEST_F (ParameterTest, NamesMetaAndTwins)
{
    EXPECT_EQ (parameter ("hmfGainB").getName (64), "HMF Gain (R)");
    EXPECT_EQ (parameter ("x3RangeOnly").getName (64), "x3 Buttons: Range Only");
    EXPECT_EQ (parameter ("driveMic").getLabel(), "%");
    EXPECT_EQ (parameter ("lmfQ").getLabel(), "");

    int metaCount = 0;
    for (auto* p : processor.getParameters())
        metaCount += p->isMetaParameter() ? 1 : 0;
    // Exactly two parameters are meta, and they are the two checked next.
    EXPECT_EQ (metaCount, 2);
    EXPECT_TRUE (parameter ("inputTrim").isMetaParameter());
    EXPECT_TRUE (parameter ("unityToClip").isMetaParameter());
    EXPECT_EQ (processor.getBypassParameter(), processor.apvts.getParameter ("bypass"));
}

// stepFreq decides where a normalised value lands. For example, lmfFreq at 0.5 + 1/28 holds 359
// with the flag off but 330 with it on, and hpfStep at 0.1 holds 13.4 off but 36 on. hpfStepB
// follows the same flag. A tolerance of zero makes each comparison exact.
TEST_F (ParameterTest, SteppedRangesFollowTheStepFlags)
{
    struct Case { const char* id; float normalised; bool step; float expected; float tolerance; };
    const Case cases[] = {
        { "lmfFreq", 0.5f, false, 330.0f, 0.0f },
        { "lmfFreq", 0.5f + 1.0f / 28.0f, false, 359.0f, 0.0f },
        { "lmfFreq", 0.5f + 1.0f / 28.0f, true, 330.0f, 0.0f },
        { "hpfStep", 0.0f, false, 0.0f, 0.0f },
        { "hpfStep", 0.1f, false, 13.4f, 0.0f },
        { "hpfStep", 0.1f, true, 36.0f, 0.0f },
        { "hpfStepB", 0.1f, true, 36.0f, 0.0f },
        { "lpfStep", 1.0f, false, 24000.0f, 0.0f },
        { "lpfStep", 0.9f, false, 17889.0f, 0.0f },
        { "lpfStep", 0.9f, true, 16000.0f, 0.0f },
        { "lfStep", 0.5f, true, 95.0f, 0.0f },
        { "hfStepB", 0.75f, false, 10000.0f, 0.0f },
        { "hmfFreq", 1.0f, false, 18000.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        setFlag ("stepFreq", c.step);
        EXPECT_NEAR (plainAt (c.id, c.normalised), c.expected, c.tolerance)
            << c.id << " at " << c.normalised << (c.step ? " step on" : " step off");
    }
}

TEST_F (ParameterTest, GainRangeSnapsToQuarterDecibels)
{
    struct Case { float normalised; bool step; float expected; };
    // With stepGain off, 0.51 holds 0.32 dB; with it on, it snaps to 0.25. 0.5078125 gives 0.25
    // either way, and the ends map to -16 and 16 dB.
    for (auto c : { Case { 0.51f, false, 0.32f }, { 0.51f, true, 0.25f }, { 0.5078125f, false, 0.25f },
                    { 0.5078125f, true, 0.25f }, { 0.0f, true, -16.0f }, { 1.0f, false, 16.0f } })
    {
        setFlag ("stepGain", c.step);
        EXPECT_NEAR (plainAt ("lfGainB", c.normalised), c.expected, 1e-5f) << c.normalised;
    }
}

TEST_F (ParameterTest, FilterValuesNormaliseAroundTheOffPositions)
{
    auto& lpf = parameter ("lpfStep");
    auto& hpf = parameter ("hpfStep");
    // 20000 Hz sits just below 1 so that only 24000, the value that "off" maps to, reaches the
    // top. Likewise 0 Hz alone sits at 0 on the high-pass, with 4 Hz just above it.
    EXPECT_FLOAT_EQ (lpf.convertTo0to1 (20000.0f), 0.999999f);
    EXPECT_FLOAT_EQ (lpf.convertTo0to1 (24000.0f), 1.0f);
    EXPECT_FLOAT_EQ (lpf.convertTo0to1 (3900.0f), 0.0f);
    EXPECT_FLOAT_EQ (hpf.convertTo0to1 (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (hpf.convertTo0to1 (4.0f), 0.000001f);
    EXPECT_FLOAT_EQ (hpf.convertTo0to1 (60.0f), 0.4f);
    EXPECT_NEAR (parameter ("hmfFreq").convertTo0to1 (3900.0f), 0.5f, 1e-6f);
}

TEST_F (ParameterTest, NonFiniteValuesLandOnTheDefault)
{
    for (auto* id : { "lmfFreq", "hpfStep", "lpfStepB", "lfGain" })
    {
        auto& p = parameter (id);
        for (auto bad : { std::nanf (""), INFINITY, -INFINITY })
        {
            // NaN must fall back to the normalised default; an infinity need only land in 0..1.
            const auto normalised = p.convertTo0to1 (bad);
            if (std::isinf (bad))
                EXPECT_TRUE (normalised >= 0.0f && normalised <= 1.0f) << id;
            else
                EXPECT_FLOAT_EQ (normalised, p.getDefaultValue()) << id;
        }
        // The reverse conversion must also turn NaN into a finite plain value.
        EXPECT_TRUE (std::isfinite (p.convertFrom0to1 (std::nanf (""))));
    }
}

TEST_F (ParameterTest, ValueText)
{
    struct Case { const char* id; float plain; const char* text; };
    const Case cases[] = {
        { "driveMic", 0.0f, "OFF" },
        { "driveMic", 0.01f, "0.01 %" },
        { "analogExpansion", 12.5f, "12.50 %" },
        { "clipperDrive", 0.0f, "0.00 dB" },
        { "lfGain", -3.25f, "-3.25 dB" },
        { "lpfStep", 24000.0f, "24000 Hz" },
        { "hpfStep", 0.0f, "0.00 Hz" },
        { "hpfStep", 36.0f, "36.0 Hz" },
        { "lfStep", 95.0f, "95.0 Hz" },
        { "lmfFreq", 330.0f, "330 Hz" },
        { "lfQB", 0.49f, "0.49" },
        { "lfQB", 0.7071f, "0.7071" },
        { "lfQ", 0.4f, "0.4" },
        { "lmfQ", 1.0f, "1" },
        { "lmfQ", 0.5f, "0.5" },
        { "lecfFreq", 5.0f, "5.00" },
    };
    for (const auto& c : cases)
    {
        auto& p = parameter (c.id);
        // getText takes a normalised value, so each plain value is converted first. Decimals
        // differ by parameter: driveMic at 0 reads "OFF" but 0.01 shows digits, and Q values drop
        // trailing zeros ("1", "0.5") while keeping up to four places ("0.7071").
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.plain), 1024), c.text) << c.id;
    }
}

TEST_F (ParameterTest, TextToValue)
{
    struct Case { const char* id; const char* text; float plain; };
    const Case cases[] = {
        { "driveMic", "OFF", 0.0f },
        { "driveMic", " off ", 0.0f },
        { "driveMic", "Off", 0.0f },
        { "driveMic", "12.5 %", 12.5f },
        { "driveMic", "abc", 0.0f },
        { "hpfStep", "off", 0.0f },
        { "lpfStep", "off", 24000.0f },
        { "lpfStepB", "OFF", 24000.0f },
        { "clipperDrive", "-6 dB", -6.0f },
    };
    for (const auto& c : cases)
    {
        auto& p = parameter (c.id);
        // "off" is matched ignoring case and surrounding spaces and maps to each filter's off
        // value: 0 for hpfStep, 24000 for lpfStep. Unparsable text such as "abc" gives 0 on
        // driveMic.
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (c.text)), c.plain, 1e-4f) << c.id << " '" << c.text << "'";
    }
}

TEST_F (ParameterTest, StepFlagsFollowTheirParameters)
{
    setFlag ("stepFreq", false);
    setFlag ("stepGain", false);
    // The processor mirrors each step parameter in an atomic flag that changes with the parameter.
    EXPECT_FALSE (processor.stepFreqFlag.load());
    EXPECT_FALSE (processor.stepGainFlag.load());
    setFlag ("stepFreq", true);
    EXPECT_TRUE (processor.stepFreqFlag.load());
}

TEST (BusLayouts, MonoOrStereoWithEqualCounts)
{
    LumenfoldProcessor processor;
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; };
    // Only mono to mono and stereo to stereo pass. Mismatched counts, 5.1 and a disabled output
    // are refused.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },          { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },       { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false }, { Set::stereo(), Set::disabled(), false },
    };
    for (const auto& c : cases)
    {
        // Each layout has one input bus and one output bus.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

} // namespace
