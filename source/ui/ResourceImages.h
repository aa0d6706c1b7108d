#pragma once

#include "ui/KnobFilmstrips.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace tarrow
{

/** Decodes PNG (or any format JUCE reads) data into a software image, so that painting stays on
    the software renderer the editor selects. An invalid image when the data cannot be decoded. */
juce::Image loadSoftwareImage (const void* data, size_t size);

/** The embedded artwork that several components paint, each decoded once per process on first
    use and kept in a function-local static until the module unloads (shared by every editor).
    A picture that cannot be decoded comes back invalid; painters skip invalid images. Every
    editor shares these (nothing draws into them). */
namespace ResourceImages
{
    /** The blue window texture behind the panels. */
    const juce::Image& windowTexture();

    /** The grey grain tiled over the knob plates. */
    const juce::Image& panelTexture();

    /** A whole knob filmstrip: 64 square frames side by side, frame 0 at the maximum (see
        KnobFilmstrips, which knobs take single frames from). */
    const juce::Image& knobFilmstrip (bool grey, bool gainVariant);

    /** The soft drop shadow drawn under every knob. */
    const juce::Image& knobShadow();

    /** Corner screws: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right (clamped). */
    const juce::Image& screw (int index);

    /** One LED of the level meter: band 0 cyan, 1 green, 2 yellow, 3 red (clamped). */
    const juce::Image& ledSegment (int band, bool on);

    enum class Lamp
    {
        red,  // "Mic In", "Eq In"
        green // "Line In", "Stereo Link"
    };

    /** A key's lamp, dark or lit. */
    const juce::Image& lamp (Lamp colour, bool lit);

    /** The round yellow "x3" key, released or latched. */
    const juce::Image& x3Key (bool latched);

    enum class Rack
    {
        top1, top2, top3, bottom1, bottom2, bottom3, topWood, bottomWood
    };

    /** The rack rails and the wooden top and bottom of the window background. */
    const juce::Image& rack (Rack which);

    /** Decodes the pictures an editor needs on worker threads, so that its construction and
        first paint find them ready instead of decoding one after the other on the message
        thread: first the lamps and keys that the panels take when they are made, then what the
        backgrounds drawn ahead need, then the rest. Only the first preloader of the process
        decodes these (later ones find them decoded). A caller that asks for a picture still being
        decoded waits for that one only.

        The knob filmstrips are left to the two calls below. Every worker is done when the
        preloader is destroyed (cutting frames and decoding strips stop early), so none
        outlives its editor. */
    class Preloader
    {
    public:
        Preloader();
        ~Preloader();

        struct KnobFrame
        {
            KnobFilmstrips::Strip strip;
            int frame = 0;
        };

        /** Cuts these frames out of their filmstrips, one worker per strip, unless the strips
            are decoded whole already; each worker then stays to decode its whole strip as soon
            as a knob asks for a frame not at hand (see KnobFilmstrips::serve). */
        void cutKnobFrames (const std::vector<KnobFrame>& frames);

        /** Decodes the whole filmstrips, one after the other, on a worker of low priority. */
        void decodeFilmstripsInBackground();

    private:
        bool start (std::function<void()> job);
        void decodeFilmstrips(); // on a worker

        std::vector<std::thread> workers;
        std::atomic<bool> stopping { false };
        bool backgroundStarted = false;

        JUCE_DECLARE_NON_COPYABLE (Preloader)
    };
} // namespace ResourceImages

} // namespace tarrow
