// LumenfoldProcessor: construction, identity, buses and the editor. The rest of the class is
// implemented beside this file, one file per concern (LumenfoldProcessorAudioPath.cpp and so on);
// the header groups the members in the order of those files.

#include "processor/LumenfoldProcessor.h"

#include "dsp/wavenet/CpuFeatures.h"
#include "processor/EmbeddedModels.h"
#include "processor/NamedRoutes.h"
#include "processor/ParameterLayout.h"
#include "processor/ParameterTreeSanitiser.h"
#include "processor/RememberedUiSettings.h"
#include "processor/UiSettingsState.h"
#include "ui/LumenfoldEditor.h"

namespace tarrow
{

LumenfoldProcessor::LumenfoldProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, ParameterTreeSanitiser::treeType, createParameterLayout (&stepFreqFlag, &stepGainFlag)),
      aliveFlag (std::make_shared<AliveFlag>()),
      router (apvts, [this] (int index, float newValue) { routeChanged (index, newValue); }),
      pendingWorkWakeUp ([this]
                         {
                             if (pendingAsyncWork.load (std::memory_order_relaxed) != 0)
                                 handleAsyncUpdate();
                         })
{
    const auto find = [this] (const char* id)
    {
        auto* raw = apvts.getRawParameterValue (id);
        jassert (raw != nullptr); // every id here is one of the layout's
        return raw;
    };
    params = { find ("bypass"),       find ("polarity"),   find ("mode"),        find ("input"),
               find ("driveMic"),     find ("driveLine"),  find ("lecfFreq"),    find ("coreHyst"),
               find ("analogExpansion"), find ("clipper"), find ("clipperDrive"), find ("oversample"),
               find ("eqOn"),         find ("eqOnB"),      find ("stereoLink"),  find ("inputTrim"),
               find ("outputTrim"),   find ("unityGain"),  find ("unityToClip"), find ("refCal"),
               find ("msStereoMode"), find ("x3RangeOnly") };

    detectCpuFeatures(); // fills the once-per-process record early, off the audio thread

    juce::MessageManager::callAsync (
        [this, alive = aliveFlag]
        {
        if (const AliveFlag::Hold hold { *alive })
            startUpdateCheck();
    });

    // Loaded once for the process and shared: the tables never change. A resource that fails to
    // load leaves its table empty (or the clipper at its defaults).
    shaperLut = EmbeddedModels::shaperTables();
    clipperModel = EmbeddedModels::clipperFit();

    stepFreqFlag = router.isOn (route::stepFreq);
    stepGainFlag = router.isOn (route::stepGain);

    loadUserDefaultPreset();
    UiSettingsState::adopt (RememberedUiSettings::get(), *this);
}

LumenfoldProcessor::~LumenfoldProcessor()
{
    // Waits for a task that the message thread runs for this processor meanwhile: the host may
    // release it on a thread of its own. (The wake-up, destroyed first of the members, waits for
    // a run of its function in the same way.)
    aliveFlag->clear();
    for (auto& worker : updateThreads) // an update request in flight is cut short by the cleared flag
        if (worker.joinable())
            worker.join();
}

const juce::String LumenfoldProcessor::getName() const
{
    return "Tarrow Lumenfold";
}

//==============================================================================
juce::AudioProcessorParameter* LumenfoldProcessor::getBypassParameter() const
{
    return apvts.getParameter ("bypass");
}

juce::AudioProcessorEditor* LumenfoldProcessor::createEditor()
{
    return new LumenfoldEditor (*this);
}

bool LumenfoldProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

} // namespace tarrow

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tarrow::LumenfoldProcessor();
}
