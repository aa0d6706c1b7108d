/*
 * Builds EmbeddedModels' shared data from the embedded JSON resources. The shaper tables and the
 * clipper fit live in function-local statics whose initialisation the language runs once, even
 * when threads race. Every later call therefore returns that same object, whether or not it
 * loaded. The WaveNet models instead sit in a mutex-guarded cache that each call fills lazily, and
 * a failed parse is retried on the next request.
 */
#include "processor/EmbeddedModels.h"

#include <BinaryData.h>

#include <array>
#include <mutex>
#include <string>

namespace tarrow
{

namespace
{
std::string resourceText (const char* name)
{
    // A missing or empty resource yields an empty string, which the loaders are left to reject.
    int size = 0;
    const auto* data = BinaryData::getNamedResource (name, size);
    return data != nullptr && size > 0 ? std::string (data, (size_t) size) : std::string();
}
} // namespace

const ShaperLUT& EmbeddedModels::shaperTables()
{
    static const ShaperLUT tables = []
    {
        ShaperLUT loaded;
        // The two numbers are the input (0 Mic, 1 Line) and the channel (0 L, 1 R), the [Mic,
        // Line][L, R] order the header documents.
        loaded.loadFromJson (resourceText ("MicIn_L_lut_json"), 0, 0);
        loaded.loadFromJson (resourceText ("MicIn_R_lut_json"), 0, 1);
        loaded.loadFromJson (resourceText ("LineIn_L_lut_json"), 1, 0);
        loaded.loadFromJson (resourceText ("LineIn_R_lut_json"), 1, 1);
        return loaded;
    }();
    return tables;
}

const ClipperModel& EmbeddedModels::clipperFit()
{
    static const ClipperModel fit = []
    {
        ClipperModel loaded;
        loaded.loadFromJson (resourceText ("clipper_fit_asym_json"));
        return loaded;
    }();
    return fit;
}

std::shared_ptr<const WaveNetModel> EmbeddedModels::waveNetModel (int input, int channel)
{
    static constexpr const char* names[2][2] = { { "wavenet_mic_small_l_json", "wavenet_mic_small_r_json" },
                                                 { "wavenet_line_small_l_json", "wavenet_line_small_r_json" } };
    static std::mutex lock;
    static std::array<std::array<std::shared_ptr<const WaveNetModel>, 2>, 2> models;

    // Checked before indexing the fixed 2 x 2 arrays.
    if (input < 0 || input > 1 || channel < 0 || channel > 1)
        return nullptr;

    // The lock is held across the parse, so two threads asking at once parse a document only once.
    const std::lock_guard<std::mutex> guard (lock);
    auto& model = models[(size_t) input][(size_t) channel];
    // A failed load leaves the slot empty, so the next call parses the resource again.
    if (model == nullptr)
        model = WaveNetModel::fromJson (resourceText (names[input][channel]));
    return model;
}

} // namespace tarrow
