#include "ui/KnobFilmstrips.h"

#include "ui/PngReader.h"

#include <BinaryData.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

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

/** What is known of one strip. Guarded by its lock. */
struct StripState
{
    std::mutex lock;
    std::condition_variable changed;
    juce::Image whole;
    bool wholeDone = false;            // whole holds the decoded strip, or stays invalid: it cannot be decoded
    bool decoding = false;             // a thread decodes the whole strip right now
    int cutting = 0;                   // cuts announced and not finished
    std::map<int, juce::Image> frames; // cut ahead; dropped once the whole strip is decoded
};

StripState& stateOf (KnobFilmstrips::Strip strip)
{
    static std::array<StripState, KnobFilmstrips::numStrips> states;
    return states[(size_t) KnobFilmstrips::indexOf (strip)];
}

/** The whole strip read row by row; nothing when stop became true. An invalid image when the
        data cannot be decoded. */
std::optional<juce::Image> decodeStrip (KnobFilmstrips::Strip strip, const std::atomic<bool>& stop)
{
    const auto source = dataOf (strip);
    PngReader reader (source.data, (size_t) juce::jmax (0, source.size));

    if (! reader.isValid())
        return juce::Image();

    juce::Image image (juce::Image::ARGB, reader.getWidth(), reader.getHeight(), false, juce::SoftwareImageType());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < pixels.height; ++y)
    {
        if (stop.load())
            return std::nullopt;

        if (! reader.nextRow())
            return y == 0 ? reader.readImage() : juce::Image(); // an interlaced strip: all at once

        reader.copyRow (0, pixels.width, reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y)), true);
    }

    return image;
}

/** Marks a decode of the whole strip as finished with that result (or abandoned). */
void finishDecode (StripState& state, std::optional<juce::Image> result)
{
    const std::lock_guard<std::mutex> lock (state.lock);

    if (result.has_value())
    {
        state.whole = std::move (*result);
        state.wholeDone = true;
        state.frames.clear();
    }

    state.decoding = false;
    state.changed.notify_all();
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
    {
        std::unique_lock<std::mutex> lock (state.lock);
        state.changed.wait (lock, [&] { return state.wholeDone || ! state.decoding; });

        if (state.wholeDone)
            return state.whole;

        state.decoding = true;
    }

    static const std::atomic<bool> never { false };

    try
    {
        finishDecode (state, decodeStrip (strip, never));
    }
    catch (...)
    {
        finishDecode (state, std::nullopt); // out of memory: the next caller tries again
        throw;
    }

    return getWhole (strip);
}

bool KnobFilmstrips::isDecodedWhole (Strip strip)
{
    auto& state = stateOf (strip);
    const std::lock_guard<std::mutex> lock (state.lock);
    return state.wholeDone;
}

juce::Image KnobFilmstrips::getFrame (Strip strip, int frame)
{
    const auto bounds = getBounds (strip);
    const auto size = bounds.getHeight();
    const auto count = size > 0 ? bounds.getWidth() / size : 0;

    if (count < 1)
        return {};

    frame = juce::jlimit (0, count - 1, frame);
    auto& state = stateOf (strip);
    {
        std::unique_lock<std::mutex> lock (state.lock);

        for (;;)
        {
            if (! state.wholeDone)
                if (const auto found = state.frames.find (frame); found != state.frames.end())
                    return found->second;

            if (state.wholeDone || (state.cutting == 0 && ! state.decoding))
                break;

            state.changed.wait (lock);
        }
    }

    const auto& whole = getWhole (strip);

    if (! whole.isValid() || whole.getWidth() < (frame + 1) * size)
        return {};

    return whole.getClippedImage ({ frame * size, 0, size, whole.getHeight() });
}

bool KnobFilmstrips::announceCut (Strip strip)
{
    auto& state = stateOf (strip);
    const std::lock_guard<std::mutex> lock (state.lock);

    if (state.wholeDone || state.decoding)
        return false;

    ++state.cutting;
    return true;
}

void KnobFilmstrips::cancelCut (Strip strip)
{
    auto& state = stateOf (strip);
    const std::lock_guard<std::mutex> lock (state.lock);
    --state.cutting;
    state.changed.notify_all();
}

void KnobFilmstrips::cutAhead (Strip strip, std::vector<int> frames, const std::atomic<bool>& stop)
{
    std::vector<std::pair<int, juce::Image>> result;

    try
    {
        const auto source = dataOf (strip);
        result = cut (source.data, (size_t) juce::jmax (0, source.size), std::move (frames), stop);
    }
    catch (...)
    {
        // Out of memory: the knobs decode what they need when they paint.
    }

    auto& state = stateOf (strip);
    const std::lock_guard<std::mutex> lock (state.lock);

    if (! state.wholeDone)
        for (auto& entry : result)
            state.frames.insert (std::move (entry));

    --state.cutting;
    state.changed.notify_all();
}

void KnobFilmstrips::decodeWhole (Strip strip, const std::atomic<bool>& stop)
{
    auto& state = stateOf (strip);
    {
        const std::lock_guard<std::mutex> lock (state.lock);

        if (state.wholeDone || state.decoding)
            return;

        state.decoding = true;
    }

    std::optional<juce::Image> result;

    try
    {
        result = decodeStrip (strip, stop);
    }
    catch (...)
    {
        result.reset();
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

    const auto count = reader.getWidth() / frameSize;

    for (auto& frame : frames)
        frame = juce::jlimit (0, count - 1, frame);

    std::sort (frames.begin(), frames.end());
    frames.erase (std::unique (frames.begin(), frames.end()), frames.end());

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
