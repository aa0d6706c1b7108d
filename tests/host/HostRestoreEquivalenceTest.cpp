#include "host/HostFixture.h"
#include "host/HostSupport.h"

#include <cmath>

namespace
{
using tarrow::test::HostedPluginTest;
using tarrow::test::largestDifference;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

struct PlainValue
{
    const char* id;
    double value;
};

// Every stage that a mute flag acts on is audible, with the channels unlinked so that each
// channel's equaliser mutes count.
const PlainValue everythingAudible[] = {
    { "driveMic", 60.0 },   { "coreHyst", 100.0 },  { "analogExpansion", 100.0 }, { "lecfFreq", 6.0 },
    { "clipperDrive", 6.0 }, { "stereoLink", 0.0 }, { "hpfStep", 105.0 },         { "hpfStepB", 185.0 },
    { "lpfStep", 8200.0 },  { "lpfStepB", 5600.0 }, { "lfGain", 6.0 },            { "lfGainB", -5.0 },
    { "lmfGain", 5.0 },     { "lmfGainB", -6.0 },  { "hmfGain", -5.0 },          { "hmfGainB", 6.0 },
    { "hfGain", 4.0 },      { "hfGainB", -4.0 },
};

struct MuteFlag
{
    const char* name;
    int bit;
};

// The "muteFlags" bits of the chunk.
const MuteFlag muteFlags[] = {
    { "drive", 0 },          { "core hysteresis", 1 }, { "analog expansion", 2 }, { "clipper drive", 3 },
    { "LF, L", 4 },          { "LF, R", 5 },           { "LMF, L", 6 },           { "LMF, R", 7 },
    { "HMF, L", 8 },         { "HMF, R", 9 },          { "HF, L", 10 },           { "HF, R", 11 },
    { "HPF, L", 12 },        { "HPF, R", 13 },         { "LPF, L", 14 },          { "LPF, R", 15 },
    { "LECF", 16 },
};

class HostRestoreEquivalenceTest : public HostedPluginTest
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> prepared() { return loadPrepared (rate, blockSize); }

    // The chunk of a fresh instance with the values and the mute flags set as a saved project holds them.
    juce::MemoryBlock chunkWith (int muteFlagBits)
    {
        auto plugin = load (rate, blockSize);
        auto xml = plugin != nullptr ? tarrow::test::innerXml (*plugin) : nullptr;
        if (xml == nullptr)
            return {};
        for (const auto& entry : everythingAudible)
            if (auto* param = xml->getChildByAttribute ("id", entry.id))
                param->setAttribute ("value", entry.value);
        xml->setAttribute ("muteFlags", muteFlagBits);
        return tarrow::test::chunkOf (*xml);
    }

    static juce::AudioBuffer<float> probe()
    {
        auto audio = tarrow::test::noise ((int) rate / 4, 3, 0.2f);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.addSample (c, i, 0.2f * (float) std::sin (0.05 * i * (c + 1)));
        return audio;
    }

    static void play (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio)
    {
        tarrow::host::renderInPlace (plugin, audio, blockSize);
    }

    // Restores the chunk, lets the reset fade and every filter tail run out in silence, then
    // returns how the instance processes the probe.
    static juce::AudioBuffer<float> responseAfterRestoring (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk)
    {
        tarrow::test::setInnerChunk (plugin, chunk);
        juce::AudioBuffer<float> silence (2, (int) rate);
        silence.clear();
        play (plugin, silence);
        auto audio = probe();
        play (plugin, audio);
        return audio;
    }
};

// A restore into an instance that holds the same values under other mute flags sounds exactly
// like a fresh instance restored to the same chunk, for every flag, muted and unmuted.
TEST_F (HostRestoreEquivalenceTest, RestoredMuteFlagsSoundAsInAFreshInstance)
{
    for (const auto& flag : muteFlags)
    {
        const auto unmuted = chunkWith (0);
        const auto muted = chunkWith (1 << flag.bit);
        ASSERT_GT (unmuted.getSize(), 8u);

        auto freshUnmuted = prepared(), freshMuted = prepared();
        ASSERT_NE (freshUnmuted, nullptr);
        ASSERT_NE (freshMuted, nullptr);
        const auto expectedUnmuted = responseAfterRestoring (*freshUnmuted, unmuted);
        const auto expectedMuted = responseAfterRestoring (*freshMuted, muted);
        ASSERT_GT (largestDifference (expectedUnmuted, expectedMuted), 1.0e-4f) << flag.name << ": the flag must be audible";

        struct Direction
        {
            const juce::MemoryBlock& from;
            const juce::MemoryBlock& to;
            const juce::AudioBuffer<float>& expected;
            const char* name;
        };
        for (const auto& direction : { Direction { unmuted, muted, expectedMuted, "muting" },
                                       Direction { muted, unmuted, expectedUnmuted, "unmuting" } })
        {
            auto plugin = prepared();
            ASSERT_NE (plugin, nullptr);
            tarrow::test::setInnerChunk (*plugin, direction.from);
            auto before = probe();
            play (*plugin, before);

            const auto restored = responseAfterRestoring (*plugin, direction.to);
            EXPECT_LE (largestDifference (restored, direction.expected), 1.0e-6f) << flag.name << ", " << direction.name;
        }
    }
}

} // namespace
