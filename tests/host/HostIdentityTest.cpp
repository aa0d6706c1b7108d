/*
 * Checks what a DAW reads of the built bundle through the VST3 host: the factory's description, a
 * single named program list, the audio buses and the layouts they accept, all 60 parameters in
 * order with their default texts, and conversions between values and text in both directions. Each
 * test loads its own instance through the fixture's load, which already records a failure when
 * loading fails, so every test asserts a non-null instance before using it. One test reads the
 * bundle's binary as bytes and searches it for literal strings instead of loading it.
 */
#include "host/HostFixture.h"
#include "ComponentQueries.h"

#include <string_view>

namespace
{
using tarrow::test::HostedPluginTest;
using Set = juce::AudioChannelSet;

TEST_F (HostedPluginTest, FactoryDescribesThePlugIn)
{
    juce::String error;
    // The description comes back by value with problems reported in error, so error is asserted
    // empty before any of its fields are trusted.
    const auto description = tarrow::host::describeBundle (bundle(), error);
    ASSERT_TRUE (error.isEmpty()) << error;
    EXPECT_EQ (description.name, "Tarrow Lumenfold");
    EXPECT_EQ (description.manufacturerName, "Quarnell");
    EXPECT_EQ (description.version, "1.0.2");
    EXPECT_EQ (description.category, "Fx|EQ");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
}

TEST_F (HostedPluginTest, OneProgramWithAName)
{
    // Steinberg's validator walks every program list and fails a program without a name.
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto lists = tarrow::host::readProgramLists (*plugin);
    // Asserted rather than expected, so that lists[0] below is never read out of range.
    ASSERT_EQ (lists.size(), 1u);
    EXPECT_EQ (lists[0].programNames, juce::StringArray ("Default"));
}

TEST_F (HostedPluginTest, TheShippedBinaryCarriesNoTestHooks)
{
    // What scripts/run.sh installs is this bundle, copied as it is.
    const auto binary = bundle().getChildFile ("Contents/x86_64-linux/Tarrow Lumenfold.so");
    // The whole binary is read into memory and viewed with its size, so the searches below cover
    // every byte, past any embedded zero bytes, and find only literal text.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (binary.loadFileAsData (bytes)) << binary.getFullPathName();
    const std::string_view image (static_cast<const char*> (bytes.getData()), bytes.getSize());

    // The update check is in there (its fixed path), but nothing that redirects it: no
    // environment variable for the server and no plain-http address for a loopback server.
    EXPECT_NE (image.find ("/api/tarrow/version.json"), std::string_view::npos);
    // Each redirecting string must be absent; the streamed hook names which one was found.
    for (const char* hook : { "LUMENFOLD_UPDATE_BASE_URL", "LUMENFOLD_TEST", "http://127.0.0.1", "http://localhost" })
        EXPECT_EQ (image.find (hook), std::string_view::npos) << hook;
}

TEST_F (HostedPluginTest, AudioCapabilities)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->supportsDoublePrecisionProcessing());
    // Asserted before getBus (…, 0) below, so that index is known to exist.
    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

