#include "processor/ParameterRouting.h"
#include "processor/StateTestSupport.h"
#include "support/BufferMeasures.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

namespace
{
using tarrow::EqField;
using tarrow::LumenfoldProcessor;
using tarrow::ParameterAction;
using tarrow::test::largestDifference;
using tarrow::test::plain;
using tarrow::test::setPlain;
namespace Routing = tarrow::ParameterRouting;

// The designed response of both channels at a spread of frequencies, in dB.
std::vector<float> eqResponse (LumenfoldProcessor& p)
{
    static const float frequencies[] = { 20.0f, 40.0f, 70.0f, 120.0f, 250.0f, 400.0f, 700.0f, 1200.0f,
                                         2000.0f, 3500.0f, 6000.0f, 9000.0f, 13000.0f, 18000.0f };
    std::vector<float> result;
    for (int channel = 0; channel < 2; ++channel)
    {
        float db[std::size (frequencies)] {};
        p.eqEngine.getMagnitudeDb (db, frequencies, (int) std::size (frequencies), channel);
        result.insert (result.end(), std::begin (db), std::end (db));
    }
    return result;
}

bool channelDiffers (const std::vector<float>& a, const std::vector<float>& b, int channel)
{
    const auto half = a.size() / 2;
    for (size_t i = half * (size_t) channel; i < half * (size_t) (channel + 1); ++i)
        if (std::abs (a[i] - b[i]) > 0.01f)
            return true;
    return false;
}

// The table's band, value and channel of every equaliser parameter is the one it really drives:
// a change moves its own channel's curve and leaves the other channel's alone.
TEST (ParameterChange, EveryEqualiserParameterDrivesItsOwnBandValueAndChannel)
{
    int bandRoutes = 0;
    for (int route = 0; route < Routing::numRoutes; ++route)
    {
        const auto& entry = Routing::routes[(size_t) route];
        if (entry.action != ParameterAction::eqBand)
            continue;
        ++bandRoutes;

        LumenfoldProcessor p;
        p.prepareToPlay (48000.0, 512);
        setPlain (p, "stereoLink", 0.0f);
        setPlain (p, "digitalQ", 1.0f); // the shelves' Q acts only then
        for (auto* id : { "lfGain", "lmfGain", "hmfGain", "hfGain", "lfGainB", "lmfGainB", "hmfGainB", "hfGainB" })
            setPlain (p, id, 6.0f);
        for (auto* id : { "hpfStep", "hpfStepB" })
            setPlain (p, id, 60.0f);
        for (auto* id : { "lpfStep", "lpfStepB" })
            setPlain (p, id, 8200.0f);

        const auto before = eqResponse (p);
        auto* parameter = p.apvts.getParameter (entry.id);
        ASSERT_NE (parameter, nullptr) << entry.id;
        parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 0.8f : 0.2f);
        const auto after = eqResponse (p);

        EXPECT_TRUE (channelDiffers (before, after, entry.channel)) << entry.id;
        EXPECT_FALSE (channelDiffers (before, after, 1 - entry.channel)) << entry.id;
        EXPECT_EQ (LumenfoldProcessor::eqBandBitForParameter (entry.id), entry.band) << entry.id;
    }
    EXPECT_EQ (bandRoutes, 28);
    EXPECT_EQ (LumenfoldProcessor::eqBandBitForParameter ("eqOnB"), -1);
    EXPECT_EQ (LumenfoldProcessor::eqBandBitForParameter ("presetAB"), -1);
}

// Something audible in each part of the equaliser, with the channels unlinked.
void colour (LumenfoldProcessor& p)
{
    setPlain (p, "stereoLink", 0.0f);
    setPlain (p, "analogExpansion", 100.0f);
    setPlain (p, "clipperDrive", 6.0f);
    setPlain (p, "hpfStep", 105.0f);
    setPlain (p, "lpfStepB", 8200.0f);
    for (auto* id : { "lfGain", "lmfGainB", "hmfGain", "hfGainB" })
        setPlain (p, id, 6.0f);
    for (auto* id : { "lfGainB", "lmfGain", "hmfGainB", "hfGain" })
        setPlain (p, id, -5.0f);
}

struct MuteSetting
{
    const char* name;
    std::function<void (LumenfoldProcessor&)> apply; // sets the flag as a restored chunk does: no reapply
};

const MuteSetting muteSettings[] = {
    { "analog expansion", [] (LumenfoldProcessor& p) { p.analogExpansionMuted = true; } },
    { "clipper drive", [] (LumenfoldProcessor& p) { p.clipperDriveMuted = true; } },
    { "LMF band, R", [] (LumenfoldProcessor& p) { p.bandMuted[1][1] = true; } },
    { "HPF, L", [] (LumenfoldProcessor& p) { p.filterMuted[0][0] = true; } },
};

struct Replacement
{
    const char* name;
    bool resetsValues;
    std::function<void (LumenfoldProcessor&)> run;
};

