// The A/B slots against the host's own thread: a host saves and restores on a thread of its
// choosing while the user switches slots on the message thread. Run under ThreadSanitizer too.

#include "processor/StateTestSupport.h"
#include "support/MessagePump.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace
{
using namespace tarrow;
using namespace tarrow::test;

constexpr float slotAGain = 3.0f, slotBGain = -3.0f;

/** An instance with slot A at +3 dB and slot B at -3 dB, slot A active. */
std::unique_ptr<LumenfoldProcessor> twoSlotInstance()
{
    auto p = std::make_unique<LumenfoldProcessor>();
    setPlain (*p, "lfGain", slotAGain);
    p->switchPresetSlot (true);
    setPlain (*p, "lfGain", slotBGain);
    p->switchPresetSlot (false);
    return p;
}

/** What is wrong with a saved chunk of such an instance, or nothing: both slots must be intact,
    and the live values must be those of the slot that "presetAB" names. */
juce::String problemWith (const juce::MemoryBlock& chunk)
{
    const auto xml = StateChunk::read (chunk.getData(), (int) chunk.getSize());
    if (xml == nullptr)
        return "unreadable";

    const auto slotGain = [&] (const char* wrapper) -> double
    {
        auto* w = xml->getChildByName (wrapper);
        auto* tree = w != nullptr ? w->getFirstChildElement() : nullptr;
        auto* param = tree != nullptr ? tree->getChildByAttribute ("id", "lfGain") : nullptr;
        return param != nullptr ? param->getDoubleAttribute ("value") : 99.0;
    };
    const auto liveGain = xml->getChildByAttribute ("id", "lfGain")->getDoubleAttribute ("value");
    const bool slotB = xml->getChildByAttribute ("id", "presetAB")->getDoubleAttribute ("value") > 0.5;

    if (slotGain ("abSlotA") != slotAGain || slotGain ("abSlotB") != slotBGain)
        return "slots A/B saved as " + juce::String (slotGain ("abSlotA")) + "/" + juce::String (slotGain ("abSlotB"));
    if (liveGain != (slotB ? slotBGain : slotAGain))
        return "live " + juce::String (liveGain) + " dB saved as slot " + (slotB ? "B" : "A");
    return {};
}

/** Runs body on a second thread, as a host's state thread, until the message thread's work is done. */
class HostThread
{
public:
    explicit HostThread (std::function<void()> bodyToRun)
        : body (std::move (bodyToRun)), thread ([this]
                                               {
                                                   while (! stop.load())
                                                   {
                                                       body();
                                                       ++rounds;
                                                   }
                                               })
    {
    }

    int finish()
    {
        stop = true;
        thread.join();
        return rounds.load();
    }

private:
    std::function<void()> body;
    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };
    std::thread thread;
};

class SlotConcurrencyTest : public StateTest
{
protected:
    void recordProblem (const juce::String& problem)
    {
        if (problem.isEmpty())
            return;
        const std::lock_guard<std::mutex> lock (mutex);
        problems.addIfNotAlreadyThere (problem);
    }

    std::mutex mutex;
    juce::StringArray problems;
};

TEST_F (SlotConcurrencyTest, ASaveDuringSwitchesHoldsAWholeStateBeforeOrAfter)
{
    auto p = twoSlotInstance();
    HostThread host ([&] { recordProblem (problemWith (chunkOf (*p))); });

    // Directly (the A/B control) and through the parameter (the host or the editor's attachment).
    auto* presetAB = p->apvts.getParameter ("presetAB");
    for (int i = 0; i < 200; ++i)
    {
        const bool toB = (i % 2) == 0;
        if ((i / 2) % 2 == 0)
        {
            p->switchPresetSlot (toB);
        }
        else
        {
            presetAB->setValueNotifyingHost (toB ? 1.0f : 0.0f);
            pumpMessages (1);
        }
    }

    EXPECT_GT (host.finish(), 0);
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("; ");
    EXPECT_EQ (problemWith (chunkOf (*p)), "");
}

TEST_F (SlotConcurrencyTest, ASwitchDuringAHostRestoreIsNeverLost)
{
    // Two projects with the same slots, one saved on A and one on B.
    const auto source = twoSlotInstance();
    const auto savedOnA = chunkOf (*source);
    source->switchPresetSlot (true);
    const auto savedOnB = chunkOf (*source);

    auto p = twoSlotInstance();
    std::atomic<int> restores { 0 };
    HostThread host ([&]
                     {
                         restore (*p, (restores++ % 2) == 0 ? savedOnB : savedOnA);
                         recordProblem (problemWith (chunkOf (*p)));
                     });

    // The user clicks A/B meanwhile; the editor's control moves "presetAB".
    auto* presetAB = p->apvts.getParameter ("presetAB");
    for (int i = 0; i < 200; ++i)
    {
        presetAB->beginChangeGesture();
        presetAB->setValueNotifyingHost (presetAB->getValue() > 0.5f ? 0.0f : 1.0f);
        presetAB->endChangeGesture();
        if (i % 10 == 0)
            pumpMessages (1);
    }

    EXPECT_GT (host.finish(), 0);
    pumpMessages (50); // the restores' "presetAB" changes reach the message thread

    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("; ");
    const bool slotB = plain (*p, "presetAB") > 0.5f;
    EXPECT_EQ (p->activeSlotIsB.load(), slotB);
    EXPECT_FLOAT_EQ (plain (*p, "lfGain"), slotB ? slotBGain : slotAGain);
    EXPECT_EQ (problemWith (chunkOf (*p)), "");
}

} // namespace
