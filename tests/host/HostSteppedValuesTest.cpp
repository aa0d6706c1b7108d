#include "HostedEditor.h"
#include "host/HostFixture.h"
#include "host/HostSupport.h"

#include <atomic>
#include <cmath>

namespace
{
using tarrow::test::HostedPluginTest;
using tarrow::test::largestDifference;
using tarrow::test::storedValue;
using tarrow::test::textOf;
using tarrow::test::waitFor;

bool haveDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

/** The gestures and values the plug-in reports for one parameter, as its host hears them. */
struct ReportsOf final : juce::AudioProcessorParameter::Listener
{
    explicit ReportsOf (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }
    ~ReportsOf() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++values; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }

    juce::AudioProcessorParameter& parameter;
    std::atomic<int> values { 0 }, begun { 0 }, ended { 0 };
};

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

struct SteppedCase
{
    const char* name;  // as the host shows it
    const char* id;
    const char* typed; // a value between the steps, typed while stepping is off
    double snapped;    // the step the controls show once stepping is on
    const char* shown;
};

// Every stepped gain (0.25 dB steps) and frequency (the nearest detent in Hz), both channels.
const SteppedCase steppedCases[] = {
    { "LF Gain", "lfGain", "2.13", 2.25, "2.25 dB" },
    { "LF Gain (R)", "lfGainB", "-3.4", -3.5, "-3.50 dB" },
    { "LMF Gain", "lmfGain", "5.1", 5.0, "5.00 dB" },
    { "LMF Gain (R)", "lmfGainB", "-1.88", -2.0, "-2.00 dB" },
    { "HMF Gain", "hmfGain", "3.62", 3.5, "3.50 dB" },
    { "HMF Gain (R)", "hmfGainB", "-4.37", -4.25, "-4.25 dB" },
    { "HF Gain", "hfGain", "1.13", 1.25, "1.25 dB" },
    { "HF Gain (R)", "hfGainB", "-2.6", -2.5, "-2.50 dB" },
    { "HPF Freq", "hpfStep", "50", 60.0, "60.0 Hz" },
    { "HPF Freq (R)", "hpfStepB", "150", 185.0, "185 Hz" },
    { "LPF Freq", "lpfStep", "7000", 8200.0, "8200 Hz" },
    { "LPF Freq (R)", "lpfStepB", "14500", 16000.0, "16000 Hz" },
    { "LF Freq", "lfStep", "120", 95.0, "95.0 Hz" },
    { "LF Freq (R)", "lfStepB", "200", 160.0, "160 Hz" },
    { "LMF Freq", "lmfFreq", "359", 330.0, "330 Hz" },
    { "LMF Freq (R)", "lmfFreqB", "900", 820.0, "820 Hz" },
    { "HMF Freq", "hmfFreq", "2050", 2200.0, "2200 Hz" },
    { "HMF Freq (R)", "hmfFreqB", "7600", 8200.0, "8200 Hz" },
    { "HF Freq", "hfStep", "5500", 4700.0, "4700 Hz" },
    { "HF Freq (R)", "hfStepB", "12000", 10000.0, "10000 Hz" },
};

class HostSteppedValuesTest : public HostedPluginTest
{
protected:
    // Unlinked, so that both channels' values count.
    std::unique_ptr<juce::AudioPluginInstance> prepared()
    {
        auto plugin = loadPrepared (rate, blockSize);
        if (plugin != nullptr)
            set (*plugin, "Stereo Link", "Off");
        return plugin;
    }

    static void set (juce::AudioPluginInstance& plugin, const char* name, const char* text)
    {
        EXPECT_TRUE (tarrow::host::setParameterFromText (plugin, name, text)) << name;
    }

    static juce::AudioBuffer<float> response (juce::AudioPluginInstance& plugin)
    {
        auto audio = tarrow::test::noise ((int) rate / 4, 5);
        tarrow::host::renderInPlace (plugin, audio, blockSize);
        return audio;
    }

