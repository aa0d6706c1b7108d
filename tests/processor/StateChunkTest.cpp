/*
 * Tests how LumenfoldProcessor writes its state as a chunk and reads it back, mostly through the
 * StateTest helpers chunkOf (save), restore and setStateInformation (load). The chunk checked here
 * is the magic "VC2!", a four-byte length, the XML text and a trailing zero byte. Each test builds
 * a state, saves it, loads it into the same or a fresh instance, and compares parameter values
 * (allValues), UI fields (uiFields), the A/B slots and the state-change counter. Damaged chunks
 * must leave the instance exactly as it was, and out-of-range numbers must be limited or fall back
 * so that processing stays finite.
 */
#include "processor/StateTestSupport.h"
#include "processor/UiSettingsState.h"
#include "support/MessagePump.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

namespace
{
using namespace tarrow;
using namespace tarrow::test;

// The UI fields as one comparable record.
std::vector<double> uiFields (LumenfoldProcessor& p)
{
    // Each UI atomic is widened to a double and the mute flags are packed into one int, so one
    // vector equality covers all 14 fields. Their order matches the chunk's attribute order, which
    // ChunkLayoutAndMuteFlags relies on (uiScalePercent first, muteFlags at index 13).
    return { (double) p.uiScalePercent.load(), (double) p.uiEqCurveExpanded.load(), (double) p.uiEqKnobVisible.load(),
             (double) p.uiLanguageJa.load(), (double) p.uiHelpMode.load(), (double) p.uiPeakMode.load(),
             (double) p.uiFftEnabled.load(), (double) p.uiFftSize.load(), (double) p.uiOctCorr.load(),
             (double) p.uiDbScale.load(), (double) p.uiFftViewCycle.load(), (double) p.editWhileBypassed.load(),
             (double) p.refCalInDb.load(), (double) UiSettingsState::packMuteFlags (p) };
}

// Runs one 256-sample stereo block at 48 kHz and returns false at the first NaN or infinity, to
// show that whatever state a restore left behind still produces usable audio.
bool processesFinite (LumenfoldProcessor& p)
{
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    // Both channels get the same sine, sample i being 0.5 * sin(0.05 * i), so at i = 0 the value
    // is 0.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, 0.5f * std::sin (0.05f * (float) i));
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

// A state that differs from the defaults everywhere the chunk carries something.
void makeDistinctive (LumenfoldProcessor& p)
{
    // lfGain is set to 3 dB while slot A is active, then switchPresetSlot(true) makes B active and
    // -3 dB goes into B. Slot A keeps 3 dB as its stored value, while B holds the live -3 dB.
    setPlain (p, "lfGain", 3.0f);
    p.slotPresetName[0] = "A1";
    p.switchPresetSlot (true);
    setPlain (p, "lfGain", -3.0f);
    p.slotPresetName[1] = "B1";

    // Both step flags are turned off before the off-step normalised values are written, and the
    // assertions in the round-trip test check that they land at 359 Hz and about 0.32 dB.
    setPlain (p, "stepFreq", 0.0f);
    p.apvts.getParameter ("lmfFreq")->setValueNotifyingHost (0.5f + 1.0f / 28.0f);
    setPlain (p, "stepGain", 0.0f);
    p.apvts.getParameter ("hfGain")->setValueNotifyingHost (0.51f);
    setPlain (p, "driveMic", 42.0f);

    p.uiScalePercent = 125;
    p.uiEqCurveExpanded = true;
    p.uiEqKnobVisible = false;
    p.uiLanguageJa = true;
    p.uiPeakMode = true;
    p.uiFftSize = 2;
    p.uiDbScale = 6;
    p.uiFftViewCycle = 3;
    p.editWhileBypassed = true;
    p.refCalInDb = 12.0f;
    // 0x10011 has three bits set, and the restore into q checks each of the three mute flags
    // separately.
    UiSettingsState::unpackMuteFlags (0x10011, p);
}

// The fixture adds nothing; it uses StateTest's helpers and setup.
class StateChunkTest : public StateTest
{
};

// A host saves on its own thread (an autosave) right after the user turned a knob, before the
// parameter tree has taken the new value on its timer: the chunk holds the value, and the save
// leaves the undo history alone. The knob's change enters the history as it would without the
// save, and undoes.
TEST_F (StateChunkTest, ASaveHoldsTheLatestValuesAndLeavesTheUndoHistoryAlone)
{
    LumenfoldProcessor p;
    // Loading the instance's own chunk stands in for opening a project, so the undo history is
    // empty before the knob turns.
    restore (p, chunkOf (p)); // a project was loaded: no history
    ASSERT_FALSE (p.undoManager.canUndo());

    // Passing the undo manager makes the attachment's gesture an undoable transaction. The
    // callback is empty because no UI listens here.
    juce::ParameterAttachment knob (
        *p.apvts.getParameter ("lfGain"), [] (float) {}, &p.undoManager);
    knob.setValueAsCompleteGesture (3.0f);
    juce::MemoryBlock saved;
    // The save runs on its own thread and is joined before anything is checked, as a host autosave
    // would run.
    std::thread ([&] { p.getStateInformation (saved); }).join();

    // The tree has not yet taken the new value, so the save must not have added an entry to the
    // history, even though the chunk already holds 3.0.
    EXPECT_FALSE (p.undoManager.canUndo());
    const auto xml = StateChunk::read (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_DOUBLE_EQ (paramIn (*xml, "lfGain"), 3.0);

    // Once the tree has taken the value, the gesture is the only entry in the history, so a single
    // undo brings lfGain back to 0.
    ASSERT_TRUE (tarrow::test::waitForTheTree (p)); // the tree takes the value on its timer, and records it
    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_FLOAT_EQ (plain (p, "lfGain"), 0.0f);
}

TEST_F (StateChunkTest, SaveAndRestoreIntoAFreshInstanceGivesBackEverything)
{
    LumenfoldProcessor original;
    makeDistinctive (original);
    // These checks guard the premise: if the step flags had snapped the values, the round trip
    // would prove less.
    ASSERT_FLOAT_EQ (plain (original, "lmfFreq"), 359.0f);
    ASSERT_NEAR (plain (original, "hfGain"), 0.32f, 1e-5f);

    const auto saved = chunkOf (original);
    // The chunk must be larger than 9 bytes, which is the 8-byte header plus the trailing zero, so
    // at least one byte of XML is present.
    ASSERT_GT (saved.getSize(), 9u);
    EXPECT_EQ (juce::String (static_cast<const char*> (saved.getData()), 4), "VC2!");
    EXPECT_EQ (static_cast<const char*> (saved.getData())[saved.getSize() - 1], 0);

    LumenfoldProcessor restored;
    const auto counter = restored.stateChangeCounter.load();
    // The flag is cleared first, so the check below shows that the restore itself set it.
    restored.resetRequested = false;
    restore (restored, saved);

    // A successful restore bumps the counter exactly once.
    EXPECT_EQ (restored.stateChangeCounter.load(), counter + 1);
    EXPECT_TRUE (restored.resetRequested.load());
    EXPECT_EQ (allValues (restored), allValues (original));
    EXPECT_EQ (uiFields (restored), uiFields (original));
    EXPECT_TRUE (restored.activeSlotIsB.load());
    EXPECT_EQ (restored.slotPresetName[0], "A1");
    EXPECT_EQ (restored.slotPresetName[1], "B1");
    EXPECT_TRUE (restored.stepFreqFlag.load() == false && restored.stepGainFlag.load() == false);

    // Everything identical means the restored instance writes the very same chunk.
    EXPECT_EQ (chunkOf (restored), saved);

    // Slot A comes back as it was stored.
    restored.switchPresetSlot (false);
    EXPECT_FLOAT_EQ (plain (restored, "lfGain"), 3.0f);
    // Slot A was stored before lmfFreq changed, so it gives back 330 rather than the live 359.
    EXPECT_FLOAT_EQ (plain (restored, "lmfFreq"), 330.0f);
}

TEST_F (StateChunkTest, ChunkLayoutAndMuteFlags)
{
    LumenfoldProcessor p;
    makeDistinctive (p);
    const auto xml = xmlOf (p);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Parameters"));
    EXPECT_EQ (xml->getIntAttribute ("muteFlags"), 0x10011);
    EXPECT_DOUBLE_EQ (xml->getDoubleAttribute ("refCalInDb"), 12.0);
    EXPECT_EQ (xml->getIntAttribute ("uiScalePercent"), 125);
    // The attribute order follows uiFields: 14 fields, so the last one, muteFlags, sits at index
    // 13.
    EXPECT_EQ (xml->getAttributeName (0), "uiScalePercent");
    EXPECT_EQ (xml->getAttributeName (13), "muteFlags");

    // The active slot B holds the live values, slot A the stored ones.
    auto* slotA = xml->getChildByName ("abSlotA");
    auto* slotB = xml->getChildByName ("abSlotB");
    ASSERT_TRUE (slotA != nullptr && slotB != nullptr);
    // Each slot wrapper holds one element, and its PARAM children carry that slot's values.
    EXPECT_DOUBLE_EQ (paramIn (*slotA->getFirstChildElement(), "lfGain"), 3.0);
    EXPECT_DOUBLE_EQ (paramIn (*slotB->getFirstChildElement(), "lfGain"), -3.0);
    EXPECT_DOUBLE_EQ (paramIn (*slotB->getFirstChildElement(), "driveMic"), 42.0);

    // Restoring 0x10011 sets exactly drive, LF left and LECF.
    LumenfoldProcessor q;
    // q starts with all 17 mute bits set, so the restore has to clear the flags that are absent
    // from 0x10011, not only set the present ones.
    UiSettingsState::unpackMuteFlags (0x1FFFF, q);
    restore (q, chunkOf (p));
    EXPECT_TRUE (q.driveMuted && q.bandMuted[0][0] && q.lecfMuted);
    EXPECT_FALSE (q.coreHystMuted || q.analogExpansionMuted || q.clipperDriveMuted || q.bandMuted[0][1]
                  || q.bandMuted[3][1] || q.filterMuted[0][0] || q.filterMuted[1][1]);
}

TEST_F (StateChunkTest, StepFlagsOfTheIncomingStateApplyBeforeItsValues)
{
    // Saved with both steps off; the receiving instance has them on.
    LumenfoldProcessor source;
    setPlain (source, "stepFreq", 0.0f);
    setPlain (source, "stepGain", 0.0f);
    source.apvts.getParameter ("lmfFreq")->setValueNotifyingHost (0.5f + 1.0f / 28.0f);
    source.apvts.getParameter ("lfGain")->setValueNotifyingHost (0.51f);
    ASSERT_FLOAT_EQ (plain (source, "lmfFreq"), 359.0f);

    LumenfoldProcessor target;
    // The target still has the step flags on. Restoring the values before the chunk's flags would
    // snap 359 Hz and 0.32 dB onto steps.
    restore (target, chunkOf (source));
    EXPECT_FLOAT_EQ (plain (target, "lmfFreq"), 359.0f);
    EXPECT_NEAR (plain (target, "lfGain"), 0.32f, 1e-5f);
}

TEST_F (StateChunkTest, RestoreKeepsTheSavedClipperDriveWhateverTheTrimCoupling)
{
    // There are four cases: the coupling on or off at each end, and the second combination
    // repeated with the restore run off the message thread.
    struct Case { bool savedCoupled; float savedDrive; bool targetCoupled; bool fromHostThread; };
    for (auto c : { Case { true, -3.0f, true, false }, Case { false, 2.0f, true, false }, Case { true, -3.0f, false, false },
                    Case { false, 2.0f, true, true } })
    {
        LumenfoldProcessor source;
        // The coupling is set first and the trim and drive afterwards, so the saved drive is the
        // value written last whatever the coupling did.
        setPlain (source, "unityToClip", c.savedCoupled ? 1.0f : 0.0f);
        setPlain (source, "inputTrim", 6.0f);
        setPlain (source, "clipperDrive", c.savedDrive);

        LumenfoldProcessor target;
        setPlain (target, "unityToClip", c.targetCoupled ? 1.0f : 0.0f);
        const auto chunk = chunkOf (source);
        if (c.fromHostThread)
        {
            // Off the message thread the coupling would be deferred and run after the restore.
            std::thread host ([&] { restore (target, chunk); });
            host.join();
            // Posted work runs here, before the checks, so a coupling deferred past the restore
            // would show up as a changed drive.
            pumpMessages();
        }
        else
        {
            restore (target, chunk);
        }

        EXPECT_FLOAT_EQ (plain (target, "clipperDrive"), c.savedDrive) << c.savedCoupled << c.targetCoupled;
        EXPECT_FLOAT_EQ (plain (target, "inputTrim"), 6.0f);
        // The suppression count must be back at 0 after either path, or later trim changes would
        // stay uncoupled.
        EXPECT_EQ (target.trimCouplingSuppressed.load(), 0);
    }
}

TEST_F (StateChunkTest, SlotsTheChunkDoesNotCarryAreKept)
{
    LumenfoldProcessor p;
    setPlain (p, "lfGain", 5.0f);
    // Switching to B and back leaves slot B holding a stored state with lfGain at 5.
    p.switchPresetSlot (true);
    p.switchPresetSlot (false);
    ASSERT_TRUE (p.slotState[1].isValid());

    // The chunk has no slot wrappers and no presetAB, so only the UI scale and lfGain come from
    // it.
    restore (p, chunkFromText (R"(<Parameters uiScalePercent="110"><PARAM id="lfGain" value="1"/></Parameters>)"));
    EXPECT_EQ (p.uiScalePercent.load(), 110);
    EXPECT_FLOAT_EQ (plain (p, "lfGain"), 1.0f);
    EXPECT_FALSE (p.activeSlotIsB.load()); // no "presetAB": slot A
    p.switchPresetSlot (true);
    // Slot B was not in the chunk, so it still holds the 5 dB stored before the restore.
    EXPECT_FLOAT_EQ (plain (p, "lfGain"), 5.0f);
}

TEST_F (StateChunkTest, RestoredStateCarriesNoSettingsIntoTheParameterTree)
{
    LumenfoldProcessor source;
    makeDistinctive (source);
    LumenfoldProcessor p;
    restore (p, chunkOf (source));

    // After a restore the live tree has no properties and only PARAM children: UI settings and
    // slot data stay outside it.
    const auto live = p.apvts.copyState();
    EXPECT_EQ (live.getNumProperties(), 0);
    for (const auto& child : live)
        EXPECT_TRUE (child.hasType ("PARAM"));
}

//==============================================================================
// Damaged chunks

struct Damage
{
    const char* name;
    // make builds the damaged chunk from a valid one, and name labels the failure messages.
    std::function<juce::MemoryBlock (const juce::MemoryBlock& valid)> make;
};

juce::MemoryBlock withLength (juce::MemoryBlock block, juce::uint32 length)
{
    // Bytes 4 to 7 are the length field. The block is taken by value, so the caller's valid chunk
    // is not changed.
    std::memcpy (static_cast<char*> (block.getData()) + 4, &length, 4);
    return block;
}

juce::MemoryBlock withText (const juce::String& text)
{
    // chunkHolding supplies a correct header around arbitrary text, so these cases test the XML
    // reader and not the header checks.
    return chunkHolding (text.toStdString());
}

juce::MemoryBlock randomBytes (int seed, int size, bool withMagic)
{
    // A fixed seed gives the same bytes on every run, so a failure can be reproduced.
    juce::Random random (seed);
    juce::MemoryBlock block ((size_t) size);
    random.fillBitsRandomly (block.getData(), block.getSize());
    if (withMagic)
    {
        const auto m = StateChunk::magic;
        // With the magic in place, the random bytes get past the first check and reach the length
        // and XML checks.
        std::memcpy (block.getData(), &m, 4);
    }
    return block;
}

TEST_F (StateChunkTest, DamagedChunksChangeNothing)
{
    const Damage cases[] = {
        { "empty", [] (const juce::MemoryBlock&) { return juce::MemoryBlock(); } },
        { "wrong magic", [] (const juce::MemoryBlock& v) { auto b = v; static_cast<char*> (b.getData())[0] = 'W'; return b; } },
        { "length 0", [] (const juce::MemoryBlock& v) { return withLength (v, 0); } },
        { "length past the end", [] (const juce::MemoryBlock& v) { return withLength (v, (juce::uint32) v.getSize()); } },
        { "truncated xml", [] (const juce::MemoryBlock& v)
          {
              // The XML lies between the 8-byte header and the trailing zero, so it starts at
              // offset 8 and is size - 9 bytes long; taking half of it cuts the document in the
              // middle.
              const auto text = juce::String::fromUTF8 (static_cast<const char*> (v.getData()) + 8, (int) v.getSize() - 9);
              return withText (text.substring (0, text.length() / 2));
          } },
        { "root Foo", [] (const juce::MemoryBlock&)
          { return withText (R"(<Foo uiScalePercent="150"><PARAM id="lfGain" value="7"/></Foo>)"); } },
        { "entity declarations", [] (const juce::MemoryBlock&)
          { return withText (R"(<!DOCTYPE Parameters [<!ENTITY a "7">]><Parameters><PARAM id="lfGain" value="&a;"/></Parameters>)"); } },
        { "deep nesting", [] (const juce::MemoryBlock&)
          { return withText ("<Parameters>" + juce::String::repeatedString ("<a>", 100000) + "</Parameters>"); } },
        { "invalid utf-8", [] (const juce::MemoryBlock&)
          {
              // The two bytes before the closing tag do not form valid UTF-8, while the rest is
              // well-formed.
              const char text[] = "<Parameters uiScalePercent=\"150\"><PARAM id=\"lfGain\" value=\"7\"/>\xc2\xcc</Parameters>";
              juce::MemoryOutputStream out;
              out.writeInt ((int) StateChunk::magic);
              // The length excludes the terminator, but write also writes it, so the layout
              // matches a real chunk: header, text, zero byte.
              out.writeInt ((int) sizeof (text) - 1);
              out.write (text, sizeof (text));
              return out.getMemoryBlock();
          } },
        { "random bytes", [] (const juce::MemoryBlock&) { return randomBytes (1, 2048, false); } },
        { "random bytes after the magic", [] (const juce::MemoryBlock&) { return randomBytes (2, 2048, true); } },
    };

    for (const auto& c : cases)
    {
        LumenfoldProcessor source;
        makeDistinctive (source);
        const auto valid = chunkOf (source);

        LumenfoldProcessor p;
        // p is set away from both the defaults and the source, so a partly applied chunk would
        // show.
        setPlain (p, "lfGain", -1.0f);
        const auto values = allValues (p);
        const auto ui = uiFields (p);
        const auto counter = p.stateChangeCounter.load();
        const auto slotBBefore = p.slotState[1];
        p.resetRequested = false;

        const auto damaged = c.make (valid);
        // The call goes straight to setStateInformation with the damaged bytes and their size.
        p.setStateInformation (damaged.getData(), (int) damaged.getSize());

        EXPECT_EQ (allValues (p), values) << c.name;
        EXPECT_EQ (uiFields (p), ui) << c.name;
        EXPECT_EQ (p.stateChangeCounter.load(), counter) << c.name;
        EXPECT_FALSE (p.resetRequested.load()) << c.name;
        EXPECT_FALSE (p.activeSlotIsB.load()) << c.name;
        EXPECT_EQ (p.slotState[1], slotBBefore) << c.name;
        // The refused chunk must also leave processing intact and the instance still able to write
        // a Parameters chunk.
        EXPECT_TRUE (processesFinite (p)) << c.name;
        auto xml = xmlOf (p);
        ASSERT_NE (xml, nullptr) << c.name;
        EXPECT_TRUE (xml->hasTagName ("Parameters")) << c.name;
    }

    {
        // A host handing over no data at all.
        LumenfoldProcessor p;
        const auto values = allValues (p);
        // A null pointer with a nonzero size must be refused too, with no values changed.
        p.setStateInformation (nullptr, 100);
        EXPECT_EQ (allValues (p), values);
    }
}

TEST_F (StateChunkTest, AMalformedSlotIsRefusedAloneAndTheRestIsRestored)
{
    // The instance: slot A stored with -1 dB, slot B with 5 dB, A active.
    const auto prepared = []
    {
        // The processor is returned through a unique_ptr because an AudioProcessor cannot be
        // copied, so each case gets a fresh prepared instance.
        auto p = std::make_unique<LumenfoldProcessor>();
        setPlain (*p, "lfGain", -1.0f);
        p->switchPresetSlot (true);
        setPlain (*p, "lfGain", 5.0f);
        p->switchPresetSlot (false);
        return p;
    };

    // otherSlotGain: what the inactive slot holds afterwards, the chunk's well-formed slot (2 dB)
    // or, where the chunk's is malformed, what that slot held before.
    const juce::String goodSlot = R"(<Parameters><PARAM id="lfGain" value="2"/></Parameters>)";
    // bActive is the presetAB value written into the chunk, and otherSlotGain is the lfGain found
    // after switching to the other slot.
    struct Case { const char* what; juce::String slots; bool bActive; float otherSlotGain; };
    const Case cases[] = {
        { "empty B wrapper", "<abSlotA>" + goodSlot + "</abSlotA><abSlotB/>", false, 5.0f },
        { "B wrapper holding another element", "<abSlotA>" + goodSlot + "</abSlotA><abSlotB><abSlotA/></abSlotB>", false, 5.0f },
        { "B wrapper holding a PARAM", R"(<abSlotB><PARAM id="lfGain" value="9"/></abSlotB>)", false, 5.0f },
        { "A wrapper holding another element, B active", "<abSlotA><abSlotB/></abSlotA><abSlotB>" + goodSlot + "</abSlotB>", true, -1.0f },
        { "both malformed, B active", "<abSlotA/><abSlotB/>", true, -1.0f },
        { "the active slot malformed", "<abSlotA/><abSlotB>" + goodSlot + "</abSlotB>", false, 2.0f },
    };

    for (const auto& c : cases)
    {
        auto p = prepared();
        const auto counter = p->stateChangeCounter.load();
        // Every case shares the UI scale 150, the names Ay and Bee and a live lfGain of 7; only
        // presetAB and the slot wrappers change.
        restore (*p, withText (R"(<Parameters uiScalePercent="150" abPresetNameA="Ay" abPresetNameB="Bee">)"
                               R"(<PARAM id="lfGain" value="7"/><PARAM id="presetAB" value=")" + juce::String (c.bActive ? 1 : 0)
                               + "\"/>" + c.slots + "</Parameters>"));

        // Everything but the malformed slot is restored.
        EXPECT_EQ (p->stateChangeCounter.load(), counter + 1) << c.what;
        EXPECT_EQ (p->uiScalePercent.load(), 150) << c.what;
        EXPECT_FLOAT_EQ (plain (*p, "lfGain"), 7.0f) << c.what;
        EXPECT_EQ (p->activeSlotIsB.load(), c.bActive) << c.what;
        EXPECT_EQ (p->slotPresetName[0], "Ay") << c.what;
        EXPECT_EQ (p->slotPresetName[1], "Bee") << c.what;

        // Switching to the inactive slot loads its stored values, which shows whether the chunk's
        // slot or the earlier one was kept.
        p->switchPresetSlot (! c.bActive);
        EXPECT_FLOAT_EQ (plain (*p, "lfGain"), c.otherSlotGain) << c.what;
    }
}

TEST_F (StateChunkTest, OutOfRangeAndNonFiniteValuesAreLimitedOrFallBack)
{
    struct Case
    {
        juce::String xml;
        int scale;
        float refCal;
        float lfGain;
        int muteFlags;
    };
    // The expected values show the limits: scale 0 becomes 75 and 100000 becomes 200, refCal ±1e9
    // becomes ±36, lfGain is limited to ±16, and muteFlags -1 keeps all 17 bits (0x1FFFF). NaN,
    // infinity and unreadable text fall back to scale 100, refCal 0 and lfGain 0.
    const Case cases[] = {
        { R"(<Parameters uiScalePercent="0" refCalInDb="1e9"><PARAM id="lfGain" value="2"/></Parameters>)", 75, 36.0f, 2.0f, 0 },
        // (a parameter the chunk leaves out is left to the framework, which gives it its default)
        { R"(<Parameters uiScalePercent="100000" refCalInDb="-1e9"/>)", 200, -36.0f, 0.0f, 0 },
        { R"(<Parameters uiScalePercent="nan" refCalInDb="nan" muteFlags="nan"><PARAM id="lfGain" value="nan"/></Parameters>)", 100, 0.0f, 0.0f, 0 },
        { R"(<Parameters uiScalePercent="inf" refCalInDb="-inf" muteFlags="1e30"><PARAM id="lfGain" value="inf"/></Parameters>)", 100, 0.0f, 0.0f, 0 },
        // A finite value beyond the range is limited to it, however far beyond (and beyond a float).
        { R"(<Parameters uiScalePercent="abc" muteFlags="-1"><PARAM id="lfGain" value="1e40"/></Parameters>)", 100, 5.0f, 16.0f, 0x1FFFF },
        { R"(<Parameters><PARAM id="lfGain" value="1e+05"/></Parameters>)", 100, 5.0f, 16.0f, 0 },
        { R"(<Parameters><PARAM id="lfGain" value="1e308"/></Parameters>)", 100, 5.0f, 16.0f, 0 },
        { R"(<Parameters><PARAM id="lfGain" value="-1.7976931348623157e308"/></Parameters>)", 100, 5.0f, -16.0f, 0 },
        { R"(<Parameters><PARAM id="lfGain" value="-3.5e38"/></Parameters>)", 100, 5.0f, -16.0f, 0 },
        // Numbers beyond the range of a double, in forms the framework's reader mishandles: an
        // exponent beyond an int (undefined behaviour; "1e4294967296" read as 1, "1e4294967297" as
        // 10), one too small to hold, and a run of digits it read as a finite number. Refused like
        // the non-finite ones.
        { R"(<Parameters uiScalePercent="1e9999999999" muteFlags="1e4294967297"><PARAM id="lfGain" value="1e4294967296"/></Parameters>)",
          100, 5.0f, 0.0f, 0 },
        { "<Parameters refCalInDb=\"1" + juce::String::repeatedString ("0", 1100) + "\" uiScalePercent=\"-1e-99999\"/>",
          100, 0.0f, 0.0f, 0 },
    };

    for (const auto& c : cases)
    {
        // The starting values make omissions visible: refCal stays at 5 where the chunk has no
        // refCalInDb, and the mute flags stay 0.
        LumenfoldProcessor p;
        setPlain (p, "lfGain", -1.0f);
        p.refCalInDb = 5.0f;
        UiSettingsState::unpackMuteFlags (0, p);
        const auto counter = p.stateChangeCounter.load();

        restore (p, withText (c.xml));

        // Even when values are limited or refused, the chunk counts as one successful restore.
        EXPECT_EQ (p.stateChangeCounter.load(), counter + 1) << c.xml;
        EXPECT_EQ (p.uiScalePercent.load(), c.scale) << c.xml;
        EXPECT_FLOAT_EQ (p.refCalInDb.load(), c.refCal) << c.xml;
        EXPECT_FLOAT_EQ (plain (p, "lfGain"), c.lfGain) << c.xml;
        EXPECT_EQ (UiSettingsState::packMuteFlags (p), c.muteFlags) << c.xml;
        // Every parameter must be finite, not only the ones named in the case.
        for (float v : allValues (p))
            EXPECT_TRUE (std::isfinite (v)) << c.xml;
        EXPECT_TRUE (processesFinite (p)) << c.xml;
    }
}

} // namespace
