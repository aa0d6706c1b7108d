/*
 * Works out which code points a TrueType/OpenType font maps by parsing its cmap table, and answers
 * lookups against sorted, merged code-point ranges. The constructor only stores the data pointer
 * and size in a heap Table. getRanges parses once through call_once on first use, so contains and
 * isEmpty see the same ranges from any thread. read finds cmap in the table directory and chooses
 * the first Unicode format 12 subtable, falling back to the first format 4. The parsers append
 * ranges, which normalise then sorts and merges. A failed size check yields an empty list.
 */
#include "ui/FontCoverage.h"

#include <algorithm>
#include <mutex>

namespace tarrow
{

namespace
{
    // Font tables are big-endian, so the first byte is the most significant.
    juce::uint32 read16 (const juce::uint8* p) noexcept { return (juce::uint32) ((p[0] << 8) | p[1]); }

    juce::uint32 read32 (const juce::uint8* p) noexcept
    {
        return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3];
    }
} // namespace

// std::once_flag cannot be moved, so keeping it behind a unique_ptr lets FontCoverage stay
// movable.
struct FontCoverage::Table
{
    const juce::uint8* data = nullptr;
    size_t size = 0;
    mutable std::once_flag once;
    mutable std::vector<Range> ranges;
};

FontCoverage::FontCoverage (const void* fontData, size_t size)
    : table (std::make_unique<Table>())
{
    table->data = static_cast<const juce::uint8*> (fontData);
    table->size = size;
}

FontCoverage::FontCoverage() = default;
FontCoverage::FontCoverage (FontCoverage&&) noexcept = default;
FontCoverage& FontCoverage::operator= (FontCoverage&&) noexcept = default;
FontCoverage::~FontCoverage() = default;

const std::vector<FontCoverage::Range>& FontCoverage::getRanges() const
{
    // A default-constructed or moved-from object has no table; a shared empty vector gives it
    // something to return by reference.
    static const std::vector<Range> none;

    if (table == nullptr)
        return none;

    // Concurrent first callers wait until read finishes; every later call just returns the stored
    // vector.
    std::call_once (table->once, [t = table.get()] { t->ranges = read (t->data, t->size); });
    return table->ranges;
}

bool FontCoverage::isEmpty() const
{
    return getRanges().empty();
}

std::vector<FontCoverage::Range> FontCoverage::read (const juce::uint8* data, size_t size)
{
    std::vector<Range> ranges;

    // The 12-byte offset table holds numTables at byte 4.
    if (data == nullptr || size < 12)
        return ranges;

    // Table directory: find "cmap".
    const auto numTables = read16 (data + 4);

    // Each directory entry is 16 bytes (tag, checksum, offset, length); 10 tables need 172 bytes.
    if (12 + (size_t) numTables * 16 > size)
        return ranges;

    size_t cmapOffset = 0, cmapLength = 0;

    for (juce::uint32 i = 0; i < numTables; ++i)
    {
        auto* entry = data + 12 + i * 16;

        // If the tag appears twice, the last entry wins.
        if (std::equal (entry, entry + 4, "cmap"))
        {
            cmapOffset = read32 (entry + 8);
            cmapLength = read32 (entry + 12);
        }
    }

    // An offset of 0 means no cmap was found; the table must lie inside the data and hold its
    // 4-byte header.
    if (cmapOffset == 0 || cmapOffset >= size || cmapLength > size - cmapOffset || cmapLength < 4)
        return ranges;

    auto* cmap = data + cmapOffset;
    const auto numSubtables = read16 (cmap + 2);

    // Each encoding record is 8 bytes: platform, encoding and a 32-bit offset from the start of
    // cmap.
    if (4 + (size_t) numSubtables * 8 > cmapLength)
        return ranges;

    // Prefer the full-repertoire Unicode subtable (format 12), then the BMP one (format 4).
    const juce::uint8* best12 = nullptr;
    const juce::uint8* best4 = nullptr;
    size_t avail12 = 0, avail4 = 0;

    for (juce::uint32 i = 0; i < numSubtables; ++i)
    {
        auto* record = cmap + 4 + i * 8;
        const auto platform = read16 (record);
        const auto encoding = read16 (record + 2);
        const auto offset = (size_t) read32 (record + 4);
        // Platform 0 is Unicode; platform 3 with encoding 1 or 10 is the Windows BMP or
        // full-repertoire Unicode mapping.
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));

        if (! unicode || offset + 4 > cmapLength)
            continue;

        const auto format = read16 (cmap + offset);

        // Only the first subtable of each format is kept; its avail is the byte count from there
        // to the end of cmap, which bounds the parser.
        if (format == 12 && best12 == nullptr)
        {
            best12 = cmap + offset;
            avail12 = cmapLength - offset;
        }
        else if (format == 4 && best4 == nullptr)
        {
            best4 = cmap + offset;
            avail4 = cmapLength - offset;
        }
    }

    // If the format 12 parse fails, its partial ranges are dropped and format 4 is tried instead.
    if (best12 != nullptr && parseFormat12 (ranges, best12, avail12))
    {
        normalise (ranges);
        return ranges;
    }

    ranges.clear();

    if (best4 != nullptr && parseFormat4 (ranges, best4, avail4))
        normalise (ranges);
    else
        ranges.clear();

    return ranges;
}

