#include "ui/KnobFilmstrips.h"

#include "ui/PngReader.h"

#include <BinaryData.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace tarrow
{

namespace
{
struct Data
{
    const char* data;
    int size;
};

Data dataOf (KnobFilmstrips::Strip strip)
{
    static const std::array<Data, KnobFilmstrips::numStrips> all {
        Data { BinaryData::knob_yellow_lit_128x384_png, BinaryData::knob_yellow_lit_128x384_pngSize },
        Data { BinaryData::knob_yellow_gain_lit_128x384_png, BinaryData::knob_yellow_gain_lit_128x384_pngSize },
        Data { BinaryData::knob_grey_lit_128x384_png, BinaryData::knob_grey_lit_128x384_pngSize },
        Data { BinaryData::knob_grey_gain_lit_128x384_png, BinaryData::knob_grey_gain_lit_128x384_pngSize }
    };
    return all[(size_t) KnobFilmstrips::indexOf (strip)];
}

/** What is known of one strip. Guarded by its lock, except that wholeDone is also read without it
    (it is only set under the lock, once whole holds its final value). */
struct StripState
{
    std::mutex lock;
    std::condition_variable changed;
    juce::Image whole;
    std::atomic<bool> wholeDone { false }; // whole holds the decoded strip, or stays invalid: it cannot be decoded
    std::map<int, juce::Image> frames;     // cut ahead; dropped once the whole strip is decoded
    std::multiset<int> cutting;            // frames announced for a cut and not delivered yet
    int workers = 0;                       // announced workers that have not returned
    bool wanted = false;                   // a knob drew a stand-in: a worker is to decode the strip now
};

StripState& stateOf (KnobFilmstrips::Strip strip)
{
    static std::array<StripState, KnobFilmstrips::numStrips> states;
    return states[(size_t) KnobFilmstrips::indexOf (strip)];
}

/** How many frames the strip holds, from its header; 0 when it cannot be read. */
int frameCountOf (KnobFilmstrips::Strip strip)
{
    const auto bounds = KnobFilmstrips::getBounds (strip);
    return bounds.getHeight() > 0 ? bounds.getWidth() / bounds.getHeight() : 0;
}

/** The frame within a strip of count frames (0 when it has none). */
int clampFrame (int frame, int count) noexcept
{
    return juce::jlimit (0, juce::jmax (0, count - 1), frame);
}

/** Clamps the frames to a strip of count frames, each once, in order. */
void normaliseFrames (std::vector<int>& frames, int count)
{
    for (auto& frame : frames)
        frame = clampFrame (frame, count);

    std::sort (frames.begin(), frames.end());
    frames.erase (std::unique (frames.begin(), frames.end()), frames.end());
}

/** Takes the frames off the cuts under way (under the strip's lock). */
void forgetCuts (StripState& state, const std::vector<int>& frames)
{
    for (auto frame : frames)
        if (const auto found = state.cutting.find (frame); found != state.cutting.end())
            state.cutting.erase (found);
}

/** The whole strip read row by row; nothing when stop became true or another thread finished
    decoding it meanwhile. An invalid image when the data cannot be decoded. */
std::optional<juce::Image> decodeStrip (KnobFilmstrips::Strip strip, const std::atomic<bool>& stop)
{
    const auto source = dataOf (strip);
    const auto& done = stateOf (strip).wholeDone;
    PngReader reader (source.data, (size_t) juce::jmax (0, source.size));

    if (! reader.isValid())
        return juce::Image();

    juce::Image image (juce::Image::ARGB, reader.getWidth(), reader.getHeight(), false, juce::SoftwareImageType());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < pixels.height; ++y)
    {
        if (stop.load() || done.load())
            return std::nullopt;

        if (! reader.nextRow())
            return y == 0 ? reader.readImage() : juce::Image(); // an interlaced strip: all at once

        reader.copyRow (0, pixels.width, reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y)), true);
    }

    return image;
}

/** Keeps the first whole strip decoded; a later one (decoded at the same time elsewhere) or a
    decode given up leaves the strip as it is. */
