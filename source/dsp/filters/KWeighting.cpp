#include "dsp/filters/KWeighting.h"

#include <cmath>

namespace tarrow
{

void KWeighting::prepare (double sampleRate)
{
    using Coefficients = juce::dsp::IIR::ArrayCoefficients<double>;
    const auto shelf = Coefficients::makeHighShelf (sampleRate, 1500.0, 0.707107, std::pow (10.0, 0.2));
    const auto highPass = Coefficients::makeHighPass (sampleRate, 60.0, 0.5);

    for (auto& stages : filters)
    {
        *stages[0].coefficients = shelf;
        *stages[1].coefficients = highPass;
        // The order changes from the identity's, so this is where the state is resized.
        stages[0].reset();
        stages[1].reset();
    }
}

void KWeighting::reset() noexcept
{
    for (auto& stages : filters)
        for (auto& filter : stages)
            filter.reset();
}

} // namespace tarrow
