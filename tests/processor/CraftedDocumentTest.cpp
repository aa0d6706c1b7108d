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

TEST (XmlStructureCheck, KeepsItsRulesOnNamesCountsAndReferences)
{
    XmlStructureCheck::Rules rules;
    rules.maxElements = 3;
    rules.maxAttributes = 4;
    rules.maxReferencesPerValue = 2;
    rules.isElementName = [] (const char* name, size_t length)
    { return length == 1 && (*name == 'r' || *name == 'e'); };
    rules.isAttributeName = [] (const char* name, size_t length) { return length == 1 && *name == 'a'; };

    const struct
    {
        const char* what;
        const char* document;
        bool accepted;
    } cases[] = {
        { "three elements", "<r><e/><e></e></r>", true },
        { "four elements", "<r><e/><e/><e/></r>", false },
        { "four attributes", "<r a=\"\" a=\"\"><e a=\"\" a=\"\"/></r>", true },
        { "five attributes", "<r a=\"\" a=\"\"><e a=\"\" a=\"\" a=\"\"/></r>", false },
        { "two references in a value", "<r a=\"&amp;x&lt;\"/>", true },
        { "three references in a value", "<r a='&amp;&amp;&amp;'/>", false },
        { "two references in each of two values", "<r a=\"&amp;&amp;\" a=\"&amp;&amp;\"/>", true },
        { "references in text, read without copies", "<r>&amp;&amp;&amp;&amp;</r>", true },
        { "another element name", "<r><x/></r>", false },
        { "another root name", "<x/>", false },
        { "an element name in other case", "<r><E/></r>", false },
        { "another attribute name", "<r b=\"1\"/>", false },
        { "an attribute name that begins as one", "<r ab=\"1\"/>", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (XmlStructureCheck::accepts (c.document, std::strlen (c.document), rules), c.accepted) << c.what;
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
                                                               + repeated ("<abSlotA>/>", 40000)
                                                               + repeated ("</abSlotA>", 40000) + "</Parameters>" });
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

TEST_F (CraftedDocumentTest, DocumentsCostingFarMoreThanTheirSizeAreRefusedAsChunkPresetAndUserDefault)
{
    // 5,000 of each: far more than the 185 elements and 376 attributes of a chunk with both slots
    // filled, far fewer than the report's shapes (the framework took 67 s for 100,000 names).
    for (const auto& c : costlyDocuments (5000))
        expectRefusedEverywhere (c.document, c.what);
}

TEST_F (CraftedDocumentTest, ANameOurDocumentsDoNotUseIsRefusedWhereverItStands)
{
    const struct
    {
        const char* what;
        std::string document;
    } cases[] = {
        { "an element", "<Parameters>" + lfGainSeven + "<z/></Parameters>" },
        { "an element in a slot",
          "<Parameters>" + lfGainSeven + "<abSlotB><Parameters><z/></Parameters></abSlotB></Parameters>" },
        { "an attribute on the root", "<Parameters z=\"1\">" + lfGainSeven + "</Parameters>" },
        { "an attribute on a parameter", "<Parameters><PARAM id=\"lfGain\" value=\"7\" z=\"1\"/></Parameters>" },
        { "a parameter in other case", "<Parameters>" + lfGainSeven + "<param id=\"x\" value=\"1\"/></Parameters>" },
        { "a slot wrapper in other case", "<Parameters>" + lfGainSeven + "<ABSLOTA/></Parameters>" },
        { "a settings key in other case", "<Parameters UISCALEPERCENT=\"150\">" + lfGainSeven + "</Parameters>" },
        { "a name that begins as ours", "<Parameters>" + lfGainSeven + "<PARAMS/></Parameters>" },
    };

    for (const auto& c : cases)
        expectRefusedEverywhere (c.document, c.what);
}

TEST_F (CraftedDocumentTest, EveryNameOurWritersUseIsTaken)
{
    // Everything the chunk writer writes: both slots, every settings key and both slot names, one
    // of them as long as a file name can be and beyond ASCII throughout, so that every character
    // of it is written as a reference.
    LumenfoldProcessor p;
    setPlain (p, "lfGain", 3.0f);
    p.switchPresetSlot (true);
    setPlain (p, "lfGain", -3.0f);
    p.slotPresetName[0] = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xe3\x81\x82")), 255);
    p.slotPresetName[1] = "Rock & \"Roll\" <Live>";
    p.uiScalePercent = 150;
    const auto saved = chunkOf (p);

    LumenfoldProcessor restored;
    restore (restored, saved);
    EXPECT_EQ (restored.slotPresetName[0], p.slotPresetName[0]);
    EXPECT_EQ (chunkOf (restored), saved);

    // The user-default preset with its settings keys, written and read by a new instance.
    p.uiScalePercent = 175;
    p.saveUserDefaultPreset (false);
    LumenfoldProcessor later;
    EXPECT_EQ (later.uiScalePercent.load(), 175);
    EXPECT_FLOAT_EQ (plain (later, "lfGain"), -3.0f);
    PresetFiles::getUserDefaultFile().deleteFile();
}

TEST_F (CraftedDocumentTest, ADocumentFarLongerThanAnyStateIsRefused)
{
    // Ours in every part, made long by white space: no real state comes near 4 MB.
    const auto padded = paddedDocument (5 * 1024 * 1024);
    LumenfoldProcessor p;
    setPlain (p, "lfGain", -1.0f);
    const auto before = snapshotOf (p);
    restore (p, chunkHolding (padded));
    expectUnchanged (p, before, "a chunk of 5 MB");

    // One of a megabyte is far above any real state, and taken.
    restore (p, chunkHolding (paddedDocument (1024 * 1024)));
    EXPECT_FLOAT_EQ (plain (p, "lfGain"), 7.0f);
}

} // namespace
