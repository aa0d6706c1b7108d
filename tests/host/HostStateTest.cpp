#include "ComponentQueries.h"
#include "host/HostFixture.h"
#include "host/HostSupport.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace
{
using tarrow::test::HostedPluginTest;
using tarrow::test::innerChunk;
using tarrow::test::innerXml;
using tarrow::test::setInnerChunk;
using tarrow::test::setNormalised;
using tarrow::test::storedValue;
using tarrow::test::textOf;
using tarrow::test::waitFor;

/** For an instance whose slot A holds +3 dB and slot B -3 dB: what is wrong with its saved chunk,
    or nothing. Both slots must be intact, and the live values those of the slot "presetAB" names. */
juce::String wholeStateProblem (const std::unique_ptr<juce::XmlElement>& xml)
{
    if (xml == nullptr)
        return "unreadable";
    const auto gainIn = [] (const juce::XmlElement* tree)
    {
        auto* param = tree != nullptr ? tree->getChildByAttribute ("id", "lfGain") : nullptr;
        return param != nullptr ? param->getDoubleAttribute ("value") : 99.0;
    };
    const auto slotGain = [&] (const char* wrapper)
    {
        auto* w = xml->getChildByName (wrapper);
        return gainIn (w != nullptr ? w->getFirstChildElement() : nullptr);
    };
    auto* presetAB = xml->getChildByAttribute ("id", "presetAB");
    const bool slotB = presetAB != nullptr && presetAB->getDoubleAttribute ("value") > 0.5;

    if (slotGain ("abSlotA") != 3.0 || slotGain ("abSlotB") != -3.0)
        return "slots saved as " + juce::String (slotGain ("abSlotA")) + "/" + juce::String (slotGain ("abSlotB"));
    if (gainIn (xml.get()) != (slotB ? -3.0 : 3.0))
        return "live " + juce::String (gainIn (xml.get())) + " dB saved as slot " + (slotB ? "B" : "A");
    return {};
}

TEST_F (HostedPluginTest, StateRoundTripIntoAFreshInstance)
{
    auto original = load();
    ASSERT_NE (original, nullptr);

    // Parameters as a host sets them: slot A with LF +3 dB, then slot B active with -3 dB and the
    // equaliser knobs between their steps.
    setNormalised (*original, "LF Gain", (3.0f + 16.0f) / 32.0f);
    setNormalised (*original, "Preset A/B", 1.0f);
    // (the chunk always carries the active slot; slot B appears once it is the active one)
    ASSERT_TRUE (waitFor ([&] { auto xml = innerXml (*original); return xml != nullptr && xml->getChildByName ("abSlotB") != nullptr; }));
    setNormalised (*original, "LF Gain", (-3.0f + 16.0f) / 32.0f);
    setNormalised (*original, "Step Freq", 0.0f);
    setNormalised (*original, "LMF Freq", 0.5f + 1.0f / 28.0f);
    setNormalised (*original, "Step Gain", 0.0f);
    setNormalised (*original, "LF Gain (R)", 0.51f);

    // What is not a parameter (window size, mute flags, calibration, slot names) only travels in the
    // chunk: put it there as a saved project would hold it.
    {
        const auto inner = innerChunk (*original);
        ASSERT_GT (inner.getSize(), 8u);
        auto xml = juce::AudioProcessor::getXmlFromBinary (inner.getData(), (int) inner.getSize());
        ASSERT_NE (xml, nullptr);
        xml->setAttribute ("uiScalePercent", 125);
        xml->setAttribute ("muteFlags", 0x10011);
        xml->setAttribute ("refCalInDb", 12.0);
        xml->setAttribute ("abPresetNameA", "A1");
        xml->setAttribute ("abPresetNameB", "B1");
        juce::MemoryBlock edited;
        juce::AudioProcessor::copyXmlToBinary (*xml, edited);
        setInnerChunk (*original, edited);
    }

    const auto saved = innerChunk (*original);
    ASSERT_GT (saved.getSize(), 4u);
    EXPECT_EQ (juce::String (static_cast<const char*> (saved.getData()), 4), "VC2!");

    auto fresh = load();
    ASSERT_NE (fresh, nullptr);
    juce::MemoryBlock outer;
    original->getStateInformation (outer);
    fresh->setStateInformation (outer.getData(), (int) outer.getSize());

    // Identical chunk, identical parameters as the host sees them.
    EXPECT_EQ (innerChunk (*fresh), saved);
    for (int i = 0; i < original->getParameters().size(); ++i)
        EXPECT_EQ (fresh->getParameters()[i]->getValue(), original->getParameters()[i]->getValue())
            << original->getParameters()[i]->getName (64);
    EXPECT_EQ (textOf (*fresh, "LMF Freq"), "359 Hz");
    EXPECT_EQ (textOf (*fresh, "LF Gain (R)"), "0.32 dB");
    EXPECT_EQ (textOf (*fresh, "LF Gain"), "-3.00 dB");
    EXPECT_EQ (textOf (*fresh, "Preset A/B"), "On");

    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("uiScalePercent"), 125);
    EXPECT_EQ (xml->getIntAttribute ("muteFlags"), 0x10011);
    EXPECT_DOUBLE_EQ (xml->getDoubleAttribute ("refCalInDb"), 12.0);
    EXPECT_EQ (xml->getStringAttribute ("abPresetNameA"), "A1");
    EXPECT_EQ (xml->getStringAttribute ("abPresetNameB"), "B1");

    // Slot A of the fresh instance still holds +3 dB: switch to it and read the live values back.
    setNormalised (*fresh, "Preset A/B", 0.0f);
    EXPECT_TRUE (waitFor ([&] { return storedValue (*fresh, "lfGain") == 3.0; })) << storedValue (*fresh, "lfGain");
}

