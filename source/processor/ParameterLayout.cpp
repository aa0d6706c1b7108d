/*
 * Builds the host parameter layout. Switches and choices are made directly. Each float parameter
 * gets attributes that parse typed text through parseParameterText, with an off value chosen by
 * its ID, and that format values through formatParameterValue, or formatLevelValue for the level
 * controls. The equaliser controls come from one table of specs built with the step flags. The
 * first channel's controls are added by ID in two groups, with other controls between them, and
 * then every spec is added again for the second channel, so the sequence of add calls fixes the
 * parameter order the host sees.
 */
#include "processor/ParameterLayout.h"

#include "dsp/eq/EQDetents.h"
#include "processor/ParameterRouting.h"
#include "processor/SteppedRanges.h"

#include <vector>

namespace tarrow
{
namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// Every parameter ID is built through pid with this version number.
constexpr int parameterVersion = 1;

juce::ParameterID pid (const juce::String& id) { return { id, parameterVersion }; }

// The suffix test also catches the second channel's names, which addEqParameter builds with "
// (R)", so both twins of a Q control pass isQ = true to formatParameterValue.
bool isQName (const juce::String& name) { return name.endsWith (" Q") || name.endsWith (" Q (R)"); }

// Typing "off" selects the off position: the high-pass and level controls sit at 0, the low-pass
// at the top of its range.
float offValueFor (const juce::String& id) { return id.startsWith ("lpfStep") ? 24000.0f : 0.0f; }

std::unique_ptr<juce::AudioParameterBool> makeBoolParameter (const juce::String& id, const juce::String& name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (pid (id), name, defaultValue);
}

std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter (const juce::String& id, const juce::String& name,
                                                                 const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (pid (id), name, choices, defaultIndex);
}

// Shared by both float builders. The off value is captured by value into the parse lambda and
// chosen by ID prefix: "lpfStep" and "lpfStepB" both start with "lpfStep" and get 24000, and every
// other ID gets 0.
juce::AudioParameterFloatAttributes floatAttributes (const juce::String& id, const juce::String& unit, bool meta)
{
    const auto offValue = offValueFor (id);
    return juce::AudioParameterFloatAttributes()
        .withLabel (unit)
        .withMeta (meta)
        .withValueFromStringFunction ([offValue] (const juce::String& text) { return parseParameterText (text, offValue); });
}

// Differs from makeLevelParameter only in its formatter and its meta flag. The unit and the Q flag
// are captured once, so formatting a value needs no name lookup.
std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const juce::String& id, const juce::String& name,
                                                               juce::NormalisableRange<float> range, float defaultValue,
                                                               const juce::String& unit, bool meta)
{
    const auto isQ = isQName (name);
    auto attributes = floatAttributes (id, unit, meta)
                          .withStringFromValueFunction ([unit, isQ] (float v, int)
                                                        { return formatParameterValue (v, unit, isQ); });
    return std::make_unique<juce::AudioParameterFloat> (pid (id), name, range, defaultValue, attributes);
}

// Level controls are never meta and always format through formatLevelValue.
std::unique_ptr<juce::AudioParameterFloat> makeLevelParameter (const juce::String& id, const juce::String& name,
                                                               juce::NormalisableRange<float> range, float defaultValue,
                                                               const juce::String& unit)
{
    auto attributes = floatAttributes (id, unit, false)
                          .withStringFromValueFunction ([unit] (float v, int) { return formatLevelValue (v, unit); });
    return std::make_unique<juce::AudioParameterFloat> (pid (id), name, range, defaultValue, attributes);
}

// The twin takes the spec's ID with "B" appended and its name with " (R)" appended. For example,
// "lfQ" / "LF Q" becomes "lfQB" / "LF Q (R)".
void addEqParameter (Layout& layout, const EqParameterSpec& entry, bool isSecondChannel)
{
    if (isSecondChannel)
        layout.add (makeFloatParameter (entry.id + "B", entry.name + " (R)", entry.range, entry.defaultValue, entry.unit, false));
    else
        layout.add (makeFloatParameter (entry.id, entry.name, entry.range, entry.defaultValue, entry.unit, false));
}

