// Knob frames cut out of a filmstrip read row by row must be exactly the frames of the whole
// decoded strip, however a knob comes by them.

#include "ui/KnobFilmstrips.h"
#include "support/ImageMeasures.h"
#include "ui/ResourceImages.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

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

/** A strip's frame as the framework's own decoding of the whole strip has it. */
juce::Image referenceFrame (const char* data, int size, int frame)
{
    const auto whole = tarrow::loadSoftwareImage (data, (size_t) size);
    const auto fs = whole.getHeight();
    return whole.getClippedImage ({ frame * fs, 0, fs, fs });
}

TEST (KnobFilmstrips, AFrameIsTheWholeStripsFrameWhereverItComesFrom)
{
    const KnobFilmstrips::Strip strip { false, true };
    const auto bounds = KnobFilmstrips::getBounds (strip);
    ASSERT_FALSE (bounds.isEmpty());
    const auto fs = bounds.getHeight();

    // Cut ahead by a worker (or straight from the whole strip, when an earlier test of this
    // process decoded it already); asked for meanwhile, a frame being cut waits for the cut.
    std::vector<int> frames { 17, 5 };
    if (KnobFilmstrips::announceWorker (strip, frames))
    {
        std::atomic<bool> stop { false };
        std::thread worker ([strip, frames, &stop] { KnobFilmstrips::serve (strip, frames, stop); });
        const auto early = KnobFilmstrips::getFrame (strip, 17);
        stop = true;
        KnobFilmstrips::wakeWorkers();
        worker.join();
        EXPECT_EQ (early.index, 17);
        EXPECT_TRUE (samePixels (early.image, referenceFrame (BinaryData::knob_yellow_gain_lit_128x384_png,
                                                              BinaryData::knob_yellow_gain_lit_128x384_pngSize, 17)));
    }

    const auto& whole = KnobFilmstrips::getWhole (strip);
    ASSERT_EQ (whole.getBounds(), bounds);
    for (int frame : { 0, 5, 17, 63 })
    {
        const auto got = KnobFilmstrips::getFrame (strip, frame);
        EXPECT_EQ (got.index, frame);
        EXPECT_TRUE (samePixels (got.image, whole.getClippedImage ({ frame * fs, 0, fs, fs }))) << frame;
    }
    EXPECT_TRUE (
        samePixels (KnobFilmstrips::getFrame (strip, 70).image, whole.getClippedImage ({ 63 * fs, 0, fs, fs })));
}

TEST (KnobFilmstrips, AFrameNotAtHandIsStoodInForAtOnceAndTheWorkerDecodesTheStrip)
{
    // What a knob turned right after the editor opened asks for: frames that were not cut ahead,
    // with the whole strip not decoded yet. The message thread must neither wait for a worker
    // nor decode the whole strip itself: it draws the nearest frame at hand meanwhile.
    const KnobFilmstrips::Strip strip { true, false };
    const auto* data = BinaryData::knob_grey_lit_128x384_png;
    const auto size = BinaryData::knob_grey_lit_128x384_pngSize;
    ASSERT_FALSE (KnobFilmstrips::isDecodedWhole (strip));

    // An editor that opened and closed: frames 10 and 50 were cut.
    {
        std::vector<int> frames { 10, 50 };
        ASSERT_TRUE (KnobFilmstrips::announceWorker (strip, frames));
        std::atomic<bool> stop { false };
        std::thread worker ([strip, frames, &stop] { KnobFilmstrips::serve (strip, frames, stop); });
        EXPECT_EQ (KnobFilmstrips::getFrame (strip, 50).index, 50); // waits for the cut
        stop = true;
        KnobFilmstrips::wakeWorkers();
        worker.join();
    }

    // The open editor's worker, announced to cut frame 40, has not started yet (a busy machine).
    std::vector<int> toCut { 10, 40 };
    ASSERT_TRUE (KnobFilmstrips::announceWorker (strip, toCut));
    ASSERT_EQ (toCut, std::vector<int> ({ 40 })) << "frame 10 is at hand already";

    struct Case
    {
        int asked, drawn;
    };
    const Case cases[] = { { 11, 10 }, { 0, 10 }, { 29, 10 }, { 41, 50 }, { 63, 50 }, { 99, 50 }, { 50, 50 } };

    for (const auto& c : cases)
    {
        const auto got = KnobFilmstrips::getFrame (strip, c.asked);
        EXPECT_EQ (got.index, c.drawn) << c.asked;
        EXPECT_TRUE (samePixels (got.image, referenceFrame (data, size, c.drawn))) << c.asked;
        EXPECT_FALSE (KnobFilmstrips::isDecodedWhole (strip)) << c.asked << ": decoded the whole strip on this thread";
    }

    // The worker cuts its frame, then decodes the strip that a knob asked for.
    std::atomic<bool> never { false };
    std::thread worker ([strip, toCut, &never] { KnobFilmstrips::serve (strip, toCut, never); });
    worker.join();
    ASSERT_TRUE (KnobFilmstrips::isDecodedWhole (strip));

    for (const auto frame : { 11, 29, 41 })
    {
        EXPECT_TRUE (KnobFilmstrips::isAtHand (strip, frame));
        const auto got = KnobFilmstrips::getFrame (strip, frame);
        EXPECT_EQ (got.index, frame);
        EXPECT_TRUE (samePixels (got.image, referenceFrame (data, size, frame))) << frame;
    }
}

} // namespace