bool FontCoverage::contains (juce::juce_wchar character) const
{
    const auto& ranges = getRanges();
    const auto c = (juce::uint32) character;
    // With sorted, non-overlapping ranges [0x20,0x7E] and [0xA0,0xFF], c = 0x80 lands before the
    // second range; the first ends at 0x7E, so the result is false.
    auto it = std::upper_bound (ranges.begin(), ranges.end(), c,
                                [] (juce::uint32 value, const Range& r) { return value < r.first; });

    return it != ranges.begin() && c <= std::prev (it)->last;
}

void FontCoverage::addRange (std::vector<Range>& ranges, juce::uint32 first, juce::uint32 last)
{
    // Ranges are clipped to the last Unicode code point, and empty ones are dropped, for example
    // first + 1 > last from a one-character group at glyph 0.
    if (first <= last && first <= 0x10FFFF)
        ranges.push_back ({ first, std::min<juce::uint32> (last, 0x10FFFF) });
}

bool FontCoverage::parseFormat4 (std::vector<Range>& ranges, const juce::uint8* table, size_t available)
{
    if (available < 14)
        return false;

    const auto length = std::min<size_t> (read16 (table + 2), available);
    // The count is stored doubled; with 3 segments, end codes start at 14, then a 2-byte pad,
    // start codes at 22, deltas at 28 and range offsets at 34, so length must be at least 40.
    const auto segCount = read16 (table + 6) / 2;
    const size_t endCodes = 14, startCodes = endCodes + segCount * 2 + 2;
    const size_t deltas = startCodes + segCount * 2, rangeOffsets = deltas + segCount * 2;

    if (rangeOffsets + segCount * 2 > length)
        return false;

    for (juce::uint32 s = 0; s < segCount; ++s)
    {
        const auto end = read16 (table + endCodes + s * 2);
        const auto start = read16 (table + startCodes + s * 2);
        const auto delta = read16 (table + deltas + s * 2);
        const auto rangeOffset = read16 (table + rangeOffsets + s * 2);

        // The 0xFFFF segment only ends the table.
        if (start > end || start == 0xFFFF)
            continue;

        if (rangeOffset == 0)
        {
            // glyph = (c + delta) mod 65536; only a result of 0 (.notdef) means "missing"
            for (auto c = start; c <= end;)
            {
                // With start 0x41, end 0x43 and delta 0xFFBF, 0x41 maps to glyph 0 and is skipped,
                // and the range 0x42–0x43 is added.
                if (((c + delta) & 0xFFFF) == 0)
                {
                    ++c;
                    continue;
                }

                auto runEnd = c;
                while (runEnd < end && ((runEnd + 1 + delta) & 0xFFFF) != 0)
                    ++runEnd;

                addRange (ranges, c, runEnd);
                c = runEnd + 1;
            }
            continue;
        }

        // Glyph ids come from the glyph array that the offset points into.
        for (auto c = start; c <= end; ++c)
        {
            // Each range offset counts from its own slot, so the glyph for c lies at that slot
            // plus the offset plus 2 × (c − start).
            const size_t at = rangeOffsets + s * 2 + rangeOffset + (c - start) * 2;

            // Characters whose glyph entry falls past the subtable are left uncovered.
            if (at + 2 > length)
                break;

            if (read16 (table + at) != 0)
                addRange (ranges, c, c);
        }
    }

    return true;
}

bool FontCoverage::parseFormat12 (std::vector<Range>& ranges, const juce::uint8* table, size_t available)
{
    if (available < 16)
        return false;

    // The 16-byte header holds the 32-bit length at 4 and the group count at 12; each group is 12
    // bytes.
    const auto length = std::min<size_t> (read32 (table + 4), available);
    const auto numGroups = read32 (table + 12);

    // Comparing against a division avoids overflow in the multiplication; a length of 40 admits
    // two groups.
    if (numGroups > (length - 16) / 12)
        return false;

    for (juce::uint32 g = 0; g < numGroups; ++g)
    {
        auto* group = table + 16 + (size_t) g * 12;
        const auto first = read32 (group);
        const auto last = read32 (group + 4);
        const auto startGlyph = read32 (group + 8);

        // A group starting at glyph 0 maps its first character to .notdef.
        addRange (ranges, startGlyph == 0 ? first + 1 : first, last);
    }

    return true;
}

void FontCoverage::normalise (std::vector<Range>& ranges)
{
    // After sorting by start, a range is merged if it overlaps or touches the last one:
    // [0x41,0x43] and [0x44,0x50] become [0x41,0x50].
    std::sort (ranges.begin(), ranges.end(), [] (const Range& a, const Range& b) { return a.first < b.first; });

    std::vector<Range> merged;

    for (const auto& r : ranges)
    {
        if (! merged.empty() && r.first <= merged.back().last + 1)
            merged.back().last = std::max (merged.back().last, r.last);
        else
            merged.push_back (r);
    }

    ranges = std::move (merged);
}

} // namespace tarrow
