// Loads arbitrary bytes as a preset file, alternately as a dialog preset and as the user default
// (see loadPreset for what every input must pass).

#include "FuzzedProcessor.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tarrow::fuzz;
    static const auto scratch = juce::File::createTempFile ("trwp");
    stopOnProblem (loadPreset (processor(), scratch, data, size, (size % 2) == 1));
    return 0;
}