    /** Whether the snapped instance plays as the reference does, and not as the unsnapped one,
        once the plug-in's own message thread has redesigned all three equalisers in its own time:
        all three render alike, again, until then (the wait only guards against a hang). */
    static ::testing::AssertionResult playsTheShownStep (juce::AudioPluginInstance& plugin,
                                                         juce::AudioPluginInstance& reference,
                                                         juce::AudioPluginInstance& unsnapped)
    {
        float fromTheReference = 0.0f, fromTheUnsnapped = 0.0f;
        const auto playsIt = [&]
        {
            const auto snapped = response (plugin);
            fromTheReference = largestDifference (snapped, response (reference));
            fromTheUnsnapped = largestDifference (snapped, response (unsnapped));
            return fromTheReference <= 1.0e-5f && fromTheUnsnapped > 1.0e-3f;
        };
        if (waitFor (playsIt))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "differs from the reference by " << fromTheReference
                                             << ", from the unsnapped by " << fromTheUnsnapped;
    }
};

// Values stored between the steps while stepping is off: turning "Step Gain" and "Step Freq" on
// moves them onto the steps the controls and the host show, and the equaliser follows, on both
// channels: the instance then sounds like one set to the shown steps directly.
TEST_F (HostSteppedValuesTest, TurningSteppingOnStoresAndPlaysTheShownSteps)
{
    auto plugin = prepared();
    auto reference = prepared();
    auto unsnapped = prepared();
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (reference, nullptr);
    ASSERT_NE (unsnapped, nullptr);

    for (auto* instance : { plugin.get(), unsnapped.get() })
    {
        set (*instance, "Step Gain", "Off");
        set (*instance, "Step Freq", "Off");
        for (const auto& c : steppedCases)
            set (*instance, c.name, c.typed);
    }
    for (const auto& c : steppedCases)
    {
        ASSERT_TRUE (waitFor ([&] { return std::abs (storedValue (*plugin, c.id) - std::stod (c.typed)) < 0.001; }))
            << c.name << " holds " << storedValue (*plugin, c.id);
        set (*reference, c.name, juce::String (c.snapped).toRawUTF8());
    }

    set (*plugin, "Step Gain", "On");
    set (*plugin, "Step Freq", "On");

    for (const auto& c : steppedCases)
    {
        EXPECT_TRUE (waitFor ([&] { return std::abs (storedValue (*plugin, c.id) - c.snapped) < 0.001; }))
            << c.name << " holds " << storedValue (*plugin, c.id);
        EXPECT_EQ (textOf (*plugin, c.name), c.shown) << c.name;
        EXPECT_EQ (textOf (*reference, c.name), c.shown) << c.name;
    }
    EXPECT_EQ (textOf (*plugin, "Step Gain"), "On");
    EXPECT_EQ (textOf (*plugin, "Step Freq"), "On");

    EXPECT_TRUE (playsTheShownStep (*plugin, *reference, *unsnapped));
}

// As a user works in a DAW: a value typed between the steps and "Step Gain" (or "Step Freq")
// turned on a moment later, while the plug-in's tree of values has not caught up on its own
// timer. Some time on, the instance plays the step that the host and the controls show.
TEST_F (HostSteppedValuesTest, SteppingOnRightAfterTypingPlaysTheShownStep)
{
    struct Case
    {
        const char* name; // as the host shows it
        const char* flag;
        const char* earlier; // set and left to settle first; nullptr leaves the default
        const char* typed;
        const char* snapped;
        const char* shown;
    };
    const Case cases[] = {
        { "LF Gain", "Step Gain", "2.25", "2.13", "2.25", "2.25 dB" },
        { "LF Gain", "Step Gain", nullptr, "2.13", "2.25", "2.25 dB" },
        { "LMF Freq", "Step Freq", nullptr, "359", "330", "330 Hz" },
    };

    for (const auto& c : cases)
    {
        const auto what = juce::String (c.name) + " " + c.typed
                          + (c.earlier != nullptr ? " after " + juce::String (c.earlier) : "");
        auto plugin = prepared();
        auto reference = prepared();
        auto unsnapped = prepared();
        ASSERT_NE (plugin, nullptr);
        ASSERT_NE (reference, nullptr);
        ASSERT_NE (unsnapped, nullptr);

        for (auto* instance : { plugin.get(), reference.get(), unsnapped.get() })
            set (*instance, "LMF Gain", "6"); // so that the band's frequency is heard
        for (auto* instance : { plugin.get(), unsnapped.get() })
        {
            set (*instance, c.flag, "Off");
            if (c.earlier != nullptr)
                set (*instance, c.name, c.earlier);
        }
        tarrow::test::pumpMessages (600); // the user pauses; the plug-in's tree catches up meanwhile

        set (*plugin, c.name, c.typed);
        set (*plugin, c.flag, "On"); // at once
        set (*unsnapped, c.name, c.typed);
        set (*reference, c.name, c.snapped);
        EXPECT_TRUE (waitFor ([&] { return textOf (*plugin, c.name) == c.shown; }))
            << what << " shows " << textOf (*plugin, c.name);
        EXPECT_EQ (textOf (*plugin, c.flag), "On") << what;
        EXPECT_TRUE (playsTheShownStep (*plugin, *reference, *unsnapped)) << what;
    }
}

