// Documents crafted from reading the state code: nesting the framework's recursive parser sees but
// markup counting does not, and attributes the framework's tree conversion decodes. As a host chunk,
// as a preset and as the user default, which every later instance loads.

#include "processor/StateTestSupport.h"
#include "processor/XmlStructureCheck.h"
#include "processor/XmlWrittenLength.h"
#include "support/CraftedDocuments.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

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

TEST (XmlStructureCheck, KeepsItsRulesOnNamesCountsValuesAndText)
{
    XmlStructureCheck::Rules rules;
    rules.maxElements = 3;
    rules.maxAttributes = 4;
    rules.maxValueBytes = 12;
    rules.maxReferences = 3;
    rules.allowsText = false;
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
        { "a value of twelve bytes", "<r a=\"abcdefghijkl\"/>", true },
        { "a value of thirteen bytes", "<r a='abcdefghijklm'/>", false },
        // What the framework's writer makes of the value counts too: a document taken must be
        // taken again once saved.
        { "two quotes, written as twelve bytes", "<r a='\"\"'/>", true },
        { "three quotes, written as eighteen", "<r a='\"\"\"'/>", false },
        { "a character of three bytes, written as eight", "<r a=\"\xe3\x81\x82\"/>", true },
        { "two of them, written as sixteen", "<r a=\"\xe3\x81\x82\xe3\x81\x82\"/>", false },
        { "a reference to 'A', written as one byte", "<r a=\"&#00000065;\"/>", true },
        { "three references in the document", "<r a=\"&amp;x&lt;\"><e a=\"&gt;\"/></r>", true },
        { "four", "<r a=\"&amp;&amp;\"><e a=\"&lt;&gt;\"/></r>", false },
        { "white space between elements", "<r>\r\n\t<e/> </r>", true },
        { "text between elements", "<r><e/>x</r>", false },
        { "a reference between elements", "<r>&amp;</r>", false },
        { "another element name", "<r><x/></r>", false },
        { "another root name", "<x/>", false },
        { "an element name in other case", "<r><E/></r>", false },
        { "another attribute name", "<r b=\"1\"/>", false },
        { "an attribute name that begins as one", "<r ab=\"1\"/>", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (XmlStructureCheck::accepts (c.document, std::strlen (c.document), rules), c.accepted) << c.what;

    // Without the text rule, text and its references are read as the parser reads them.
    rules.allowsText = true;
    const char* text = "<r>x &amp;&amp;&amp;&amp;</r>";
    EXPECT_TRUE (XmlStructureCheck::accepts (text, std::strlen (text), rules));
}

TEST (XmlWrittenLength, MeasuresValuesAsTheFrameworksWriterWritesThem)
{
    // The length the framework itself gives each value once read, as an attribute of a document.
    const auto writtenByTheFramework = [] (const std::string& value)
    {
        juce::XmlDocument parser (juce::String::fromUTF8 (("<r a=\"" + value + "\"/>").c_str()));
        const auto xml = parser.getDocumentElement();
        if (xml == nullptr)
            return std::string::npos;
        const auto written = xml->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
        return (size_t) written.getNumBytesAsUTF8() - std::strlen ("<r a=\"\"/>");
    };

    // Every ASCII character, raw and as a reference, then characters of two, three and four bytes
    // and the references our writers and others use.
    std::vector<std::string> values;
    for (int c = 1; c < 128; ++c)
    {
        if (c != '"' && c != '&' && c != '<')
            values.emplace_back (1, (char) c);
        values.push_back ("&#" + std::to_string (c) + ";");
    }
    for (const auto* value : { "\xc3\xa9", "\xdf\xbf", "\xe3\x81\x82", "\xef\xbf\xbd", "\xf0\x9f\x8e\xb5",
                               "\xf4\x8f\xbf\xbf", "&amp;&lt;&gt;&quot;&apos;", "&#x41;&#xa9;&#x10FFFF;",
                               "Rock &amp; &quot;Roll&quot; (Live) \xe3\x83\x97\xe3\x83\xaa/Vocals\t\r\n" })
        values.emplace_back (value);

    for (const auto& value : values)
        EXPECT_EQ (XmlWrittenLength::ofValue (value.data(), value.size()), writtenByTheFramework (value)) << value;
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

TEST_F (CraftedDocumentTest, DocumentsCostingTheirLengthTimesTheirReferencesAreRefused)
{
    // A slot name as long as a chunk may be with 256 references, at its end or spread through it:
    // seconds in a fresh process, where the allocator has no big blocks to reuse.
    for (const auto& c : longNameDocuments (StateChunk::maxDocumentBytes, 256))
        expectRefusedEverywhere (c.document, c.what);
}

/** A slot name as the top bar makes it: folders below the preset folder, a slash between each, and
    the preset's file name, each of the given text repeated to at most the bytes given. */
juce::String presetPath (const char* text, size_t folders, size_t bytesPerFolder, size_t nameBytes)
{
    const auto utf8 = juce::String::fromUTF8 (text);
    const auto part = [&] (size_t bytes)
    { return juce::String::repeatedString (utf8, (int) (bytes / (size_t) utf8.getNumBytesAsUTF8())); };
    juce::StringArray parts;
    for (size_t i = 0; i < folders; ++i)
        parts.add (part (bytesPerFolder));
    parts.add (part (nameBytes));
    return parts.joinIntoString ("/");
}

TEST_F (CraftedDocumentTest, EveryNameOurWritersMakeIsTakenAndTakenAgainOnceSaved)
{
    // Slot names as the top bar makes them from preset files in nested folders, up to the longest a
    // path can be: on Linux 4096 bytes for the folders and 255 for a file name (".trwp" included).
    // The framework writes every character beyond ASCII, control characters, '&', '"', '<' and '>'
    // as references, up to six bytes for one byte of the name.
    const struct
    {
        const char* what;
        juce::String name;
    } cases[] = {
        { "four Japanese folders of 70 characters", presetPath ("\xe3\x81\x82", 4, 210, 15) },
        { "the longest path of Japanese folders", presetPath ("\xe3\x83\x97", 16, 255, 250) },
        { "the longest path of quotes", presetPath ("\"", 16, 255, 250) },
        { "the longest path of characters written as five bytes", presetPath ("&`^\x7f", 16, 255, 250) },
        { "the longest path of characters of four bytes", presetPath ("\xf0\x9f\x8e\xb5", 16, 255, 248) },
        { "every character our writer spells out", "Rock & \"Roll\" <Live>\t\x01\x7f`^ \xc3\xa9\xe3\x83\x97" },
    };

    for (const auto& c : cases)
    {
        LumenfoldProcessor p;
        setPlain (p, "lfGain", 3.0f);
        p.switchPresetSlot (true);
        setPlain (p, "lfGain", -3.0f);
        p.slotPresetName[0] = c.name;
        p.slotPresetName[1] = c.name + "/B";
        p.uiScalePercent = 150;
        const auto saved = chunkOf (p);

        LumenfoldProcessor restored;
        restore (restored, saved);
        EXPECT_EQ (restored.slotPresetName[0], c.name) << c.what;
        EXPECT_EQ (restored.slotPresetName[1], c.name + "/B") << c.what;
        EXPECT_FLOAT_EQ (plain (restored, "lfGain"), -3.0f) << c.what;
        EXPECT_EQ (chunkOf (restored), saved) << c.what;
    }

    // The user-default preset with its settings keys, written and read by a new instance.
    LumenfoldProcessor p;
    setPlain (p, "lfGain", -3.0f);
    p.uiScalePercent = 175;
    p.saveUserDefaultPreset (false);
    LumenfoldProcessor later;
    EXPECT_EQ (later.uiScalePercent.load(), 175);
    EXPECT_FLOAT_EQ (plain (later, "lfGain"), -3.0f);
    PresetFiles::getUserDefaultFile().deleteFile();
}

TEST_F (CraftedDocumentTest, ANameTakenAsItStandsIsTakenAgainAsItsSaveWritesIt)
{
    // A chunk may hold a name as raw UTF-8 (another writer, or a hand edit); its save spells every
    // character beyond ASCII as a reference of eight bytes, or a '`' as one of five. A name taken
    // must be taken again once saved, and one whose save would be refused is refused at once.
    const auto holding = [] (const std::string& name)
    { return "<Parameters abPresetNameA=\"" + name + "\">" + lfGainSeven + "</Parameters>"; };
    const struct
    {
        const char* what;
        std::string document;
        bool taken;
    } cases[] = {
        { "286 Japanese characters", holding (repeated ("\xe3\x81\x82", 286)), true },
        { "4,096 of them, written as 32 KB", holding (repeated ("\xe3\x81\x82", 4096)), true },
        { "4,097, written as more", holding (repeated ("\xe3\x81\x82", 4097)), false },
        { "6,553 '`', written as 32 KB", holding (std::string (6553, '`')), true },
        { "6,554 of them", holding (std::string (6554, '`')), false },
        { "references to 'A' as long as a value may be", holding (repeated ("&#0000065;", 3276)), true },
        { "one more", holding (repeated ("&#0000065;", 3277)), false },
    };

    for (const auto& c : cases)
    {
        LumenfoldProcessor first;
        restore (first, chunkHolding (c.document));
        EXPECT_EQ (plain (first, "lfGain") == 7.0f, c.taken) << c.what;
        if (! c.taken)
            continue;

        const auto saved = chunkOf (first);
        LumenfoldProcessor second;
        restore (second, saved);
        EXPECT_FLOAT_EQ (plain (second, "lfGain"), 7.0f) << c.what;
        EXPECT_EQ (second.slotPresetName[0], first.slotPresetName[0]) << c.what;
        EXPECT_EQ (chunkOf (second), saved) << c.what;
    }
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
