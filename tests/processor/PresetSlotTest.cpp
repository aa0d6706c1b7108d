/*
 * Tests the A/B preset slots of LumenfoldProcessor through its public members: switching and
 * copying slots, which parameters stay outside the slots, how a saved chunk records both slots,
 * and how editor settings pass from one instance to a later one. Each test builds a fresh
 * processor, sets plain parameter values with setPlain, then calls switchPresetSlot or the copy
 * methods and checks live values, slot names, preset ids and stateChangeCounter.
 */
#include "processor/StateTestSupport.h"
#include "support/MessagePump.h"

namespace
{
using namespace tarrow;
using namespace tarrow::test;

class PresetSlotTest : public StateTest
{
};

TEST_F (PresetSlotTest, SwitchingToAnEmptySlotChangesNothingButTheSlot)
{
    LumenfoldProcessor p;
    setPlain (p, "lfGain", 3.0f);
    p.currentPresetId = 7;
    const auto values = allValues (p);
    const auto counter = p.stateChangeCounter.load();

    // Slot B was never written, so switching to it leaves every live value as it was. Only the
    // parameter that names the active slot moves, and the state counter stays put.
    p.switchPresetSlot (true);

    EXPECT_TRUE (p.activeSlotIsB.load());
    EXPECT_EQ (p.stateChangeCounter.load(), counter);
    EXPECT_FLOAT_EQ (plain (p, "presetAB"), 1.0f);
    auto expected = values;
    expected[3] = 1.0f; // "presetAB" itself
    EXPECT_EQ (allValues (p), expected);
    // Slot A keeps the preset id that was live when it was left.
    EXPECT_EQ (p.slotPresetId[0], 7);
    EXPECT_EQ (p.currentPresetId, 1); // slot B's, never set
}

TEST_F (PresetSlotTest, SwitchingBackRestoresTheOtherSlot)
{
    LumenfoldProcessor p;
    setPlain (p, "lfGain", 3.0f);
    // Slot B starts from A's values (+3 dB); lowering the gain afterwards changes only B.
    p.switchPresetSlot (true);
    setPlain (p, "lfGain", -3.0f);
    const auto counter = p.stateChangeCounter.load();

    // As a host does it: through the parameter, switched from the message loop.
    p.apvts.getParameter ("presetAB")->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (p.activeSlotIsB.load()); // never inside the parameter's change callback
    pumpMessages();

    EXPECT_FALSE (p.activeSlotIsB.load());
    EXPECT_FLOAT_EQ (plain (p, "lfGain"), 3.0f);
    // The switch back counts as one state change, where switching into a slot that was never
    // written counted none.
    EXPECT_EQ (p.stateChangeCounter.load(), counter + 1);
    EXPECT_FALSE (p.slotSwitchGuard);

    // B still holds the -3 dB it had when it was left.
    p.switchPresetSlot (true);
    EXPECT_FLOAT_EQ (plain (p, "lfGain"), -3.0f);
}

TEST_F (PresetSlotTest, OversampleAndBypassSurviveSwitches)
{
    LumenfoldProcessor p;
    // The two settings are changed while B is active and then checked after switching back to A.
    // They keep the last value set, whichever slot was active, so they belong to neither slot.
    p.switchPresetSlot (true);
    setPlain (p, "oversample", 2.0f);
    setPlain (p, "bypass", 1.0f);
    p.switchPresetSlot (false);
    p.switchPresetSlot (true);
    setPlain (p, "oversample", 1.0f);
    p.switchPresetSlot (false);

    EXPECT_FLOAT_EQ (plain (p, "oversample"), 1.0f);
    EXPECT_FLOAT_EQ (plain (p, "bypass"), 1.0f);
}

TEST_F (PresetSlotTest, StepFlagsOfTheSlotApplyBeforeItsValues)
{
    LumenfoldProcessor p;
    setPlain (p, "stepFreq", 0.0f);
    // Slot A keeps step snapping off and sets the frequency through its normalised value, so that
    // value is held unsnapped.
    p.apvts.getParameter ("lmfFreq")->setValueNotifyingHost (0.5f + 1.0f / 28.0f);
    p.switchPresetSlot (true);
    setPlain (p, "stepFreq", 1.0f);
    setPlain (p, "lmfFreq", 390.0f);
    p.switchPresetSlot (false);

    // B has stepping on; A's value comes back unsnapped only because A's step flag is restored
    // before its values.
    EXPECT_FLOAT_EQ (plain (p, "lmfFreq"), 359.0f);
    EXPECT_FALSE (p.stepFreqFlag.load());
}

TEST_F (PresetSlotTest, CopiesBetweenSlots)
{
    struct Case { bool bActive; bool aToB; };
    for (auto c : { Case { false, true }, Case { true, true }, Case { false, false }, Case { true, false } })
    {
        const auto label = juce::String (c.bActive ? "B active, " : "A active, ") + (c.aToB ? "A to B" : "B to A");
        LumenfoldProcessor p;
        setPlain (p, "lfGain", 3.0f);
        p.slotPresetName[0] = "Alpha";
        p.currentPresetId = 11;
        p.switchPresetSlot (true);
        setPlain (p, "lfGain", -3.0f);
        p.slotPresetName[1] = "Beta";
        p.currentPresetId = 22;
        if (! c.bActive)
            p.switchPresetSlot (false);
        const auto counter = p.stateChangeCounter.load();

        if (c.aToB)
            p.copySlotAToB();
        else
            p.copySlotBToA();

        const auto sourceGain = c.aToB ? 3.0f : -3.0f;
        // A copy changes the live values only when its target is the active slot. With B active, A
        // to B writes into B, so the gain becomes 3 and the counter rises by one; with A active, A
        // to B leaves the live 3 and the counter alone.
        const bool intoActive = c.aToB == c.bActive;
        EXPECT_EQ (p.activeSlotIsB.load(), c.bActive) << label;
        EXPECT_FLOAT_EQ (plain (p, "presetAB"), c.bActive ? 1.0f : 0.0f) << label;
        EXPECT_FLOAT_EQ (plain (p, "lfGain"), intoActive ? sourceGain : (c.bActive ? -3.0f : 3.0f)) << label;
        EXPECT_EQ (p.stateChangeCounter.load(), counter + (intoActive ? 1 : 0)) << label;
        // The preset name travels with the copy, so both slots end up with the source slot's name.
        EXPECT_EQ (p.slotPresetName[0], c.aToB ? "Alpha" : "Beta") << label;
        EXPECT_EQ (p.slotPresetName[1], c.aToB ? "Alpha" : "Beta") << label;

        // Both slots now sound alike, and switching shows it without disturbing either.
        p.switchPresetSlot (! c.bActive);
        EXPECT_FLOAT_EQ (plain (p, "lfGain"), sourceGain) << label;
        p.switchPresetSlot (c.bActive);
        EXPECT_FLOAT_EQ (plain (p, "lfGain"), sourceGain) << label;
    }
}

TEST_F (PresetSlotTest, SavingWithSlotBActiveWritesTheLiveValuesIntoSlotB)
{
    LumenfoldProcessor p;
    setPlain (p, "lfGain", 3.0f);
    p.switchPresetSlot (true);
    setPlain (p, "lfGain", -3.0f);
    p.switchPresetSlot (false);
    p.switchPresetSlot (true);
    setPlain (p, "lfGain", -5.0f); // changed since the last switch

    // The live -5 dB was never switched away from, yet the chunk stores it as slot B, while slot A
    // keeps its stored 3 dB.
    auto xml = xmlOf (p);
    ASSERT_NE (xml, nullptr);
    EXPECT_DOUBLE_EQ (paramIn (*xml->getChildByName ("abSlotB")->getFirstChildElement(), "lfGain"), -5.0);
    EXPECT_DOUBLE_EQ (paramIn (*xml->getChildByName ("abSlotA")->getFirstChildElement(), "lfGain"), 3.0);

    // And a restore of it lands on B with the live values, A as stored.
    LumenfoldProcessor q;
    // The restored instance comes back on B, as the saving one was.
    restore (q, chunkOf (p));
    EXPECT_TRUE (q.activeSlotIsB.load());
    EXPECT_FLOAT_EQ (plain (q, "lfGain"), -5.0f);
    q.switchPresetSlot (false);
    EXPECT_FLOAT_EQ (plain (q, "lfGain"), 3.0f);
}

TEST_F (PresetSlotTest, ALaterInstanceTakesOverTheLastPublishedEditorSettings)
{
    LumenfoldProcessor first;
    // This chunk is taken before the scale is set to 125, so it carries the earlier 100.
    const auto firstChunk = chunkOf (first);
    first.uiScalePercent = 125;
    first.uiLanguageJa = true;
    first.editWhileBypassed = true; // not a remembered setting
    first.publishUiSettings();

    // The user default says 90: the remembered 125 wins.
    first.uiScalePercent = 90;
    // The user default is saved while the scale is 90, after the published 125. The second
    // instance still takes 125.
    first.saveUserDefaultPreset (false);
    first.uiScalePercent = 125;

    LumenfoldProcessor second;
    EXPECT_EQ (second.uiScalePercent.load(), 125);
    EXPECT_TRUE (second.uiLanguageJa.load());
    EXPECT_TRUE (second.editWhileBypassed.load()); // from its user default file, not remembered
    auto xml = xmlOf (second);
    ASSERT_NE (xml, nullptr);
    // The taken-over scale is also what a save of the second instance writes.
    EXPECT_EQ (xml->getIntAttribute ("uiScalePercent"), 125);

    // A saved state still restores its own settings.
    restore (second, firstChunk);
    EXPECT_EQ (second.uiScalePercent.load(), 100);
}

} // namespace
