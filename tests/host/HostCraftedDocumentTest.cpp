// Projects crafted to break the plug-in, restored as a host does, and a project saved again after
// reopening it.

#include "ComponentQueries.h"
#include "host/HostFixture.h"
#include "host/HostSupport.h"
#include "support/CraftedDocuments.h"

#include <algorithm>
#include <string>

namespace
{
using tarrow::test::chunkHolding;
using tarrow::test::HostedPluginTest;
using tarrow::test::innerChunk;
using tarrow::test::innerXml;
using tarrow::test::repeated;
using tarrow::test::runOnThreadWithStack;
using tarrow::test::setInnerChunk;
using tarrow::test::setNormalised;
using tarrow::test::storedValue;
using tarrow::test::textOf;

// What a host's worker thread may well have; our own projects restore within it.
constexpr size_t smallStack = 256 * 1024;

/** Restores the chunk straight through the plug-in's component on a thread with a small stack, as a
    host that opens projects on a worker thread does. */
void restoreOnSmallStack (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk)
{
    EXPECT_TRUE (runOnThreadWithStack (smallStack, [&] { tarrow::host::restoreComponentState (plugin, chunk); }));
}

/** The document a chunk holds, for messages. */
juce::String documentIn (const juce::MemoryBlock& chunk)
{
    return chunk.getSize() > 9
               ? juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8, (int) chunk.getSize() - 9)
               : juce::String();
}

/** The plug-in's own chunk at the start of its component state (the framework's wrapper appends
    data of its own after it). */
juce::MemoryBlock ownChunkIn (const juce::MemoryBlock& state)
{
    if (state.getSize() < 9)
        return {};
    const auto length = juce::ByteOrder::littleEndianInt (static_cast<const char*> (state.getData()) + 4);
    return juce::MemoryBlock (state.getData(), std::min ((size_t) length + 9, state.getSize()));
}

TEST_F (HostedPluginTest, ADeeplyNestedProjectRestoredOnAWorkerThreadWithASmallStackLeavesTheInstanceAsItWas)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    setNormalised (*plugin, "LF Gain", 0.75f);
    const auto before = innerChunk (*plugin);

    for (const auto& c : tarrow::test::deeplyNestedDocuments())
    {
        restoreOnSmallStack (*plugin, chunkHolding (c.document));
        EXPECT_EQ (innerChunk (*plugin), before) << c.what;
    }

    // A project of our own restores on the same thread.
    setNormalised (*plugin, "LF Gain", 0.25f);
    restoreOnSmallStack (*plugin, before);
    EXPECT_EQ (innerChunk (*plugin), before);
}

TEST_F (HostedPluginTest, EveryNestingThePlugInAcceptsRestoresOnASmallStack)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // Each document sets LF Gain to a value of its own at the root and nests as deep as it says
    // below it. Those taken must all be restored on the small stack, and from some depth on none is.
    int deepestTaken = 0, shallowestRefused = 0;
    for (int depth = 1; depth <= 64; ++depth)
    {
        const auto gain = -8.0 + 0.25 * depth;
        const auto document = "<Parameters><PARAM id=\"lfGain\" value=\"" + std::to_string (gain) + "\"/>"
                              + repeated ("<abSlotA>", depth - 1) + repeated ("</abSlotA>", depth - 1)
                              + "</Parameters>";
        restoreOnSmallStack (*plugin, chunkHolding (document));
        if (storedValue (*plugin, "lfGain") == gain)
            deepestTaken = depth;
        else if (shallowestRefused == 0)
            shallowestRefused = depth;
    }

    EXPECT_GE (deepestTaken, 4) << "our own projects nest four levels";
    EXPECT_GT (shallowestRefused, 0) << "no depth refused";
    EXPECT_EQ (shallowestRefused, deepestTaken + 1) << "depths taken and refused alternate";
}

