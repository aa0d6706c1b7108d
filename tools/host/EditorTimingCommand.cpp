// The "editor-timing" command of lumenfold_host: how fast the editor opens through the VST3 host,
// what it costs while idle, and the memory with and without it. Each measurement runs in a fresh
// process (the first editor of a process also decodes the shared artwork); --runs N repeats it in
// N child processes and prints the medians.

#include "EditorTimingCommand.h"

#include "BusyCores.h"
#include "EditorTiming.h"
#include "KnobMoveTiming.h"
#include "LoopCpu.h"
#include "PlayingCpu.h"
#include "PluginHost.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace tarrow::host
{
namespace
{
// Marks the one result line a measuring process prints in every mode; measureInChildren finds a
// child's results by this prefix and strips it before reading the values, so printing and parsing
// must agree on it.
const char* const resultTag = "editor-timing:";

// One key of the result line: its printed name, its printf format and the EditorTimings member it
// reads through t.*member.
struct Field
{
    const char* name;
    const char* format;
    double EditorTimings::*member;
};

// The order of this table is the order of the result line and so, through measureInChildren's
// names list, the order of the medians. The decimals of each format also set the decimals the
// medians get: "%.2f" prints 0.37, and the median is printed with two decimals too.
const Field fields[] = {
    { "open_ms", "%.1f", &EditorTimings::openMs },
    { "create_ms", "%.1f", &EditorTimings::createMs },
    { "first_paint_ms", "%.1f", &EditorTimings::firstPaintMs },
    { "first_pixels_ms", "%.1f", &EditorTimings::firstPixelsMs },
    { "open_cpu_ms", "%.1f", &EditorTimings::openCpuMs },
    { "open_faults", "%.0f", &EditorTimings::openFaults },
    { "reopen_ms", "%.1f", &EditorTimings::reopenMs },
    { "idle_cpu_pct", "%.2f", &EditorTimings::idleCpuPercent },
    { "idle_msg_thread_pct", "%.2f", &EditorTimings::idleMessageThreadPercent },
    { "idle_baseline_pct", "%.2f", &EditorTimings::idleBaselinePercent },
    { "idle_editor_pct", "%.2f", &EditorTimings::idleEditorPercent },
    { "idle_switches_per_s", "%.0f", &EditorTimings::idleSwitchesPerSecond },
    { "idle_baseline_switches_per_s", "%.0f", &EditorTimings::idleBaselineSwitchesPerSecond },
    { "idle_editor_switches_per_s", "%.0f", &EditorTimings::idleEditorSwitchesPerSecond },
    { "idle_closed_pct", "%.2f", &EditorTimings::idleClosedPercent },
    { "idle_closed_switches_per_s", "%.0f", &EditorTimings::idleClosedSwitchesPerSecond },
    { "idle_wakeups_per_s", "%.0f", &EditorTimings::idleWakeupsPerSecond },
    { "idle_baseline_wakeups_per_s", "%.0f", &EditorTimings::idleBaselineWakeupsPerSecond },
    { "idle_closed_wakeups_per_s", "%.0f", &EditorTimings::idleClosedWakeupsPerSecond },
    { "rss_loaded_mb", "%.1f", &EditorTimings::rssLoadedMb },
    { "rss_editor_mb", "%.1f", &EditorTimings::rssEditorMb },
};

// Parsed from the command line by parse; one copy drives a whole measuring process.
struct CommandOptions
{
    juce::File bundle;
    // Above 1, this process only starts children, each given "--runs 1".
    int runs = 1;
    int busyCores = 0;
    EditorTimingOptions timing;
    bool keepHome = false;
    bool knobMoves = false;
    bool playing = false;
    // Separates an explicit --idle from the default of 10 s, because --playing uses 6 s unless
    // --idle was given.
    bool idleGiven = false;
    float scale = 1.0f;
};

// Printed by runEditorTiming whenever parse rejects the arguments.
void printUsage()
{
    std::puts ("usage: lumenfold_host editor-timing [--plugin BUNDLE] [--runs N] [--idle SECONDS] [--no-reopen]\n"
               "                                    [--busy N] [--keep-home] [--verbose] [--dump-frames DIR]\n"
               "                                    [--knob-moves [--scale S]] [--playing [--scale S]]\n"
               "Opens the editor in a window (an X display is needed, e.g. xvfb-run) and reports, per run:\n"
               "  open_ms         createEditor to the first complete picture on the screen\n"
               "  create_ms       createEditor and showing the window\n"
               "  first_paint_ms  from then until the finished picture is on the screen\n"
               "  first_pixels_ms from then until the window's pixels first change\n"
               "  open_cpu_ms     CPU time of all the process's threads from createEditor to the first\n"
               "                  complete picture (the screen watcher's own excluded); unlike the\n"
               "                  times it hardly changes with the machine's load\n"
               "  open_faults     minor page faults in that time: fresh memory the opening touched\n"
               "  reopen_ms       open_ms of a second editor in the same process\n"
               "  idle_cpu_pct    the process's CPU over the idle window (no audio), % of one core\n"
               "  idle_baseline_pct  the same for the host alone with a window open, before loading\n"
               "  idle_editor_pct the editor's share: idle_cpu_pct - idle_baseline_pct\n"
               "  idle_switches_per_s, idle_baseline_switches_per_s  the context switches of all\n"
               "                  threads per second in the two idle windows (wake-ups)\n"
               "  idle_editor_switches_per_s  the editor's share: the difference of the two\n"
               "  idle_closed_pct, idle_closed_switches_per_s  the plug-in loaded, its editor closed,\n"
               "                  beside a window of the host's (the processor's own share is\n"
               "                  this minus the baseline; the editor's alone is idle minus this)\n"
               "  idle_wakeups_per_s, idle_baseline_wakeups_per_s, idle_closed_wakeups_per_s  the\n"
               "                  voluntary switches alone (sleeps ended by a wake-up), which unlike\n"
               "                  preemptions do not grow when the machine is busy\n"
               "  rss_loaded_mb   resident memory with the plug-in loaded and prepared\n"
               "  rss_editor_mb   resident memory with the editor open\n"
               "--knob-moves measures instead how long the host's message loop is held while automation\n"
               "turns the knobs right after the editor opens (every continuous parameter moves from\n"
               "0.7 s after the window was shown, audio running in real time), until 2 s:\n"
               "  opening_hold_ms the longest hold before the knobs move (the first paint)\n"
               "  moving_hold_ms  the longest hold while they move: how long the editor, and the\n"
               "                  host's whole interface, stood still at worst\n"
               "  --scale S gives the editor the host's content scale S as it opens (1.25 for 125 %)\n"
               "--playing measures instead what the editor costs while audio plays: a tone whose level\n"
               "keeps moving (so the meters move) runs through the plug-in in real time, first with the\n"
               "editor closed, then open (at --scale S), each for --idle SECONDS (6 by default):\n"
               "  playing_closed_pct the whole process's CPU, % of one core, editor closed (a host window\n"
               "                  open): the host's loop and the audio\n"
               "  playing_open_pct the same with the editor open\n"
               "  playing_editor_pct the editor's share: playing_open_pct - playing_closed_pct\n"
               "  playing_msg_thread_pct the host's message thread alone, editor open\n"
               "--busy N keeps N cores busy through each run (N processes spinning), as a playing session\n"
               "does: on an 8-core machine --busy 6 leaves two cores to the host and the plug-in.\n"
               "Each run is a fresh process with an empty home folder (so no remembered settings) unless\n"
               "--keep-home. BUNDLE defaults to the bundle of this build.");
}

// Reads the options after the first two arguments. Returns false on an unknown option or an
// out-of-range value, which makes runEditorTiming print the usage and exit with 2.
bool parse (const juce::StringArray& args, CommandOptions& options)
{
#ifdef LUMENFOLD_DEFAULT_BUNDLE
    // A default bundle from the build, replaced by any --plugin.
    options.bundle = juce::File (LUMENFOLD_DEFAULT_BUNDLE);
#endif
    for (int i = 2; i < args.size(); ++i)
    {
        const auto& key = args[i];
        // Consumes the following argument, so the loop skips it. An option at the very end gets an
        // empty string, which reads as 0 and then fails the checks below for --runs, --idle and
        // --scale.
        const auto next = [&]() -> juce::String { return i + 1 < args.size() ? args[++i] : juce::String(); };

        // A relative bundle or dump path is taken from the current working directory.
        if (key == "--plugin") options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (key == "--runs") options.runs = next().getIntValue();
        else if (key == "--busy")
            options.busyCores = next().getIntValue();
        else if (key == "--idle")
        {
            options.timing.idleSeconds = next().getDoubleValue();
            options.idleGiven = true;
        }
        else if (key == "--no-reopen") options.timing.reopen = false;
        else if (key == "--keep-home") options.keepHome = true;
        else if (key == "--knob-moves")
            options.knobMoves = true;
        else if (key == "--playing")
            options.playing = true;
        else if (key == "--scale")
            options.scale = next().getFloatValue();
        else if (key == "--verbose") options.timing.verbose = true;
        else if (key == "--dump-frames") options.timing.dumpFolder = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else
        {
            std::fprintf (stderr, "unknown option %s\n", key.toRawUTF8());
            return false;
        }
    }
    // A non-numeric value reads as 0 and fails here: for example, "--idle abc" gives 0.0 and
    // "--runs x" gives 0.
    return options.runs >= 1 && options.timing.idleSeconds > 0.0 && options.busyCores >= 0 && options.scale > 0.0f;
}

// Builds "editor-timing: open_ms=… … frames=N", each value in its own field's format.
juce::String formatResult (const EditorTimings& t)
{
    juce::String line (resultTag);
    for (const auto& field : fields)
    {
        char value[64];
        std::snprintf (value, sizeof (value), field.format, t.*(field.member));
        line << " " << field.name << "=" << value;
    }
    // framesSeen is an int, so it is added here rather than through the table of double members.
    return line << " frames=" << t.framesSeen;
}

// One measurement in this process. The steps run in this order: a fresh home folder, the busy
// cores, the host-alone baseline, then loading and preparing the plug-in, one of the three
// measurements, the release, and the home folder's removal. Returns the exit code: 0 with a result
// line on stdout, or 1 with a message on stderr.
int measureOnce (const CommandOptions& options)
{
    // The random 64-bit suffix keeps repeated runs from sharing or reusing a folder.
    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("lumenfold-editor-timing-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
    if (! options.keepHome)
    {
        home.createDirectory();
        // With HOME pointing at an empty folder, the plug-in finds no settings from earlier runs.
        // With --keep-home the folder is neither made nor deleted.
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    // Started before anything is measured, the baseline included.
    const BusyCores busy (options.busyCores);
    // Fails before anything is measured if fewer spinning processes started than were asked for.
    if (busy.size() < options.busyCores)
    {
        std::fputs ("editor-timing failed: could not start the busy processes\n", stderr);
        return 1;
    }

    EditorTimings timings;
    KnobMoveTimings knobTimings;
    PlayingCpu playingCpu;
    // The baseline is measured only for the default measurement, and before the plug-in is loaded,
    // so it covers the host's window alone.
    if (! options.knobMoves && ! options.playing)
    {
        const auto hostIdle = measureHostWindowCpu (options.timing.idleSeconds);
        timings.idleBaselinePercent = hostIdle.processPercent;
        timings.idleBaselineSwitchesPerSecond = hostIdle.switchesPerSecond;
        timings.idleBaselineWakeupsPerSecond = hostIdle.wakeupsPerSecond;
    }

    juce::String error;
    // The same 48 kHz rate and 512-sample block are given to the load, to the processor's details
    // and to prepareToPlay.
    auto plugin = loadPlugin (options.bundle, 48000.0, 512, error);
    bool ok = plugin != nullptr;

    if (ok)
    {
        plugin->setRateAndBufferSizeDetails (48000.0, 512);
        plugin->prepareToPlay (48000.0, 512);
        // --playing uses its own default duration of 6 s unless --idle was given.
        if (options.playing)
            ok = measurePlayingCpu (*plugin, { options.idleGiven ? options.timing.idleSeconds : 6.0, options.scale },
                                    playingCpu, error);
        else if (options.knobMoves)
            ok = measureKnobMoves (*plugin, { 0.7, 2.0, options.timing.verbose, options.scale }, knobTimings, error);
        else
            ok = measureEditor (*plugin, options.timing, timings, error);
        // The plug-in is released and destroyed before its home folder is removed, whether or not
        // the measurement succeeded.
        plugin->releaseResources();
        plugin.reset();
    }

    if (! options.keepHome)
        home.deleteRecursively();

    // The error is reported only after the cleanup, so a failed run leaves no temporary folder
    // behind.
    if (! ok)
    {
        std::fprintf (stderr, "editor-timing failed: %s\n", error.toRawUTF8());
        return 1;
    }
    // Each mode prints a differently shaped line under the same tag, so measureInChildren can take
    // medians of whichever keys appear.
    if (options.playing)
        std::printf ("%s playing_closed_pct=%.1f playing_open_pct=%.1f playing_editor_pct=%.1f "
                     "playing_msg_thread_pct=%.1f\n",
                     resultTag, playingCpu.closedPercent, playingCpu.openPercent, playingCpu.editorPercent,
                     playingCpu.messageThreadPercent);
    else if (options.knobMoves)
        std::printf ("%s opening_hold_ms=%.1f moving_hold_ms=%.1f knobs=%d beats=%d\n", resultTag,
                     knobTimings.openingHoldMs, knobTimings.movingHoldMs, knobTimings.knobs, knobTimings.beats);
    else
        std::puts (formatResult (timings).toRawUTF8());
    return 0;
}

// Works on a sorted copy. For example, {3, 1, 2} gives 2 and {4, 1, 3, 2} gives 0.5 × (2 + 3) =
// 2.5. No values give 0.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

// Runs the command options.runs times, each time in a child process started from this executable,
// and prints each run's line and then the medians per key. Returns 1 at the first child that
// cannot start, fails or prints no result line.
int measureInChildren (const juce::StringArray& args, const CommandOptions& options)
{
    std::map<juce::String, std::vector<double>> collected;
    juce::StringArray names;              // in the order the first run gave them
    std::map<juce::String, int> decimals; // as the first run printed them

    for (int run = 0; run < options.runs; ++run)
    {
        juce::StringArray childArgs { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName() };
        // The arguments are passed on unchanged. The "--runs 1" appended after them wins because
        // parse keeps the last value it reads.
        for (int i = 1; i < args.size(); ++i)
            childArgs.add (args[i]);
        childArgs.add ("--runs");
        childArgs.add ("1");

        juce::ChildProcess child;
        if (! child.start (childArgs, juce::ChildProcess::wantStdOut))
        {
            std::fputs ("could not start a measuring process\n", stderr);
            return 1;
        }
        // Reads until the child closes its output, then waits for it to exit for at most 120 s.
        const auto output = child.readAllProcessOutput();
        child.waitForProcessToFinish (120000);

        juce::String line;
        // If several lines carry the tag, the last one is kept.
        for (const auto& l : juce::StringArray::fromLines (output))
            if (l.startsWith (resultTag))
                line = l;

        if (line.isEmpty() || child.getExitCode() != 0)
        {
            std::fprintf (stderr, "run %d failed:\n%s\n", run + 1, output.toRawUTF8());
            return 1;
        }
        // Each run is printed and flushed as soon as it ends, so progress shows during long
        // series.
        std::printf ("run %d  %s\n", run + 1, line.fromFirstOccurrenceOf (resultTag, false, false).trim().toRawUTF8());
        std::fflush (stdout);

        // Each token is "name=value", split at the first '='.
        for (const auto& token :
             juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (resultTag, false, false).trim(), false))
        {
            const auto name = token.upToFirstOccurrenceOf ("=", false, false);
            const auto value = token.fromFirstOccurrenceOf ("=", false, false);
            // The first run to print a name fixes its position and its decimals. For example,
            // "123.4" gives 1 decimal and "57" gives 0.
            if (names.addIfNotAlreadyThere (name))
                decimals[name] = value.containsChar ('.') ? value.fromFirstOccurrenceOf (".", false, false).length()
                                                          : 0;
            collected[name].push_back (value.getDoubleValue());
        }
    }

    std::printf ("median of %d %s", options.runs, resultTag);
    for (const auto& name : names)
        std::printf (" %s=%.*f", name.toRawUTF8(), decimals[name], median (collected[name]));
    std::printf ("\n");
    return 0;
}
} // namespace

// Entry point of the command. A single run measures in this process; more runs go through child
// processes.
int runEditorTiming (const juce::StringArray& args)
{
    CommandOptions options;
    if (! parse (args, options))
    {
        printUsage();
        return 2;
    }
    return options.runs > 1 ? measureInChildren (args, options) : measureOnce (options);
}

} // namespace tarrow::host
