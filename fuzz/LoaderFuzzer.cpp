// Feeds arbitrary bytes to both model loaders (see loadShaperAndClipper for what every input must
// pass).

#include "LoaderEntries.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tarrow::fuzz;
    stopOnProblem (loadShaperAndClipper (data, size));
    return 0;
}
