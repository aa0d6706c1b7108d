// Paints the whole editor in each of its three layouts at three window sizes, and a lone LED meter
// at several levels, into PNGs in the build folder (editor_pictures/), so a person can compare
// the pictures before and after a change to the drawing code. Each picture must come out the same
// whether the caches behind it were drawn ahead on worker threads, are reused, or are drawn again.

#include "processor/LumenfoldProcessor.h"
#include "ui/KnobFilmstrips.h"
#include "ui/LumenfoldEditor.h"
#include "ui/WidgetTestSupport.h"
#include "ui/widgets/LEDMeter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace
{
using namespace tarrow;

juce::File pictureFolder()
{
    auto folder = juce::File (LUMENFOLD_BINARY_DIR).getChildFile ("editor_pictures");
    folder.createDirectory();
    return folder;
}

void save (const juce::Image& image, const juce::String& name)
{
    auto file = pictureFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

/** The first pixel (x, y) at which two pictures differ, or (-1, -1). Rows whose bytes are the
    same are passed over whole (pictures of the same format hold the same colour in the same
    bytes); only a row that differs is looked at pixel by pixel. */
juce::Point<int> firstDifference (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return { 0, 0 };
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    const auto rowBytes = (size_t) (a.getWidth() * pa.pixelStride);
    for (int y = 0; y < a.getHeight(); ++y)
    {
        if (std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), rowBytes) == 0)
            continue;
        for (int x = 0; x < a.getWidth(); ++x)
            if (pa.getPixelColour (x, y) != pb.getPixelColour (x, y))
                return { x, y };
    }
    return { -1, -1 };
}

/** One layout at one window size. Each is a test of its own, so each starts in a fresh process with
    no filmstrip decoded whole, and the cases run side by side. */
struct EditorPicture
{
    const char* layout;
    bool curve, knobs;
    int percent;
};

void PrintTo (const EditorPicture& picture, std::ostream* out)
{
    *out << picture.layout << " at " << picture.percent << " %";
}

const EditorPicture editorPictures[] = {
    { "knobs", false, true, 75 },         { "knobs", false, true, 100 },         { "knobs", false, true, 150 },
    { "curve_knobs", true, true, 75 },    { "curve_knobs", true, true, 100 },    { "curve_knobs", true, true, 150 },
    { "curve_compact", true, false, 75 }, { "curve_compact", true, false, 100 }, { "curve_compact", true, false, 150 },
};

class EveryLayoutAndSize : public ::testing::TestWithParam<EditorPicture>
{
};

TEST_P (EveryLayoutAndSize, PaintsTheSameFromFreshAndReusedCaches)
{
    const auto& layout = GetParam();
    const auto percent = layout.percent;
    LumenfoldProcessor processor;
    processor.uiEqCurveExpanded = layout.curve;
    processor.uiEqKnobVisible = layout.knobs;
    processor.uiScalePercent = percent;
    LumenfoldEditor editor (processor);
    const auto name = juce::String ("editor_") + layout.layout + "_" + juce::String (percent);

    // The first paint takes the backgrounds drawn ahead on worker threads (a key that
    // did not match would leave them unused and draw everything on this thread), and the
    // knobs the frames cut out of their filmstrips ahead; the second reuses every cache;
    // the third draws the backgrounds again on this thread.
    const auto panelArtAhead = ! editor.eqPanel->isCompactLayout(); // the compact panel has no art
    ASSERT_TRUE (editor.backgroundAhead.isWaiting()) << name;
    ASSERT_EQ (editor.eqPanel->artAhead.isWaiting(), panelArtAhead) << name;
    std::array<bool, KnobFilmstrips::numStrips> wholeBefore {};
    for (int i = 0; i < KnobFilmstrips::numStrips; ++i)
        wholeBefore[(size_t) i] = KnobFilmstrips::isDecodedWhole (KnobFilmstrips::stripAt (i));

    const auto first = test::render (editor);
    EXPECT_FALSE (editor.backgroundAhead.isWaiting()) << name << ": the background drawn ahead was not used";
    EXPECT_FALSE (editor.eqPanel->artAhead.isWaiting()) << name << ": the panel art drawn ahead was not used";
    for (int i = 0; i < KnobFilmstrips::numStrips; ++i)
        EXPECT_EQ (KnobFilmstrips::isDecodedWhole (KnobFilmstrips::stripAt (i)), wholeBefore[(size_t) i])
            << name << ": a knob decoded a whole filmstrip instead of taking a frame cut ahead";

    const auto second = test::render (editor);
    editor.backgroundCache = {};
    editor.eqPanel->artCache.image = {};
    const auto third = test::render (editor);
    save (first, name);

    EXPECT_EQ (first.getWidth(), juce::roundToInt (1100 * percent / 100.0)) << name;
    EXPECT_EQ (firstDifference (first, second), juce::Point<int> (-1, -1)) << name;
    EXPECT_EQ (firstDifference (first, third), juce::Point<int> (-1, -1)) << name;

    // Another editor, with the filmstrips decoded whole, paints the same picture.
    for (int i = 0; i < KnobFilmstrips::numStrips; ++i)
        KnobFilmstrips::getWhole (KnobFilmstrips::stripAt (i));
    LumenfoldEditor again (processor);
    EXPECT_EQ (firstDifference (first, test::render (again)), juce::Point<int> (-1, -1)) << name;
}

INSTANTIATE_TEST_SUITE_P (EditorPictures, EveryLayoutAndSize, ::testing::ValuesIn (editorPictures),
                          [] (const ::testing::TestParamInfo<EditorPicture>& info)
                          { return std::string (info.param.layout) + "_" + std::to_string (info.param.percent); });

TEST (EditorPictures, LedMeterAtEveryKindOfLevel)
{
    for (const auto width : { 825, 1100, 1650 })
    {
        juce::Component window;
        window.setSize (width, 600);
        LEDMeter meter;
        window.addAndMakeVisible (meter);
        meter.setBounds (0, 0, juce::roundToInt (340 * width / 1100.0), juce::roundToInt (64 * width / 1100.0));

        for (const auto level : { -80.0f, -36.0f, -35.4f, -18.0f, -6.6f, -1.0f, 3.0f })
        {
            meter.setRmsLevels (level, level - 7.0f);
            const auto picture = test::render (meter);
            save (picture, "led_meter_" + juce::String (width) + "_" + juce::String (level, 1));

            // The same level again, after the meter has shown others, draws the same picture.
            meter.setRmsLevels (-80.0f, 0.0f);
            test::render (meter);
            meter.setRmsLevels (level, level - 7.0f);
            EXPECT_EQ (firstDifference (picture, test::render (meter)), juce::Point<int> (-1, -1)) << width << " " << level;
        }
    }
}

} // namespace
