/*
 * Host-side helpers for a VST3 plug-in: finding and loading it from a bundle, setting parameters
 * by text, and running buffers through it offline with timing. They also read and write audio
 * files and capture the plug-in's editor from an X display. The screenshot path opens the editor
 * in a borderless window at the screen's top left and runs the message loop so it can draw. It
 * then raises the window and reads the root window's pixels until two readings match. Each X
 * helper opens and closes its own display connection rather than sharing one.
 */
#include "PluginHost.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstring>

namespace tarrow::host
{

// Takes only the first type the VST3 format reports for the bundle; when there is none, it sets
// error and returns a default description.
juce::PluginDescription describeBundle (const juce::File& bundle, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return {};
    }
    return *found.getFirst();
}

// error must come in empty: any text already in it makes this return null, even when the bundle
// was described.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error)
{
    const auto description = describeBundle (bundle, error);
    if (error.isNotEmpty())
        return {};

    juce::VST3PluginFormat format;
    return format.createInstanceFromDescription (description, sampleRate, blockSize, error);
}

// Linear search on names cut to 256 characters; the first match wins, so duplicate names only ever
// reach the earliest parameter.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (256) == name)
            return parameter;
    return nullptr;
}

bool setParameterFromText (juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& text)
{
    auto* parameter = findParameter (plugin, name);
    if (parameter == nullptr)
        return false;

    // The gesture brackets the change so listeners see one user edit; getValueForText turns the
    // typed text into the normalised value.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->getValueForText (text));
    parameter->endChangeGesture();
    return true;
}

template <typename Sample>
RenderStats renderInPlace (juce::AudioPluginInstance& plugin, juce::AudioBuffer<Sample>& audio, int blockSize)
{
    RenderStats stats;
    juce::MidiBuffer midi;
    const auto numChannels = audio.getNumChannels();
    const auto total = audio.getNumSamples();
    double seconds = 0.0;

    // blockSize must be positive. The last block may be shorter: 1000 samples at blockSize 512
    // give blocks of 512 and 488, and blocks = 2.
    for (int start = 0; start < total; start += blockSize)
    {
        const auto length = std::min (blockSize, total - start);
        // A view onto the caller's samples from start, with no copy, so the plug-in writes its
        // output straight into audio.
        juce::AudioBuffer<Sample> block (audio.getArrayOfWritePointers(), numChannels, start, length);

        // Only processBlock is timed; building the view and clearing MIDI stay out of the average.
        const auto begin = std::chrono::steady_clock::now();
        plugin.processBlock (block, midi);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
        // Cleared each block so any MIDI the plug-in wrote is not fed back into the next block.
        midi.clear();
        ++stats.blocks;
    }

    // Zero for an empty buffer, where no block ran, instead of dividing by zero.
    stats.secondsPerBlock = stats.blocks > 0 ? seconds / stats.blocks : 0.0;
    return stats;
}

// Explicit instantiations, because the template is defined only in this file and must link for
// both float and double buffers.
template RenderStats renderInPlace<float> (juce::AudioPluginInstance&, juce::AudioBuffer<float>&, int);
template RenderStats renderInPlace<double> (juce::AudioPluginInstance&, juce::AudioBuffer<double>&, int);

bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels == 0)
        return false;

    // At most two channels are kept: a mono file fills one channel, and a file with more than two
    // channels is read as its first two.
    const auto channels = (int) std::min (2u, reader->numChannels);
    audio.setSize (channels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, channels > 1);
    sampleRate = reader->sampleRate;
    return true;
}

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // Deleted first because a JUCE file output stream appends to an existing file instead of
    // replacing it.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return false;

    // Released only after the writer exists, so if createWriterFor fails, stream still owns and
    // closes the file.
    stream.release(); // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

namespace
{
void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::Image grabScreenArea (juce::Rectangle<int> area)
{
    // A connection of its own, separate from JUCE's; with no X display the result stays an invalid
    // image.
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    juce::Image result;
    const auto root = DefaultRootWindow (display);
    if (auto* image = XGetImage (display, root, area.getX(), area.getY(), (unsigned) area.getWidth(),
                                 (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        result = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint32) (XGetPixel (image, x, y) | 0xff000000u)));
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return result;
}

/** Puts the window above every other one. (The framework asks a window manager to do that, and a
    bare virtual display has none.) */
void raiseWindow (juce::Component& window)
{
    // There is nothing to raise until the window has a native peer on the desktop.
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return;
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    XRaiseWindow (display, (::Window) peer->getNativeHandle());
    XFlush (display);
    XCloseDisplay (display);
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // Images of different sizes or formats never match. Otherwise rows are compared byte by byte
    // over width * pixelStride, so any padding at a row's end is ignored.
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;
    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
    const auto rowBytes = (size_t) (a.getWidth() * first.pixelStride);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (first.getLinePointer (y), second.getLinePointer (y), rowBytes) != 0)
            return false;
    return true;
}

class EditorWindow final : public juce::DocumentWindow
{
public:
    // setContentOwned gives the window ownership of the editor and sizes the window to it; with no
    // title bar, the window's screen bounds are the editor's area.
    explicit EditorWindow (juce::AudioProcessorEditor* editor)
        : DocumentWindow ("Tarrow Lumenfold", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
        setContentOwned (editor, true);
        setTopLeftPosition (0, 0);
        setVisible (true);
    }
};
} // namespace

juce::Image readSettledScreenArea (juce::Component& window, juce::Rectangle<int> area)
{
    // The screen shows whatever window is on top: bring ours to the front and read it until two
    // readings agree, so a picture still being finished, or another program's window that
    // appeared over ours, is not what is read.
    juce::Image image;
    // At most 40 tries of about 250 ms each, roughly ten seconds; if no two readings ever agree,
    // the last reading is returned.
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        raiseWindow (window);
        pumpMessages (250);
        auto reading = grabScreenArea (area);
        // The first reading only primes image; a break needs an earlier valid reading equal to
        // this one.
        if (image.isValid() && reading.isValid() && samePixels (image, reading))
            break;
        image = reading;
    }
    return image;
}

bool saveEditorScreenshot (juce::AudioPluginInstance& plugin, const juce::File& png, juce::String& error)
{
    // Without a window manager (a bare virtual display) some window properties name atoms that
    // do not exist; Xlib's default handler would end the process for such harmless errors.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    // Returns the plug-in's existing editor or makes one; the window below then takes ownership of
    // it.
    auto* editor = plugin.createEditorIfNeeded();
    if (editor == nullptr)
    {
        error = "the plug-in has no editor";
        return false;
    }

    auto window = std::make_unique<EditorWindow> (editor);
    // 1.5 s of messages lets the editor lay out and paint before the first reading.
    pumpMessages (1500);
    auto image = readSettledScreenArea (*window, window->getScreenBounds());
    // The window and the editor it owns are destroyed here, and the following pump lets the close
    // be processed before this call returns.
    window.reset();
    pumpMessages (100);

    // An invalid image means the display could not be opened or the screen area could not be read.
    if (! image.isValid())
    {
        error = "could not read the screen (is there an X display?)";
        return false;
    }

    // Deleted first, since FileOutputStream appends to an existing file.
    png.deleteFile();
    juce::FileOutputStream out (png);
    juce::PNGImageFormat format;
    if (! out.openedOk() || ! format.writeImageToStream (image, out))
    {
        error = "could not write " + png.getFullPathName();
        return false;
    }
    return true;
}

} // namespace tarrow::host
