#pragma once

#include "dsp/shaper/ClipperModel.h"
#include "dsp/shaper/ShaperLUT.h"
#include "dsp/wavenet/WaveNetModel.h"

#include <memory>

namespace tarrow
{

/** The read-only data of the nonlinear section that every instance of the process shares: the
    waveshaper tables, the clipper fit and the four WaveNet models, each parsed from its embedded
    resource once, by the first instance that asks, and kept while the process runs. Any thread. */
class EmbeddedModels
{
public:
    /** The four waveshaper tables [Mic, Line][L, R]; a copy shares them. A table that does not
        load stays empty. */
    static const ShaperLUT& shaperTables();

    /** The clipper fit, or the construction defaults when it does not load. */
    static const ClipperModel& clipperFit();

    /** The model of an input (0 Mic, 1 Line) and channel (0 L, 1 R), or nullptr when it does not
        load (the next call tries again). */
    static std::shared_ptr<const WaveNetModel> waveNetModel (int input, int channel);
};

} // namespace tarrow
