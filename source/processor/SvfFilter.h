#pragma once

namespace tarrow
{

/** Topology-preserving state-variable high-pass (Butterworth damping) for the low end clean
    filter: it shapes only what the drive models see, never the dry signal. */
class SvfFilter
{
public:
    /** Cutoff raised to 1 Hz and limited to 0.45 x the rate; the integrator states are kept. */
    void setCutoff (double cutoffHz, double sampleRate) noexcept;

    double processHighPass (double x) noexcept;

    void reset() noexcept { ic1eq = ic2eq = 0.0; }

    double g = 0.0;
    const double k = 1.4142135623730951;
    double a1 = 0.0, a2 = 0.0, a3 = 0.0;
    double ic1eq = 0.0, ic2eq = 0.0;
};

} // namespace tarrow
