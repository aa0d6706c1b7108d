// The FFT analyser behind the EQ curve: spectrum levels and smoothing, the settings that clear
// it, pulls from the processor's rings, trace geometry (axis, 90 dB scale, slope tilt, filter
// response), the source table and its cycle on the curve view's label, and a rendered picture.

#include "WidgetTestSupport.h"

#include "processor/LumenfoldProcessor.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/EQFreqView.h"
#include "ui/SpectrumAnalyser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace tarrow;

namespace
{
// 2 pi as a float, for the sine generator and the picture's tones.
constexpr float pi2 = 6.28318530718f;

// Builds n samples of a sine at hz; the time index is divided in double before the cast, so long
// buffers keep their phase.
std::vector<float> sine (int n, float hz, double rate, float amplitude = 1.0f)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * std::sin (pi2 * hz * (float) ((double) i / rate));
    return x;
}

// Pushes the same buffer as both channels in Average mode, so the mixed signal the analyser reads
// equals x.
void pushBoth (AnalyserRing& ring, const std::vector<float>& x)
{
    ring.push (x.data(), x.data(), (int) x.size(), Average);
}

/** The points of a path, in order. */
std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    // Only the vertices of moves and straight lines are kept, in drawing order; trace tests below
    // compare their x and y.
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });
    return points;
}

// Exact comparison; -120 dB is the analyser's floor, so allAt (..., -120) means an empty trace.
bool allAt (const std::array<float, SpectrumAnalyser::numBins>& spectrum, float value)
{
    for (auto v : spectrum)
        if (v != value)
            return false;
    return true;
}

// The analyser reads the processor's pre- and post-EQ rings and its host sample rate.
struct AnalyserFixture : ::testing::Test
{
    LumenfoldProcessor processor;
    SpectrumAnalyser analyser { processor };
};
} // namespace

//==============================================================================
TEST (SpectrumAnalysis, LevelsFloorAndSmoothing)
{
    constexpr int n = 4096;
    // Order 12 is a 4096-point FFT; the work buffer holds 2 n floats for JUCE's real-only
    // transform.
    juce::dsp::FFT engine (12);
    std::vector<float> work (2 * n);

    // A full-scale sine centred on bin 256 reads -6 dB (the Hann window halves it).
    const auto x = sine (n, 256.0f * 48000.0f / n, 48000.0);
    std::vector<float> spectrum (n / 2 + 1, -120.0f);

    SpectrumAnalyser::analyseSpectrum (engine, work.data(), spectrum.data(), x.data(), n);
    const auto first = spectrum[256];
    // Smoothing moves the old level 20 % toward the new one: -120 + 0.2 * (120 - 6.02) is about
    // -97.2 dB after one analysis.
    EXPECT_NEAR (first, -120.0f + 0.2f * (120.0f - 6.0206f), 0.05f) << "one pull moves a fifth of the way";

    // After 61 analyses the remaining gap is 0.8^61 of 114 dB, far inside the 0.05 dB tolerance.
    for (int i = 0; i < 60; ++i)
        SpectrumAnalyser::analyseSpectrum (engine, work.data(), spectrum.data(), x.data(), n);
    EXPECT_NEAR (spectrum[256], -6.02f, 0.05f);
    EXPECT_LT (spectrum[200], -100.0f) << "far bins stay low";

    // Silence and NaN samples read the floor; a NaN or infinite old level counts as the floor.
    const std::vector<float> silence (n, 0.0f), broken (n, std::numeric_limits<float>::quiet_NaN());
    // Both inputs run against levels seeded with a NaN at bin 5 and minus infinity at bin 6; every
    // bin must come out exactly at the floor, so a broken value never survives into the next
    // smoothing step.
    for (auto* input : { &silence, &broken })
    {
        std::vector<float> levels (n / 2 + 1, -120.0f);
        levels[5] = std::numeric_limits<float>::quiet_NaN();
        levels[6] = -std::numeric_limits<float>::infinity();
        SpectrumAnalyser::analyseSpectrum (engine, work.data(), levels.data(), input->data(), n);
        for (auto v : levels)
            ASSERT_EQ (v, -120.0f);
    }
}

