#include "processor/StateChunk.h"

#include "processor/StateVocabulary.h"
#include "processor/XmlReferenceCheck.h"
#include "processor/XmlStructureCheck.h"

#include <cstring>

namespace tarrow
{
namespace
{
bool isContinuation (unsigned char byte) noexcept
{
    return (byte & 0xc0) == 0x80;
}
} // namespace

bool StateChunk::isStrictUtf8 (const char* data, size_t numBytes) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (data);
    size_t i = 0;

    while (i < numBytes)
    {
        const auto lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The shortest form only: the lead byte fixes the length, and for some leads the range of
        // the second byte, which rules out overlong forms, surrogates and values above U+10FFFF.
        size_t length = 0;
        unsigned char secondMin = 0x80, secondMax = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
            length = 3;
        else if (lead >= 0xf0 && lead <= 0xf4)
            length = 4;
        else
            return false; // a continuation byte out of place, an overlong lead (C0, C1) or beyond F4

        if (lead == 0xe0)
            secondMin = 0xa0; // below: an overlong three-byte form
        else if (lead == 0xed)
            secondMax = 0x9f; // above: a surrogate half
        else if (lead == 0xf0)
            secondMin = 0x90; // below: an overlong four-byte form
        else if (lead == 0xf4)
            secondMax = 0x8f; // above: beyond U+10FFFF

        if (numBytes - i < length)
            return false; // truncated

        if (bytes[i + 1] < secondMin || bytes[i + 1] > secondMax)
            return false;

        for (size_t k = 2; k < length; ++k)
            if (! isContinuation (bytes[i + k]))
                return false;

        i += length;
    }

    return true;
}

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
    if (length == 0 || length > (juce::uint32) (sizeInBytes - 8) || length > maxDocumentBytes)
        return {};

    return parseUtf8 (bytes + 8, length);
}

std::unique_ptr<juce::XmlElement> StateChunk::parseUtf8 (const char* data, size_t numBytes)
{
    if (data == nullptr)
        return {};

    // The document ends at the first zero byte, if there is one.
    if (const auto* zero = static_cast<const char*> (std::memchr (data, 0, numBytes)))
        numBytes = (size_t) (zero - data);

    // Checked here, before the framework builds any string from the bytes: its own check lets
    // overlong forms through, and re-encoding those then writes past the end of its buffers. Its
    // parser also mishandles references that are cut off or name no character.
    if (numBytes == 0 || numBytes > maxDocumentBytes || ! isStrictUtf8 (data, numBytes)
        || ! XmlReferenceCheck::accepts (data, numBytes))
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

    if (body.isEmpty() || body.contains ("<?") || body.contains ("<!")
        || ! XmlStructureCheck::accepts (body.toRawUTF8(), body.getNumBytesAsUTF8(),
                                         StateVocabulary::rules (maxNesting)))
        return {};

    juce::XmlDocument document (body);
    auto xml = document.getDocumentElement();
    if (xml == nullptr || document.getLastParseError().isNotEmpty())
        return {};

    return xml;
}

} // namespace tarrow
