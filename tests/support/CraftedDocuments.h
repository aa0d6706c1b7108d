#pragma once

// Host chunks and documents crafted against the state readers, shared by the processor-level and
// the host-level tests.

#include <juce_core/juce_core.h>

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
    const char* what;
    std::string document;
};

/** 40,000 levels (about 200 KB) in the two forms that walked around counting markup characters: a
    "/>" in text and a "</" in an attribute value are no markup to the framework's parser, which
    recurses once per level. They overflowed the 8 MB stack of a host's main thread (5,000 levels
    under AddressSanitizer). */
inline std::vector<CraftedDocument> deeplyNestedDocuments()
{
    return {
        { "\"/>\" in text", "<Parameters>" + repeated ("<a>/>", 40000) },
        { "\"</\" in an attribute", "<Parameters>" + repeated ("<a b=\"</\">", 40000) },
    };
}

} // namespace tarrow::test
