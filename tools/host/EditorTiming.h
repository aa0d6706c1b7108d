#pragma once

#include "MessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tarrow::host
{

/** What opening the plug-in's editor costs, seen from the host: how long until the window shows
    its finished picture, what the open editor costs while nothing plays, and the memory the
    process holds with the plug-in loaded and with the editor open. */
struct EditorTimings
{
    double createMs = 0.0;     // createEditor plus showing the window (the host's own calls)
    double firstPaintMs = 0.0; // from the end of that until the finished picture is on the screen
    double openMs = 0.0;       // createMs + firstPaintMs: create to first complete paint
    double firstPixelsMs = 0.0; // from the end of create until the window's pixels first changed
    double openCpuMs = 0.0;     // CPU time the process spent from create to the first complete paint
    double openFaults = 0.0;    // minor page faults in that time (fresh memory the opening touched)
    int framesSeen = 0;        // distinct pictures the window showed until it settled
    double reopenMs = -1.0;    // the same create-to-complete time for a second editor in the process
    double idleCpuPercent = 0.0;  // the whole process's CPU time over the idle window, % of one core
    double idleMessageThreadPercent = 0.0; // the message thread's share of that
    double idleBaselinePercent = 0.0; // the host alone with a window open, before loading the plug-in
    double idleEditorPercent = 0.0;   // what the open editor adds: idleCpuPercent - idleBaselinePercent
    double idleSwitchesPerSecond = 0.0;  // context switches of all threads per second, editor idle
    double idleBaselineSwitchesPerSecond = 0.0; // the same for the host alone
    double idleEditorSwitchesPerSecond = 0.0;   // what the open editor adds: idle - baseline
    double idleClosedPercent = 0.0;           // the plug-in loaded and prepared, its editor closed (a host window open)
    double idleClosedSwitchesPerSecond = 0.0; // the same in context switches per second
    // Voluntary context switches only (a thread went to sleep and was woken), which a busy machine
    // does not add to as it does preemptions: editor open, host alone, editor closed.
    double idleWakeupsPerSecond = 0.0, idleBaselineWakeupsPerSecond = 0.0, idleClosedWakeupsPerSecond = 0.0;
    double rssLoadedMb = 0.0;  // resident memory with the plug-in loaded and prepared, no editor
    double rssEditorMb = 0.0;  // resident memory with the editor open, after the idle window
};

struct EditorTimingOptions
{
    double idleSeconds = 10.0;
    bool reopen = true;
    bool verbose = false;
    juce::File dumpFolder; // when set, every picture the first editor showed is saved there
};

/** Opens the plug-in's editor in a real window, watches the screen (from a second X connection on
    its own thread) until the picture settles, then leaves the editor idle for a while and reads
    the process's CPU time and memory. The plug-in must be loaded and prepared; no audio is
    processed. Needs an X display (xvfb-run). Fills every field but the baseline's. Returns false
    with an error when the editor cannot be shown or the screen cannot be read. */
bool measureEditor (juce::AudioPluginInstance& plugin, const EditorTimingOptions& options, EditorTimings& result,
                    juce::String& error);

/** The process's resident memory in MB (VmRSS), 0 where it cannot be read. */
double residentMemoryMb();

} // namespace tarrow::host