TEST_F (HostedPluginTest, ASlotSwitchTheHostAsksForIsNotReportedBackAsAnEditOfThePlugIns)
{
    // A switch the host asked for, reported back from the plug-in's message thread, sits in this
    // host's queue to the controller; replayed after the host's next click, it undid that click.
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    auto* presetAB = tarrow::host::findParameter (*plugin, "Preset A/B");
    ASSERT_NE (presetAB, nullptr);

    struct Reports final : juce::AudioProcessorParameter::Listener
    {
        std::thread::id hostThread = std::this_thread::get_id();
        std::atomic<int> fromThePlugIn { 0 };
        void parameterValueChanged (int, float) override
        {
            if (std::this_thread::get_id() != hostThread)
                ++fromThePlugIn;
        }
        void parameterGestureChanged (int, bool) override {}
    } reports;
    presetAB->addListener (&reports);

    for (const bool toB : { true, false, true })
    {
        setNormalised (*plugin, "Preset A/B", toB ? 1.0f : 0.0f);
        // The chunk names the active slot under the lock the whole switch holds: once it shows the
        // new slot, any report the switch makes has been made.
        EXPECT_TRUE (waitFor ([&] { return (storedValue (*plugin, "presetAB") > 0.5) == toB; })) << toB;
    }
    presetAB->removeListener (&reports);
    EXPECT_EQ (reports.fromThePlugIn.load(), 0);
}

/** What the host hears of "Preset A/B" besides its own requests: every value the plug-in reports,
    and those of them that contradict the host's latest request at the moment they arrive. */
class SlotReports final : public juce::AudioProcessorParameter::Listener
{
public:
    explicit SlotReports (juce::AudioProcessorParameter& parameterIn)
        : parameter (parameterIn)
    {
        parameter.addListener (this);
    }
    ~SlotReports() override { parameter.removeListener (this); }

    /** The host's own request, on whichever of its threads makes it: not a report. */
    void request (bool toB)
    {
        latest = toB;
        requesting = true;
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (toB ? 1.0f : 0.0f);
        parameter.endChangeGesture();
        requesting = false;
    }

    bool latestRequest() const { return latest.load(); }

    std::atomic<int> reports { 0 }, contradictions { 0 };

private:
    void parameterValueChanged (int, float value) override
    {
        if (requesting)
            return;
        ++reports;
        if ((value > 0.5f) != latest.load())
            ++contradictions;
    }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    std::atomic<bool> latest { false };
    static thread_local bool requesting;
};

thread_local bool SlotReports::requesting = false;

