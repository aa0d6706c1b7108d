/*
 * Checks the responses EQEngine reports through its two magnitude queries: pass-filter cutoffs and
 * off positions, band gains taken from hardware measurements, the digital switches, channel
 * addressing, the -120 dB floor and non-finite setter arguments. Each test builds a fresh
 * EngineAt, which prepares the engine, sets the deviation and flattens every band. It then calls a
 * setter, passing -1 wherever both channels are checked afterwards, and reads single frequencies
 * back through db or filterDb.
 */
#include "dsp/eq/EQEngine.h"

#include <gtest/gtest.h>

#include <limits>

using tarrow::EQEngine;

namespace
{

struct EngineAt
{
    // Deviation is set before flatten and before the test's own setter, because the digital-switch
    // test shows that engine state reaches a band only through that band's next setter call.
    explicit EngineAt (double fs, float deviation = 0.0f)
    {
        engine.prepare (fs, 512, 2);
        engine.setDeviationAmount (deviation);
        flatten();
    }

    // Every band at 0 dB and both pass filters off, so one band can be measured alone.
    void flatten()
    {
        engine.setHighPass (0.0f, -1);
        engine.setLowPass (24000.0f, -1);
        engine.setLowShelf (95.0f, 0.0f, 0.49f, -1);
        engine.setLowMid (400.0f, 0.0f, 0.5f, -1);
        engine.setHighMid (3900.0f, 0.0f, 0.5f, -1);
        engine.setHighShelf (10000.0f, 0.0f, 0.49f, -1);
    }

    float db (float freq, int channel) const
    {
        float out = 0.0f;
        engine.getMagnitudeDb (&out, &freq, 1, channel);
        return out;
    }

    // With the bands flat this must agree with db at a pass-filter cutoff, and it reads exactly 0
    // dB once a pass filter is off or its channel is disabled.
    float filterDb (float freq, int channel) const
    {
        float out = 0.0f;
        engine.getFilterMagnitudeDb (&out, &freq, 1, channel);
        return out;
    }

    EQEngine engine;
};

} // namespace

// Each case gives a knob position and the frequencies where the left and right channels must be
// 3.0103 dB (half power) down. Deviation 0 gives both channels one cutoff, while deviation 1
// splits them, so the 105 Hz detent lands at 104.5891 Hz left and 103.0201 Hz right. The knob
// 79.372539 is the geometric midpoint of the 60 and 105 Hz detents, the square root of 6300.
TEST (EQEngineResponse, PassFiltersAreThreeDecibelsDownAtTheBlendedCutoff)
{
    struct Case { bool high; float knob; float deviation; float cutoffL, cutoffR; };
    const Case cases[] = {
        { true, 36.0f, 0.0f, 33.5178f, 33.5178f },
        { true, 60.0f, 0.0f, 59.79255f, 59.79255f },
        { true, 105.0f, 0.0f, 103.8046f, 103.8046f },
        { true, 185.0f, 0.0f, 182.4915f, 182.4915f },
        { true, 330.0f, 0.0f, 342.115f, 342.115f },
        { true, 105.0f, 1.0f, 104.5891f, 103.0201f },
        { true, 330.0f, 1.0f, 340.7081f, 343.5219f },
        { true, 35.0f, 1.0f, 35.0f, 35.0f },      // below the first detent: the knob itself
        { true, 79.372539f, 0.0f, 81.79858f, 81.79858f }, // between detents: log-frequency interpolation
        { false, 3900.0f, 0.0f, 4121.6f, 4121.6f },
        { false, 5600.0f, 0.0f, 5951.35f, 5951.35f },
        { false, 8200.0f, 0.0f, 8283.35f, 8283.35f },
        { false, 12000.0f, 0.0f, 13891.45f, 13891.45f },
        { false, 16000.0f, 0.0f, 17434.05f, 17434.05f },
        { false, 8200.0f, 1.0f, 8140.137f, 8426.563f },
        { false, 18000.0f, 1.0f, 18000.0f, 18000.0f }, // above the last detent: the knob itself
        { false, 100.5f, 0.0f, 4121.6f, 4121.6f },   // just on: clamped to the first detent
    };

    for (const auto& c : cases)
    {
        EngineAt e (48000.0, c.deviation);

        if (c.high)
            e.engine.setHighPass (c.knob, -1);
        else
            e.engine.setLowPass (c.knob, -1);

        SCOPED_TRACE (testing::Message() << (c.high ? "HPF " : "LPF ") << c.knob << " deviation " << c.deviation);
        EXPECT_NEAR (e.db (c.cutoffL, 0), -3.0103f, 0.01f);
        EXPECT_NEAR (e.db (c.cutoffR, 1), -3.0103f, 0.01f);
        EXPECT_NEAR (e.filterDb (c.cutoffL, 0), -3.0103f, 0.01f);

        // Third order: 18 dB per octave well below a high-pass cutoff.
        if (c.high)
        {
            EXPECT_NEAR (e.db (c.cutoffL / 8.0f, 0) - e.db (c.cutoffL / 4.0f, 0), -18.06f, 0.3f);
        }
    }
}

