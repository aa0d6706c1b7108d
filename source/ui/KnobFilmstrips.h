#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <utility>
#include <vector>

namespace tarrow
{

/** The four knob filmstrips (64 square frames side by side, frame 0 at the maximum), shared by
    every editor of the process.

    A whole strip is 9.4 MB of pixels, and an editor's first picture shows only one frame of each
    knob. So an opening editor has the frames its knobs show cut out of the strips on workers
    (cutAhead: each strip is read once, row by row, keeping only those frames), and the whole
    strips are decoded afterwards in the background (decodeWhole). A knob asking for a frame gets
    it from the whole strip when that is decoded, else from the frames cut ahead (waiting for a
    cut under way), else it decodes the whole strip itself. Either way the frame's pixels are the
    same. Safe on any thread. */
class KnobFilmstrips
{
public:
    struct Strip
    {
        bool grey = false, gain = false;
        bool operator== (const Strip& o) const noexcept { return grey == o.grey && gain == o.gain; }
    };

    static constexpr int numStrips = 4;
    static Strip stripAt (int index) noexcept { return { (index & 2) != 0, (index & 1) != 0 }; }

    /** The strip's size from its header (no decoding); empty when the header cannot be read. */
    static juce::Rectangle<int> getBounds (Strip);

    /** The whole strip, decoded on first use (waiting for a decode under way elsewhere); invalid
        when the data cannot be decoded. The reference stays valid until the module unloads. */
    static const juce::Image& getWhole (Strip);

    /** The whole strip has been decoded (successfully or not). */
    static bool isDecodedWhole (Strip);

    /** One frame (clamped to the strip's frames) as an image of its own size; invalid when the
        strip cannot be decoded. */
    static juce::Image getFrame (Strip, int frame);

    /** Tells the strip that frames are about to be cut on another thread, so that a knob asking
        meanwhile waits for them instead of decoding the whole strip. Pair with cutAhead, or with
        cancelCut when the other thread cannot be started. False when nothing needs cutting
        (the whole strip is decoded already). */
    static bool announceCut (Strip);
    static void cancelCut (Strip);

    /** Cuts the frames out of the strip (read once, row by row); call after announceCut, on the
        thread that does the work. Gives up between rows when stop becomes true (the knobs then
        decode what they need themselves). */
    static void cutAhead (Strip, std::vector<int> frames, const std::atomic<bool>& stop);

    /** Decodes the whole strip unless it is decoded already, giving up between rows when
        stop becomes true (the strip then stays as it was). */
    static void decodeWhole (Strip, const std::atomic<bool>& stop);

    static int indexOf (Strip s) noexcept { return (s.grey ? 2 : 0) + (s.gain ? 1 : 0); }

    /** Cuts frames out of filmstrip PNG data read once, row by row, without keeping the whole
        strip: each comes out exactly as that part of the decoded strip. Empty on damaged data or
        when stop becomes true. */
    static std::vector<std::pair<int, juce::Image>> cut (const void* pngData, size_t size, std::vector<int> frames,
                                                         const std::atomic<bool>& stop);
};

} // namespace tarrow
