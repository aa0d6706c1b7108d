#include "processor/StateChunk.h"

#include <cstring>
#include <limits>

namespace tarrow
{
namespace
{
// Counts element nesting without building anything; comments, processing instructions and
// declarations do not nest.
bool nestsWithin (const juce::String& text, int limit)
{
    int depth = 0;
    auto p = text.getCharPointer();
    juce::juce_wchar previous = 0;

    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();

        if (c == '<')
        {
            const auto next = *p;
            if (next == '/')
                --depth;
            else if (next != '?' && next != '!')
                if (++depth > limit)
                    return false;
        }
        else if (c == '>' && previous == '/')
        {
            --depth;
        }

        previous = c;
    }

    return true;
}
} // namespace

void StateChunk::write (const juce::XmlElement& xml, juce::MemoryBlock& destination)
{
    destination.reset();
    {
        juce::MemoryOutputStream out (destination, false);
        out.writeInt ((int) magic);
        out.writeInt (0);
        xml.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }

    const auto length = (juce::uint32) (destination.getSize() - 9);
    const auto littleEndianLength = juce::ByteOrder::swapIfBigEndian (length);
    std::memcpy (static_cast<char*> (destination.getData()) + 4, &littleEndianLength, sizeof (littleEndianLength));
}

std::unique_ptr<juce::XmlElement> StateChunk::read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length == 0 || length > (juce::uint32) (sizeInBytes - 8))
        return {};

    return parseUtf8 (bytes + 8, length);
}

std::unique_ptr<juce::XmlElement> StateChunk::parseUtf8 (const char* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > (size_t) std::numeric_limits<int>::max()
        || ! juce::CharPointer_UTF8::isValidString (data, (int) numBytes))
        return {};

    const auto text = juce::String::fromUTF8 (data, (int) numBytes);
    // Our documents are plain elements and attributes after an optional declaration. Anything
    // else (a DTD, comments, CDATA, processing instructions) is not ours, and some of it sends the
    // framework's parser into endless loops or entity expansion.
    auto body = text.trimStart();
    if (body.startsWith ("<?xml"))
    {
        const auto end = body.indexOf ("?>");
        if (end < 0)
            return {};
        body = body.substring (end + 2);
    }

    if (body.isEmpty() || body.contains ("<?") || body.contains ("<!") || ! nestsWithin (body, maxNesting))
        return {};

    juce::XmlDocument document (body);
    auto xml = document.getDocumentElement();
    if (xml == nullptr || document.getLastParseError().isNotEmpty())
        return {};

    return xml;
}

} // namespace tarrow
