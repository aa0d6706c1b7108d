/*
 * Builds the snap lists, in Hz, for the six frequency knobs by copying the fixed EQDetents tables
 * into vectors of double. The high-pass list gets its off position 0 added at the front. The
 * low-pass list gets its off position 24000 added at the end.
 */
#include "ui/EQKnobDetents.h"

#include "dsp/eq/EQDetents.h"

namespace tarrow
{

namespace
{
    template <typename Array>
    std::vector<double> toDoubles (const Array& detents)
    {
        return { detents.begin(), detents.end() };
    }
} // namespace

std::vector<double> makeHpfDetents()
{
    auto list = toDoubles (EQDetents::hpf);
    list.insert (list.begin(), 0.0);
    return list;
}

std::vector<double> makeLpfDetents()
{
    auto list = toDoubles (EQDetents::lpf);
    list.push_back (24000.0);
    return list;
}

std::vector<double> makeLfDetents() { return toDoubles (EQDetents::lf); }
std::vector<double> makeLmfDetents() { return toDoubles (EQDetents::lmf); }
std::vector<double> makeHmfDetents() { return toDoubles (EQDetents::hmf); }
std::vector<double> makeHfDetents() { return toDoubles (EQDetents::hf); }

} // namespace tarrow
