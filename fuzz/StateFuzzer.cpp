// Feeds arbitrary bytes to setStateInformation (see restoreChunk for what every input must pass).

#include "FuzzedProcessor.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tarrow::fuzz;
    stopOnProblem (restoreChunk (processor(), data, size));
    return 0;
}
