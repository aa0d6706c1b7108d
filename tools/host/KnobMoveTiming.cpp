#include "KnobMoveTiming.h"

#include "EditorTiming.h"
#include "HostedEditor.h"
#include "RealtimeAudio.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace tarrow::host
{
namespace
{
using Clock = std::chrono::steady_clock;

double secondsBetween (Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double> (to - from).count();
}

/** What the heartbeats found: each one's post time and how long it waited for the message loop.
    Written on the message thread only. */
struct Beats
{
    std::vector<std::pair<Clock::time_point, double>> delays; // posted, milliseconds waited
};

/** Posts a heartbeat to the message thread every millisecond until destroyed. */
class Heartbeat
{
public:
    explicit Heartbeat (std::shared_ptr<Beats> into)
        : beats (std::move (into)),
          thread ([this] { run(); })
    {
    }

    ~Heartbeat()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        while (running)
        {
            const auto posted = Clock::now();
            juce::MessageManager::callAsync (
                [b = beats, posted]
                { b->delays.emplace_back (posted, 1000.0 * secondsBetween (posted, Clock::now())); });
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    std::shared_ptr<Beats> beats;
    std::atomic<bool> running { true };
    std::thread thread;
};

/** The parameters a knob turns: those with more steps than a switch or a choice. */
std::vector<juce::AudioProcessorParameter*> knobParameters (juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> knobs;
    for (auto* parameter : plugin.getParameters())
        if (parameter->getNumSteps() > 3)
            knobs.push_back (parameter);
    return knobs;
}

/** The value automation gives knob i at t seconds after the moves began: a jump to a value of its
    own, then a sweep over most of the range, half a turn a second. */
float automatedValue (size_t i, double t)
{
    const auto phase = 2.3 * (double) i;
    return (float) (0.5 + 0.45 * std::sin (phase + juce::MathConstants<double>::pi * t));
}
} // namespace

bool measureKnobMoves (juce::AudioPluginInstance& plugin, const KnobMoveOptions& options, KnobMoveTimings& result,
                       juce::String& error)
{
    const auto knobs = knobParameters (plugin);
    if (knobs.empty())
    {
        error = "the plug-in has no continuous parameters";
        return false;
    }

    auto beats = std::make_shared<Beats>();
    std::atomic<double> movesBegin { -1.0 }; // seconds on the audio thread's clock, once known
    bool open = false;
    Clock::time_point shown;
    {
        // Automation written just before each block, as a DAW's audio thread does.
        const RealtimeAudio audio (plugin,
                                   [&] (juce::AudioBuffer<float>&, double seconds)
                                   {
            const auto begin = movesBegin.load();
            if (begin >= 0.0 && seconds >= begin)
                for (size_t i = 0; i < knobs.size(); ++i)
                    knobs[i]->setValue (automatedValue (i, seconds - begin));
        });

        HostedEditor editor (plugin, { 0, 0 }, 0);
        if (options.scale != 1.0f)
            editor.setScale (options.scale);
        shown = Clock::now();
        open = editor.isOpen();

        if (open)
        {
            movesBegin = secondsBetween (audio.startedAt(), shown) + options.moveAfterSeconds;
            const Heartbeat heartbeat (beats);
            runMessagesFor ((int) std::lround (options.untilSeconds * 1000.0));
        }
    }

    if (! open)
    {
        error = "the plug-in's editor could not be shown";
        return false;
    }

    result.knobs = (int) knobs.size();
    for (const auto& [posted, waited] : beats->delays)
    {
        const auto at = secondsBetween (shown, posted);
        if (options.verbose && waited >= 10.0)
            std::printf ("  a heartbeat posted at %7.1f ms waited %6.1f ms\n", 1000.0 * at, waited);
        if (at < options.moveAfterSeconds)
            result.openingHoldMs = juce::jmax (result.openingHoldMs, waited);
        else if (at < options.untilSeconds)
        {
            result.movingHoldMs = juce::jmax (result.movingHoldMs, waited);
            ++result.beats;
        }
    }
    return true;
}

} // namespace tarrow::host
