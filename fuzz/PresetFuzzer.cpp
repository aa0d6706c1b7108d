// Loads arbitrary bytes as a preset file, alternately as a dialog preset and as the user default.
// A file that is refused changes nothing; whatever loads leaves everything in range, and the
// protected parameters of a dialog load keep their values.

#include "FuzzedProcessor.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tarrow::fuzz;
    auto& p = processor();

    static const auto file = juce::File::createTempFile ("trwp");
    file.replaceWithData (data, size);

    const auto before = chunkOf (p);
    const auto counter = p.stateChangeCounter.load();
    const auto oversample = p.apvts.getRawParameterValue ("oversample")->load();
    const bool asUserDefault = (size % 2) == 1;

    p.loadPresetFile (file, asUserDefault);

    if (p.stateChangeCounter.load() == counter)
        check (chunkOf (p) == before);
    if (! asUserDefault)
        check (p.apvts.getRawParameterValue ("oversample")->load() == oversample);
    checkSane (p);
    return 0;
}