// Fast random switches from the host, each followed by a save, as a user clicking through an
// automation lane while the DAW saves: the plug-in switches on its own message thread meanwhile.
// It must report none of them back (a host recording in touch or latch mode would write a
// reported value into its automation), the host's latest request must be the slot that plays,
// and every save must hold a whole state.
TEST_F (HostedPluginTest, SlotSwitchesTheHostAsksForAreNeverReportedBackAndTheLatestWins)
{
    struct Case
    {
        const char* name;
        int switches;
        bool fromASecondHostThread;
    };
    const Case cases[] = {
        { "the host's message thread", 200, false },
        { "a second host thread", 2000, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);

        // Slot A at +3 dB, slot B at -3 dB, A active.
        const auto lfGain = [] (double dB) { return (float) (dB + 16.0) / 32.0f; };
        setNormalised (*plugin, "LF Gain", lfGain (3.0));
        setNormalised (*plugin, "Preset A/B", 1.0f);
        ASSERT_TRUE (waitFor ([&] { return storedValue (*plugin, "presetAB") > 0.5; }));
        setNormalised (*plugin, "LF Gain", lfGain (-3.0));
        setNormalised (*plugin, "Preset A/B", 0.0f);
        ASSERT_TRUE (waitFor ([&] { return storedValue (*plugin, "lfGain") == 3.0; }));

        auto* presetAB = tarrow::host::findParameter (*plugin, "Preset A/B");
        ASSERT_NE (presetAB, nullptr);
        SlotReports reports (*presetAB);

        std::mutex mutex;
        juce::StringArray problems;
        const auto switchAndSave = [&]
        {
            std::mt19937 random (17);
            for (int i = 0; i < c.switches; ++i)
            {
                reports.request ((random() & 1u) != 0);
                const auto chunk = tarrow::host::saveComponentState (*plugin);
                const auto problem = wholeStateProblem (
                    juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize()));
                if (problem.isNotEmpty())
                {
                    const std::lock_guard<std::mutex> lock (mutex);
                    problems.addIfNotAlreadyThere (problem);
                }
            }
        };

        if (c.fromASecondHostThread)
        {
            // The host's message thread runs on meanwhile, as it does in a DAW.
            std::atomic<bool> done { false };
            std::thread second (
                [&]
                {
                switchAndSave();
                done = true;
            });
            EXPECT_TRUE (waitFor ([&] { return done.load(); }));
            second.join();
        }
        else
        {
            switchAndSave();
        }

        // The slot the host asked for last is the one that plays, once the plug-in has settled.
        const auto toB = reports.latestRequest();
        EXPECT_TRUE (waitFor (
            [&] {
            return (storedValue (*plugin, "presetAB") > 0.5) == toB
                   && storedValue (*plugin, "lfGain") == (toB ? -3.0 : 3.0);
        })) << "the plug-in holds slot "
            << (storedValue (*plugin, "presetAB") > 0.5 ? "B" : "A") << " with " << storedValue (*plugin, "lfGain")
            << " dB; the host asked for " << (toB ? "B" : "A");
        EXPECT_EQ (presetAB->getValue(), toB ? 1.0f : 0.0f);
        EXPECT_EQ (reports.reports.load(), 0) << reports.contradictions.load() << " contradicting the host";
        EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("; ");

        // A save after the last switch restores the same state into a fresh instance.
        const auto settled = tarrow::host::saveComponentState (*plugin);
        auto fresh = load();
        ASSERT_NE (fresh, nullptr);
        ASSERT_TRUE (tarrow::host::restoreComponentState (*fresh, settled));
        EXPECT_EQ (tarrow::host::saveComponentState (*fresh), settled);
        EXPECT_EQ (storedValue (*fresh, "presetAB") > 0.5, toB);
    }
}

TEST_F (HostedPluginTest, AMalformedSlotIsRefusedAloneAndTheRestOfTheChunkRestored)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // Slot B stored with +5 dB, slot A active with -1 dB.
    setNormalised (*plugin, "Preset A/B", 1.0f);
    ASSERT_TRUE (waitFor ([&] { auto xml = innerXml (*plugin); return xml != nullptr && xml->getChildByName ("abSlotB") != nullptr; }));
    setNormalised (*plugin, "LF Gain", (5.0f + 16.0f) / 32.0f);
    setNormalised (*plugin, "Preset A/B", 0.0f);
    ASSERT_TRUE (waitFor ([&] { return storedValue (*plugin, "lfGain") == 0.0; }))
        << "the plug-in's presetAB " << storedValue (*plugin, "presetAB") << ", the host's "
        << textOf (*plugin, "Preset A/B");
    setNormalised (*plugin, "LF Gain", (-1.0f + 16.0f) / 32.0f);

    // A project whose slot B wrapper lost its content, with other values everywhere else.
    auto xml = innerXml (*plugin);
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("uiScalePercent", 150);
    xml->getChildByAttribute ("id", "lfGain")->setAttribute ("value", 7.0);
    xml->getChildByName ("abSlotB")->deleteAllChildElements();
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    setInnerChunk (*plugin, edited);

    const auto restored = innerXml (*plugin);
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getIntAttribute ("uiScalePercent"), 150);
    EXPECT_EQ (textOf (*plugin, "LF Gain"), "7.00 dB");

    // Slot B kept what it held.
    setNormalised (*plugin, "Preset A/B", 1.0f);
    EXPECT_TRUE (waitFor ([&] { return storedValue (*plugin, "lfGain") == 5.0; })) << storedValue (*plugin, "lfGain");
}

