/*
 * Gives each parameter ID that the change handler names its route index, found by
 * ParameterRouting::find when compiling, and stops the build if any of those IDs is not listened
 * to.
 */
#pragma once

#include "processor/ParameterRouting.h"

#include <algorithm>

namespace tarrow
{

// Routes the change handler names, resolved when compiling.
namespace route
{
using ParameterRouting::find;
// Each find runs in a constant expression, so a misspelt or unrouted ID yields a negative index
// rather than a runtime miss.
constexpr int presetAB = find ("presetAB"), clipperDrive = find ("clipperDrive"),
              analogExpansion = find ("analogExpansion"), eqOn = find ("eqOn"), eqOnB = find ("eqOnB"),
              stereoLink = find ("stereoLink"), inputTrim = find ("inputTrim"), outputTrim = find ("outputTrim"),
              unityGain = find ("unityGain"), unityToClip = find ("unityToClip"), refCal = find ("refCal"),
              digitalF = find ("digitalF"), digitalQ = find ("digitalQ"), digitalG = find ("digitalG"),
              stepFreq = find ("stepFreq"), stepGain = find ("stepGain");
// One negative index makes the minimum negative, so a single unrouted name fails the build.
static_assert (std::min ({ presetAB, clipperDrive, analogExpansion, eqOn, eqOnB, stereoLink, inputTrim, outputTrim,
                           unityGain, unityToClip, refCal, digitalF, digitalQ, digitalG, stepFreq, stepGain })
                   >= 0,
               "every route named here is listened to");
} // namespace route

} // namespace tarrow