// The low-pass is off at exactly 100 Hz and at 24 kHz but on at 100.5 Hz and 23999 Hz; the
// high-pass is off at 0 Hz and already on at 5 Hz.
TEST (EQEngineResponse, PassFiltersSwitchOffAtTheirOffPositions)
{
    struct Case { bool high; float knob; bool on; };
    const Case cases[] = {
        { true, 0.0f, false }, { true, 5.0f, true },
        { false, 24000.0f, false }, { false, 100.0f, false }, { false, 100.5f, true }, { false, 23999.0f, true },
    };

    for (const auto& c : cases)
    {
        EngineAt e (48000.0);

        if (c.high)
            e.engine.setHighPass (c.knob, -1);
        else
            e.engine.setLowPass (c.knob, -1);

        // A 5 Hz high-pass knob lies below the first detent, so its cutoff is the knob itself and
        // the 5 Hz probe sits at the half-power point, below -2.9 dB.
        const auto probe = c.high ? 5.0f : 23000.0f;
        SCOPED_TRACE (testing::Message() << (c.high ? "HPF " : "LPF ") << c.knob);

        for (int ch : { 0, 1 })
        {
            if (c.on)
                EXPECT_LT (e.db (probe, ch), -2.9f);
            else
                EXPECT_FLOAT_EQ (e.filterDb (probe, ch), 0.0f);
        }
    }
}

// Each case sets one band at deviation 0 and expects both channels to read a value derived from
// the left and right hardware figures, such as 19.75 dB, the mean of 19.41 and 20.09 dB. Shelves
// are probed at DC. At 32 kHz the 18 kHz mid band is held at 0.49 x 32000 = 15680 Hz, which is
// where that probe is placed.
TEST (EQEngineResponse, BandsReproduceTheMeasuredHardware)
{
    enum Band { lf, lmf, hmf, hf };
    struct Case { double fs; Band band; float freq, gain, q; float probe, expectedDb, tolerance; };
    const Case cases[] = {
        { 48000.0, lf, 95.0f, 16.0f, 0.49f, 0.0f, 19.75f, 0.01f },      // mean of 19.41 / 20.09 dB at DC
        { 48000.0, lf, 95.0f, 8.0f, 0.49f, 0.0f, 9.875f, 0.01f },       // half the knob, half the gain
        { 48000.0, lf, 33.0f, -16.0f, 0.49f, 0.0f, -16.89f, 0.01f },    // cut columns of the first row
        { 48000.0, hf, 10000.0f, -16.0f, 0.49f, 2637.0f, -8.36f, 0.01f }, // half the shelf gain at its frequency
        { 48000.0, lmf, 400.0f, 16.0f, 0.5f, 399.75f, 14.325f, 0.01f },
        { 48000.0, lmf, 400.0f, -8.0f, 0.5f, 399.7f, -7.415f, 0.01f },  // cut grid: mean of 407.6 / 391.8 Hz
        { 44100.0, hmf, 18000.0f, 16.0f, 0.5f, 18612.1f, 14.32f, 0.02f }, // mean of 18039.3 / 19184.9 Hz
        { 32000.0, hmf, 18000.0f, 16.0f, 0.5f, 15680.0f, 14.32f, 0.02f }, // held at 0.49 fs
    };

    for (const auto& c : cases)
    {
        EngineAt e (c.fs);

        switch (c.band)
        {
            case lf: e.engine.setLowShelf (c.freq, c.gain, c.q, -1); break;
            case lmf: e.engine.setLowMid (c.freq, c.gain, c.q, -1); break;
            case hmf: e.engine.setHighMid (c.freq, c.gain, c.q, -1); break;
            case hf: e.engine.setHighShelf (c.freq, c.gain, c.q, -1); break;
        }

        SCOPED_TRACE (testing::Message() << "band " << c.band << " at " << c.freq << " Hz, " << c.gain << " dB, fs " << c.fs);
        EXPECT_NEAR (e.db (c.probe, 0), c.expectedDb, c.tolerance);
        EXPECT_NEAR (e.db (c.probe, 1), c.expectedDb, c.tolerance);
    }
}

