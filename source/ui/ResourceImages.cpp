/*
 * Decodes the embedded artwork into software images, each held in a function-local static so that
 * it is decoded once per process. PNG data goes through its own reader, and other formats go
 * through the framework. A Preloader starts two warm-up jobs once per process, and on request
 * either cuts single knob frames per strip or decodes whole filmstrips at low priority. Its
 * destructor raises the stop flag, wakes the filmstrip workers and joins every thread it started.
 */
#include "ui/ResourceImages.h"

#include "ui/KnobFilmstrips.h"
#include "ui/PngReader.h"

#include <BinaryData.h>

#if JUCE_LINUX
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <system_error>
#include <utility>
#include <vector>

namespace tarrow
{

juce::Image loadSoftwareImage (const void* data, size_t size)
{
    // Null or empty data yields an invalid image, which painters skip.
    if (data == nullptr || size == 0)
        return {};

    // Whatever the framework would take for PNG ("PNG" in bytes 1 to 3) goes only through our own
    // reader: the framework's crashes on damaged PNG data, a cut-off signature included.
    if (size >= 4 && std::memcmp (static_cast<const char*> (data) + 1, "PNG", 3) == 0)
        return PngReader (data, size).readImage();

    auto image = juce::ImageFileFormat::loadFrom (data, size);

    if (! image.isValid())
        return {};

    // The result is converted to a software image whatever type the loader returned, so painting
    // stays on the software renderer.
    return juce::SoftwareImageType().convert (image);
}

namespace
{
    juce::Image decode (const char* data, int size)
    {
        // A negative size is clamped to zero, and loadSoftwareImage answers that with an invalid
        // image.
        return loadSoftwareImage (data, static_cast<size_t> (juce::jmax (0, size)));
    }
} // namespace

namespace ResourceImages
{

const juce::Image& windowTexture()
{
    static const juce::Image image = decode (BinaryData::vintage_blue_panel_texture_v2_png,
                                             BinaryData::vintage_blue_panel_texture_v2_pngSize);
    return image;
}

const juce::Image& panelTexture()
{
    static const juce::Image image = decode (BinaryData::vintage_panel_texture_v2_png,
                                             BinaryData::vintage_panel_texture_v2_pngSize);
    return image;
}

const juce::Image& knobFilmstrip (bool grey, bool gainVariant)
{
    return KnobFilmstrips::getWhole ({ grey, gainVariant });
}

const juce::Image& knobShadow()
{
    static const juce::Image image = decode (BinaryData::harlow_knob_panel_shadow_768_png,
                                             BinaryData::harlow_knob_panel_shadow_768_pngSize);
    return image;
}

const juce::Image& screw (int index)
{
    static const std::array<juce::Image, 4> images {
        decode (BinaryData::screw_corner_tl_png, BinaryData::screw_corner_tl_pngSize),
        decode (BinaryData::screw_corner_tr_png, BinaryData::screw_corner_tr_pngSize),
        decode (BinaryData::screw_corner_bl_png, BinaryData::screw_corner_bl_pngSize),
        decode (BinaryData::screw_corner_br_png, BinaryData::screw_corner_br_pngSize)
    };
    // Out-of-range indices are clamped: -1 gives the top-left screw and 9 gives the bottom-right
    // one.
    return images[static_cast<size_t> (juce::jlimit (0, 3, index))];
}

const juce::Image& ledSegment (int band, bool on)
{
    static const std::array<juce::Image, 8> images {
        decode (BinaryData::led_meter_cyan_off_png, BinaryData::led_meter_cyan_off_pngSize),
        decode (BinaryData::led_meter_cyan_on_png, BinaryData::led_meter_cyan_on_pngSize),
        decode (BinaryData::led_meter_green_off_png, BinaryData::led_meter_green_off_pngSize),
        decode (BinaryData::led_meter_green_on_png, BinaryData::led_meter_green_on_pngSize),
        decode (BinaryData::led_meter_yellow_off_png, BinaryData::led_meter_yellow_off_pngSize),
        decode (BinaryData::led_meter_yellow_on_png, BinaryData::led_meter_yellow_on_pngSize),
        decode (BinaryData::led_meter_red_off_png, BinaryData::led_meter_red_off_pngSize),
        decode (BinaryData::led_meter_red_on_png, BinaryData::led_meter_red_on_pngSize)
    };
    // Each band takes two slots, off then on. Band 2 lit gives 2 * 2 + 1 = 5, the yellow on image,
    // and any band above 3 falls to red.
    return images[static_cast<size_t> (juce::jlimit (0, 3, band) * 2 + (on ? 1 : 0))];
}

const juce::Image& lamp (Lamp colour, bool lit)
{
    static const std::array<juce::Image, 4> images {
        decode (BinaryData::red_button_led_off_png, BinaryData::red_button_led_off_pngSize),
        decode (BinaryData::red_button_led_on_png, BinaryData::red_button_led_on_pngSize),
        decode (BinaryData::green_led_off_png, BinaryData::green_led_off_pngSize),
        decode (BinaryData::green_led_on_png, BinaryData::green_led_on_pngSize)
    };
    // Red takes slots 0 and 1 and green takes 2 and 3, so a lit green lamp gives 2 + 1 = 3.
    return images[static_cast<size_t> ((colour == Lamp::green ? 2 : 0) + (lit ? 1 : 0))];
}

const juce::Image& x3Key (bool latched)
{
    static const std::array<juce::Image, 2> images {
        decode (BinaryData::yellow_button_off_png, BinaryData::yellow_button_off_pngSize),
        decode (BinaryData::yellow_button_on_png, BinaryData::yellow_button_on_pngSize)
    };
    return images[latched ? 1 : 0];
}

const juce::Image& rack (Rack which)
{
    static const std::array<juce::Image, 8> images {
        decode (BinaryData::racking_t1_png, BinaryData::racking_t1_pngSize),
        decode (BinaryData::racking_t2_png, BinaryData::racking_t2_pngSize),
        decode (BinaryData::racking_t3_png, BinaryData::racking_t3_pngSize),
        decode (BinaryData::racking_b1_png, BinaryData::racking_b1_pngSize),
        decode (BinaryData::racking_b2_png, BinaryData::racking_b2_pngSize),
        decode (BinaryData::racking_b3_png, BinaryData::racking_b3_pngSize),
        decode (BinaryData::racking_top_wood_png, BinaryData::racking_top_wood_pngSize),
        decode (BinaryData::racking_bottom_wood_png, BinaryData::racking_bottom_wood_pngSize)
    };
    return images[static_cast<size_t> (which)];
}

namespace
{
/** The lamps and keys the panels take when they are made, then what the window's background
        drawn ahead needs, the meters and the screws. */
void decodeWhatPanelsTakeAndTheWindowBackground()
{
    // Each call only forces its static to decode, and the returned reference is dropped. Asking
    // for one image of an array decodes the whole array with it.
    lamp (Lamp::red, false);
    lamp (Lamp::green, false);
    x3Key (false);
    windowTexture();
    rack (Rack::top1);
    ledSegment (0, false);
    screw (0);
}

/** What the EQ plates drawn ahead need. */
void decodeWhatThePlatesTake()
{
    panelTexture();
    knobShadow();
}
} // namespace

Preloader::Preloader()
{
    // This flag is shared by every Preloader in the process. The exchange returns false for the
    // first one only, so later preloaders start no jobs.
    static std::atomic<bool> started { false };

    if (started.exchange (true))
        return;

    // Each accessor decodes into its function-local static; a caller on another thread that
    // arrives meanwhile waits for that initialisation to finish.
    start (decodeWhatPanelsTakeAndTheWindowBackground);
    start (decodeWhatThePlatesTake);
}

Preloader::~Preloader()
{
    // The flag is raised before the filmstrip workers are woken, so any worker woken here already
    // finds it set when it checks.
    stopping = true;
    KnobFilmstrips::wakeWorkers();

    for (auto& worker : workers)
        worker.join();
}

bool Preloader::start (std::function<void()> job)
{
    try
    {
        // Constructing the thread starts the job at once. It throws std::system_error when the
        // system cannot create a thread.
        workers.emplace_back (std::move (job));
        return true;
    }
    catch (const std::system_error&)
    {
        return false; // no thread to be had: whatever it was for is decoded when first used
    }
}

void Preloader::cutKnobFrames (const std::vector<KnobFrame>& frames)
{
    for (int i = 0; i < KnobFilmstrips::numStrips; ++i)
    {
        const auto strip = KnobFilmstrips::stripAt (i);
        std::vector<int> wanted;

        for (const auto& f : frames)
            if (f.strip == strip)
                wanted.push_back (f.frame);

        // A strip gets a worker only when some frame is wanted from it and announceWorker accepts.
        // For example, two knobs on the same strip share one worker that cuts both of their
        // frames.
        if (wanted.empty() || ! KnobFilmstrips::announceWorker (strip, wanted))
            continue;

        // If no thread starts, the announcement made above is withdrawn with the same frames.
        if (! start ([this, strip, wanted] { KnobFilmstrips::serve (strip, wanted, stopping); }))
            KnobFilmstrips::withdrawWorker (strip, wanted);
    }
}

void Preloader::decodeFilmstripsInBackground()
{
    // std::exchange makes this run once per preloader, because later calls find backgroundStarted
    // already true.
    if (! std::exchange (backgroundStarted, true))
        start ([this] { decodeFilmstrips(); });
}

void Preloader::decodeFilmstrips()
{
   #if JUCE_LINUX
    // Behind everything else of the process (and the host's) that wants the CPU.
    setpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid), 10);
   #endif

    // Stopping is checked before each strip and is also passed in, so the destructor's join need
    // not wait for every strip to decode.
    for (int i = 0; i < KnobFilmstrips::numStrips && ! stopping; ++i)
        KnobFilmstrips::decodeWhole (KnobFilmstrips::stripAt (i), stopping);
}

} // namespace ResourceImages

} // namespace tarrow
