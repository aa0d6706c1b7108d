// lumenfold_host: loads the Tarrow Lumenfold VST3 bundle as a DAW does and renders audio through
// it, prints what a host sees, or saves a picture of the editor.

#include "EditorTimingCommand.h"
#include "PluginHost.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstdio>

using namespace tarrow::host;

namespace
{
// The installed bundle, as a DAW finds it; before anything is installed, the one this build made.
juce::File defaultBundle()
{
    // The installed bundle under the home directory wins whenever it exists; otherwise the path
    // baked in as LUMENFOLD_DEFAULT_BUNDLE is used, and this check runs each time an Options is
    // made.
    const auto installed = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                               .getChildFile (".vst3/Tarrow Lumenfold.vst3");
    return installed.exists() ? installed : juce::File (LUMENFOLD_DEFAULT_BUNDLE);
}

// Parsed command line, with defaults for every field; one set is shared by render, info and
// screenshot, each reading only the fields it needs.
struct Options
{
    juce::File bundle { defaultBundle() };
    // An empty input means render the built-in test signal, and output is also where screenshot
    // writes, defaulting to lumenfold_render.wav in the working directory.
    juce::File input, output { juce::File::getCurrentWorkingDirectory().getChildFile ("lumenfold_render.wav") };
    double sampleRate = 48000.0;
    int blockSize = 512;
    int channels = 2;
    double seconds = 6.0;
    // Name to text for each --set; a repeated name keeps its last text, while settingOrder gains
    // the name again, so it is applied twice with that text.
    juce::StringPairArray settings;
    juce::StringArray settingOrder;
};

void printUsage()
{
    std::puts ("usage: lumenfold_host render [--plugin BUNDLE] [--in FILE] [--out FILE.wav] [--rate HZ]\n"
               "                             [--block N] [--channels 1|2] [--seconds S] [--set \"Name=text\"]...\n"
               "       lumenfold_host info [--plugin BUNDLE]\n"
               "       lumenfold_host screenshot [--plugin BUNDLE] --out FILE.png\n"
               "       lumenfold_host editor-timing [--plugin BUNDLE] [--runs N] (--help for more)\n"
               "BUNDLE defaults to ~/.vst3/Tarrow Lumenfold.vst3, or to this build's bundle until one is installed.\n"
               "Without --in a built-in test signal is rendered:\n"
               "a 1 kHz tone, a sine sweep, noise and drum-like bursts at -18 dBFS.");
}

// Scans from index 2 because args[0] is the program and args[1] the command; ranges are checked
// only after every option is read.
bool parse (const juce::StringArray& args, Options& options)
{
    for (int i = 2; i < args.size(); ++i)
    {
        const auto& key = args[i];
        // Consumes the following argument when there is one; a trailing flag gets an empty string,
        // so "--rate" last becomes 0 and fails the range check below.
        const auto next = [&]() -> juce::String { return i + 1 < args.size() ? args[++i] : juce::String(); };

        if (key == "--plugin") options.bundle = juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (next()));
        else if (key == "--in") options.input = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (key == "--out") options.output = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (key == "--rate") options.sampleRate = next().getDoubleValue();
        else if (key == "--block") options.blockSize = next().getIntValue();
        else if (key == "--channels") options.channels = next().getIntValue();
        else if (key == "--seconds") options.seconds = next().getDoubleValue();
        else if (key == "--set")
        {
            // Splits at the first "=", so "Mix=a=b" gives name "Mix" and text "a=b"; without "="
            // the whole text is the name and the value is empty.
            const auto pair = next();
            const auto name = pair.upToFirstOccurrenceOf ("=", false, false).trim();
            options.settings.set (name, pair.fromFirstOccurrenceOf ("=", false, false).trim());
            options.settingOrder.add (name);
        }
        else
        {
            std::fprintf (stderr, "unknown option %s\n", key.toRawUTF8());
            return false;
        }
    }

    // Limits: 8 kHz to 384 kHz, block sizes 1 to 65536, mono or stereo, and a positive length;
    // info and screenshot are held to these too.
    if (options.sampleRate < 8000.0 || options.sampleRate > 384000.0 || options.blockSize < 1
        || options.blockSize > 65536 || (options.channels != 1 && options.channels != 2) || options.seconds <= 0.0)
    {
        std::fputs ("invalid rate, block size, channel count or length\n", stderr);
        return false;
    }
    return true;
}