void finishDecode (StripState& state, std::optional<juce::Image> result)
{
    std::map<int, juce::Image> dropped; // freed after the lock is released

    {
        const std::lock_guard<std::mutex> lock (state.lock);

        if (result.has_value() && ! state.wholeDone)
        {
            state.whole = std::move (*result);
            state.wholeDone = true;
            dropped.swap (state.frames);
        }

        state.changed.notify_all();
    }
}

/** The frame at hand nearest to the one asked for (frames is not empty). */
KnobFilmstrips::Frame nearestOf (const std::map<int, juce::Image>& frames, int frame)
{
    auto after = frames.lower_bound (frame);

    if (after == frames.end() || (after != frames.begin() && frame - std::prev (after)->first < after->first - frame))
        --after;

    return { after->second, after->first };
}
} // namespace

juce::Rectangle<int> KnobFilmstrips::getBounds (Strip strip)
{
    // The PNG signature, then the IHDR chunk: length, "IHDR", width and height big-endian.
    static const auto all = []
    {
        std::array<juce::Rectangle<int>, numStrips> bounds;

        for (int i = 0; i < numStrips; ++i)
        {
            const auto source = dataOf (stripAt (i));
            const auto* d = reinterpret_cast<const juce::uint8*> (source.data);

            if (source.data == nullptr || source.size < 24 || std::memcmp (d + 12, "IHDR", 4) != 0)
                continue;

            const auto read32 = [] (const juce::uint8* p)
            { return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3]; };
            const auto w = read32 (d + 16), h = read32 (d + 20);

            if (w > 0 && h > 0 && w <= 32768 && h <= 32768)
                bounds[(size_t) i] = { (int) w, (int) h };
        }

        return bounds;
    }();

    return all[(size_t) indexOf (strip)];
}

const juce::Image& KnobFilmstrips::getWhole (Strip strip)
{
    auto& state = stateOf (strip);

    if (! state.wholeDone)
    {
        // Out of memory throws, leaving the strip as it was for the next caller.
        static const std::atomic<bool> never { false };
        finishDecode (state, decodeStrip (strip, never));
    }

    return state.whole; // set once, before wholeDone
}

bool KnobFilmstrips::isDecodedWhole (Strip strip)
{
    return stateOf (strip).wholeDone.load();
}

KnobFilmstrips::Frame KnobFilmstrips::getFrame (Strip strip, int frame)
{
    const auto count = frameCountOf (strip);

    if (count < 1)
        return {};

    frame = clampFrame (frame, count);
    auto& state = stateOf (strip);
    {
        std::unique_lock<std::mutex> lock (state.lock);

        while (! state.wholeDone)
        {
            if (const auto found = state.frames.find (frame); found != state.frames.end())
                return { found->second, frame };

            // A cut under way brings exactly this frame (the opening editor's first picture), or
            // the first frames to stand in for it.
            const auto comingSoon = state.cutting.count (frame) > 0
                                    || (state.frames.empty() && ! state.cutting.empty());

            if (! comingSoon)
            {
                if (state.workers == 0 || state.frames.empty())
                    break; // nobody to decode the strip, or nothing to show meanwhile

                state.wanted = true;
                state.changed.notify_all();
                return nearestOf (state.frames, frame);
            }

            state.changed.wait (lock);
        }
    }

    const auto& whole = getWhole (strip);
    const auto size = whole.getHeight();

    if (! whole.isValid() || whole.getWidth() < (frame + 1) * size)
        return {};

    return { whole.getClippedImage ({ frame * size, 0, size, size }), frame };
}

bool KnobFilmstrips::isAtHand (Strip strip, int frame)
{
    auto& state = stateOf (strip);
    frame = clampFrame (frame, frameCountOf (strip));
    const std::lock_guard<std::mutex> lock (state.lock);
    return state.wholeDone || state.frames.count (frame) > 0;
}