// "Step Mode" on, and the host has turned "Step Freq" and "Step Gain" off and set the equaliser
// between the steps. Opening the editor sets both step flags to "Step Mode", which snaps the
// values: the host must hear all of it, as changes inside gestures, so that it reads what the
// plug-in holds, and a project saved then reopens with the controls and the sound the user had.
TEST_F (HostSteppedValuesTest, OpeningTheEditorTellsTheHostTheStepFlagsItSets)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    auto plugin = prepared();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (textOf (*plugin, "Step Mode"), "On");
    set (*plugin, "Step Gain", "Off");
    set (*plugin, "Step Freq", "Off");
    for (const auto& c : steppedCases)
        set (*plugin, c.name, c.typed);
    for (const auto& c : steppedCases)
        ASSERT_TRUE (waitFor ([&] { return std::abs (storedValue (*plugin, c.id) - std::stod (c.typed)) < 0.001; }))
            << c.name << " holds " << storedValue (*plugin, c.id);

    ReportsOf stepFreq (*tarrow::host::findParameter (*plugin, "Step Freq"));
    ReportsOf stepGain (*tarrow::host::findParameter (*plugin, "Step Gain"));
    juce::MemoryBlock saved;
    {
        tarrow::host::HostedEditor window (*plugin, { 0, 0 });
        ASSERT_TRUE (window.isOpen());

        for (const auto& c : steppedCases)
            EXPECT_TRUE (waitFor ([&] { return std::abs (storedValue (*plugin, c.id) - c.snapped) < 0.001; }))
                << c.name << " holds " << storedValue (*plugin, c.id);
        EXPECT_EQ (storedValue (*plugin, "stepFreq"), 1.0);
        EXPECT_EQ (storedValue (*plugin, "stepGain"), 1.0);

        // The host reads what the plug-in holds, and heard the flags change inside gestures.
        EXPECT_TRUE (waitFor (
            [&] {
            return textOf (*plugin, "Step Freq") == "On" && textOf (*plugin, "Step Gain") == "On";
        })) << "the host reads Step Freq "
            << textOf (*plugin, "Step Freq") << ", Step Gain " << textOf (*plugin, "Step Gain");
        for (const auto* reports : { &stepFreq, &stepGain })
        {
            EXPECT_GE (reports->values.load(), 1);
            EXPECT_GE (reports->begun.load(), 1);
            EXPECT_EQ (reports->begun.load(), reports->ended.load());
        }
        for (const auto& c : steppedCases)
            EXPECT_EQ (textOf (*plugin, c.name), c.shown) << c.name;

        plugin->getStateInformation (saved);
    }

    // The project reopens as the user left it: every parameter as the host read it, and the sound.
    auto reopened = load (rate, blockSize);
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());
    reopened->prepareToPlay (rate, blockSize);
    for (int i = 0; i < plugin->getParameters().size(); ++i)
        EXPECT_EQ (reopened->getParameters()[i]->getValue(), plugin->getParameters()[i]->getValue())
            << plugin->getParameters()[i]->getName (64);

    // Rendering sends the host's values to the processors too: both instances keep the steps.
    float difference = 0.0f;
    EXPECT_TRUE (waitFor (
        [&] {
        return (difference = largestDifference (response (*plugin), response (*reopened))) <= 1.0e-5f;
    })) << "the reopened project sounds different by "
        << difference;
    for (auto* instance : { plugin.get(), reopened.get() })
    {
        EXPECT_EQ (storedValue (*instance, "stepFreq"), 1.0);
        EXPECT_EQ (storedValue (*instance, "stepGain"), 1.0);
        for (const auto& c : steppedCases)
            EXPECT_EQ (textOf (*instance, c.name), c.shown) << c.name;
    }
}

} // namespace
