#include "processor/XmlStructureCheck.h"

#include "processor/XmlWrittenLength.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tarrow
{
namespace
{
// The characters the parser takes into a name, as far as they are ASCII. A name that goes on in
// other characters is refused here, since what follows it is then neither white space nor markup.
bool isNameChar (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
           || c == ':' || c == '.';
}

// Characters the parser also skips as white space; a subset of its own set.
bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

class Reader
{
public:
    Reader (const char* d, size_t n) noexcept
        : data (d),
          size (n)
    {
    }

    void skipSpace() noexcept
    {
        while (pos < size && isSpace (data[pos]))
            ++pos;
    }

    bool at (char c) const noexcept { return pos < size && data[pos] == c; }
    bool atName() const noexcept { return pos < size && isNameChar (data[pos]); }

    bool take (char c) noexcept
    {
        if (! at (c))
            return false;
        ++pos;
        return true;
    }

    /** The length of the name that starts here (0 for none), stepping over it. */
    size_t takeName() noexcept
    {
        const auto start = pos;
        while (atName())
            ++pos;
        return pos - start;
    }

    /** Steps over a quoted attribute value, quotes included, and gives the value between them
        (start and length); false when it is not closed. */
    bool takeQuoted (size_t& start, size_t& length) noexcept
    {
        if (! at ('"') && ! at ('\''))
            return false;
        const auto* end = std::memchr (data + pos + 1, data[pos], size - pos - 1);
        if (end == nullptr)
            return false;

        start = pos + 1;
        length = (size_t) (static_cast<const char*> (end) - data) - start;
        pos = start + length + 1;
        return true;
    }

    /** Steps over text up to the next "<"; false when there is none. */
    bool skipToMarkup() noexcept
    {
        const auto* next = std::memchr (data + pos, '<', size - pos);
        if (next == nullptr)
            return false;
        pos = (size_t) (static_cast<const char*> (next) - data);
        return true;
    }

    bool startsWith (size_t start, size_t length, const char* prefix) const noexcept
    {
        const auto prefixLength = std::strlen (prefix);
        return length >= prefixLength && std::memcmp (data + start, prefix, prefixLength) == 0;
    }

    bool sameText (size_t start, size_t length, size_t otherStart) const noexcept
    {
        return std::memcmp (data + start, data + otherStart, length) == 0;
    }

    const char* const data;
    const size_t size;
    size_t pos = 0;
};

constexpr const char* binaryPrefix = "base64:";

struct Name
{
    size_t start = 0, length = 0;
};

/** Measures the value as it stands and as it will be written, and adds its references to the
    document's. */
bool keepsValueRules (const char* value, size_t length, const XmlStructureCheck::Rules& rules,
                      size_t& references) noexcept
{
    if (length > rules.maxValueBytes)
        return false;
    // No character is written longer than maxPerByte times its bytes: most values need no measure.
    if (length > rules.maxValueBytes / XmlWrittenLength::maxPerByte
        && XmlWrittenLength::ofValue (value, length) > rules.maxValueBytes)
        return false;

    for (const auto *next = value, *end = value + length;
         (next = static_cast<const char*> (std::memchr (next, '&', (size_t) (end - next)))) != nullptr; ++next)
        if (++references > rules.maxReferences)
            return false;
    return true;
}
} // namespace

bool XmlStructureCheck::accepts (const char* data, size_t numBytes, int maxDepth) noexcept
{
    Rules rules;
    rules.maxDepth = maxDepth;
    return accepts (data, numBytes, rules);
}

bool XmlStructureCheck::accepts (const char* data, size_t numBytes, const Rules& rules) noexcept
{
    if (data == nullptr)
        return false;

    const auto limit = std::min (rules.maxDepth, maxSupportedDepth);
    size_t elements = 0, attributes = 0, references = 0;
    std::array<Name, maxSupportedDepth> open {};
    int depth = 0;

    Reader in (data, numBytes);
    in.skipSpace();
    if (! in.at ('<'))
        return false;

    for (;;)
    {
        // At the "<" of a start tag.
        in.take ('<');
        const auto nameStart = in.pos;
        const auto nameLength = in.takeName();
        if (nameLength == 0 || depth >= limit || ++elements > rules.maxElements
            || (rules.isElementName != nullptr && ! rules.isElementName (data + nameStart, nameLength)))
            return false;
        open[(size_t) depth++] = { nameStart, nameLength };

        // Attributes, up to "/>" or ">".
        bool closed = false;
        for (;;)
        {
            in.skipSpace();
            if (in.take ('>'))
                break;
            if (in.take ('/'))
            {
                if (! in.take ('>'))
                    return false;
                closed = true;
                break;
            }
            const auto attributeStart = in.pos;
            const auto attributeLength = in.takeName();
            if (attributeLength == 0 || in.startsWith (attributeStart, attributeLength, binaryPrefix)
                || ++attributes > rules.maxAttributes
                || (rules.isAttributeName != nullptr
                    && ! rules.isAttributeName (data + attributeStart, attributeLength)))
                return false;
            in.skipSpace();
            if (! in.take ('='))
                return false;
            in.skipSpace();
            size_t valueStart = 0, valueLength = 0;
            if (! in.takeQuoted (valueStart, valueLength)
                || ! keepsValueRules (data + valueStart, valueLength, rules, references))
                return false;
        }

        if (closed)
            --depth;

        // Content: text, end tags and the next start tag.
        for (;;)
        {
            if (depth == 0)
                return true; // the root has ended; the parser reads no further

            if (rules.allowsText)
            {
                if (! in.skipToMarkup())
                    return false;
            }
            else
            {
                in.skipSpace();
                if (! in.at ('<'))
                    return false; // text between elements
            }
            in.take ('<');
            if (in.atName())
            {
                --in.pos; // back to the "<" of the start tag
                break;
            }
            if (! in.take ('/'))
                return false;

            const auto& element = open[(size_t) depth - 1];
            const auto endStart = in.pos;
            if (in.takeName() != element.length || ! in.sameText (element.start, element.length, endStart))
                return false;
            in.skipSpace();
            if (! in.take ('>'))
                return false;
            --depth;
        }
    }
}

} // namespace tarrow