// Every wholesale replacement leaves the engine as a fresh instance with the same values and
// flags has it, also when the only change since is a mute flag.
TEST (ParameterChange, WholesaleReplacementsDeriveEverythingAfresh)
{
    const auto presetFile = juce::File::createTempFile (".trwp");
    const Replacement replacements[] = {
        { "host restore", false, [] (LumenfoldProcessor& p) { tarrow::test::restore (p, tarrow::test::chunkOf (p)); } },
        { "preset load", false, [&presetFile] (LumenfoldProcessor& p) { p.loadPresetFile (presetFile, false); } },
        { "A/B slot apply", false, [] (LumenfoldProcessor& p)
          {
              p.switchPresetSlot (false); // slot A holds the values stored before the flag changed
          } },
        { "factory reset", true, [] (LumenfoldProcessor& p) { p.resetParametersToDefaults(); } },
    };

    for (const auto& replacement : replacements)
        for (const auto& mute : muteSettings)
        {
            LumenfoldProcessor p;
            p.prepareToPlay (48000.0, 512);
            colour (p);
            if (auto xml = p.apvts.copyState().createXml())
            {
                ASSERT_TRUE (xml->writeTo (presetFile));
            }
            p.switchPresetSlot (true); // B starts as a copy of A's values
            p.switchPresetSlot (false);
            p.switchPresetSlot (true);

            mute.apply (p);
            replacement.run (p);

            LumenfoldProcessor fresh;
            mute.apply (fresh);
            if (! replacement.resetsValues)
                colour (fresh);
            fresh.prepareToPlay (48000.0, 512);

            EXPECT_LE (largestDifference (eqResponse (p), eqResponse (fresh)), 1.0e-4f) << replacement.name << ", " << mute.name;
            EXPECT_FLOAT_EQ (p.clipperDriveGain.load(), fresh.clipperDriveGain.load()) << replacement.name << ", " << mute.name;
            EXPECT_FLOAT_EQ (p.inputGainTarget.load(), fresh.inputGainTarget.load()) << replacement.name;
            EXPECT_FLOAT_EQ (p.unityGainTarget.load(), fresh.unityGainTarget.load()) << replacement.name;
        }
    presetFile.deleteFile();
}

// A host may restore on a thread of its own while the message thread is busy: the equaliser is
// right as soon as the restore returns, digital switches and the L/R deviation included.
TEST (ParameterChange, RestoreOffTheMessageThreadTakesEffectAtOnce)
{
    LumenfoldProcessor source;
    colour (source);
    for (auto* id : { "digitalF", "digitalQ", "digitalG" })
        setPlain (source, id, 1.0f);
    setPlain (source, "lmfFreq", 1000.0f);
    setPlain (source, "hmfQ", 1.1f);
    const auto chunk = tarrow::test::chunkOf (source);

    LumenfoldProcessor fresh;
    fresh.prepareToPlay (48000.0, 512);
    tarrow::test::restore (fresh, chunk);

    LumenfoldProcessor p;
    p.prepareToPlay (48000.0, 512);
    std::thread host ([&] { tarrow::test::restore (p, chunk); });
    host.join();

    EXPECT_LE (largestDifference (eqResponse (p), eqResponse (fresh)), 1.0e-4f);
    EXPECT_FLOAT_EQ (p.clipperDriveGain.load(), fresh.clipperDriveGain.load());
}

// Turning "Step Gain" or "Step Freq" on moves the stored values onto the steps in the same undo
// step as the switch: one undo brings back the switch and the exact values between the steps.
TEST (ParameterChange, SteppingOnAndItsSnapAreOneUndoStep)
{
    struct Case
    {
        const char* flag;
        const char* id;
        float between, snapped;
    };
    for (auto c : { Case { "stepGain", "lfGain", 2.13f, 2.25f }, { "stepGain", "hmfGainB", -4.37f, -4.25f },
                    { "stepFreq", "lmfFreq", 359.0f, 330.0f }, { "stepFreq", "hpfStepB", 50.0f, 60.0f } })
    {
        LumenfoldProcessor p;
        p.prepareToPlay (48000.0, 512);
        setPlain (p, "stereoLink", 0.0f);
        setPlain (p, c.flag, 0.0f);
        setPlain (p, c.id, c.between);
        // The tree takes parameter values on a timer whose period grows to half a second while
        // nothing changes; copying the state takes them at once.
        (void) p.apvts.copyState();
        const auto stored = plain (p, c.id);
        ASSERT_NEAR (stored, c.between, 0.01f) << c.id;

        // As the switch's attachment does it: a new transaction, then one gesture.
        p.undoManager.beginNewTransaction();
        auto* flag = p.apvts.getParameter (c.flag);
        flag->beginChangeGesture();
        flag->setValueNotifyingHost (1.0f);
        flag->endChangeGesture();
        EXPECT_FLOAT_EQ (plain (p, c.id), c.snapped) << c.id;

        ASSERT_TRUE (tarrow::test::waitForTheTree (p)) << c.id; // the tree records the step
        p.undoManager.beginNewTransaction(); // as the editor does now and then
        ASSERT_TRUE (tarrow::test::waitForTheTree (p)) << c.id;

        ASSERT_TRUE (p.undoManager.undo());
        EXPECT_FLOAT_EQ (plain (p, c.flag), 0.0f) << c.id;
        EXPECT_FLOAT_EQ (plain (p, c.id), stored) << c.id;

        ASSERT_TRUE (p.undoManager.redo());
        EXPECT_FLOAT_EQ (plain (p, c.flag), 1.0f) << c.id;
        EXPECT_FLOAT_EQ (plain (p, c.id), c.snapped) << c.id;
    }
}

} // namespace
