/*
 * Compile-time checks on the routing table, plus the two run-time lookups. replayIsComplete
 * requires the replay positions in use to number numReplayed and each position to map back to the
 * route holding it. everyBandValueHasARoute requires each band and channel to have a frequency
 * route, gain and Q routes exactly for bands 2 and up, no route for EqField::none, and a total
 * equal to the eqBand routes. A table edit that breaks either check stops the build.
 */
#include "processor/ParameterRouting.h"

namespace tarrow
{
namespace
{
constexpr bool replayIsComplete()
{
    const auto order = ParameterRouting::replayed();
    int positions = 0;
    for (const auto& route : ParameterRouting::routes)
        positions += route.replayPosition >= 0 ? 1 : 0;
    for (size_t i = 0; i < order.size(); ++i)
        if (ParameterRouting::routes[(size_t) order[i]].replayPosition != (int) i)
            return false;
    return positions == ParameterRouting::numReplayed;
}

constexpr bool everyBandValueHasARoute()
{
    int bandRoutes = 0;
    for (const auto& route : ParameterRouting::routes)
        bandRoutes += route.action == ParameterAction::eqBand ? 1 : 0;

    int found = 0;
    for (int band = 0; band < ParameterRouting::numBands; ++band)
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto& fields = ParameterRouting::bandRoutes[(size_t) band][(size_t) channel];
            const auto hasGainAndQ = band >= 2;
            if (fields[(size_t) EqField::frequency] < 0 || (fields[(size_t) EqField::gain] >= 0) != hasGainAndQ
                || (fields[(size_t) EqField::q] >= 0) != hasGainAndQ || fields[(size_t) EqField::none] >= 0)
                return false;
            found += hasGainAndQ ? 3 : 1;
        }
    return found == bandRoutes;
}

static_assert (replayIsComplete(), "every replay position is taken exactly once");
static_assert (everyBandValueHasARoute(), "every band value of both channels has exactly one route");
} // namespace

int ParameterRouting::findByText (const juce::String& id) noexcept
{
    for (int i = 0; i < numRoutes; ++i)
        if (id == routes[(size_t) i].id)
            return i;
    return -1;
}

const juce::StringArray& ParameterRouting::listenedIds()
{
    // Built on the first call from the table in registration order; later calls return the same
    // array.
    static const juce::StringArray ids = []
    {
        juce::StringArray list;
        for (const auto& route : routes)
            list.add (route.id);
        return list;
    }();
    return ids;
}

} // namespace tarrow