// Step of 0.01 in plain units, so a 0 to 100 % control moves in hundredths.
juce::NormalisableRange<float> linearRange (float start, float end) { return { start, end, 0.01f }; }

std::vector<float> toVector (const float* begin, const float* end) { return { begin, end }; }

// Copies a detent array into the vector form that makeDetentRange takes.
template <size_t N>
std::vector<float> toVector (const std::array<float, N>& detents)
{
    return toVector (detents.data(), detents.data() + N);
}

// The gain lambda makes a fresh range for each gain band, and every one of them reads
// stepGainFlag. The Q controls are plain linear ranges with no flag. The order of this vector is
// also the order in which the second channel's parameters are added.
std::vector<EqParameterSpec> makeEqEntries (const std::atomic<bool>* stepFreqFlag, const std::atomic<bool>* stepGainFlag)
{
    const auto gain = [stepGainFlag] { return makeGainRange (0.0f, stepGainFlag); };
    return {
        { "hpfStep", "HPF Freq", makeHpfRange (stepFreqFlag), 0.0f, "Hz" },
        { "lpfStep", "LPF Freq", makeLpfRange (stepFreqFlag), 24000.0f, "Hz" },
        { "lfStep", "LF Freq", makeDetentRange (toVector (EQDetents::lf), 95.0f, stepFreqFlag), 95.0f, "Hz" },
        { "lfGain", "LF Gain", gain(), 0.0f, "dB" },
        { "lfQ", "LF Q", linearRange (0.4f, 0.7071f), 0.49f, {} },
        { "lmfFreq", "LMF Freq", makeDetentRange (toVector (EQDetents::lmf), 330.0f, stepFreqFlag), 330.0f, "Hz" },
        { "lmfQ", "LMF Q", linearRange (0.2f, 1.2f), 0.5f, {} },
        { "lmfGain", "LMF Gain", gain(), 0.0f, "dB" },
        { "hmfFreq", "HMF Freq", makeDetentRange (toVector (EQDetents::hmf), 3900.0f, stepFreqFlag), 3900.0f, "Hz" },
        { "hmfQ", "HMF Q", linearRange (0.2f, 1.2f), 0.5f, {} },
        { "hmfGain", "HMF Gain", gain(), 0.0f, "dB" },
        { "hfStep", "HF Freq", makeDetentRange (toVector (EQDetents::hf), 6800.0f, stepFreqFlag), 6800.0f, "Hz" },
        { "hfGain", "HF Gain", gain(), 0.0f, "dB" },
        { "hfQ", "HF Q", linearRange (0.4f, 0.7071f), 0.49f, {} },
    };
}
} // namespace

