/*
 * Reads a VST3 plug-in's program lists by reaching past JUCE's wrapper to the raw IComponent and
 * asking it for IUnitInfo. Each list's name and each program name come back as UTF-16 String128
 * buffers and are converted to JUCE strings.
 */
#include "ProgramLists.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

namespace tarrow::host
{
namespace
{
juce::String fromString128 (const Steinberg::Vst::String128 text)
{
    // String128 is a fixed array of 16-bit characters ending in a zero, read here as UTF-16.
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

struct ComponentFinder : juce::ExtensionsVisitor
{
    // Only a VST3 instance makes this visit, so for any other format component stays null and the
    // caller returns an empty result.
    void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
    Steinberg::Vst::IComponent* component = nullptr;
};
} // namespace

std::vector<ProgramList> readProgramLists (juce::AudioPluginInstance& plugin)
{
    ComponentFinder finder;
    plugin.getExtensions (finder);
    if (finder.component == nullptr)
        return {};

    Steinberg::Vst::IUnitInfo* units = nullptr;
    // A successful queryInterface hands back a counted reference, released once after the walk.
    if (finder.component->queryInterface (Steinberg::Vst::IUnitInfo_iid, reinterpret_cast<void**> (&units)) != Steinberg::kResultOk
        || units == nullptr)
        return {};

    std::vector<ProgramList> lists;
    for (Steinberg::int32 i = 0; i < units->getProgramListCount(); ++i)
    {
        Steinberg::Vst::ProgramListInfo info {};
        if (units->getProgramListInfo (i, info) != Steinberg::kResultOk)
            continue;

        ProgramList list { fromString128 (info.name), {} };
        for (Steinberg::int32 k = 0; k < info.programCount; ++k)
        {
            Steinberg::Vst::String128 name {};
            // A name the plug-in refuses becomes "?" so the list still holds one entry per program
            // index.
            list.programNames.add (units->getProgramName (info.id, k, name) == Steinberg::kResultOk ? fromString128 (name)
                                                                                                  : juce::String ("?"));
        }
        lists.push_back (list);
    }

    units->release();
    return lists;
}

} // namespace tarrow::host
