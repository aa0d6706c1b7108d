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
    knob. So an opening editor has a worker per strip (announceWorker, serve): it cuts out the
    frames the knobs show (each strip read once, row by row, keeping only those frames), then
    stays until a knob asks for a frame not at hand and decodes the whole strip at once. The whole
    strips are also decoded in the background later (decodeWhole, on a worker of low priority).

    A knob asking for a frame never waits for a decoding: it gets the frame from the whole strip
    when that is decoded, or from the frames cut ahead (waiting only for a cut under way that
    brings exactly that frame, as the first picture needs), else the nearest frame at hand while
    a worker decodes the strip. Only with no worker for the strip does the caller decode the whole
    strip itself. Either way a frame's pixels are the same. Safe on any thread. */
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
    static int indexOf (Strip s) noexcept { return (s.grey ? 2 : 0) + (s.gain ? 1 : 0); }

    /** The strip's size from its header (no decoding); empty when the header cannot be read. */
    static juce::Rectangle<int> getBounds (Strip);

    /** The whole strip, decoded by the caller unless it is decoded already (a decoding under way
        elsewhere is not waited for); invalid when the data cannot be decoded. The reference stays
        valid until the module unloads. */
    static const juce::Image& getWhole (Strip);

    /** The whole strip has been decoded (successfully or not). */
    static bool isDecodedWhole (Strip);

    /** A frame to draw: its image (of the frame's own size) and which frame it is. */
    struct Frame
    {
        juce::Image image;
        int index = -1;
    };

    /** The frame asked for (clamped to the strip's frames), or while that is not at hand and a
        worker serves the strip, the nearest frame that is (the worker is told to decode the
        strip). An invalid image when the strip cannot be decoded. */
    static Frame getFrame (Strip, int frame);

    /** Whether that frame can be had without waiting or decoding. */
    static bool isAtHand (Strip, int frame);

    /** Tells the strip that a worker is about to serve it (see serve), and which of these frames
        it is to cut: those not at hand already, clamped and each once. A knob that asks for one of
        them meanwhile waits for the cut. Pair with serve on the worker, or with withdrawWorker
        when the worker cannot be started. False when the strip needs no worker (it is decoded
        whole already). */
    static bool announceWorker (Strip, std::vector<int>& frames);
    static void withdrawWorker (Strip, const std::vector<int>& frames);

    /** The announced worker's job: cuts the frames out of the strip (read once, row by row), then
        waits until a knob asks for a frame not at hand and decodes the whole strip. Returns once
        the strip is decoded whole, or when stop becomes true (between rows; then call
        wakeWorkers so that a waiting worker notices). */
    static void serve (Strip, std::vector<int> framesToCut, const std::atomic<bool>& stop);

    /** Wakes every waiting worker, to look at its stop flag. */
    static void wakeWorkers();

    /** Decodes the whole strip unless it is decoded already, giving up between rows when stop
        becomes true or another thread has finished decoding it (the strip then stays as it was). */
    static void decodeWhole (Strip, const std::atomic<bool>& stop);

    /** Cuts frames out of filmstrip PNG data read once, row by row, without keeping the whole
        strip: each comes out exactly as that part of the decoded strip. Empty on damaged data or
        when stop becomes true. */
    static std::vector<std::pair<int, juce::Image>> cut (const void* pngData, size_t size, std::vector<int> frames,
                                                         const std::atomic<bool>& stop);
};

} // namespace tarrow
