// The attachments that bind the editor's controls to parameters: a change on the message thread
// reaches the control at once; a change on any other thread (host automation on the audio thread)
// leaves only a flag there, allocating nothing, and reaches the control when the message thread
// polls. The controls keep the framework attachments' gestures and undo transactions.

#include "WidgetTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"

#include "ui/PolledButtonAttachment.h"
#include "ui/PolledParameterAttachment.h"
#include "ui/PolledSliderAttachment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace tarrow;

namespace
{
/** What the host hears: the gestures and changes of the parameter, in order. */
struct HostSide : juce::AudioProcessorParameter::Listener
{
    juce::String events; // "b" begin, "s" set, "e" end
    void parameterValueChanged (int, float) override { events << "s"; }
    void parameterGestureChanged (int, bool starting) override { events << (starting ? "b" : "e"); }
};

struct PolledAttachmentFixture : ::testing::Test
{
    std::unique_ptr<test::TestProcessor> processor = test::makeGainProcessor(); // 0..10, default 2.5
    juce::RangedAudioParameter& gain = *processor->state.getParameter ("gain");

    struct Call
    {
        float value;
        bool onMessageThread;
    };
    std::vector<Call> calls;

    std::function<void (float)> recorder()
    {
        return [this] (float v) { calls.push_back ({ v, juce::MessageManager::existsAndIsCurrentThread() }); };
    }

