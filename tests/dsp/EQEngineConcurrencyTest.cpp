#include "dsp/eq/EQEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using tarrow::EQEngine;

namespace
{

constexpr int length = 128;

struct Config
{
    float lmfFreq, lmfGain, lmfQ, hpf;
};

constexpr Config configA { 400.0f, 12.0f, 0.5f, 60.0f };
constexpr Config configB { 1000.0f, -9.0f, 1.2f, 185.0f };

void prepare (EQEngine& engine)
{
    engine.prepare (48000.0, 512, 2);
    engine.setDeviationAmount (1.0f); // left and right differ, so a mixed-up channel shows
    engine.setHighShelf (6800.0f, 4.0f, 0.49f, -1);
}

void apply (EQEngine& engine, const Config& c)
{
    engine.setLowMid (c.lmfFreq, c.lmfGain, c.lmfQ, -1);
    engine.setHighPass (c.hpf, -1);
}

// Impulse response of the whole engine from a cleared state.
std::vector<float> impulseResponse (EQEngine& engine)
{
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    engine.reset();
    engine.processBands (buffer);
    engine.processPassFilters (buffer);

    std::vector<float> result (buffer.getReadPointer (0), buffer.getReadPointer (0) + length);
    result.insert (result.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + length);
    return result;
}

std::vector<float> referenceFor (const Config& c)
{
    EQEngine engine;
    prepare (engine);
    apply (engine, c);
    return impulseResponse (engine);
}

} // namespace

TEST (EQEngineConcurrency, SettersHammeredDuringAudioNeverTearCoefficients)
{
    const auto responseA = referenceFor (configA);
    const auto responseB = referenceFor (configB);
    ASSERT_NE (responseA, responseB);

    EQEngine engine;
    prepare (engine);
    apply (engine, configA);
    ASSERT_EQ (impulseResponse (engine), responseA); // taken over before anyone can hold the lock

    std::atomic<bool> running { true };
    std::atomic<int> settersDone { 0 };

    // Each setter call designs both channels at once, so a block may see a mix of the two bands'
    // settings, but never a section (or a channel pair) taken over half-written.
    std::thread setter ([&]
    {
        for (int i = 0; running.load(); ++i)
        {
            const auto& c = (i % 2 == 0) ? configB : configA;
            engine.setLowMid (c.lmfFreq, c.lmfGain, c.lmfQ, -1);
            engine.setHighPass (c.hpf, -1);
            settersDone.fetch_add (1);
            std::this_thread::yield();
        }
    });

    std::thread display ([&]
    {
        std::vector<float> freqs (256, 1000.0f), out (256);
        while (running.load())
        {
            engine.getMagnitudeDb (out.data(), freqs.data(), 256, 0);
            engine.getFilterMagnitudeDb (out.data(), freqs.data(), 256, 1);
        }
    });

    // The four possible combinations of the two setters' last calls.
    std::vector<std::vector<float>> allowed { responseA, responseB };
    {
        EQEngine mixed;
        prepare (mixed);
        mixed.setLowMid (configA.lmfFreq, configA.lmfGain, configA.lmfQ, -1);
        mixed.setHighPass (configB.hpf, -1);
        allowed.push_back (impulseResponse (mixed));
        mixed.setLowMid (configB.lmfFreq, configB.lmfGain, configB.lmfQ, -1);
        mixed.setHighPass (configA.hpf, -1);
        allowed.push_back (impulseResponse (mixed));
    }

    int blocks = 0, unexpected = 0;
    while (blocks < 2000 || settersDone.load() < 200)
    {
        const auto response = impulseResponse (engine);
        if (std::find (allowed.begin(), allowed.end(), response) == allowed.end())
            ++unexpected;
        ++blocks;
    }

    running = false;
    setter.join();
    display.join();

    EXPECT_EQ (unexpected, 0) << "of " << blocks << " blocks";

    // Once the setters stop, the next block takes over their final state.
    apply (engine, configB);
    EXPECT_EQ (impulseResponse (engine), responseB);
}