// A deterministic programme-like signal: tone, sweep, noise and percussive bursts.
juce::AudioBuffer<float> makeTestSignal (double rate, int channels, double seconds)
{
    // Truncates to whole samples: 48000 Hz for 6 s gives 288000.
    const auto length = (int) (rate * seconds);
    juce::AudioBuffer<float> audio (channels, length);
    // -18 dB is a gain of about 0.126; times the square root of two gives a peak near 0.178, so
    // each sine's RMS sits at -18 dBFS.
    const auto level = juce::Decibels::decibelsToGain (-18.0f) * juce::MathConstants<float>::sqrt2;
    // A fixed seed makes the noise section identical on every run, so renders can be compared.
    juce::Random random (20261212);
    double sweepPhase = 0.0;

    for (int n = 0; n < length; ++n)
    {
        const auto t = n / rate;
        const auto part = t / seconds;
        float left = 0.0f, right = 0.0f;

        // Fractions of the length pick the section; for 6 s that is tone to 1.2 s, sweep to 3.6 s,
        // noise to 4.8 s, then bursts.
        if (part < 0.2)
        {
            left = right = level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * t);
        }
        else if (part < 0.6)
        {
            // u runs 0 to 1 across the sweep, so the frequency rises exponentially from 20 Hz to
            // 20 kHz, passing about 632 Hz halfway.
            const auto u = (part - 0.2) / 0.4;
            const auto frequency = 20.0 * std::pow (1000.0, u);
            // Accumulating phase per sample keeps the waveform continuous as the frequency
            // changes; sin of 2π·f·t would jump.
            sweepPhase += 2.0 * juce::MathConstants<double>::pi * frequency / rate;
            left = level * (float) std::sin (sweepPhase);
            // Right at 0.8 times left, about 1.9 dB lower, gives the sweep a stereo difference.
            right = 0.8f * left;
        }
        else if (part < 0.8)
        {
            // Independent uniform noise per channel, peaking near 0.089.
            left = 0.5f * level * (random.nextFloat() * 2.0f - 1.0f);
            right = 0.5f * level * (random.nextFloat() * 2.0f - 1.0f);
        }
        else
        {
            // A burst every 0.25 s: a 60 Hz sine restarting at zero phase whose envelope falls to
            // about 0.05 after 0.1 s.
            const auto beat = std::fmod (t, 0.25);
            const auto envelope = (float) std::exp (-beat * 30.0);
            left = right = level * envelope * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * beat);
        }

        // With one channel the right-hand value is dropped.
        audio.setSample (0, n, left);
        if (channels > 1)
            audio.setSample (1, n, right);
    }
    return audio;
}

// Peak and RMS per channel in dBFS; the -150 floor prints a silent channel as -150 instead of
// minus infinity.
void printLevels (const char* label, const juce::AudioBuffer<float>& audio)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const auto peak = audio.getMagnitude (ch, 0, audio.getNumSamples());
        const auto rms = audio.getRMSLevel (ch, 0, audio.getNumSamples());
        std::printf ("  %-6s ch%d  peak %7.2f dBFS   rms %7.2f dBFS\n", label, ch + 1,
                     juce::Decibels::gainToDecibels (peak, -150.0f), juce::Decibels::gainToDecibels (rms, -150.0f));
    }
}

// Loads the plug-in at the options' rate and block size and lists its parameters numbered from 1,
// each default shown as the plug-in's own text.
int runInfo (const Options& options)
{
    juce::String error;
    auto plugin = loadPlugin (options.bundle, options.sampleRate, options.blockSize, error);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "could not load %s: %s\n", options.bundle.getFullPathName().toRawUTF8(), error.toRawUTF8());
        return 1;
    }

    const auto description = plugin->getPluginDescription();
    std::printf ("%s by %s, version %s, category %s\n", description.name.toRawUTF8(),
                 description.manufacturerName.toRawUTF8(), description.version.toRawUTF8(),
                 description.category.toRawUTF8());
    int index = 1;
    for (auto* parameter : plugin->getParameters())
        std::printf ("%2d  %-22s default %-14s steps %d\n", index++, parameter->getName (64).toRawUTF8(),
                     parameter->getText (parameter->getDefaultValue(), 64).toRawUTF8(), parameter->getNumSteps());
    return 0;
}

