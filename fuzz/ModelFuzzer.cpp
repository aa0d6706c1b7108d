// Feeds arbitrary bytes to the WaveNet model loader (see loadWaveNetModel for what every input must
// pass).

#include "ModelEntries.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tarrow::fuzz;
    stopOnProblem (loadWaveNetModel (data, size));
    return 0;
}
