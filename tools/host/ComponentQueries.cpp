/*
 * Asks a hosted plug-in's VST3 component directly for its program lists and state. componentOf
 * finds the IComponent through JUCE's extensions visitor, and each public function gives an empty
 * result or false when there is none. State passes through MemoryStream, a growable memory block
 * with one position shared by read, write and seek. Saving keeps what getState wrote; restoring
 * fills the block first, so setState reads it from the start.
 */
#include "ComponentQueries.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <atomic>
#include <cstring>

namespace tarrow::host
{
namespace
{
using namespace Steinberg;

/** A write-and-read stream over a memory block, as a host hands one to getState. */
class MemoryStream final : public IBStream
{
public:
    // Answers only for IBStream and FUnknown, adding a reference on success as callers of
    // queryInterface expect.
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (std::memcmp (iid, IBStream_iid, sizeof (TUID)) == 0 || std::memcmp (iid, FUnknown_iid, sizeof (TUID)) == 0)
        {
            addRef();
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return (uint32) ++references; }
    uint32 PLUGIN_API release() override { return (uint32) --references; } // lives on the caller's stack

    // Copies at most the bytes left after the position and advances by that many: with 10 bytes
    // and the position at 8, asking for 5 yields 2, and a further read yields 0 with kResultOk.
    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto available = (int64) data.getSize() - position;
        const auto n = (int32) juce::jlimit ((int64) 0, available, (int64) numBytes);
        if (n > 0)
            std::memcpy (buffer, static_cast<const char*> (data.getData()) + position, (size_t) n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return kResultOk;
    }

    // Overwrites from the position, enlarging the block when the write runs past its end, then
    // moves the position past what was written.
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;
        const auto end = (size_t) (position + numBytes);
        if (end > data.getSize())
            data.setSize (end);
        std::memcpy (static_cast<char*> (data.getData()) + position, buffer, (size_t) numBytes);
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // Any mode other than kIBSeekCur or kIBSeekEnd counts from the start: with 10 bytes,
        // kIBSeekEnd and pos -4 put the position at 6, while a target below zero is rejected and
        // leaves the position unchanged.
        const auto base = mode == kIBSeekCur ? position : mode == kIBSeekEnd ? (int64) data.getSize() : 0;
        if (base + pos < 0)
            return kInvalidArgument;
        position = base + pos;
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos == nullptr)
            return kInvalidArgument;
        *pos = position;
        return kResultOk;
    }

    juce::MemoryBlock data;

private:
    int64 position = 0;
    std::atomic<int> references { 1 };
};

// Returns null when the plug-in exposes no VST3 client, since only visitVST3Client fills the
// pointer.
Vst::IComponent* componentOf (juce::AudioPluginInstance& plugin)
{
    struct Finder : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Vst::IComponent* component = nullptr;
    };

    Finder finder;
    plugin.getExtensions (finder);
    return finder.component;
}

juce::String fromString128 (const Vst::String128 text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}
} // namespace

std::vector<ProgramList> readProgramLists (juce::AudioPluginInstance& plugin)
{
    auto* component = componentOf (plugin);
    Vst::IUnitInfo* units = nullptr;
    // The interface pointer obtained here holds a reference that the release below gives back.
    if (component == nullptr || component->queryInterface (Vst::IUnitInfo_iid, reinterpret_cast<void**> (&units)) != kResultOk
        || units == nullptr)
        return {};

    std::vector<ProgramList> lists;
    for (int32 i = 0; i < units->getProgramListCount(); ++i)
    {
        Vst::ProgramListInfo info {};
        // A list whose info cannot be read is skipped, so the result can hold fewer lists than
        // getProgramListCount reports.
        if (units->getProgramListInfo (i, info) != kResultOk)
            continue;

        ProgramList list { fromString128 (info.name), {} };
        for (int32 k = 0; k < info.programCount; ++k)
        {
            Vst::String128 name {};
            list.programNames.add (units->getProgramName (info.id, k, name) == kResultOk ? fromString128 (name) : juce::String ("?"));
        }
        lists.push_back (list);
    }

    units->release();
    return lists;
}

juce::MemoryBlock saveComponentState (juce::AudioPluginInstance& plugin)
{
    auto* component = componentOf (plugin);
    MemoryStream stream;
    if (component == nullptr || component->getState (&stream) != kResultOk)
        return {};
    return stream.data;
}

bool restoreComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    auto* component = componentOf (plugin);
    MemoryStream stream;
    stream.data = state;
    return component != nullptr && component->setState (&stream) == kResultOk;
}

} // namespace tarrow::host
