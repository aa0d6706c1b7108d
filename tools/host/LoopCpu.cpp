#include "LoopCpu.h"

#include "MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>

namespace tarrow::host
{
namespace
{
using Clock = std::chrono::steady_clock;

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1e-6
           + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec * 1e-6;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

/** What one thread of the process has used so far. */
struct ThreadUsage
{
    juce::String name;
    long long ticks = 0;               // CPU clock ticks (utime + stime)
    long long voluntarySwitches = 0;   // went to sleep and was woken
    long long involuntarySwitches = 0; // preempted
};

/** Each thread of the process by thread id. */
std::map<juce::String, ThreadUsage> threadUsage()
{
    const auto countAfter = [] (const juce::String& line)
    { return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue(); };
    std::map<juce::String, ThreadUsage> result;
    for (const auto& entry : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        ThreadUsage usage;
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        usage.name = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
        const auto rest = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), false);
        if (rest.size() > 13) // fields 14 and 15 of stat: utime, stime
            usage.ticks = rest[12].getLargeIntValue() + rest[13].getLargeIntValue();
        for (const auto& line : juce::StringArray::fromLines (entry.getChildFile ("status").loadFileAsString()))
        {
            if (line.startsWith ("voluntary_ctxt_switches:"))
                usage.voluntarySwitches = countAfter (line);
            else if (line.startsWith ("nonvoluntary_ctxt_switches:"))
                usage.involuntarySwitches = countAfter (line);
        }
        result[entry.getFileName()] = usage;
    }
    return result;
}

/** Context switches of all the process's threads so far: how often they went to sleep and were
    woken, and how often they were preempted. */
struct Switches
{
    long long voluntary = 0, involuntary = 0;
};

Switches contextSwitches()
{
    Switches total;
    for (const auto& [id, usage] : threadUsage())
    {
        total.voluntary += usage.voluntarySwitches;
        total.involuntary += usage.involuntarySwitches;
    }
    return total;
}

/** A small borderless window of the host's at the screen's top left, standing for its own
    interface. */
struct HostWindow final : juce::DocumentWindow
{
    HostWindow()
        : DocumentWindow ("Host", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
        setSize (100, 100);
        setTopLeftPosition (0, 0);
        setVisible (true);
    }
};
} // namespace

LoopCpu measureLoopCpu (double seconds, bool verbose)
{
    const auto wallStart = Clock::now();
    const auto cpuStart = processCpuSeconds();
    const auto threadStart = threadCpuSeconds();
    const auto threadsStart = threadUsage();
    const auto switchesStart = contextSwitches();
    runMessagesFor ((int) std::lround (seconds * 1000.0));
    const auto switchesEnd = contextSwitches();
    const auto wakeups = switchesEnd.voluntary - switchesStart.voluntary;
    const auto switches = wakeups + switchesEnd.involuntary - switchesStart.involuntary;

    if (verbose)
        for (const auto& [id, now] : threadUsage())
        {
            const auto before = threadsStart.count (id) > 0 ? threadsStart.at (id) : ThreadUsage();
            std::printf ("  idle thread %-8s %-16s %5lld ticks, %6lld voluntary and %5lld involuntary switches\n",
                         id.toRawUTF8(), now.name.toRawUTF8(), now.ticks - before.ticks,
                         now.voluntarySwitches - before.voluntarySwitches,
                         now.involuntarySwitches - before.involuntarySwitches);
        }

    const auto wall = std::chrono::duration<double> (Clock::now() - wallStart).count();
    return { 100.0 * (processCpuSeconds() - cpuStart) / wall, 100.0 * (threadCpuSeconds() - threadStart) / wall,
             (double) switches / wall, (double) wakeups / wall };
}

LoopCpu measureHostWindowCpu (double seconds, bool verbose)
{
    // Without a window manager (a bare virtual display) some window properties name atoms that
    // do not exist; Xlib's default handler would end the process for such harmless errors.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    HostWindow hostWindow;
    runMessagesFor (300);
    return measureLoopCpu (seconds, verbose);
}

} // namespace tarrow::host