bool KnobFilmstrips::announceWorker (Strip strip, std::vector<int>& frames)
{
    normaliseFrames (frames, frameCountOf (strip));

    auto& state = stateOf (strip);
    const std::lock_guard<std::mutex> lock (state.lock);

    if (state.wholeDone)
        return false;

    frames.erase (std::remove_if (frames.begin(), frames.end(), [&] (int f) { return state.frames.count (f) > 0; }),
                  frames.end());
    state.cutting.insert (frames.begin(), frames.end());
    ++state.workers;
    return true;
}

void KnobFilmstrips::withdrawWorker (Strip strip, const std::vector<int>& frames)
{
    auto& state = stateOf (strip);
    const std::lock_guard<std::mutex> lock (state.lock);

    forgetCuts (state, frames);
    --state.workers;
    state.changed.notify_all();
}

void KnobFilmstrips::serve (Strip strip, std::vector<int> framesToCut, const std::atomic<bool>& stop)
{
    auto& state = stateOf (strip);
    std::vector<std::pair<int, juce::Image>> result;

    if (! framesToCut.empty())
    {
        try
        {
            const auto source = dataOf (strip);
            result = cut (source.data, (size_t) juce::jmax (0, source.size), framesToCut, stop);
        }
        catch (...)
        {
            // Out of memory: the frames are decoded when asked for.
        }
    }

    std::unique_lock<std::mutex> lock (state.lock);

    if (! state.wholeDone)
        for (auto& entry : result)
            state.frames.insert (std::move (entry));

    forgetCuts (state, framesToCut);

    state.changed.notify_all();

    for (;;)
    {
        state.changed.wait (lock, [&] { return stop.load() || state.wholeDone || state.wanted; });

        if (stop.load() || state.wholeDone)
            break;

        state.wanted = false;
        lock.unlock();
        decodeWhole (strip, stop);
        lock.lock();

        if (stop.load() && ! state.wholeDone)
            state.wanted = true; // given up: for another editor's worker
    }

    --state.workers;
    state.changed.notify_all();
}

void KnobFilmstrips::wakeWorkers()
{
    for (int i = 0; i < numStrips; ++i)
    {
        auto& state = stateOf (stripAt (i));
        const std::lock_guard<std::mutex> lock (state.lock);
        state.changed.notify_all();
    }
}

void KnobFilmstrips::decodeWhole (Strip strip, const std::atomic<bool>& stop)
{
    auto& state = stateOf (strip);

    if (state.wholeDone)
        return;

    std::optional<juce::Image> result;

    try
    {
        result = decodeStrip (strip, stop);
    }
    catch (...)
    {
        result.reset(); // out of memory: the strip stays as it was
    }

    finishDecode (state, std::move (result));
}

std::vector<std::pair<int, juce::Image>> KnobFilmstrips::cut (const void* pngData, size_t size, std::vector<int> frames,
                                                              const std::atomic<bool>& stop)
{
    PngReader reader (pngData, size);
    const auto frameSize = reader.getHeight();

    if (! reader.isValid() || frameSize < 1)
        return {};

    normaliseFrames (frames, reader.getWidth() / frameSize);

    std::vector<std::pair<int, juce::Image>> result;
    std::vector<std::unique_ptr<juce::Image::BitmapData>> targets;
    result.reserve (frames.size());
    targets.reserve (frames.size());

    for (auto frame : frames)
    {
        result.emplace_back (frame,
                             juce::Image (juce::Image::ARGB, frameSize, frameSize, false, juce::SoftwareImageType()));
        targets.push_back (
            std::make_unique<juce::Image::BitmapData> (result.back().second, juce::Image::BitmapData::writeOnly));
    }

    for (int y = 0; y < frameSize; ++y)
    {
        if (stop.load() || ! reader.nextRow())
            return {};

        for (size_t i = 0; i < frames.size(); ++i)
            reader.copyRow (frames[i] * frameSize, frameSize,
                            reinterpret_cast<juce::PixelARGB*> (targets[i]->getLinePointer (y)), true);
    }

    return result;
}

} // namespace tarrow