    /** Sets the parameter as host automation does, on a thread of its own; returns what that
        thread allocated. */
    int setOnAnotherThread (std::initializer_list<float> normalisedValues)
    {
        int allocations = -1;
        std::thread audio (
            [&]
            {
            const test::ScopedAllocationCounter counter;
            for (auto v : normalisedValues)
                gain.setValueNotifyingHost (v);
            allocations = counter.getCount();
        });
        audio.join();
        return allocations;
    }
};

TEST_F (PolledAttachmentFixture, MessageThreadChangesCallBackAtOnceAndOthersWaitForThePoll)
{
    PolledParameterAttachment attachment (gain, recorder());
    attachment.sendInitialUpdate();
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_FLOAT_EQ (calls.back().value, 2.5f);

    gain.setValueNotifyingHost (0.5f);
    ASSERT_EQ (calls.size(), 2u) << "at once, on the message thread";
    EXPECT_FLOAT_EQ (calls.back().value, 5.0f);

    EXPECT_EQ (setOnAnotherThread ({ 0.2f, 0.3f }), 0);
    test::pumpMessages (50);
    EXPECT_EQ (calls.size(), 2u) << "neither on that thread nor through a posted message";

    PolledParameterAttachment::deliverPendingChanges();
    ASSERT_EQ (calls.size(), 3u) << "once, with the newest value";
    EXPECT_FLOAT_EQ (calls.back().value, 3.0f);
    PolledParameterAttachment::deliverPendingChanges();
    EXPECT_EQ (calls.size(), 3u);

    // A change on the message thread after one from elsewhere delivers the newest at once and
    // leaves nothing waiting.
    EXPECT_EQ (setOnAnotherThread ({ 0.7f }), 0);
    gain.setValueNotifyingHost (0.8f);
    PolledParameterAttachment::deliverPendingChanges();
    ASSERT_EQ (calls.size(), 4u);
    EXPECT_FLOAT_EQ (calls.back().value, 8.0f);

    for (const auto& call : calls)
        EXPECT_TRUE (call.onMessageThread);
}

// A panel rebinds its controls from a callback (a new edited channel destroys and makes knob
// attachments): the delivery goes on safely, skips what was destroyed and leaves the new ones
// for the next poll.
TEST_F (PolledAttachmentFixture, ADeliveryMayDestroyAndMakeAttachments)
{
    std::vector<juce::String> delivered;
    auto older = std::make_unique<PolledParameterAttachment> (gain, [&] (float) { delivered.push_back ("older"); });
    std::unique_ptr<PolledParameterAttachment> made;
    PolledParameterAttachment newer (gain,
                                     [&] (float)
                                     {
        delivered.push_back ("newer");
        older.reset();
        if (made == nullptr)
            made = std::make_unique<PolledParameterAttachment> (gain, [&] (float) { delivered.push_back ("made"); });
    });

    EXPECT_EQ (setOnAnotherThread ({ 0.1f }), 0);
    PolledParameterAttachment::deliverPendingChanges();
    EXPECT_EQ (delivered, std::vector<juce::String> { "newer" }) << "newest first, the destroyed one skipped";

    delivered.clear();
    EXPECT_EQ (setOnAnotherThread ({ 0.9f }), 0);
    PolledParameterAttachment::deliverPendingChanges();
    EXPECT_EQ (delivered, (std::vector<juce::String> { "made", "newer" }));
}

// A host's thread may make and close an editor while the message thread polls another editor's
// attachments (the framework holds the message manager's lock for it today; nothing here relies
// on that). Under ThreadSanitizer an unguarded list of attachments is reported at once.
TEST_F (PolledAttachmentFixture, AnotherThreadMayMakeAndCloseAttachmentsWhileTheMessageThreadPolls)
{
    std::atomic<int> delivered { 0 };
    PolledParameterAttachment polled (gain, [&] (float) { ++delivered; });

    std::atomic<bool> done { false }, polling { false };
    std::atomic<int> made { 0 };
    std::thread host (
        [&]
        {
        // Only once the message thread polls: on a busy machine the whole run could otherwise
        // be over before its first poll, and nothing would have overlapped.
        while (! polling.load())
            std::this_thread::yield();

        for (int i = 0; i < 400; ++i)
        {
            std::vector<std::unique_ptr<PolledParameterAttachment>> editor;
            for (int k = 0; k < 8; ++k)
                editor.push_back (std::make_unique<PolledParameterAttachment> (gain, [] (float) {}));
            made += (int) editor.size();
            gain.setValueNotifyingHost ((float) (i % 10) / 10.0f);
        }
        done = true;
    });

    int polls = 0;
    while (! done.load())
    {
        PolledParameterAttachment::deliverPendingChanges();
        ++polls;
        polling = true;
    }
    host.join();
    PolledParameterAttachment::deliverPendingChanges();

    EXPECT_EQ (made.load(), 3200);
    EXPECT_GT (polls, 0);
    EXPECT_GE (delivered.load(), 1) << "the message thread's own attachment still hears the host";
}

TEST_F (PolledAttachmentFixture, ASliderDragIsOneGestureInANewUndoTransactionAndTheSliderFollowsTheHost)
{
    juce::UndoManager undo;
    juce::ValueTree record ("Record");
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setBounds (0, 0, 200, 24);
    PolledSliderAttachment attachment (gain, slider, [&undo] { undo.beginNewTransaction(); });
    EXPECT_DOUBLE_EQ (slider.getValue(), 2.5);
    EXPECT_DOUBLE_EQ (slider.getDoubleClickReturnValue(), 2.5);
    EXPECT_EQ (slider.getTextFromValue (4.0), gain.getText (0.4f, 0));

    HostSide host;
    gain.addListener (&host);
    record.setProperty ("before", 1, &undo);
    const juce::Point<float> from (50.0f, 12.0f), to (150.0f, 12.0f);
    slider.mouseDown (test::mouseAt (slider, from));
    record.setProperty ("during", 1, &undo);
    slider.mouseDrag (test::mouseAt (slider, to, juce::ModifierKeys::leftButtonModifier, from));
    slider.mouseUp (test::mouseAt (slider, to, {}, from));
    gain.removeListener (&host);

    EXPECT_TRUE (host.events.startsWith ("b") && host.events.endsWith ("e")) << host.events;
    EXPECT_EQ (host.events.removeCharacters ("s"), "be") << host.events;
    EXPECT_FLOAT_EQ (gain.convertFrom0to1 (gain.getValue()), (float) slider.getValue());
    undo.undo();
    EXPECT_FALSE (record.hasProperty ("during"));
    EXPECT_TRUE (record.hasProperty ("before")) << "the drag began a transaction of its own";

    gain.setValueNotifyingHost (0.9f);
    EXPECT_DOUBLE_EQ (slider.getValue(), 9.0) << "at once on the message thread";
    EXPECT_EQ (setOnAnotherThread ({ 0.1f }), 0);
    EXPECT_DOUBLE_EQ (slider.getValue(), 9.0);
    PolledParameterAttachment::deliverPendingChanges();
    EXPECT_DOUBLE_EQ (slider.getValue(), 1.0);
}

TEST_F (PolledAttachmentFixture, AButtonClickIsOneCompleteGestureAndTheButtonFollowsTheHost)
{
    juce::ToggleButton button;
    gain.setValueNotifyingHost (0.0f);
    PolledButtonAttachment attachment (gain, button);
    EXPECT_FALSE (button.getToggleState());

    HostSide host;
    gain.addListener (&host);
    button.triggerClick();
    test::pumpMessages (20); // a triggered click arrives as a message
    gain.removeListener (&host);
    EXPECT_EQ (host.events, "bse");
    EXPECT_FLOAT_EQ (gain.convertFrom0to1 (gain.getValue()), 1.0f); // a real value of 1: on

    gain.setValueNotifyingHost (0.0f);
    EXPECT_FALSE (button.getToggleState()) << "at once on the message thread";
    EXPECT_EQ (setOnAnotherThread ({ 0.06f }), 0); // a real value of 0.6
    EXPECT_FALSE (button.getToggleState());
    PolledParameterAttachment::deliverPendingChanges();
    EXPECT_TRUE (button.getToggleState());
}

} // namespace