TEST_F (HostedPluginTest, ASaveOnTheHostsThreadDuringSlotSwitchesHoldsAWholeState)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // Slot A at +3 dB, slot B at -3 dB, A active.
    const auto lfGain = [] (double dB) { return (float) (dB + 16.0) / 32.0f; };
    setNormalised (*plugin, "LF Gain", lfGain (3.0));
    setNormalised (*plugin, "Preset A/B", 1.0f);
    ASSERT_TRUE (waitFor ([&] { auto xml = innerXml (*plugin); return xml != nullptr && xml->getChildByName ("abSlotB") != nullptr; }));
    setNormalised (*plugin, "LF Gain", lfGain (-3.0));
    setNormalised (*plugin, "Preset A/B", 0.0f);
    ASSERT_TRUE (waitFor ([&] { return storedValue (*plugin, "lfGain") == 3.0; }));

    // The host saves on a thread of its own (straight from the component, as a DAW's worker
    // thread does), over and over, while the user switches slots.
    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 };
    std::mutex mutex;
    juce::StringArray problems;
    std::thread saver ([&]
                       {
                           while (! stop.load())
                           {
                               const auto chunk = tarrow::host::saveComponentState (*plugin);
                               const auto problem = wholeStateProblem (juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize()));
                               ++saves;
                               if (problem.isNotEmpty())
                               {
                                   const std::lock_guard<std::mutex> lock (mutex);
                                   problems.addIfNotAlreadyThere (problem);
                               }
                           }
                       });

    for (int i = 0; i < 30; ++i)
    {
        const bool toB = (i % 2) == 0;

        setNormalised (*plugin, "Preset A/B", toB ? 1.0f : 0.0f);
        EXPECT_TRUE (waitFor ([&] { return storedValue (*plugin, "lfGain") == (toB ? -3.0 : 3.0); })) << i;
    }

    stop = true;
    saver.join();
    EXPECT_GT (saves.load(), 0);
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("; ");
}

TEST_F (HostedPluginTest, UnreadableStateLeavesTheInstanceAsItWas)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    setNormalised (*plugin, "LF Gain", 0.75f);
    const auto before = innerChunk (*plugin);

    // Each case is its exact bytes (the literals keep their zero bytes): a chunk cut off after its
    // tag, a zero length before a document, a sound chunk under a foreign tag, and a length far
    // beyond the bytes that follow. Each document would set LF Gain to -4 dB if it were read.
    using namespace std::string_literals;
    const std::string bad[] = {
        "VC2!"s,
        "VC2!\0\0\0\0<Parameters><PARAM id=\"lfGain\" value=\"-4\"/></Parameters>"s,
        "XXXX\x38\0\0\0<Parameters><PARAM id=\"lfGain\" value=\"-4\"/></Parameters>\0"s,
        "VC2!\xff\xff\xff\x7f<Parameters><PARAM id=\"lfGain\" value=\"-4\"/></Parameters>\0"s,
    };
    for (const auto& bytes : bad)
    {
        setInnerChunk (*plugin, juce::MemoryBlock (bytes.data(), bytes.size()));
        const auto shown = juce::String::toHexString (bytes.data(), (int) bytes.size());
        EXPECT_EQ (innerChunk (*plugin), before) << shown;
        EXPECT_EQ (textOf (*plugin, "LF Gain"), "8.00 dB") << shown;
    }

    // Overlong UTF-8 forms, which the framework's own check lets through: the preset fuzzer's
    // document (it overflowed a heap buffer), and a chunk that is fine but for one overlong "A".
    const std::string overlong[] = {
        "\x3c\x3f\x78\x6d\x6c\x3f\x3e\x6d\x6c\xe0\x89\x9a\xe0\x89\x9a\x20\x76\x6c\xe0\x89\x9a\xe0\x89\x9a\x31\x6c\xe0"
        "\x89\x9a\x20\x76\x6c\xe0\x89\x9a\x20\x31\x6c\xe0\x89\x9a\x31\x76\x6c\xe0\x89\x9a\x20\x41\x31",
        "<Parameters abPresetNameA=\"\xc1\x81\"><PARAM id=\"lfGain\" value=\"-4\"/></Parameters>",
    };
    for (const auto& document : overlong)
    {
        setInnerChunk (*plugin, tarrow::test::chunkHolding (document));
        EXPECT_EQ (innerChunk (*plugin), before) << document;
        EXPECT_EQ (textOf (*plugin, "LF Gain"), "8.00 dB") << document;
    }
}

} // namespace