TEST_F (HostedPluginTest, BusLayouts)
{
    // Each case records whether setBusesLayout accepts the pair; only matching mono or stereo
    // pairs are meant to pass.
    struct Case { Set in, out; bool accepted; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };
    // A disabled output is not in the table: VST3 lets a host switch buses off whatever the
    // plug-in supports (the processor itself refuses that layout, see the unit tests).
    for (const auto& c : cases)
    {
        // A fresh instance per case, so a layout accepted by one case is not the starting layout
        // of the next.
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        EXPECT_EQ (setLayout (*plugin, c.in, c.out), c.accepted) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (HostedPluginTest, ParametersAsTheHostSeesThem)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    struct Row { const char* name; const char* defaultText; };
    // Rows follow the host's parameter order: row i is checked against parameter i, and failures
    // report i + 1 as a position counted from one.
    const Row rows[] = {
        { "Bypass", "Off" }, { "Polarity", "Off" }, { "Mode", "Standard" }, { "Preset A/B", "Off" },
        { "Input", "Mic" }, { "Drive (Mic)", "OFF" }, { "Drive (Line)", "OFF" }, { "Drive x3", "On" },
        { "Core Hyst x3", "Off" }, { "Analog Exp x3", "Off" }, { "x3 Buttons: Range Only", "Off" },
        { "LECF", "0.00" }, { "Step Mode", "On" }, { "Step Gain", "On" }, { "Step Freq", "On" },
        { "Clipper Mode", "Practical" }, { "Clipper Drive", "0.00 dB" }, { "Oversample", "x1" }, { "EQ In", "On" },
        { "Stereo Link", "On" }, { "HPF Freq", "0.00 Hz" }, { "LPF Freq", "24000 Hz" }, { "LF Freq", "95.0 Hz" },
        { "LF Gain", "0.00 dB" }, { "LF Q", "0.49" }, { "Core Hysteresis", "OFF" }, { "LMF Freq", "330 Hz" },
        { "LMF Q", "0.5" }, { "LMF Gain", "0.00 dB" }, { "HMF Freq", "3900 Hz" }, { "HMF Q", "0.5" },
        { "HMF Gain", "0.00 dB" }, { "HF Freq", "6800 Hz" }, { "HF Gain", "0.00 dB" }, { "HF Q", "0.49" },
        { "Analog Expansion", "OFF" }, { "EQ In (R)", "On" }, { "HPF Freq (R)", "0.00 Hz" },
        { "LPF Freq (R)", "24000 Hz" }, { "LF Freq (R)", "95.0 Hz" }, { "LF Gain (R)", "0.00 dB" },
        { "LF Q (R)", "0.49" }, { "LMF Freq (R)", "330 Hz" }, { "LMF Q (R)", "0.5" }, { "LMF Gain (R)", "0.00 dB" },
        { "HMF Freq (R)", "3900 Hz" }, { "HMF Q (R)", "0.5" }, { "HMF Gain (R)", "0.00 dB" },
        { "HF Freq (R)", "6800 Hz" }, { "HF Gain (R)", "0.00 dB" }, { "HF Q (R)", "0.49" },
        { "Input Trim", "0.00 dB" }, { "Output Trim", "0.00 dB" }, { "Unity Gain", "Off" }, { "Unity To Clip", "Off" },
        { "Ref Cal", "Off" }, { "M/S Stereo Mode", "On" }, { "Digital F", "Off" }, { "Digital Q", "Off" },
        { "Digital G", "Off" },
    };

    const auto& parameters = plugin->getParameters();
    // Asserted because the loop indexes both the parameters and the 60 rows up to 59.
    ASSERT_EQ (parameters.size(), 60);
    for (int i = 0; i < 60; ++i)
    {
        auto* p = parameters[i];
        EXPECT_EQ (p->getName (256), rows[i].name) << "position " << i + 1;
        // The text at the default value is what a host shows for a freshly loaded instance.
        EXPECT_EQ (p->getText (p->getDefaultValue(), 256), rows[i].defaultText) << rows[i].name;
        EXPECT_TRUE (p->isAutomatable()) << rows[i].name;
    }

    ASSERT_NE (plugin->getBypassParameter(), nullptr);
    EXPECT_EQ (plugin->getBypassParameter()->getName (64), "Bypass");
    // The same parameter object, not just one with the same name, must be both the host's bypass
    // and the first parameter.
    EXPECT_EQ (plugin->getBypassParameter(), parameters[0]);
}

TEST_F (HostedPluginTest, ValueTextAndTextEntryThroughTheHost)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    struct Case { const char* name; float normalised; const char* text; };
    // Texts at chosen normalised values; for example "LMF Freq" at 0.5 reads "330 Hz", the same as
    // its default text in the table above, so that default sits at mid-range.
    for (auto c : { Case { "HPF Freq", 0.1f, "36.0 Hz" }, { "LPF Freq (R)", 0.9f, "16000 Hz" },
                    { "LMF Freq", 0.5f, "330 Hz" }, { "LF Gain", 0.51f, "0.25 dB" }, { "Drive (Mic)", 0.0f, "OFF" },
                    { "LF Q", 1.0f, "0.7071" } })
    {
        auto* p = tarrow::host::findParameter (*plugin, c.name);
        ASSERT_NE (p, nullptr) << c.name;
        EXPECT_EQ (p->getText (c.normalised, 256), c.text) << c.name;
    }

    auto* lpf = tarrow::host::findParameter (*plugin, "LPF Freq");
    // The word "off" is accepted as text and parses to the top of the range.
    EXPECT_FLOAT_EQ (lpf->getValueForText ("off"), 1.0f);
    auto* drive = tarrow::host::findParameter (*plugin, "Drive (Mic)");
    // Percent text maps linearly: 12.5 % gives 0.125, within float rounding.
    EXPECT_NEAR (drive->getValueForText ("12.5 %"), 0.125f, 1e-6f);
}

} // namespace
