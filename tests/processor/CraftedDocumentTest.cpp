// Documents crafted from reading the state code: nesting the framework's recursive parser sees but
// markup counting does not, and attributes the framework's tree conversion decodes. As a host chunk,
// as a preset and as the user default, which every later instance loads.

#include "processor/StateTestSupport.h"
#include "processor/XmlStructureCheck.h"
#include "support/CraftedDocuments.h"

#include <cstring>
#include <functional>
#include <string>

namespace
{
using namespace tarrow;
using namespace tarrow::test;

/** How deep the framework's parser nests the document, or 0 when it does not parse. */
int parsedDepth (const std::string& document)
{
    const std::function<int (const juce::XmlElement&)> depthOf = [&] (const juce::XmlElement& e)
    {
        int deepest = 0;
        for (auto* child : e.getChildIterator())
            if (! child->isTextElement())
                deepest = std::max (deepest, depthOf (*child));
        return deepest + 1;
    };
    juce::XmlDocument parser (juce::String::fromUTF8 (document.data(), (int) document.size()));
    const auto xml = parser.getDocumentElement();
    return xml != nullptr && parser.getLastParseError().isEmpty() ? depthOf (*xml) : 0;
}

bool checkAccepts (const std::string& document, int maxDepth)
{
    return XmlStructureCheck::accepts (document.data(), document.size(), maxDepth);
}

TEST (XmlStructureCheck, MeasuresNestingAsTheParserBuildsIt)
{
    // One level of each form, opened below the root; each closes with "</a>". The first two walked
    // around counting markup characters, which took the "/>" and "</" for ends of elements.
    const struct
    {
        const char* what;
        const char* level;
    } forms[] = {
        { "\"/>\" in text", "<a>/>" },
        { "\"</\" in an attribute", "<a b=\"</\">" },
        { "\"/>\" in an attribute", "<a b=\"/>\">" },
        { "\"</\" in single quotes", "<a b='</'>" },
        { "\">\" and a reference in text", "<a>x &gt; y > z" },
        { "an empty element before each level", "<p q=\"1\"/><a>" },
        { "white space around the markup", "<a\r\n\tb = \"1\" >\n" },
    };

    constexpr int limit = 6;
    for (const auto& form : forms)
    {
        for (int depth = limit - 1; depth <= limit + 1; ++depth)
        {
            const auto document = "<Parameters>" + repeated (form.level, depth - 1) + repeated ("</a>", depth - 1)
                                  + "</Parameters>";
            ASSERT_EQ (parsedDepth (document), depth) << form.what;
            EXPECT_EQ (checkAccepts (document, limit), depth <= limit) << form.what << ", " << depth << " levels";
        }
    }
}

TEST (XmlStructureCheck, RefusesMarkupTheParserWouldReadAnotherWay)
{
    const struct
    {
        const char* what;
        const char* document;
        bool accepted;
    } cases[] = {
        { "a parameter tree", "<Parameters a=\"1\" b='2'><PARAM id=\"x\" value=\"1\"/>\r\n</Parameters>", true },
        { "text after the root, which the parser does not read", "<Parameters/> <x", true },
        { "no root", "  text", false },
        { "nothing", "", false },
        { "a value without quotes (the parser ends the element there)", "<Parameters a=1><b/></Parameters>", false },
        { "an attribute without a value", "<Parameters a><b/></Parameters>", false },
        { "a gap before the name", "< Parameters/>", false },
        { "an end tag of another element", "<Parameters><a></b></Parameters>", false },
        { "an unterminated value", "<Parameters a=\"1/>", false },
        { "no end tag", "<Parameters><a/>", false },
        { "a slash inside the start tag", "<Parameters / >", false },
        { "a comment", "<Parameters><!-- x --></Parameters>", false },
        { "CDATA", "<Parameters><![CDATA[<a>]]></Parameters>", false },
        { "a processing instruction", "<Parameters><?x?></Parameters>", false },
        { "a binary attribute", "<Parameters base64:x=\"-1.\"/>", false },
        { "a binary attribute deeper down", "<Parameters><a><b base64:value=\"4.AAAA\"/></a></Parameters>", false },
        { "a name beyond ASCII", "<Parameters \xc3\xa9=\"1\"/>", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (checkAccepts (c.document, 16), c.accepted) << c.what;
}

class CraftedDocumentTest : public StateTest
{
protected:
    /** What a crafted document must leave as it was. */
    struct Snapshot
    {
        juce::MemoryBlock chunk;
        int counter;
    };

    static Snapshot snapshotOf (LumenfoldProcessor& p) { return { chunkOf (p), p.stateChangeCounter.load() }; }

    static void expectUnchanged (LumenfoldProcessor& p, const Snapshot& before, const juce::String& what)
    {
        EXPECT_EQ (chunkOf (p), before.chunk) << what;
        EXPECT_EQ (p.stateChangeCounter.load(), before.counter) << what;
    }

    /** The document as a host chunk, as a preset from the dialog, as the user default loaded from the
        top bar, and as the user-default file that the constructor of every later instance loads. */
    static void expectRefusedEverywhere (const std::string& document, const juce::String& what)
    {
        LumenfoldProcessor p;
        const auto defaults = allValues (p);
        setPlain (p, "lfGain", -1.0f);
        p.slotPresetName[0] = "kept";
        const auto before = snapshotOf (p);

        EXPECT_NO_THROW (restore (p, chunkHolding (document))) << what;
        expectUnchanged (p, before, what + " (chunk)");

        PresetFiles::getPresetFolder().createDirectory();
        const auto preset = PresetFiles::getPresetFolder().getChildFile ("Crafted.trwp");
        ASSERT_TRUE (preset.replaceWithData (document.data(), document.size()));
        EXPECT_NO_THROW (p.loadPresetFile (preset, false)) << what;
        expectUnchanged (p, before, what + " (preset)");
        EXPECT_NO_THROW (p.loadPresetFile (preset, true)) << what;
        expectUnchanged (p, before, what + " (user default from the menu)");

        // The user default is the user's file: refused, but never written over.
        const auto userDefault = PresetFiles::getUserDefaultFile();
        ASSERT_TRUE (preset.copyFileTo (userDefault));
        std::unique_ptr<LumenfoldProcessor> later;
        EXPECT_NO_THROW (later = std::make_unique<LumenfoldProcessor>()) << what;
        ASSERT_NE (later, nullptr) << what;
        EXPECT_EQ (allValues (*later), defaults) << what;
        juce::MemoryBlock kept;
        ASSERT_TRUE (userDefault.loadFileAsData (kept));
        EXPECT_EQ (kept, juce::MemoryBlock (document.data(), document.size())) << what;
        userDefault.deleteFile();
    }
};

TEST_F (CraftedDocumentTest, DeepNestingIsRefusedAsChunkPresetAndUserDefault)
{
    auto cases = deeplyNestedDocuments();
    cases.push_back ({ "closed, with a value at the root", "<Parameters><PARAM id=\"lfGain\" value=\"7\"/>"
                                                               + repeated ("<a>/>", 40000) + repeated ("</a>", 40000)
                                                               + "</Parameters>" });
    for (const auto& c : cases)
        expectRefusedEverywhere (c.document, c.what);
}

TEST_F (CraftedDocumentTest, BinaryAttributesAreRefusedAsChunkPresetAndUserDefault)
{
    // The framework's conversion to a tree decodes them into a block of the size their text names:
    // -1 threw std::bad_alloc (out of the constructor, for the user default), 2000000000 took 20 s
    // and 3.9 GB. Each document would otherwise restore LF Gain 7 dB.
    const struct
    {
        const char* what;
        std::string document;
    } cases[] = {
        { "a size of -1", "<Parameters base64:x=\"-1.\"><PARAM id=\"lfGain\" value=\"7\"/></Parameters>" },
        { "a size of 2000000000",
          "<Parameters base64:x=\"2000000000.\"><PARAM id=\"lfGain\" value=\"7\"/></Parameters>" },
        { "beside a parameter's value",
          "<Parameters><PARAM id=\"lfGain\" value=\"7\" base64:value=\"-1.\"/></Parameters>" },
        { "in a slot", "<Parameters><PARAM id=\"lfGain\" value=\"7\"/><abSlotB><Parameters base64:x=\"-1.\"/></abSlotB>"
                       "</Parameters>" },
    };

    for (const auto& c : cases)
        expectRefusedEverywhere (c.document, c.what);
}

} // namespace