Layout createParameterLayout (const std::atomic<bool>* stepFreqFlag, const std::atomic<bool>* stepGainFlag)
{
    const auto entries = makeEqEntries (stepFreqFlag, stepGainFlag);
    // Linear search over the fourteen specs, run only while the layout is built. An unknown ID
    // asserts in debug builds and returns the first spec, so a reference can always be returned.
    const auto entryFor = [&entries] (const char* id) -> const EqParameterSpec&
    {
        for (auto& e : entries)
            if (e.id == id)
                return e;
        jassertfalse; // every id asked for below is one of the entries
        return entries.front();
    };

    // From here the order of add calls is the parameter order; moving a line moves that parameter.
    Layout layout;
    layout.add (makeBoolParameter ("bypass", "Bypass", false));
    layout.add (makeBoolParameter ("polarity", "Polarity", false));
    layout.add (makeChoiceParameter ("mode", "Mode", { "Standard", "Hybrid" }, 0));
    layout.add (makeBoolParameter ("presetAB", "Preset A/B", false));
    layout.add (makeChoiceParameter ("input", "Input", { "Mic", "Line" }, 0));
    layout.add (makeLevelParameter ("driveMic", "Drive (Mic)", linearRange (0.0f, 100.0f), 0.0f, "%"));
    layout.add (makeLevelParameter ("driveLine", "Drive (Line)", linearRange (0.0f, 100.0f), 0.0f, "%"));
    layout.add (makeBoolParameter ("driveX3", "Drive x3", true));
    layout.add (makeBoolParameter ("coreHystX3", "Core Hyst x3", false));
    layout.add (makeBoolParameter ("analogExpansionX3", "Analog Exp x3", false));
    layout.add (makeBoolParameter ("x3RangeOnly", "x3 Buttons: Range Only", false));
    layout.add (makeFloatParameter ("lecfFreq", "LECF", linearRange (0.0f, 10.0f), 0.0f, {}, false));
    layout.add (makeBoolParameter ("stepMode", "Step Mode", true));
    layout.add (makeBoolParameter ("stepGain", "Step Gain", true));
    layout.add (makeBoolParameter ("stepFreq", "Step Freq", true));
    // Index 1 makes "Practical" the default clipper mode.
    layout.add (makeChoiceParameter ("clipper", "Clipper Mode", { "OFF", "Practical", "Accurate" }, 1));
    layout.add (makeFloatParameter ("clipperDrive", "Clipper Drive", linearRange (-36.0f, 36.0f), 0.0f, "dB", false));
    layout.add (makeChoiceParameter ("oversample", "Oversample", { "x1", "x2", "x4" }, 0));
    layout.add (makeBoolParameter ("eqOn", "EQ In", true));
    layout.add (makeBoolParameter ("stereoLink", "Stereo Link", true));

    // The first channel's HPF, LPF and LF controls come before coreHyst, and its other bands come
    // after it. That is why these groups are listed by ID rather than taken in table order.
    for (auto* id : { "hpfStep", "lpfStep", "lfStep", "lfGain", "lfQ" })
        addEqParameter (layout, entryFor (id), false);

    layout.add (makeLevelParameter ("coreHyst", "Core Hysteresis", linearRange (0.0f, 100.0f), 0.0f, "%"));

    for (auto* id : { "lmfFreq", "lmfQ", "lmfGain", "hmfFreq", "hmfQ", "hmfGain", "hfStep", "hfGain", "hfQ" })
        addEqParameter (layout, entryFor (id), false);

    layout.add (makeLevelParameter ("analogExpansion", "Analog Expansion", linearRange (0.0f, 100.0f), 0.0f, "%"));
    layout.add (makeBoolParameter ("eqOnB", "EQ In (R)", true));

    // Every spec again, in the order of makeEqEntries, as the second channel's "B" twins.
    for (auto& e : entries)
        addEqParameter (layout, e, true);

    // The only float marked meta.
    layout.add (makeFloatParameter ("inputTrim", "Input Trim", linearRange (-36.0f, 36.0f), 0.0f, "dB", true));
    layout.add (makeFloatParameter ("outputTrim", "Output Trim", linearRange (-36.0f, 36.0f), 0.0f, "dB", false));
    layout.add (makeBoolParameter ("unityGain", "Unity Gain", false));
    // Built directly because makeBoolParameter takes no attributes, and this is the one switch
    // marked meta.
    layout.add (std::make_unique<juce::AudioParameterBool> (pid ("unityToClip"), "Unity To Clip", false,
                                                            juce::AudioParameterBoolAttributes().withMeta (true)));
    layout.add (makeBoolParameter ("refCal", "Ref Cal", false));
    layout.add (makeBoolParameter ("msStereoMode", "M/S Stereo Mode", true));
    layout.add (makeBoolParameter ("digitalF", "Digital F", false));
    layout.add (makeBoolParameter ("digitalQ", "Digital Q", false));
    layout.add (makeBoolParameter ("digitalG", "Digital G", false));
    return layout;
}

// The listened IDs come from the routing table, not from this layout. Every routed ID must also be
// added above; ParameterRouter asserts on any it cannot find.
const juce::StringArray& getListenedParameterIds()
{
    return ParameterRouting::listenedIds();
}

} // namespace tarrow
