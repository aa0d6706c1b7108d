#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tarrow
{

/** The binary block a host stores for us ("VC2!", a 32-bit little-endian text length, the XML text
    and a terminating zero), and a guarded XML parser shared with the preset files.

    Reading is strict on purpose: a host project or a preset is the user's work, so anything that is
    not exactly a well-formed document is refused rather than half-applied. */
class StateChunk
{
public:
    static constexpr juce::uint32 magic = 0x21324356; // "VC2!" read as little-endian

    /** Our documents are four levels deep (root, slot wrapper, slot tree, PARAM); anything much
        deeper is not ours. The framework's parser recurses once per level, so refusing deeper
        documents, measured as the parser reads them (XmlStructureCheck), bounds its stack use on
        every input, whatever the thread that restores. */
    static constexpr int maxNesting = 16;

    /** The longest document read, as a chunk or as a preset file: a real state is some 20 KB (some
        60 KB with both slot names as long as the top bar makes them), and a host would otherwise
        hand over whatever it holds. */
    static constexpr size_t maxDocumentBytes = 4 * 1024 * 1024;

    /** Writes xml as a chunk, replacing the block's contents. */
    static void write (const juce::XmlElement& xml, juce::MemoryBlock& destination);

    /** Returns the document of a chunk, or null for a wrong magic, a zero length, a length that runs
        past the data or beyond maxDocumentBytes, or text that parseUtf8 refuses. Bytes after the text are ignored (hosts
        may append their own data). */
    static std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);

    /** True when the bytes are well-formed UTF-8 in the strict sense: every sequence complete and in
        its shortest form, no surrogate halves, nothing above U+10FFFF. */
    static bool isStrictUtf8 (const char* data, size_t numBytes) noexcept;

    /** Parses a UTF-8 document, or returns null when the bytes are not strictly valid UTF-8 (the
        framework mishandles malformed and overlong sequences), when a reference is not one that
        XmlReferenceCheck accepts (the framework's parser reads past the end of a cut-off one), when
        anything but elements, attributes and text follows the optional XML declaration (no DTD,
        comments or processing instructions: the framework's parser can loop on some of them), when
        the markup is not in the plain form our documents use or nests deeper than maxNesting (see
        XmlStructureCheck), when it uses a name our documents do not or holds more than they can
        (see StateVocabulary), when it is longer than maxDocumentBytes, or when the parser reports
        any problem at all. Parsing stops at a zero byte. */
    static std::unique_ptr<juce::XmlElement> parseUtf8 (const char* data, size_t numBytes);
};

} // namespace tarrow
