#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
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

    /** A knob filmstrip: 64 square frames side by side, frame 0 at the maximum. */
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

    /** Decodes every picture above on worker threads, the four filmstrips side by side with the
        rest, so that an editor's construction and first paint find them ready instead of
        decoding one after the other on the message thread: the lamps and keys that the panels
        take when they are made come first. A caller that asks for a picture still being decoded
        waits for that one only. Only the first preloader of the process starts workers (later ones find
        everything decoded); the destructor waits for them, so none outlives its editor. */
    class Preloader
    {
    public:
        Preloader();
        ~Preloader();

    private:
        std::vector<std::thread> workers;

        JUCE_DECLARE_NON_COPYABLE (Preloader)
    };
} // namespace ResourceImages

} // namespace tarrow
