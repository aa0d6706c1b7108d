// Projects crafted to break the plug-in, restored as a host does, and a project saved again after
// reopening it.

#include "host/HostFixture.h"
#include "host/HostSupport.h"

#include <algorithm>
#include <string>

namespace
{
using tarrow::test::HostedPluginTest;
using tarrow::test::innerChunk;
using tarrow::test::innerXml;
using tarrow::test::setInnerChunk;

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

} // namespace