TEST_F (HostedPluginTest, AProjectHoldingBinaryAttributesLeavesTheInstanceAsItWas)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    setNormalised (*plugin, "LF Gain", 0.75f);
    const auto before = innerChunk (*plugin);

    // The framework's conversion decodes an attribute named "base64:..." into a block of the size
    // its text names: -1 threw std::bad_alloc out to the host, 2000000000 took 20 s and 3.9 GB. The
    // last is a project of our own with one such attribute beside a value it would restore.
    auto own = innerXml (*plugin);
    ASSERT_NE (own, nullptr);
    auto* lfGain = own->getChildByAttribute ("id", "lfGain");
    ASSERT_NE (lfGain, nullptr);
    lfGain->setAttribute ("value", -4.0);
    lfGain->setAttribute ("base64:value", "4.AAAAAA");

    const juce::MemoryBlock chunks[] = {
        chunkHolding ("<Parameters base64:x=\"-1.\"/>"),
        chunkHolding ("<Parameters base64:x=\"2000000000.\"/>"),
        tarrow::test::chunkOf (*own),
    };
    for (const auto& chunk : chunks)
    {
        EXPECT_NO_THROW (setInnerChunk (*plugin, chunk)) << documentIn (chunk);
        EXPECT_EQ (innerChunk (*plugin), before) << documentIn (chunk);
    }
}

TEST_F (HostedPluginTest, TheFirstSaveAfterReopeningAProjectIsTheProjectAsItWasSaved)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // A project as the plug-in saves it, with slot A active and slot B stored with an LF gain that
    // the plug-in writes with twenty decimals (values between 1e-5 and 1e-3 get them).
    auto xml = innerXml (*plugin);
    ASSERT_NE (xml, nullptr);
    auto* slotA = xml->getChildByName ("abSlotA");
    ASSERT_NE (slotA, nullptr);
    auto* slotB = new juce::XmlElement (*slotA);
    slotB->setTagName ("abSlotB");
    auto* storedGain = slotB->getFirstChildElement()->getChildByAttribute ("id", "lfGain");
    ASSERT_NE (storedGain, nullptr);
    storedGain->setAttribute ("value", "0.00009604308434063569");
    xml->addChildElement (slotB); // after slot A, the last element, as the plug-in writes it
    const auto saved = tarrow::test::chunkOf (*xml);

    // Reopened and saved: the same bytes, so a host that compares states sees no change.
    setInnerChunk (*plugin, saved);
    const auto firstSave = ownChunkIn (innerChunk (*plugin));
    EXPECT_EQ (documentIn (firstSave), documentIn (saved));
    EXPECT_EQ (firstSave, saved);

    auto reopened = load();
    ASSERT_NE (reopened, nullptr);
    setInnerChunk (*reopened, firstSave);
    EXPECT_EQ (ownChunkIn (innerChunk (*reopened)), firstSave);
}

TEST_F (HostedPluginTest, ANameAProjectHoldsAsRawTextComesBackAfterItsSave)
{
    // 286 Japanese characters as UTF-8 (another writer's, or a hand edit): the save writes each as a
    // reference of eight bytes, and the project saved must open again as it was.
    const auto name = repeated ("\xe3\x81\x82", 286);
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    setInnerChunk (*plugin, chunkHolding ("<Parameters abPresetNameA=\"" + name + "\">" + tarrow::test::lfGainSeven
                                          + "</Parameters>"));
    ASSERT_EQ (textOf (*plugin, "LF Gain"), "7.00 dB");
    const auto saved = ownChunkIn (innerChunk (*plugin));

    auto reopened = load();
    ASSERT_NE (reopened, nullptr);
    setInnerChunk (*reopened, saved);
    EXPECT_EQ (textOf (*reopened, "LF Gain"), "7.00 dB");
    const auto xml = innerXml (*reopened);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("abPresetNameA"), juce::String::fromUTF8 (name.c_str()));
    EXPECT_EQ (ownChunkIn (innerChunk (*reopened)), saved);
}

