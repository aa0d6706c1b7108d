#pragma once

#include "processor/ParameterRouting.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace tarrow
{

/** Ties the routing table to a parameter tree. Each route's raw value and parameter are looked
    up once, here, and each route gets a listener of its own that hands a change on with the
    route's index: a change from the host reaches the handler without a string being built,
    compared or looked up on its way. */
class ParameterRouter
{
public:
    /** Called on the thread that changed the parameter. */
    using Handler = std::function<void (int route, float newValue)>;

    ParameterRouter (juce::AudioProcessorValueTreeState& state, Handler handler);
    ~ParameterRouter();

    /** The raw (plain) value of a route's parameter; 0 for a parameter the tree lacks. */
    float value (int route) const noexcept { return values[(size_t) route]->load (std::memory_order_relaxed); }

    /** "On" as the change handler reads a switch: raw value above 0.5. */
    bool isOn (int route) const noexcept { return value (route) > 0.5f; }

    /** The raw value of one value of an equaliser band; 0 where the band has no such value. */
    float bandValue (int band, EqField field, int channel) const noexcept
    {
        const auto route = ParameterRouting::bandRoutes[(size_t) band][(size_t) channel][(size_t) field];
        return route >= 0 ? value (route) : 0.0f;
    }

    /** The parameter of a route, or nullptr when the tree lacks it. */
    juce::RangedAudioParameter* parameter (int route) const noexcept { return parameters[(size_t) route]; }

private:
    class RouteListener;

    juce::AudioProcessorValueTreeState& state;
    Handler handler;
    std::array<std::atomic<float>*, ParameterRouting::numRoutes> values {};
    std::array<juce::RangedAudioParameter*, ParameterRouting::numRoutes> parameters {};
    std::vector<std::unique_ptr<RouteListener>> listeners;
    std::atomic<float> missingValue { 0.0f };

    JUCE_DECLARE_NON_COPYABLE (ParameterRouter)
};

} // namespace tarrow
