/*
 * Each route gets its own listener that holds the route index, so a change reaches the owner's
 * handler by index. The constructor caches each route's raw value and parameter and registers
 * listeners in table order. The destructor removes them by the same index, so listeners must hold
 * exactly one entry per route.
 */
#include "processor/ParameterRouter.h"

namespace tarrow
{

/** Listens to one parameter and knows its route. */
class ParameterRouter::RouteListener final : public juce::AudioProcessorValueTreeState::Listener
{
public:
    RouteListener (const ParameterRouter& ownerIn, int routeIn) : owner (ownerIn), route (routeIn) {}

    void parameterChanged (const juce::String&, float newValue) override { owner.handler (route, newValue); }

private:
    const ParameterRouter& owner;
    const int route;
};

ParameterRouter::ParameterRouter (juce::AudioProcessorValueTreeState& stateIn, Handler handlerIn)
    : state (stateIn), handler (std::move (handlerIn))
{
    listeners.reserve (ParameterRouting::routes.size());
    for (int route = 0; route < ParameterRouting::numRoutes; ++route)
    {
        const auto* id = ParameterRouting::routes[(size_t) route].id;
        auto* raw = state.getRawParameterValue (id);
        jassert (raw != nullptr); // every routed ID is one of the layout's
        // When an ID is missing, the route reads missingValue, which stays 0, so value() never
        // dereferences null once the assert is compiled out.
        values[(size_t) route] = raw != nullptr ? raw : &missingValue;
        parameters[(size_t) route] = state.getParameter (id);

        listeners.push_back (std::make_unique<RouteListener> (*this, route));
        state.addParameterListener (id, listeners.back().get());
    }
}

ParameterRouter::~ParameterRouter()
{
    for (int route = 0; route < ParameterRouting::numRoutes; ++route)
        state.removeParameterListener (ParameterRouting::routes[(size_t) route].id, listeners[(size_t) route].get());
}

} // namespace tarrow
