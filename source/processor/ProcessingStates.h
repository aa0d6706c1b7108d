#pragma once

#include <cstdint>

namespace tarrow
{

/** The fade that hides every reconfiguration of the chain. */
enum class ResetFadeState : int32_t
{
    Idle = 0,
    FadingOut = 1,
    FadingIn = 2
};

/** Bits of the work that parameter changes off the message thread leave for the asynchronous update. */
namespace DeferredWork
{
    enum : uint32_t
    {
        Band0 = 0x01, // HPF
        Band1 = 0x02, // LPF
        Band2 = 0x04, // LF
        Band3 = 0x08, // LMF
        Band4 = 0x10, // HMF
        Band5 = 0x20, // HF
        ChannelEnables = 0x40,
        DigitalFreq = 0x80,
        DigitalQ = 0x100,
        DigitalGain = 0x200,
        Deviation = 0x400,
        UnityToClip = 0x800,
        SlotSwitch = 0x1000,
        StepSnap = 0x2000 // stored equaliser values onto the grid of the step flags that are on
    };
}

} // namespace tarrow