TEST_F (AnalyserFixture, SettingsAndWhatTheyClear)
{
    // The defaults: on, order 12, slope 3; the 11.71875 Hz bin width is 48000 / 4096.
    EXPECT_TRUE (analyser.isEnabled());
    EXPECT_EQ (analyser.getFftOrder(), 12);
    EXPECT_EQ (analyser.getSlope(), 3.0f);
    EXPECT_FLOAT_EQ (analyser.getBinHz(), 11.71875f);
    EXPECT_TRUE (allAt (analyser.getPreEqSpectrumDb(), -120.0f));

    // 8192 samples give at least one full 4096-sample frame, so the pull returns true and the
    // pre-EQ trace leaves the floor.
    pushBoth (processor.preEqAnalyserRing, sine (8192, 1000.0f, 48000.0));
    ASSERT_TRUE (analyser.pull());
    ASSERT_FALSE (allAt (analyser.getPreEqSpectrumDb(), -120.0f));

    // The active size changes nothing; another size clears, and sizes are clamped.
    EXPECT_FALSE (analyser.setFftOrder (12));
    EXPECT_FALSE (allAt (analyser.getPreEqSpectrumDb(), -120.0f));
    // Order 20 clamps to 13 (8192 points, 48000 / 8192 Hz per bin) and clears; order 3 clamps up
    // to 11.
    EXPECT_TRUE (analyser.setFftOrder (20));
    EXPECT_EQ (analyser.getFftOrder(), 13);
    EXPECT_FLOAT_EQ (analyser.getBinHz(), 48000.0f / 8192.0f);
    EXPECT_TRUE (allAt (analyser.getPreEqSpectrumDb(), -120.0f));
    EXPECT_TRUE (analyser.setFftOrder (3));
    EXPECT_EQ (analyser.getFftOrder(), 11);

    // Off empties both traces at once, and pulls do nothing until it is on again.
    analyser.pull();
    analyser.setEnabled (false);
    EXPECT_TRUE (allAt (analyser.getPreEqSpectrumDb(), -120.0f));
    EXPECT_TRUE (allAt (analyser.getPostEqSpectrumDb(), -120.0f));
    EXPECT_FALSE (analyser.pull());
    EXPECT_TRUE (allAt (analyser.getPreEqSpectrumDb(), -120.0f));

    // The new rate is only seen when the analyser is turned back on: 96000 / 2048 at the order 11
    // left by the clamp above.
    processor.hostSampleRate = 96000.0;
    analyser.setEnabled (true);
    EXPECT_FLOAT_EQ (analyser.getBinHz(), 96000.0f / 2048.0f);

    analyser.setSlope (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (analyser.getSlope(), 3.0f) << "a broken slope is ignored";
    analyser.setSlope (4.5f);
    EXPECT_EQ (analyser.getSlope(), 4.5f);
}

TEST_F (AnalyserFixture, PullReadsEachRingIntoItsSpectrumAtTheCurrentRate)
{
    // Set before any pull, so the bin width comes out as 44100 / 4096.
    processor.hostSampleRate = 44100.0;
    pushBoth (processor.preEqAnalyserRing, sine (16384, 1000.0f, 44100.0));
    // The post ring gets a quarter-amplitude tone: 20 log10 0.25 is -12.04 dB, so with the
    // window's -6 dB it should read about -18 dB.
    pushBoth (processor.postEqAnalyserRing, sine (16384, 5000.0f, 44100.0, 0.25f));

    // 40 pulls let the smoothing settle well within the 1.6 dB tolerance.
    for (int i = 0; i < 40; ++i)
        analyser.pull();

    EXPECT_FLOAT_EQ (analyser.getBinHz(), 44100.0f / 4096.0f);

    // Searches bins 0 to 2048, the n / 2 + 1 bins that order 12 fills.
    const auto peakBin = [] (const std::array<float, SpectrumAnalyser::numBins>& s)
    { return (int) (std::max_element (s.begin(), s.begin() + 2049) - s.begin()); };

    const auto binHz = analyser.getBinHz();
    EXPECT_NEAR ((float) peakBin (analyser.getPreEqSpectrumDb()) * binHz, 1000.0f, binHz);
    EXPECT_NEAR ((float) peakBin (analyser.getPostEqSpectrumDb()) * binHz, 5000.0f, binHz);
    // 1 kHz and 5 kHz do not sit on bin centres at 44100 Hz, so the peak can read up to about 1.5
    // dB under the ideal; hence the 1.6 dB tolerance.
    EXPECT_NEAR (analyser.getPreEqSpectrumDb()[(size_t) peakBin (analyser.getPreEqSpectrumDb())], -6.0f, 1.6f);
    EXPECT_NEAR (analyser.getPostEqSpectrumDb()[(size_t) peakBin (analyser.getPostEqSpectrumDb())], -18.0f, 1.6f);
}

//==============================================================================
namespace
{
/** A trace over a 1000 x 90 plot (1 px per dB) of a flat spectrum. */
struct TraceFixture : AnalyserFixture
{
    // -45 dB on a 90 px plot at 1 px per dB sits at y 5 + 45 = 50 when no slope or filter curve is
    // added.
    TraceFixture() { flat.fill (-45.0f); }

    std::vector<juce::Point<float>> trace (const float* filterCurve = nullptr)
    {
        juce::Path fill, line;
        // buildSpectrumPath fills both paths and returns whether it drew; the fill is kept for the
        // closing test.
        drawn = analyser.buildSpectrumPath (flat.data(), plot, filterCurve, fill, line);
        fillPath = fill;
        return pointsOf (line);
    }

    /** y of the drawn point at frequency hz (which must be a bin centre). */
    float yAt (const std::vector<juce::Point<float>>& points, float hz) const
    {
        // The x axis is logarithmic from 20 Hz to 20 kHz, a ratio of 1000: 1000 Hz lands at 10 +
        // 1000 * ln 50 / ln 1000, about x 576.3.
        const auto x = plot.getX() + plot.getWidth() * std::log (hz / 20.0f) / std::log (1000.0f);
        for (auto p : points)
            if (std::abs (p.x - x) < 1e-3f)
                return p.y;
        ADD_FAILURE() << "no point at " << hz << " Hz";
        return 0.0f;
    }

    const juce::Rectangle<float> plot { 10.0f, 5.0f, 1000.0f, 90.0f };
    std::array<float, SpectrumAnalyser::numBins> flat;
    juce::Path fillPath;
    bool drawn = false;
};
} // namespace

TEST_F (TraceFixture, SlopeTiltsAroundOneKilohertz)
{
    // 40960 / 4096 = 10 Hz per bin, so 500, 1000 and 2000 Hz are exact bin centres that yAt can
    // find.
    processor.hostSampleRate = 40960.0; // 10 Hz bins at order 12
    // Turning on re-reads the host rate, so the 10 Hz bins take effect without a pull.
    analyser.setEnabled (true);

    struct Case { float slope, at500, at1k, at2k; };
    // y grows downward, so 45 + 4.5 at 500 Hz means 4.5 dB lower: the slope lowers each octave
    // below 1 kHz by slope dB and raises each octave above it, and 1 kHz itself never moves.
    for (auto c : { Case { 4.5f, 45.0f + 4.5f, 45.0f, 45.0f - 4.5f }, Case { 0.0f, 45.0f, 45.0f, 45.0f },
                    Case { 3.0f, 48.0f, 45.0f, 42.0f } })
    {
        analyser.setSlope (c.slope);
        const auto points = trace();
        EXPECT_NEAR (yAt (points, 500.0f), 5.0f + c.at500, 1e-3f) << c.slope;
        EXPECT_NEAR (yAt (points, 1000.0f), 5.0f + c.at1k, 1e-3f) << c.slope;
        EXPECT_NEAR (yAt (points, 2000.0f), 5.0f + c.at2k, 1e-3f) << c.slope;
    }
}

TEST_F (TraceFixture, BinsOnTheAxisAndAFixedNinetyDecibelScale)
{
    processor.hostSampleRate = 44100.0;
    analyser.setFftOrder (11);
    analyser.setSlope (0.0f);

    // Bin 1 (21.5 Hz) is the first one drawn, and nothing lies beyond the plot's 20 kHz edge.
    auto points = trace();
    ASSERT_TRUE (drawn);
    // At order 11 and 44100 Hz the bins are 21.53 Hz apart; bin 0 at 0 Hz is off the log axis, so
    // the first point is bin 1.
    const auto binHz = 44100.0f / 2048.0f;
    EXPECT_NEAR (points.front().x, 10.0f + 1000.0f * std::log (binHz / 20.0f) / std::log (1000.0f), 1e-3f);
    // floor (20000 / 21.53) = 928 bins from bin 1 up to the last one below 20 kHz; bin 929 would
    // pass the plot's right edge at x 1010.
    EXPECT_EQ ((int) points.size(), (int) std::floor (20000.0f / binHz));
    for (auto p : points)
        ASSERT_LE (p.x, 1010.0f);

    // The fill closes down to the bottom at both ends.
    const auto fillPoints = pointsOf (fillPath);
    // The fill starts and ends at the plot's bottom edge (5 + 90 = 95) under the first and last
    // line points, so it closes down to the axis.
    EXPECT_EQ (fillPoints.front(), juce::Point<float> (points.front().x, 95.0f));
    EXPECT_EQ (fillPoints.back(), juce::Point<float> (points.back().x, 95.0f));

    // Levels above 0 dB sit at the top and below -90 dB at the bottom, whatever else.
    flat.fill (6.0f);
    for (auto p : trace())
        ASSERT_EQ (p.y, 5.0f);
    flat.fill (-120.0f);
    for (auto p : trace())
        ASSERT_EQ (p.y, 95.0f);

    // Without a usable rate nothing is drawn.
    processor.hostSampleRate = 0.0;
    // The zero rate is picked up by the pull, after which the builder draws nothing and returns
    // false.
    analyser.pull();
    EXPECT_TRUE (trace().empty());
    EXPECT_FALSE (drawn);
}

TEST_F (TraceFixture, FilterResponseIsAddedByInterpolation)
{
    processor.hostSampleRate = 40960.0;
    analyser.setEnabled (true);
    analyser.setSlope (0.0f);

    // A response falling 0.05 dB per point of the 512-point grid: a bin at the fractional grid
    // position p is lowered by 0.05 p dB.
    std::array<float, 512> ramp;
    for (int i = 0; i < 512; ++i)
        ramp[(size_t) i] = -0.05f * (float) i;

    const auto points = trace (ramp.data());
    for (auto hz : { 100.0f, 1000.0f, 10000.0f })
    {
        // The fractional grid position of hz: 1000 Hz gives 0.5663 * 511, about 289.4, so the bin
        // is lowered by about 14.47 dB and drawn at y 64.47; only linear interpolation between
        // grid points meets the 2e-3 tolerance.
        const auto p = std::log (hz / 20.0f) / std::log (1000.0f) * 511.0f;
        EXPECT_NEAR (yAt (points, hz), 5.0f + 45.0f + 0.05f * p, 2e-3f) << hz;
    }

    // Broken response values never reach the path.
    ramp.fill (std::numeric_limits<float>::quiet_NaN());
    // With every response value NaN, each point must still have a finite y.
    for (auto p : trace (ramp.data()))
        ASSERT_TRUE (std::isfinite (p.y));
}

//==============================================================================
TEST (SpectrumAnalyserSources, TableOfSourcesAndChannelLabels)
{
    struct Case { bool mono, ms, linked; int channel, index, mode; const char* label; };
    // Each row is mono input, M/S mode, stereo link, edited channel and cycle index, with the
    // channel mode and label sourceFor must return. Mono ignores the index and gives Mono and mode
    // 0; linked stereo starts at the sum (mode 2) and then goes to the single channels; unlinked
    // starts at the edited channel.
    const Case cases[] {
        { true, false, true, 0, 2, 0, "Mono" },    { true, true, false, 1, 1, 0, "Mono" },
        { false, false, true, 0, 0, 2, "L+R" },    { false, false, true, 1, 1, 0, "L" },
        { false, false, true, 0, 2, 1, "R" },      { false, true, true, 0, 0, 2, "M+S" },
        { false, true, true, 0, 1, 1, "M" },       { false, true, true, 1, 2, 0, "S" },
        { false, false, false, 0, 0, 0, "L" },     { false, false, false, 1, 0, 1, "R" },
        { false, false, false, 1, 1, 2, "L+R" },   { false, true, false, 0, 0, 0, "S" },
        { false, true, false, 1, 0, 1, "M" },      { false, true, false, 0, 1, 2, "M+S" },
    };

    for (const auto& c : cases)
    {
        const auto source = SpectrumAnalyser::sourceFor (c.mono, c.ms, c.linked, c.channel, c.index);
        EXPECT_EQ (source.channelMode, c.mode) << c.label << " index " << c.index;
        EXPECT_STREQ (source.label, c.label) << "index " << c.index;
    }

    struct LabelCase { bool mono, ms, linked; int channel; const char* label; };
    // The channel label joins the pair with & when linked, names the edited channel when unlinked,
    // and is Mono for mono input whatever the other flags say.
    for (auto c : { LabelCase { true, true, false, 1, "Mono" }, LabelCase { false, false, true, 1, "L&R" },
                    LabelCase { false, true, true, 0, "M&S" }, LabelCase { false, false, false, 0, "L" },
                    LabelCase { false, false, false, 1, "R" }, LabelCase { false, true, false, 0, "S" },
                    LabelCase { false, true, false, 1, "M" } })
        EXPECT_EQ (SpectrumAnalyser::channelLabelFor (c.mono, c.ms, c.linked, c.channel), juce::String (c.label));
}

//==============================================================================
namespace
{
struct SourceLabelFixture : ::testing::Test
{
    SourceLabelFixture()
    {
        view.setSize (1100, 326);
        // The label's bounds are set while painting, so the view must be rendered once before any
        // click can find the label.
        test::render (view); // records the label's bounds
    }

    juce::Point<float> labelCentre() const { return view.getSourceLabelBounds().getCentre(); }

    // One full click on the label, then a render so the label's new text and bounds are current;
    // returns the label and the processor's channel mode joined by a slash.
    juce::String clickLabel (bool right = false)
    {
        const auto mods = right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        view.mouseDown (test::mouseAt (view, labelCentre(), mods));
        view.mouseUp (test::mouseAt (view, labelCentre(), {}));
        test::render (view);
        return view.getAnalyser().getSourceLabel() + "/" + juce::String (processor.analyserChannelMode.load());
    }

    LumenfoldProcessor processor;
    EQFreqView view { processor };
};
} // namespace

TEST_F (SourceLabelFixture, LabelSitsInTheBottomRightCornerOfThePlot)
{
    const auto box = view.getSourceLabelBounds();
    // The label's bottom is 5 px above the plot's bottom (8 + 298) and its right edge 5 px inside
    // the plot's right (50 + 1040), with a fixed height of 17 px.
    EXPECT_FLOAT_EQ (box.getBottom(), 8.0f + 298.0f - 5.0f);
    EXPECT_FLOAT_EQ (box.getRight(), 50.0f + 1040.0f - 5.0f);
    EXPECT_FLOAT_EQ (box.getHeight(), 17.0f);
    EXPECT_GT (box.getWidth(), 30.0f);
}

TEST_F (SourceLabelFixture, ClicksCycleTheSource)
{
    // Linked L/R starts at index 0 (L+R), so left clicks go to L, then R, then wrap back to L+R.
    EXPECT_EQ (clickLabel(), "L/0");
    EXPECT_EQ (clickLabel(), "R/1");
    EXPECT_EQ (clickLabel(), "L+R/2");
    // Right clicks walk the same cycle backward from L+R: R, L, then wrap to L+R.
    EXPECT_EQ (clickLabel (true), "R/1");
    EXPECT_EQ (clickLabel (true), "L/0");
    EXPECT_EQ (clickLabel (true), "L+R/2");

    // Unlinked, editing channel 1 in M/S mode: M and M+S in turn, whichever button.
    view.setStereoState (false, true, false, 1);
    EXPECT_EQ (view.getChannelLabel(), "M");
    EXPECT_EQ (view.getAnalyser().getSourceLabel() + "/" + juce::String (processor.analyserChannelMode.load()), "M/1");
    EXPECT_EQ (clickLabel(), "M+S/2");
    EXPECT_EQ (clickLabel (true), "M/1");

    // Toggling M/S or the link restarts the cycle.
    clickLabel();
    view.setStereoState (false, false, false, 1);
    EXPECT_EQ (view.getAnalyser().getSourceIndex(), 0);
    EXPECT_EQ (view.getChannelLabel(), "R");
    view.setStereoState (false, false, true, 1);
    EXPECT_EQ (view.getChannelLabel(), "L&R");
    EXPECT_EQ (view.getAnalyser().getSourceLabel(), "L+R");
}

TEST_F (SourceLabelFixture, NewSourceClearsTheTracesAndSameSourceKeepsThem)
{
    pushBoth (processor.preEqAnalyserRing, sine (8192, 1000.0f, 48000.0));
    view.pullAnalyserData();
    ASSERT_FALSE (allAt (view.getAnalyser().getPreEqSpectrumDb(), -120.0f));

    // The same state the view already has, so nothing is cleared.
    view.setStereoState (false, false, true, 0); // the editor's tick: nothing changed
    EXPECT_FALSE (allAt (view.getAnalyser().getPreEqSpectrumDb(), -120.0f));

    // A click changes the source, and a new source starts from an empty trace instead of smoothing
    // from the old one.
    clickLabel();
    EXPECT_TRUE (allAt (view.getAnalyser().getPreEqSpectrumDb(), -120.0f));
}

TEST_F (SourceLabelFixture, MonoInputOrAnalyserOffLeavesTheLabelInert)
{
    // Mono input forces the Mono source and mode 0; clicks leave it there and hovering never
    // highlights the label.
    view.setStereoState (true, false, true, 0);
    EXPECT_EQ (view.getAnalyser().getSourceLabel(), "Mono");
    EXPECT_EQ (processor.analyserChannelMode.load(), 0);
    EXPECT_EQ (clickLabel(), "Mono/0");
    view.mouseMove (test::mouseAt (view, labelCentre(), {}));
    EXPECT_FALSE (view.isSourceLabelHovered());

    view.setStereoState (false, false, true, 0);
    view.mouseMove (test::mouseAt (view, labelCentre(), {}));
    EXPECT_TRUE (view.isSourceLabelHovered());
    // 40 px below the centre is outside the 17 px tall label, so hover ends.
    view.mouseMove (test::mouseAt (view, labelCentre() + juce::Point<float> (0.0f, 40.0f), {}));
    EXPECT_FALSE (view.isSourceLabelHovered());
    view.mouseMove (test::mouseAt (view, labelCentre(), {}));
    view.mouseExit (test::mouseAt (view, labelCentre(), {}));
    EXPECT_FALSE (view.isSourceLabelHovered());

    // With the analyser off, a click does not cycle: the source stays at L+R (index 0 after the
    // linked reset above), and the label never reports hover.
    view.setAnalyserEnabled (false);
    EXPECT_EQ (clickLabel(), "L+R/2");
    view.mouseMove (test::mouseAt (view, labelCentre(), {}));
    EXPECT_FALSE (view.isSourceLabelHovered());
}

TEST_F (SourceLabelFixture, TracesAndLabelAreDrawnOnlyWhileOn)
{
    // A loud low tone: its trace rises over the bottom of the plot near 100 Hz.
    pushBoth (processor.preEqAnalyserRing, sine (16384, 100.0f, 48000.0));
    // 30 pulls let the 100 Hz trace settle far above the floor.
    for (int i = 0; i < 30; ++i)
        view.pullAnalyserData();

    const auto plot = view.computePlotArea();
    const auto x = (int) plot.xForFrequency (100.0f);
    // 70 % down the plot, at the tone's x, sits inside the filled trace but away from the EQ
    // curve, so only the analyser can change the pixel.
    const auto y = (int) (plot.top + plot.height * 0.7f); // below the trace's top, away from the curve
    const auto label = view.getSourceLabelBounds().toNearestInt();

    const auto on = test::render (view);
    view.setAnalyserEnabled (false);
    const auto off = test::render (view);

    EXPECT_NE (on.getPixelAt (x, y), off.getPixelAt (x, y));

    int changed = 0;
    for (int py = label.getY(); py < label.getBottom(); ++py)
        for (int px = label.getX(); px < label.getRight(); ++px)
            changed += on.getPixelAt (px, py).getBrightness() > off.getPixelAt (px, py).getBrightness() + 0.1f ? 1 : 0;
    // More than 30 pixels in the label's box must be brighter by over 0.1 while the analyser is
    // on.
    EXPECT_GT (changed, 30) << "frame and text of the label";
}

TEST (SpectrumAnalyserPicture, RendersAtBothScales)
{
    LumenfoldProcessor processor;
    EQFreqView view (processor);
    CustomLookAndFeel lookAndFeel;
    view.setLookAndFeel (&lookAndFeel);

    // A 6 dB gain and an 80 high-pass setting, in plain units converted to normalised values, give
    // the picture an EQ curve to draw with the traces.
    for (auto* id : { "lmfGain", "hpfStep" })
        if (auto* parameter = processor.apvts.getParameter (id))
            parameter->setValueNotifyingHost (processor.apvts.getParameterRange (id).convertTo0to1 (
                std::strcmp (id, "hpfStep") == 0 ? 80.0f : 6.0f));
    // Calling the async callback directly lets the view take the parameter changes now instead of
    // on the message loop.
    view.handleAsyncUpdate();

    // Noise falling with frequency plus two tones; the post ring a little louder.
    juce::Random random (7);
    std::vector<float> pre (16384), post (16384);
    float state = 0.0f;
    for (size_t i = 0; i < pre.size(); ++i)
    {
        state = 0.97f * state + 0.03f * (random.nextFloat() * 2.0f - 1.0f);
        const auto t = (float) i / 48000.0f;
        pre[i] = 0.5f * state + 0.1f * std::sin (pi2 * 440.0f * t) + 0.02f * std::sin (pi2 * 6000.0f * t);
        // 1.6 times the pre signal is about 4.1 dB louder.
        post[i] = 1.6f * pre[i];
    }
    processor.preEqAnalyserRing.push (pre.data(), pre.data(), (int) pre.size(), Average);
    processor.postEqAnalyserRing.push (post.data(), post.data(), (int) post.size(), Average);

    for (int i = 0; i < 30; ++i)
        view.pullAnalyserData();

    for (auto percent : { 100, 150 })
    {
        view.setSize (1100 * percent / 100, 326 * percent / 100);
        test::render (view); // records the label's bounds at this size
        // The pointer rests on the label so the saved picture shows its hover state.
        view.mouseMove (test::mouseAt (view, view.getSourceLabelBounds().getCentre(), {}));
        const auto image = test::render (view);
        const auto file = juce::File (LUMENFOLD_BINARY_DIR).getChildFile ("eq_analyser_" + juce::String (percent) + ".png");
        // JUCE's FileOutputStream writes at the end of an existing file, so the old picture is
        // deleted first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // lookAndFeel is declared after view and so is destroyed first; the view must let go of it
    // before then.
    view.setLookAndFeel (nullptr);
}
