/*
 * Moves the editor settings, calibration and mute flags between a processor's UiSettingsFields and
 * a ValueTree, driven by two tables. Each table entry ties a property name to a pointer-to-member
 * atomic field, with its default and, for ints, its bounds. chunkOrder and presetOrder only choose
 * which names each format handles and in what order; writeKey and readKey look every name up in
 * the tables. The chunk adds the calibration and one integer of packed mute bits, while the preset
 * holds only editor settings. Every tree read ends with normaliseLayoutFlags, and publish and
 * adopt copy the view settings to and from a RememberedUiSettings, guarded by its valid flag.
 */
#include "processor/UiSettingsState.h"

#include "processor/ParameterTreeSanitiser.h"
#include "processor/RememberedUiSettings.h"
#include "processor/UiSettingsFields.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>

namespace tarrow
{
namespace
{
using Fields = UiSettingsFields;

// One integer setting: its property name, the field it lives in, the fallback for a non-numeric
// value, and the inclusive bounds every read is limited to.
struct IntKey
{
    const char* name;
    std::atomic<int> Fields::*field;
    int defaultValue, minimum, maximum;
    int (*normalise) (int) = nullptr; // to one of the values the editor offers
};

// A boolean setting needs no bounds, since any number reads as true or false.
struct BoolKey
{
    const char* name;
    std::atomic<bool> Fields::*field;
    bool defaultValue;
};

// Settings without an editor-imposed range still get a bound, so that every stored number
// converts to int without overflow.
constexpr int looseLimit = 1000000;

// The curve view and the bottom bar know 3, 6 and 12 dB; any other number takes the next of them
// up (12 above it), as the bottom bar shows it.
int toDbRange (int dB)
{
    // Example: 4 becomes 6, 12 stays 12, 13 and anything larger become 12, and 0 or a negative
    // number becomes 3.
    for (int range : { 3, 6, 12 })
        if (dB <= range)
            return range;
    return 12;
}

// Only the window scale has an editor bound, 75 to 200; the others get the loose limit.
const IntKey intKeys[] = {
    { "uiScalePercent", &Fields::uiScalePercent, 100, UiSettingsState::minScalePercent,
      UiSettingsState::maxScalePercent },
    { "uiFftSize", &Fields::uiFftSize, 1, -looseLimit, looseLimit },
    { "uiOctCorr", &Fields::uiOctCorr, 1, -looseLimit, looseLimit },
    { "uiDbScale", &Fields::uiDbScale, 12, -looseLimit, looseLimit, toDbRange },
    { "uiFftViewCycle", &Fields::uiFftViewCycle, 0, -looseLimit, looseLimit },
};

const BoolKey boolKeys[] = {
    { "uiEqCurveExpanded", &Fields::uiEqCurveExpanded, false },
    { "uiEqKnobVisible", &Fields::uiEqKnobVisible, true },
    { "uiLanguageJa", &Fields::uiLanguageJa, false },
    { "uiHelpMode", &Fields::uiHelpMode, false },
    { "uiPeakMode", &Fields::uiPeakMode, false },
    { "uiFftEnabled", &Fields::uiFftEnabled, true },
    { "editWhileBypassed", &Fields::editWhileBypassed, false },
};

// The host chunk and the user-default file list the same keys in different orders.
const char* const chunkOrder[] = { "uiScalePercent", "uiEqCurveExpanded", "uiEqKnobVisible", "uiLanguageJa",
                                   "uiHelpMode", "uiPeakMode", "uiFftEnabled", "uiFftSize", "uiOctCorr",
                                   "uiDbScale", "uiFftViewCycle", "editWhileBypassed" };
// Written by the chunk alone, after chunkOrder.
const juce::Identifier refCalKey ("refCalInDb"), muteFlagsKey ("muteFlags");

// The same twelve names as chunkOrder, but with uiLanguageJa last; the calibration and mute flags
// are not part of the preset.
const char* const presetOrder[] = { "uiScalePercent", "uiEqCurveExpanded", "uiEqKnobVisible", "uiHelpMode",
                                    "uiPeakMode", "uiFftEnabled", "uiFftSize", "uiOctCorr", "uiDbScale",
                                    "uiFftViewCycle", "editWhileBypassed", "uiLanguageJa" };

// Linear search by string contents. It returns nullptr for a name in neither table, and writeKey
// and readKey then do nothing.
const IntKey* findInt (const char* name)
{
    for (auto& k : intKeys)
        if (std::strcmp (name, k.name) == 0)
            return &k;
    return nullptr;
}

const BoolKey* findBool (const char* name)
{
    for (auto& k : boolKeys)
        if (std::strcmp (name, k.name) == 0)
            return &k;
    return nullptr;
}

std::optional<double> readNumber (const juce::var& value) { return ParameterTreeSanitiser::readNumber (value); }

// Ints are stored as int properties and bools as bool properties of the tree.
void writeKey (juce::ValueTree& tree, const char* name, const Fields& processor)
{
    if (auto* k = findInt (name))
        tree.setProperty (k->name, (processor.*(k->field)).load(), nullptr);
    else if (auto* b = findBool (name))
        tree.setProperty (b->name, (processor.*(b->field)).load(), nullptr);
}

// A missing property leaves the field as it is, and a present but non-numeric one gets the key's
// default. For bools, any non-zero number, such as 0.5, reads as true.
void readKey (const juce::ValueTree& tree, const char* name, Fields& processor)
{
    if (! tree.hasProperty (name))
        return;

    const auto number = readNumber (tree[name]);

    if (auto* k = findInt (name))
    {
        // Limiting in double before the cast keeps huge stored values from overflowing int: 1e12
        // for uiScalePercent becomes 200, and 99.6 rounds to 100.
        auto v = number ? (int) juce::jlimit ((double) k->minimum, (double) k->maximum, std::round (*number))
                        : k->defaultValue;
        // This keeps the default inside the bounds too. uiDbScale then passes through toDbRange,
        // so a stored 7 becomes 12.
        v = juce::jlimit (k->minimum, k->maximum, v);
        (processor.*(k->field)).exchange (k->normalise != nullptr ? k->normalise (v) : v);
    }
    else if (auto* b = findBool (name))
    {
        (processor.*(b->field)).exchange (number ? *number != 0.0 : b->defaultValue);
    }
}

// The editor never hides the curve and the knobs together: hiding the curve shows the knobs.
// A state that says otherwise (foreign or edited by hand) gets the layout the editor can show.
void normaliseLayoutFlags (Fields& processor)
{
    if (! processor.uiEqCurveExpanded.load())
        processor.uiEqKnobVisible.exchange (true);
}

// The seventeen bits that packMuteFlags uses, 0 to 16.
constexpr int muteFlagMask = 0x1FFFF;
} // namespace

// The twelve table keys go out in chunkOrder, then the calibration as a double and the mute flags
// as one int.
void UiSettingsState::writeChunkProperties (juce::ValueTree& tree, const UiSettingsFields& processor)
{
    for (auto* name : chunkOrder)
        writeKey (tree, name, processor);

    tree.setProperty (refCalKey, (double) processor.refCalInDb.load(), nullptr);
    tree.setProperty (muteFlagsKey, packMuteFlags (processor), nullptr);
}

void UiSettingsState::readChunkProperties (const juce::ValueTree& tree, UiSettingsFields& processor)
{
    for (auto* name : chunkOrder)
        readKey (tree, name, processor);

    // Runs after all keys are read, so it sees the final curve flag.
    normaliseLayoutFlags (processor);

    // A missing calibration leaves the field alone. A non-numeric one becomes 0 dB, and any other
    // value is limited to ±36 dB, so 50 becomes 36.
    if (tree.hasProperty (refCalKey))
    {
        const auto db = readNumber (tree[refCalKey]).value_or (0.0);
        processor.refCalInDb.exchange ((float) juce::jlimit (-(double) refCalLimitDb, (double) refCalLimitDb, db));
    }

    if (tree.hasProperty (muteFlagsKey))
    {
        // A non-numeric value reads as 0 and clears every mute. Example: 4294967295 is in range
        // and keeps all seventeen bits set, while 1e10 is out of range and clears them all.
        const auto bits = readNumber (tree[muteFlagsKey]).value_or (0.0);
        // Only bits 0 to 16 mean anything; a value outside the 32-bit range is not ours.
        const auto inRange = bits >= -2147483648.0 && bits <= 4294967295.0;
        unpackMuteFlags (inRange ? (int) ((juce::int64) bits & muteFlagMask) : 0, processor);
    }
}

void UiSettingsState::writePresetProperties (juce::ValueTree& tree, const UiSettingsFields& processor)
{
    for (auto* name : presetOrder)
        writeKey (tree, name, processor);
}

// Applies the same layout rule as the chunk reader, over the preset's twelve names.
void UiSettingsState::readPresetProperties (const juce::ValueTree& tree, UiSettingsFields& processor)
{
    for (auto* name : presetOrder)
        readKey (tree, name, processor);

    normaliseLayoutFlags (processor);
}

// The twelve table names followed by the two chunk-only keys, fourteen in all, in the order
// writeChunkProperties writes them.
juce::StringArray UiSettingsState::chunkPropertyNames()
{
    juce::StringArray names (chunkOrder, (int) std::size (chunkOrder));
    names.addArray ({ refCalKey.toString(), muteFlagsKey.toString() });
    return names;
}

juce::StringArray UiSettingsState::presetPropertyNames()
{
    return juce::StringArray (presetOrder, (int) std::size (presetOrder));
}

// Bit layout: 0 to 3 are the four single mutes, 4 to 11 the bands at 4 + 2 * band + channel, 12 to
// 15 the filters at 12 + 2 * filter + channel, and 16 is lecfMuted. Example: band 2, channel 1
// sets bit 9, value 512.
int UiSettingsState::packMuteFlags (const UiSettingsFields& p) noexcept
{
    int bits = 0;
    bits |= p.driveMuted.load() ? 1 << 0 : 0;
    bits |= p.coreHystMuted.load() ? 1 << 1 : 0;
    bits |= p.analogExpansionMuted.load() ? 1 << 2 : 0;
    bits |= p.clipperDriveMuted.load() ? 1 << 3 : 0;

    for (int band = 0; band < 4; ++band)
        for (int channel = 0; channel < 2; ++channel)
            bits |= p.bandMuted[(size_t) band][(size_t) channel].load() ? 1 << (4 + 2 * band + channel) : 0;

    for (int filter = 0; filter < 2; ++filter)
        for (int channel = 0; channel < 2; ++channel)
            bits |= p.filterMuted[(size_t) filter][(size_t) channel].load() ? 1 << (12 + 2 * filter + channel) : 0;

    bits |= p.lecfMuted.load() ? 1 << 16 : 0;
    return bits;
}

// Mirrors packMuteFlags' layout and overwrites every flag, so 0 unmutes everything.
void UiSettingsState::unpackMuteFlags (int bits, UiSettingsFields& p) noexcept
{
    const auto bit = [bits] (int index) { return (bits & (1 << index)) != 0; };

    p.driveMuted.exchange (bit (0));
    p.coreHystMuted.exchange (bit (1));
    p.analogExpansionMuted.exchange (bit (2));
    p.clipperDriveMuted.exchange (bit (3));

    for (int band = 0; band < 4; ++band)
        for (int channel = 0; channel < 2; ++channel)
            p.bandMuted[(size_t) band][(size_t) channel].exchange (bit (4 + 2 * band + channel));

    for (int filter = 0; filter < 2; ++filter)
        for (int channel = 0; channel < 2; ++channel)
            p.filterMuted[(size_t) filter][(size_t) channel].exchange (bit (12 + 2 * filter + channel));

    p.lecfMuted.exchange (bit (16));
}

// Copies the eleven view settings, leaving out editWhileBypassed, the calibration and the mute
// flags, and sets valid only after them.
void UiSettingsState::publish (const UiSettingsFields& p, RememberedUiSettings& r) noexcept
{
    r.uiScalePercent.exchange (p.uiScalePercent.load());
    r.uiEqCurveExpanded.exchange (p.uiEqCurveExpanded.load());
    r.uiEqKnobVisible.exchange (p.uiEqKnobVisible.load());
    r.uiLanguageJa.exchange (p.uiLanguageJa.load());
    r.uiHelpMode.exchange (p.uiHelpMode.load());
    r.uiPeakMode.exchange (p.uiPeakMode.load());
    r.uiFftEnabled.exchange (p.uiFftEnabled.load());
    r.uiFftSize.exchange (p.uiFftSize.load());
    r.uiOctCorr.exchange (p.uiOctCorr.load());
    r.uiDbScale.exchange (p.uiDbScale.load());
    r.uiFftViewCycle.exchange (p.uiFftViewCycle.load());
    r.valid.exchange (true);
}

// Does nothing until some publish has set valid. It then copies the same eleven settings back,
// without the bounds or layout rule that a tree read applies.
void UiSettingsState::adopt (const RememberedUiSettings& r, UiSettingsFields& p) noexcept
{
    if (! r.valid.load())
        return;

    p.uiScalePercent.exchange (r.uiScalePercent.load());
    p.uiEqCurveExpanded.exchange (r.uiEqCurveExpanded.load());
    p.uiEqKnobVisible.exchange (r.uiEqKnobVisible.load());
    p.uiLanguageJa.exchange (r.uiLanguageJa.load());
    p.uiHelpMode.exchange (r.uiHelpMode.load());
    p.uiPeakMode.exchange (r.uiPeakMode.load());
    p.uiFftEnabled.exchange (r.uiFftEnabled.load());
    p.uiFftSize.exchange (r.uiFftSize.load());
    p.uiOctCorr.exchange (r.uiOctCorr.load());
    p.uiDbScale.exchange (r.uiDbScale.load());
    p.uiFftViewCycle.exchange (r.uiFftViewCycle.load());
}

} // namespace tarrow
