#pragma once

// Host chunks and documents crafted against the state readers, shared by the processor-level and
// the host-level tests.

#include <juce_core/juce_core.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tarrow::test
{

/** A chunk of the plug-in's format with exactly the document's bytes, even bytes no writer would
    produce: the magic, the document's length, the document and a terminating zero. */
inline juce::MemoryBlock chunkHolding (const std::string& document)
{
    juce::MemoryOutputStream chunk;
    chunk.write ("VC2!", 4);
    chunk.writeInt ((int) document.size());
    chunk.write (document.data(), document.size());
    chunk.writeByte (0);
    return chunk.getMemoryBlock();
}

inline std::string repeated (const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

struct CraftedDocument
{
    std::string what;
    std::string document;
};

/** 40,000 levels (about 200 KB) in the two forms that walked around counting markup characters: a
    "/>" in text and a "</" in an attribute value are no markup to the framework's parser, which
    recurses once per level. They overflowed the 8 MB stack of a host's main thread (5,000 levels
    under AddressSanitizer). */
inline std::vector<CraftedDocument> deeplyNestedDocuments()
{
    // Written with names our documents use, so that the nesting alone refuses them.
    return {
        { "\"/>\" in text", "<Parameters>" + repeated ("<abSlotA>/>", 40000) },
        { "\"</\" in an attribute", "<Parameters>" + repeated ("<abSlotA value=\"</\">", 40000) },
    };
}

/** A parameter value the shapes below carry beside what they add, so a reader that takes them
    restores it: LF Gain 7 dB. */
inline const std::string lfGainSeven = "<PARAM id=\"lfGain\" value=\"7\"/>";

/** "z0000000" to "z<count - 1>", seven digits, ascending or descending. */
inline std::vector<std::string> distinctNames (int count, bool descending)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
    {
        char name[16];
        std::snprintf (name, sizeof (name), "z%07d", descending ? count - 1 - i : i);
        names.emplace_back (name);
    }
    return names;
}

/** Documents whose cost in the framework's parser grew much faster than their size, or that hold
    what none of ours do: each new element or attribute name goes into one sorted list the framework
    keeps for the whole process; at each reference in an attribute value the parser copies the value
    read so far; every element and attribute is an allocation; and text between elements is read and
    kept. count scales each (the report's shapes: 100,000 names, 800,000 references, 1.2 million
    elements, 4 MB of text, 838,000 references in text); each document also sets LF Gain to 7 dB. */
inline std::vector<CraftedDocument> costlyDocuments (int count)
{
    std::vector<CraftedDocument> documents;
    for (const bool descending : { true, false })
    {
        std::string elements, attributes;
        for (const auto& name : distinctNames (count, descending))
        {
            elements += "<" + name + "/>";
            attributes += " " + name + "=\"\"";
        }
        const std::string order = descending ? "descending" : "ascending";
        documents.push_back (
            { "distinct element names, " + order, "<Parameters>" + lfGainSeven + elements + "</Parameters>" });
        documents.push_back (
            { "distinct attribute names, " + order, "<Parameters" + attributes + ">" + lfGainSeven + "</Parameters>" });
    }

    // A name of characters beyond ASCII, each a reference as the framework writes them ("&#12354;"
    // for a character of three bytes): far longer than any name our writers make.
    documents.push_back (
        { "references in one preset name",
          "<Parameters abPresetNameA=\"" + repeated ("&#12354;", count) + "\">" + lfGainSeven + "</Parameters>" });
    documents.push_back (
        { "empty parameters", "<Parameters>" + lfGainSeven + repeated ("<PARAM/>", count) + "</Parameters>" });
    documents.push_back ({ "a repeated parameter", "<Parameters>" + repeated (lfGainSeven, count) + "</Parameters>" });

    const auto slot = "<Parameters>" + repeated ("<PARAM id=\"hfGain\" value=\"1\"/>", count) + "</Parameters>";
    documents.push_back ({ "parameters in each slot", "<Parameters>" + lfGainSeven + "<abSlotA>" + slot
                                                          + "</abSlotA><abSlotB>" + slot + "</abSlotB></Parameters>" });

    documents.push_back ({ "text between elements",
                           "<Parameters>" + lfGainSeven + std::string ((size_t) count, 'x') + "</Parameters>" });
    documents.push_back (
        { "references between elements", "<Parameters>" + lfGainSeven + repeated ("&amp;", count) + "</Parameters>" });
    return documents;
}

/** A slot name as long as the document's bytes allow, holding that many references: at its end,
    and spread through it. At each reference and at each stretch of text between references the
    framework's parser copies the whole value read so far, so such a value costs its length times
    its references (4 MB with 256 took seconds in a fresh process). Each also sets LF Gain to 7 dB. */
inline std::vector<CraftedDocument> longNameDocuments (size_t bytes, int references)
{
    const auto holding = [] (const std::string& name)
    { return "<Parameters abPresetNameA=\"" + name + "\">" + lfGainSeven + "</Parameters>"; };
    const auto reference = std::string ("&amp;");
    const auto text = bytes - holding ({}).size() - (size_t) references * reference.size();

    const auto gap = std::string (text / (size_t) references, 'x');
    return {
        { "references at the end of a long name",
          holding (std::string (text, 'x') + repeated (reference, references)) },
        { "references spread through a long name", holding (repeated (gap + reference, references)) },
    };
}

/** A document that is one of ours in every part, made long by white space between its elements
    (no real state comes near 4 MB), or by other text there when the padding is no white space. */
inline std::string paddedDocument (size_t bytes, char padding = ' ')
{
    const std::string start = "<Parameters>" + lfGainSeven, end = "</Parameters>";
    return start + std::string (bytes - start.size() - end.size(), padding) + end;
}

} // namespace tarrow::test
