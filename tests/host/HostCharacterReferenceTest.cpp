#include "host/HostFixture.h"
#include "host/HostSupport.h"

#include <string>

namespace
{
using tarrow::test::chunkHolding;
using tarrow::test::HostedPluginTest;
using tarrow::test::innerChunk;
using tarrow::test::innerXml;
using tarrow::test::setInnerChunk;
using tarrow::test::textOf;

TEST_F (HostedPluginTest, AProjectWithAnUnreadableCharacterReferenceLeavesTheInstanceAsItWas)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    auto* lfGain = tarrow::host::findParameter (*plugin, "LF Gain");
    ASSERT_NE (lfGain, nullptr);
    lfGain->setValueNotifyingHost (0.75f);
    const auto before = innerChunk (*plugin);

    // A hex reference cut off by the end of the document (the framework's parser read past its
    // buffer), and one beyond Unicode in a slot name (the framework made an overlong sequence of it,
    // and the whole project was restored with a name the file does not hold).
    const std::string documents[] = {
        "<Parameters>&#x",
        "<Parameters abPresetNameA=\"&#2147483713;\"><PARAM id=\"lfGain\" value=\"-4\"/></Parameters>",
    };
    for (const auto& document : documents)
    {
        setInnerChunk (*plugin, chunkHolding (document));
        EXPECT_EQ (innerChunk (*plugin), before) << document;
        EXPECT_EQ (textOf (*plugin, "LF Gain"), "8.00 dB") << document;
    }

    // Named and numeric references the framework itself writes are read as before.
    const std::string readable = "<Parameters abPresetNameA=\"R&amp;B &#x41;&#233;\">"
                                 "<PARAM id=\"lfGain\" value=\"&#45;4\"/></Parameters>";
    setInnerChunk (*plugin, chunkHolding (readable));
    EXPECT_EQ (textOf (*plugin, "LF Gain"), "-4.00 dB");
    const auto xml = innerXml (*plugin);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("abPresetNameA"), juce::String::fromUTF8 ("R&B A\xc3\xa9"));
}

} // namespace
