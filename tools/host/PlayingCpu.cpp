#include "PlayingCpu.h"

#include "HostedEditor.h"
#include "MessageLoop.h"
#include "RealtimeAudio.h"

#include <X11/Xlib.h>
#include <sys/resource.h>

#include <ctime>

namespace tarrow::host
{
namespace
{
using Clock = std::chrono::steady_clock;

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1e-6 + (double) usage.ru_stime.tv_sec
           + (double) usage.ru_stime.tv_usec * 1e-6;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

struct Cpu
{
    double processPercent = 0.0, messageThreadPercent = 0.0;
};

/** The process's and this thread's CPU, in % of one core, while the message loop runs. */
Cpu cpuWhileRunning (double seconds)
{
    const auto wallStart = Clock::now();
    const auto processStart = processCpuSeconds();
    const auto threadStart = threadCpuSeconds();
    runMessagesFor ((int) std::lround (seconds * 1000.0));
    const auto wall = std::chrono::duration<double> (Clock::now() - wallStart).count();
    return { 100.0 * (processCpuSeconds() - processStart) / wall, 100.0 * (threadCpuSeconds() - threadStart) / wall };
}

/** A small window of the host's, standing for its own interface while the editor is closed. */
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

bool measurePlayingCpu (juce::AudioPluginInstance& plugin, const PlayingCpuOptions& options, PlayingCpu& result,
                        juce::String& error)
{
    constexpr int settleMs = 1500; // the editor's first paints, the artwork decoded on workers
    // Without a window manager (a bare virtual display) some window properties name atoms that
    // do not exist; Xlib's default handler would end the process for such harmless errors.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    const RealtimeAudio audio (plugin, RealtimeAudio::movingTone (plugin.getSampleRate() > 0.0 ? plugin.getSampleRate()
                                                                                               : 48000.0));
    {
        HostWindow hostWindow;
        runMessagesFor (500);
        result.closedPercent = cpuWhileRunning (options.seconds).processPercent;
    }

    HostedEditor editor (plugin, { 0, 0 }, 0);
    if (! editor.isOpen())
    {
        error = "the plug-in's editor could not be shown";
        return false;
    }
    if (options.scale != 1.0f)
        editor.setScale (options.scale);
    runMessagesFor (settleMs);

    const auto open = cpuWhileRunning (options.seconds);
    result.openPercent = open.processPercent;
    result.messageThreadPercent = open.messageThreadPercent;
    result.editorPercent = result.openPercent - result.closedPercent;
    return true;
}

} // namespace tarrow::host
