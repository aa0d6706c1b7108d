#pragma once

#include "processor/ProcessingStates.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace tarrow
{

/** What a change of a listened parameter does, besides the deferred work its route names. */
enum class ParameterAction : uint8_t
{
    eqBand,          // only its band's redesign
    stereoLink,      // every band and both channel enables
    eqOn,            // reset request, channel enables
    eqOnB,           // the same, ignored while the channels are linked
    digitalSwitch,   // the switch and the bands it changes
    clipperDrive,    // the clipper drive gain
    reconfigure,     // reset request only
    analogExpansion, // the L/R deviation and every band
    refCal,          // the input gain
    inputTrim,       // input and unity gains, and the clipper drive while "unityToClip" is on
    outputTrim,      // the output gain
    unityGain,       // the unity gain
    unityToClip,     // the unity gain and the clipper drive
    presetSlot,      // the A/B slot switch
    x3Switch,        // reset request unless "x3RangeOnly" is on
    stepFreq,        // the frequency step flag; turning it on snaps the stored frequencies
    stepGain         // the gain step flag; turning it on snaps the stored gains
};

/** Which value of an equaliser band a parameter holds. */
enum class EqField : uint8_t
{
    none,
    frequency,
    gain,
    q
};

/** One listened parameter: everything the change handler needs to know about it. */
struct ParameterRoute
{
    const char* id;
    ParameterAction action;
    int band;           // 0 HPF, 1 LPF, 2 LF, 3 LMF, 4 HMF, 5 HF; -1 for none
    EqField field;
    int channel;        // 0 the first channel (both while linked), 1 the "B" twin; -1 for none
    uint32_t work;      // DeferredWork bits that a change off the message thread leaves behind
    int replayPosition; // place in the replay of prepareToPlay, -1 when not replayed
};

/** The one table from which the listened IDs, the replay, the band lookup and the band
    redesign's parameters all follow. Lookups by text happen at compile time or once at
    construction; the audio thread only ever reads the table by index. */
namespace ParameterRouting
{
    inline constexpr int numBands = 6;
    inline constexpr int numReplayed = 16;
    inline constexpr int none = -1;
    inline constexpr uint32_t allBands = 0x3Fu;

    constexpr uint32_t bandBit (int band) noexcept { return 1u << band; }

    namespace detail
    {
        using A = ParameterAction;
        using F = EqField;

        constexpr ParameterRoute band (const char* id, int bandIndex, EqField field, int channel, int replay = none)
        {
            return { id, A::eqBand, bandIndex, field, channel, bandBit (bandIndex), replay };
        }

        constexpr ParameterRoute plain (const char* id, ParameterAction action, uint32_t work = 0, int replay = none)
        {
            return { id, action, none, F::none, none, work, replay };
        }

        constexpr ParameterRoute channelSwitch (const char* id, ParameterAction action, int channel, int replay)
        {
            return { id, action, none, F::none, channel, DeferredWork::ChannelEnables, replay };
        }

        constexpr bool sameText (const char* a, const char* b) noexcept
        {
            while (*a != 0 && *a == *b)
            {
                ++a;
                ++b;
            }
            return *a == *b;
        }
    } // namespace detail

    // In the order in which the processor registers its listeners.
    inline constexpr std::array<ParameterRoute, 52> routes {
        detail::plain ("oversample", ParameterAction::reconfigure, 0, 9),
        detail::plain ("mode", ParameterAction::reconfigure, 0, 15),
        detail::plain ("presetAB", ParameterAction::presetSlot, DeferredWork::SlotSwitch),
        detail::plain ("input", ParameterAction::reconfigure),
        detail::plain ("clipper", ParameterAction::reconfigure, 0, 7),
        detail::plain ("clipperDrive", ParameterAction::clipperDrive, 0, 8),
        detail::band ("hpfStep", 0, EqField::frequency, 0, 1),
        detail::band ("lpfStep", 1, EqField::frequency, 0, 2),
        detail::band ("lfStep", 2, EqField::frequency, 0, 3),
        detail::band ("lfGain", 2, EqField::gain, 0),
        detail::band ("lfQ", 2, EqField::q, 0),
        detail::band ("lmfFreq", 3, EqField::frequency, 0, 4),
        detail::band ("lmfQ", 3, EqField::q, 0),
        detail::band ("lmfGain", 3, EqField::gain, 0),
        detail::band ("hmfFreq", 4, EqField::frequency, 0, 5),
        detail::band ("hmfQ", 4, EqField::q, 0),
        detail::band ("hmfGain", 4, EqField::gain, 0),
        detail::band ("hfStep", 5, EqField::frequency, 0, 6),
        detail::band ("hfGain", 5, EqField::gain, 0),
        detail::band ("hfQ", 5, EqField::q, 0),
        detail::plain ("analogExpansion", ParameterAction::analogExpansion, DeferredWork::Deviation | allBands, 0),
        detail::channelSwitch ("eqOn", ParameterAction::eqOn, 0, 10),
        detail::plain ("inputTrim", ParameterAction::inputTrim, DeferredWork::UnityToClip),
        detail::plain ("outputTrim", ParameterAction::outputTrim),
        detail::plain ("unityGain", ParameterAction::unityGain),
        detail::plain ("unityToClip", ParameterAction::unityToClip, DeferredWork::UnityToClip),
        detail::plain ("refCal", ParameterAction::refCal),
        detail::plain ("msStereoMode", ParameterAction::reconfigure),
        detail::plain ("digitalF", ParameterAction::digitalSwitch, DeferredWork::DigitalFreq | bandBit (3) | bandBit (4), 12),
        detail::plain ("digitalQ", ParameterAction::digitalSwitch,
                       DeferredWork::DigitalQ | bandBit (2) | bandBit (3) | bandBit (4) | bandBit (5), 13),
        detail::plain ("digitalG", ParameterAction::digitalSwitch, DeferredWork::DigitalGain | bandBit (3) | bandBit (4), 14),
        detail::plain ("stereoLink", ParameterAction::stereoLink, allBands | DeferredWork::ChannelEnables),
        detail::plain ("stepFreq", ParameterAction::stepFreq, DeferredWork::StepSnap),
        detail::plain ("stepGain", ParameterAction::stepGain, DeferredWork::StepSnap),
        detail::plain ("driveX3", ParameterAction::x3Switch),
        detail::plain ("coreHystX3", ParameterAction::x3Switch),
        detail::plain ("analogExpansionX3", ParameterAction::x3Switch),
        detail::band ("hpfStepB", 0, EqField::frequency, 1),
        detail::band ("lpfStepB", 1, EqField::frequency, 1),
        detail::band ("lfStepB", 2, EqField::frequency, 1),
        detail::band ("lfGainB", 2, EqField::gain, 1),
        detail::band ("lfQB", 2, EqField::q, 1),
        detail::band ("lmfFreqB", 3, EqField::frequency, 1),
        detail::band ("lmfQB", 3, EqField::q, 1),
        detail::band ("lmfGainB", 3, EqField::gain, 1),
        detail::band ("hmfFreqB", 4, EqField::frequency, 1),
        detail::band ("hmfQB", 4, EqField::q, 1),
        detail::band ("hmfGainB", 4, EqField::gain, 1),
        detail::band ("hfStepB", 5, EqField::frequency, 1),
        detail::band ("hfGainB", 5, EqField::gain, 1),
        detail::band ("hfQB", 5, EqField::q, 1),
        detail::channelSwitch ("eqOnB", ParameterAction::eqOnB, 1, 11),
    };

    inline constexpr int numRoutes = (int) routes.size();

    /** The route of an ID, for IDs known when compiling; -1 when the ID is not listened to. */
    constexpr int find (const char* id) noexcept
    {
        for (int i = 0; i < numRoutes; ++i)
            if (detail::sameText (routes[(size_t) i].id, id))
                return i;
        return none;
    }

    /** The route holding one value of a band and channel; -1 when the band has no such value
        (the pass filters have a frequency only). */
    constexpr int find (int band, EqField field, int channel) noexcept
    {
        for (int i = 0; i < numRoutes; ++i)
        {
            const auto& r = routes[(size_t) i];
            if (r.action == ParameterAction::eqBand && r.band == band && r.field == field && r.channel == channel)
                return i;
        }
        return none;
    }

    /** The route of every band value, [band][channel][field]; -1 where a band has no such value. */
    using BandRouteTable = std::array<std::array<std::array<int, 4>, 2>, numBands>;

    constexpr BandRouteTable makeBandRoutes() noexcept
    {
        BandRouteTable table {};
        for (int band = 0; band < numBands; ++band)
            for (int channel = 0; channel < 2; ++channel)
                for (int field = 0; field < 4; ++field)
                    table[(size_t) band][(size_t) channel][(size_t) field] = find (band, (EqField) field, channel);
        return table;
    }

    inline constexpr BandRouteTable bandRoutes = makeBandRoutes();

    /** The routes that prepareToPlay replays, in replay order. */
    constexpr std::array<int, numReplayed> replayed() noexcept
    {
        std::array<int, numReplayed> order {};
        for (int i = 0; i < numRoutes; ++i)
            if (routes[(size_t) i].replayPosition >= 0)
                order[(size_t) routes[(size_t) i].replayPosition] = i;
        return order;
    }

    /** The route of an ID given as text at run time; compares strings, so it is for the message
        thread and for set-up only. -1 when the ID is not listened to. */
    int findByText (const juce::String& id) noexcept;

    /** The listened IDs, in registration order. */
    const juce::StringArray& listenedIds();
} // namespace ParameterRouting

} // namespace tarrow