int runRender (const Options& options)
{
    juce::AudioBuffer<float> audio;
    auto rate = options.sampleRate;

    // A file replaces rate with the file's own, and its channel count and length take the place of
    // --channels and --seconds.
    if (options.input != juce::File())
    {
        if (! readAudioFile (options.input, audio, rate))
        {
            std::fprintf (stderr, "could not read %s\n", options.input.getFullPathName().toRawUTF8());
            return 1;
        }
    }
    else
    {
        audio = makeTestSignal (rate, options.channels, options.seconds);
    }

    juce::String error;
    auto plugin = loadPlugin (options.bundle, rate, options.blockSize, error);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "could not load %s: %s\n", options.bundle.getFullPathName().toRawUTF8(), error.toRawUTF8());
        return 1;
    }

    // One channel asks for mono, any other count for stereo, with input and output alike.
    const auto set = audio.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! plugin->setBusesLayout (layout))
    {
        std::fputs ("the plug-in refused the channel layout\n", stderr);
        return 1;
    }

    // Settings go in command-line order before prepareToPlay; the first unknown name stops the
    // render.
    for (auto& name : options.settingOrder)
        if (! setParameterFromText (*plugin, name, options.settings[name]))
        {
            std::fprintf (stderr, "no parameter named \"%s\"\n", name.toRawUTF8());
            return 1;
        }

    // Rate and block size are set before prepareToPlay, in the order a DAW uses.
    plugin->setRateAndBufferSizeDetails (rate, options.blockSize);
    plugin->prepareToPlay (rate, options.blockSize);
    // Let the plug-in's notices (a new latency, deferred parameter work) arrive, as a DAW's
    // message loop would before playback starts.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    // renderInPlace overwrites audio, so a copy keeps the input for the level report.
    const auto input = audio;
    const auto stats = renderInPlace (*plugin, audio, options.blockSize);
    plugin->releaseResources();

    if (! writeWavFile (options.output, audio, rate))
    {
        std::fprintf (stderr, "could not write %s\n", options.output.getFullPathName().toRawUTF8());
        return 1;
    }

    const auto description = plugin->getPluginDescription();
    // One block's length in seconds: 512 at 48 kHz is about 10.7 ms, so 100 µs per block reports
    // about 107 times real time.
    const auto blockSeconds = options.blockSize / rate;
    std::printf ("Plug-in   %s by %s, version %s (%s)\n", description.name.toRawUTF8(),
                 description.manufacturerName.toRawUTF8(), description.version.toRawUTF8(),
                 description.category.toRawUTF8());
    std::printf ("Bundle    %s\n", options.bundle.getFullPathName().toRawUTF8());
    std::printf ("Audio     %d ch, %.0f Hz, %d samples (%.2f s), blocks of %d\n", audio.getNumChannels(), rate,
                 audio.getNumSamples(), audio.getNumSamples() / rate, options.blockSize);
    std::printf ("Latency   %d samples\n", plugin->getLatencySamples());
    printLevels ("input", input);
    printLevels ("output", audio);
    std::printf ("Time      %.1f us per block (%.0fx real time)\n", stats.secondsPerBlock * 1e6,
                 stats.secondsPerBlock > 0.0 ? blockSeconds / stats.secondsPerBlock : 0.0);
    std::printf ("Wrote     %s\n", options.output.getFullPathName().toRawUTF8());
    return 0;
}

int runScreenshot (const Options& options)
{
    juce::String error;
    auto plugin = loadPlugin (options.bundle, options.sampleRate, options.blockSize, error);
    // error is filled by whichever step failed, loading or saving the picture.
    if (plugin == nullptr || ! saveEditorScreenshot (*plugin, options.output, error))
    {
        std::fprintf (stderr, "screenshot failed: %s\n", error.toRawUTF8());
        return 1;
    }
    std::printf ("Wrote %s\n", options.output.getFullPathName().toRawUTF8());
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // Sets up JUCE's message manager and GUI for the whole run; loading, the dispatch loop and
    // screenshots need it alive.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args (argv, argc);

    if (args.size() < 2 || args[1] == "--help" || args[1] == "-h")
    {
        printUsage();
        // Exit code 2 when no command is given, 0 when help was asked for.
        return args.size() < 2 ? 2 : 0;
    }

    // Dispatched before parse, which would reject its --runs option; it reads the raw arguments
    // itself.
    if (args[1] == "editor-timing")
        return runEditorTiming (args);

    Options options;
    if (! parse (args, options))
    {
        printUsage();
        return 2;
    }

    if (args[1] == "render") return runRender (options);
    if (args[1] == "info") return runInfo (options);
    if (args[1] == "screenshot") return runScreenshot (options);

    // An unknown command prints usage and exits with 2, the same as a bad option.
    printUsage();
    return 2;
}