// With the digital freq, gain and Q switches on, either mid band reaches exactly its knob gain at
// its knob frequency, even at full deviation.
TEST (EQEngineResponse, DigitalSwitchesUseTheKnobValues)
{
    struct Case { bool high; float freq, gain, q; };
    const Case cases[] = { { false, 100.0f, 12.0f, 1.0f }, { true, 3000.0f, -9.0f, 0.7f }, { true, 20000.0f, 6.0f, 0.5f } };

    for (const auto& c : cases)
    {
        EngineAt e (48000.0, 1.0f);
        e.engine.setDigitalFreq (true);
        e.engine.setDigitalGain (true);
        e.engine.setDigitalQ (true);
        const auto set = [&] { c.high ? e.engine.setHighMid (c.freq, c.gain, c.q, -1) : e.engine.setLowMid (c.freq, c.gain, c.q, -1); };
        set();

        for (int ch : { 0, 1 })
            EXPECT_NEAR (e.db (c.freq, ch), c.gain, 0.01f) << c.freq;

        // Switching them off again only acts through the next setter call.
        e.engine.setDigitalFreq (false);
        e.engine.setDigitalGain (false);
        EXPECT_NEAR (e.db (c.freq, 0), c.gain, 0.01f);
        set();
        // Once set() runs again with frequency and gain no longer digital, the response at the
        // knob frequency must move by more than 0.1 dB away from the knob gain.
        EXPECT_GT (std::abs (e.db (c.freq, 0) - c.gain), 0.1f) << c.freq;
    }
}

// Setter channels 0 and 1 shape left and right separately, and query channels outside 0..1 are
// clamped to the nearer channel.
TEST (EQEngineResponse, ChannelArgumentsAndDisabledChannels)
{
    EngineAt e (48000.0, 1.0f);
    e.engine.setLowMid (400.0f, 16.0f, 0.5f, 0);
    e.engine.setLowMid (400.0f, -16.0f, 0.5f, 1);

    EXPECT_GT (e.db (400.0f, 0), 14.0f);
    EXPECT_LT (e.db (400.0f, 1), -14.0f);
    EXPECT_EQ (e.db (400.0f, 5), e.db (400.0f, 1));  // above 1 reads the right channel
    EXPECT_EQ (e.db (400.0f, -3), e.db (400.0f, 0)); // negative reads the left channel

    e.engine.setHighPass (105.0f, -1);
    // Disabling the right channel makes both of its queries read exactly 0 dB at every probe, even
    // with the high-pass on, while the left channel keeps its boost.
    e.engine.setChannelEnabled (false, 1);
    for (float f : { 20.0f, 400.0f, 10000.0f })
    {
        EXPECT_EQ (e.db (f, 1), 0.0f);
        EXPECT_EQ (e.filterDb (f, 1), 0.0f);
    }
    EXPECT_GT (e.db (400.0f, 0), 14.0f);
}

// At 0 Hz the high-pass has zero gain, whose logarithm would be minus infinity, so the reading
// must be clamped to exactly -120 dB.
TEST (EQEngineResponse, ResponseIsFlooredAtMinus120Decibels)
{
    EngineAt e (48000.0);
    e.engine.setHighPass (330.0f, -1);
    EXPECT_FLOAT_EQ (e.db (0.0f, 0), -120.0f);
    EXPECT_GE (e.db (0.5f, 0), -120.0f);
}

// Each NaN or infinite argument must leave the band as it was last designed, so the 400 Hz reading
// stays bit-identical.
TEST (EQEngineResponse, NonFiniteSetterArgumentsKeepThePreviousDesign)
{
    EngineAt e (48000.0);
    e.engine.setLowMid (400.0f, 16.0f, 0.5f, -1);
    const auto before = e.db (400.0f, 0);

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    e.engine.setLowMid (nan, 16.0f, 0.5f, -1);
    e.engine.setLowMid (400.0f, nan, 0.5f, -1);
    e.engine.setLowMid (400.0f, 6.0f, std::numeric_limits<float>::infinity(), -1);
    e.engine.setHighPass (nan, -1);
    e.engine.setDeviationAmount (nan);

    EXPECT_EQ (e.db (400.0f, 0), before);
    // A value compared with itself fails only when it is NaN, so the rejected high-pass knob and
    // deviation must not have reached the response.
    EXPECT_EQ (e.db (20.0f, 0), e.db (20.0f, 0));
}
