#pragma once

#include "dsp/simd/DoublePair.h"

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

    /** Two filters' coefficients and states in register lanes (left lane = first filter) for one
        run over both channels; each lane gives exactly what processHighPass gives on its own. */
    class Lanes
    {
    public:
        Lanes (const SvfFilter& left, const SvfFilter& right) noexcept
            : k (DoublePair::of (left.k, right.k)), a1 (DoublePair::of (left.a1, right.a1)),
              a2 (DoublePair::of (left.a2, right.a2)), a3 (DoublePair::of (left.a3, right.a3)),
              ic1eq (DoublePair::of (left.ic1eq, right.ic1eq)), ic2eq (DoublePair::of (left.ic2eq, right.ic2eq))
        {
        }

        DoublePair processHighPass (DoublePair x) noexcept
        {
            const auto two = DoublePair::broadcast (2.0);
            const auto diff = x - ic2eq;
            const auto band = a1 * ic1eq + a2 * diff;
            const auto low = ic2eq + a2 * ic1eq + a3 * diff;
            const auto high = x - k * band - low;
            ic1eq = two * band - ic1eq;
            ic2eq = two * low - ic2eq;
            return high;
        }

        /** Writes the states back; the right lane only when it ran a real channel. */
        void store (SvfFilter& left, SvfFilter* right) const noexcept
        {
            left.ic1eq = ic1eq.left();
            left.ic2eq = ic2eq.left();
            if (right != nullptr)
            {
                right->ic1eq = ic1eq.right();
                right->ic2eq = ic2eq.right();
            }
        }

    private:
        DoublePair k, a1, a2, a3, ic1eq, ic2eq;
    };

    double g = 0.0;
    const double k = 1.4142135623730951;
    double a1 = 0.0, a2 = 0.0, a3 = 0.0;
    double ic1eq = 0.0, ic2eq = 0.0;
};

} // namespace tarrow
