#include "processor/StateTestSupport.h"
#include "processor/XmlReferenceCheck.h"

#include <cstring>
#include <string>

namespace
{
using namespace tarrow;
using namespace tarrow::test;

// A hex reference cut off by the end of the document: the framework's parser steps over the
// terminating zero and reads on through whatever memory follows.
const std::string cutOffHexReference = "<Parameters>&#x";

// A reference beyond Unicode, in a name that would otherwise restore: the framework stores it as the
// overlong sequence F0 80 81 81, which the strict UTF-8 check refuses in a file, and the name reads
// as "A".
const std::string beyondUnicodeInAName =
    "<Parameters abPresetNameA=\"&#2147483713;\"><PARAM id=\"lfGain\" value=\"7\"/></Parameters>";

TEST (XmlReferenceCheck, OnlyCompleteReferencesToCharactersTheFrameworkCanHoldPass)
{
    const struct
    {
        const char* text;
        bool passes;
    } cases[] = {
        { "", true },
        { "<Parameters><PARAM id=\"lfGain\" value=\"3\"/></Parameters>", true },
        { "&amp;&lt;&gt;&quot;&apos;", true },
        { "&#1;", true },
        { "&#65;&#x41;&#xa9;&#xA9;", true },
        { "&#xD7FF;&#xE000;&#55295;&#57344;", true },
        { "&#x10FFFF;&#1114111;", true },
        { "&#000000000065;", true }, // twelve digits, as many as the parser reads
        { "&#x00000041;", true },    // eight
        { "&", false },
        { "a & b", false },
        { "&#", false },
        { "&#x", false },
        { "<Parameters>&#x", false },
        { "&#x41", false },
        { "&#65", false },
        { "&#;", false },
        { "&#x;", false },
        { "&#0;", false },
        { "&#x0;", false },
        { "&#xD800;", false },
        { "&#xDFFF;", false },
        { "&#55296;", false },
        { "&#x110000;", false },
        { "&#1114112;", false },
        { "&#2147483713;", false },
        { "&#18446744073709551681;", false },
        { "&#0000000000065;", false }, // thirteen digits
        { "&#x000000041;", false },    // nine
        { "&#X41;", false },
        { "&#6a;", false },
        { "&#x4g;", false },
        { "&#-1;", false },
        { "&#+65;", false },
        { "&#x 41;", false },
        { "&AMP;", false },
        { "&Amp;", false },
        { "&nbsp;", false },
        { "&am;", false },
        { "&amp", false },
        { "&amp ;", false },
        { "ok &amp; then &", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (XmlReferenceCheck::accepts (c.text, std::strlen (c.text)), c.passes) << c.text;

    // Only the given bytes count, whatever follows them in memory.
    const std::string complete = "x&#x41;&amp;";
    EXPECT_TRUE (XmlReferenceCheck::accepts (complete.data(), complete.size()));
    for (size_t cut = 2; cut < complete.size(); ++cut)
    {
        EXPECT_EQ (XmlReferenceCheck::accepts (complete.data(), cut), cut == 7) << cut;
    }
}

class CharacterReferenceTest : public StateTest
{
protected:
    static juce::File presetWith (const std::string& document)
    {
        PresetFiles::getPresetFolder().createDirectory();
        const auto file = PresetFiles::getPresetFolder().getChildFile ("References.trwp");
        EXPECT_TRUE (file.replaceWithData (document.data(), document.size()));
        return file;
    }
};

TEST_F (CharacterReferenceTest, DocumentsWithUnreadableReferencesChangeNothingAsChunkOrAsPreset)
{
    // Each document would restore but for its one reference.
    const auto inAName = [] (const std::string& reference)
    { return "<Parameters abPresetNameA=\"x" + reference + "\"><PARAM id=\"lfGain\" value=\"7\"/></Parameters>"; };
    const auto inText = [] (const std::string& reference)
    { return "<Parameters><PARAM id=\"lfGain\" value=\"7\"/>" + reference + "</Parameters>"; };

    const struct
    {
        const char* what;
        std::string document;
    } cases[] = {
        { "hex reference cut off at the end", cutOffHexReference },
        { "decimal reference cut off at the end", "<Parameters>&#12" },
        { "beyond Unicode (the framework makes five bytes of it)", beyondUnicodeInAName },
        { "just beyond U+10FFFF", inAName ("&#x110000;") },
        { "a surrogate half", inAName ("&#xD800;") },
        { "zero", inAName ("&#0;") },
        { "no digits", inAName ("&#x;") },
        { "no semicolon", inAName ("&#65 ") },
        { "a letter among decimal digits", inAName ("&#6a;") },
        { "an unknown name", inText ("&nbsp;") },
        { "a predefined name in capitals", inText ("&AMP;") },
        { "a bare ampersand", inText ("a & b") },
        { "a name without semicolon", inText ("&amp") },
        { "more hex digits than the parser reads", inAName ("&#x000000041;") },
        { "the hex marker in capitals", inAName ("&#X41;") },
    };

    for (const auto& c : cases)
    {
        LumenfoldProcessor p;
        setPlain (p, "lfGain", -1.0f);
        p.slotPresetName[0] = "kept";
        const auto before = chunkOf (p);
        const auto counter = p.stateChangeCounter.load();

        const auto file = presetWith (c.document);
        p.loadPresetFile (file, false);
        p.loadPresetFile (file, true);
        EXPECT_EQ (chunkOf (p), before) << c.what << " (preset)";

        restore (p, chunkHolding (c.document));
        EXPECT_EQ (chunkOf (p), before) << c.what << " (chunk)";
        EXPECT_EQ (p.stateChangeCounter.load(), counter) << c.what;
        EXPECT_FLOAT_EQ (plain (p, "lfGain"), -1.0f) << c.what;
        EXPECT_EQ (p.slotPresetName[0], "kept") << c.what;
    }
}

TEST_F (CharacterReferenceTest, EveryReferenceOurOwnSavesUseIsRead)
{
    // The framework writes "&", "<", ">", '"', control characters and everything beyond ASCII as
    // references; a project or preset holding them must come back whole.
    const std::string document = "<Parameters abPresetNameA=\"&amp;&lt;&gt;&quot;&apos; "
                                 "&#233; &#0065;&#12503;&#1;&#x10FFFF;\">"
                                 "<PARAM id=\"lfGain\" value=\"&#55;\"/></Parameters>";
    const auto expectedName = juce::String::fromUTF8 ("&<>\"' \xc3\xa9 A\xe3\x83\x97\x01\xf4\x8f\xbf\xbf");

    LumenfoldProcessor p;
    restore (p, chunkHolding (document));
    EXPECT_FLOAT_EQ (plain (p, "lfGain"), 7.0f);
    EXPECT_EQ (p.slotPresetName[0], expectedName);

    // Saved (the framework writes the name with references again) and restored into a fresh instance.
    LumenfoldProcessor fresh;
    restore (fresh, chunkOf (p));
    EXPECT_EQ (fresh.slotPresetName[0], expectedName);
    EXPECT_FLOAT_EQ (plain (fresh, "lfGain"), 7.0f);

    LumenfoldProcessor q;
    q.loadPresetFile (presetWith (document), false);
    EXPECT_FLOAT_EQ (plain (q, "lfGain"), 7.0f);
}

} // namespace
