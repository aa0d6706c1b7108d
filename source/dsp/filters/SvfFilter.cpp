/*
 * setCutoff turns a cutoff into the integrator gains a1 to a3, and processHighPass uses them for
 * each sample while updating the two integrator states.
 */
#include "dsp/filters/SvfFilter.h"

#include <algorithm>
#include <cmath>

namespace tarrow
{

void SvfFilter::setCutoff (double cutoffHz, double sampleRate) noexcept
{
    const auto fc = cutoffHz < 1.0 || ! std::isfinite (cutoffHz) ? 1.0 : std::min (cutoffHz, 0.45 * sampleRate);
    // tan prewarps the cutoff so the digital response lands on fc exactly.
    g = std::tan (3.14159265358979323846 * fc / sampleRate);
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

double SvfFilter::processHighPass (double x) noexcept
{
    const auto diff = x - ic2eq;
    const auto band = a1 * ic1eq + a2 * diff;
    const auto low = ic2eq + a2 * ic1eq + a3 * diff;
    const auto high = x - k * band - low;
    ic1eq = 2.0 * band - ic1eq;
    ic2eq = 2.0 * low - ic2eq;
    return high;
}

} // namespace tarrow
