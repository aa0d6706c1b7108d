// Knob frames cut out of a filmstrip read row by row must be exactly the frames of the whole
// decoded strip, however a knob comes by them.

#include "ui/KnobFilmstrips.h"
#include "support/ImageMeasures.h"
#include "ui/ResourceImages.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace
{
using tarrow::KnobFilmstrips;
using tarrow::test::samePixels;

TEST (KnobFilmstrips, CutFramesAreTheWholeStripsFrames)
{
    const auto& data = BinaryData::knob_grey_gain_lit_128x384_png;
    const auto size = (size_t) BinaryData::knob_grey_gain_lit_128x384_pngSize;
    const auto whole = tarrow::loadSoftwareImage (data, size);
    ASSERT_TRUE (whole.isValid());
    const auto fs = whole.getHeight();

    const std::atomic<bool> never { false };
    // Out of order, repeated and out of range: each frame once, clamped.
    const auto cut = KnobFilmstrips::cut (data, size, { 40, 0, 63, 40, 99, -3 }, never);
    ASSERT_EQ (cut.size(), 3u);

    for (const auto& [frame, image] : cut)
    {
        EXPECT_TRUE (frame == 0 || frame == 40 || frame == 63) << frame;
        EXPECT_TRUE (samePixels (image, whole.getClippedImage ({ frame * fs, 0, fs, fs }))) << frame;
    }

    // Damaged data or a stop gives nothing rather than a broken frame.
    std::vector<char> damaged (data, data + size);
    for (size_t i = size / 2; i < size / 2 + 64; ++i)
        damaged[i] = (char) 0x5A;
    EXPECT_TRUE (KnobFilmstrips::cut (damaged.data(), damaged.size(), { 1, 2 }, never).empty());
    const std::atomic<bool> stopped { true };
    EXPECT_TRUE (KnobFilmstrips::cut (data, size, { 1 }, stopped).empty());
}

TEST (KnobFilmstrips, AFrameIsTheWholeStripsFrameWhereverItComesFrom)
{
    const KnobFilmstrips::Strip strip { false, true };
    const auto bounds = KnobFilmstrips::getBounds (strip);
    ASSERT_FALSE (bounds.isEmpty());
    const auto fs = bounds.getHeight();

    // Cut ahead on another thread (or straight from the whole strip, when an earlier test of this
    // process decoded it already); asked for meanwhile, a frame waits for the cut.
    if (KnobFilmstrips::announceCut (strip))
    {
        const std::atomic<bool> never { false };
        std::thread worker ([strip, &never] { KnobFilmstrips::cutAhead (strip, { 5, 17 }, never); });
        const auto early = KnobFilmstrips::getFrame (strip, 17);
        worker.join();
        ASSERT_TRUE (early.isValid());
        EXPECT_TRUE (
            samePixels (early, tarrow::loadSoftwareImage (BinaryData::knob_yellow_gain_lit_128x384_png,
                                                          (size_t) BinaryData::knob_yellow_gain_lit_128x384_pngSize)
                                   .getClippedImage ({ 17 * fs, 0, fs, fs })));
    }

    const auto& whole = KnobFilmstrips::getWhole (strip);
    ASSERT_EQ (whole.getBounds(), bounds);
    for (int frame : { 0, 5, 17, 63 })
        EXPECT_TRUE (
            samePixels (KnobFilmstrips::getFrame (strip, frame), whole.getClippedImage ({ frame * fs, 0, fs, fs })))
            << frame;
    EXPECT_TRUE (samePixels (KnobFilmstrips::getFrame (strip, 70), whole.getClippedImage ({ 63 * fs, 0, fs, fs })));
}

} // namespace