TEST_F (HostedPluginTest, ProjectsAndUserDefaultsCostingFarMoreThanTheirSizeAreRefused)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    setNormalised (*plugin, "LF Gain", 0.75f);
    const auto before = innerChunk (*plugin);
    const auto defaultGain = storedValue (*load(), "lfGain");

    // Far more names, references and elements than a state of ours holds, far fewer than the
    // report's shapes (100,000 names in descending order took 67 s); a slot name as long as a
    // chunk may be with 256 references (seconds in a fresh process); and text between elements,
    // which ours never hold (4 MB took up to 0.6 s). Each would set LF Gain 7 dB.
    constexpr size_t longest = 4 * 1024 * 1024;
    auto documents = tarrow::test::costlyDocuments (5000);
    for (auto& c : tarrow::test::longNameDocuments (longest, 256))
        documents.push_back (std::move (c));
    documents.push_back ({ "4 MB of text between elements", tarrow::test::paddedDocument (longest, 'x') });

    const auto userDefault = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                 .getChildFile ("Quarnell/Tarrow/Presets/User Default.trwp");
    ASSERT_TRUE (userDefault.getParentDirectory().createDirectory());
    for (const auto& c : documents)
    {
        setInnerChunk (*plugin, chunkHolding (c.document));
        EXPECT_EQ (innerChunk (*plugin), before) << c.what;

        // As the user default, which every new instance reads while the host waits for it.
        ASSERT_TRUE (userDefault.replaceWithData (c.document.data(), c.document.size()));
        auto later = load();
        ASSERT_NE (later, nullptr);
        EXPECT_EQ (storedValue (*later, "lfGain"), defaultGain) << c.what;
    }
    userDefault.deleteFile();
}

TEST_F (HostedPluginTest, FiniteNumbersBeyondARangeAreLimitedToItHoweverFarBeyond)
{
    // Beyond a float, "1e308" fell back to the default (0 dB) where "1e+05" was limited to 16 dB.
    auto limits = load();
    ASSERT_NE (limits, nullptr);
    setNormalised (*limits, "LF Gain", 1.0f);
    setNormalised (*limits, "HF Gain", 0.0f);
    const auto highest = textOf (*limits, "LF Gain"), lowest = textOf (*limits, "HF Gain");

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    for (const auto* beyond : { "1e+05", "1e308", "1.7976931348623157e308" })
    {
        setInnerChunk (*plugin, chunkHolding (std::string ("<Parameters><PARAM id=\"lfGain\" value=\"") + beyond
                                              + "\"/><PARAM id=\"hfGain\" value=\"-" + beyond + "\"/></Parameters>"));
        EXPECT_EQ (textOf (*plugin, "LF Gain"), highest) << beyond;
        EXPECT_EQ (textOf (*plugin, "HF Gain"), lowest) << beyond;
    }
}

TEST_F (HostedPluginTest, NumbersBeyondADoubleAreRefusedLikeNonFiniteOnes)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto fresh = innerXml (*plugin);
    ASSERT_NE (fresh, nullptr);
    const auto defaultGain = tarrow::test::storedValue (*plugin, "lfGain");

    // The framework's reader overflowed an int on the exponent (undefined behaviour) and read
    // "1e4294967296" as 1; it read a long run of digits as a finite number.
    const std::string huge = "1" + std::string (1100, '0');
    const auto document = "<Parameters uiScalePercent=\"1e9999999999\" refCalInDb=\"" + huge
                          + "\"><PARAM id=\"lfGain\" value=\"1e4294967296\"/><PARAM id=\"hfGain\" value=\"" + huge
                          + "\"/></Parameters>";
    setInnerChunk (*plugin, chunkHolding (document));

    EXPECT_EQ (storedValue (*plugin, "lfGain"), defaultGain);
    EXPECT_EQ (storedValue (*plugin, "hfGain"), tarrow::test::storedValue (*load(), "hfGain"));
    const auto restored = innerXml (*plugin);
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getIntAttribute ("uiScalePercent"), fresh->getIntAttribute ("uiScalePercent"));
    EXPECT_EQ (restored->getDoubleAttribute ("refCalInDb"), fresh->getDoubleAttribute ("refCalInDb"));
}

} // namespace
