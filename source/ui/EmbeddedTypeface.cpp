/*
 * Reads a font from memory with FreeType and feeds its glyphs into a juce::CustomTypeface on
 * demand. create takes the shared, reference-counted Library, opens the first face in place and
 * prefers a Unicode charmap; the constructor then sets the family, style and ascent ratio. On each
 * glyph's first use, loadGlyphIfPossible loads its unscaled outline and turns it into a path in
 * units of the font height through getGlyphShape. It also adds the glyph's advance and its kerning
 * against every mapped character. Each Face holds a Library reference, so FT_Done_Face runs before
 * FT_Done_FreeType.
 */
#include "ui/EmbeddedTypeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace tarrow
{

/** One FreeType library for every embedded face, released with the last of them. */
struct EmbeddedTypeface::Library : juce::ReferenceCountedObject
{
    Library()
    {
        // On failure the handle stays null, and create then returns null for every font.
        if (FT_Init_FreeType (&library) != 0)
            library = nullptr;
    }

    ~Library() override
    {
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    using Ptr = juce::ReferenceCountedObjectPtr<Library>;

    /** The shared library; each face holds it, so it outlives them all. */
    static Ptr get()
    {
        // Built once on first use. This static holds its own reference for the rest of the
        // process, besides each face's.
        static const Ptr shared { new Library() };
        return shared;
    }

    FT_Library library = nullptr;
};

struct EmbeddedTypeface::Face
{
    Library::Ptr library;
    // Null until FT_New_Memory_Face succeeds. ~Face frees it before the library reference is
    // released, because members are destroyed after the destructor body.
    FT_Face face = nullptr;

    ~Face()
    {
        if (face != nullptr)
            FT_Done_Face (face);
    }
};

namespace
{
/** The outline of a loaded glyph as a path, scaled by scaleX (y upwards in the font, downwards
        in the path); false for an outline that is not well formed. The framework converts
        outlines in the same way. */
bool getGlyphShape (juce::Path& destShape, const FT_Outline& outline, float scaleX)
{
    const auto scaleY = -scaleX;
    const auto* contours = outline.contours;
    const auto* tags = outline.tags;
    const auto* points = outline.points;

    for (int c = 0; c < outline.n_contours; ++c)
    {
        // contours holds each contour's last point index. With {3, 9}, contour 0 spans points 0..3
        // and contour 1 spans 4..9.
        const int startPoint = (c == 0) ? 0 : contours[c - 1] + 1;
        const int endPoint = contours[c];

        for (int p = startPoint; p <= endPoint; ++p)
        {
            auto x = scaleX * (float) points[p].x;
            auto y = scaleY * (float) points[p].y;

            if (p == startPoint)
            {
                // If the contour opens on a conic control point, the path starts at the last point
                // when that is on the curve. Otherwise it starts midway between the first and last
                // points.
                if (FT_CURVE_TAG (tags[p]) == FT_CURVE_TAG_CONIC)
                {
                    auto x2 = scaleX * (float) points[endPoint].x;
                    auto y2 = scaleY * (float) points[endPoint].y;

                    if (FT_CURVE_TAG (tags[endPoint]) != FT_CURVE_TAG_ON)
                    {
                        x2 = (x + x2) * 0.5f;
                        y2 = (y + y2) * 0.5f;
                    }

                    destShape.startNewSubPath (x2, y2);
                }
                else
                {
                    destShape.startNewSubPath (x, y);
                }
            }

            if (FT_CURVE_TAG (tags[p]) == FT_CURVE_TAG_ON)
            {
                if (p != startPoint)
                    destShape.lineTo (x, y);
            }
            else if (FT_CURVE_TAG (tags[p]) == FT_CURVE_TAG_CONIC)
            {
                // The point after the last wraps to the contour's start. Two conic points in a row
                // imply an on-curve point midway between them. An on-curve next point ends the
                // curve and is consumed by ++p.
                const int nextIndex = (p == endPoint) ? startPoint : p + 1;
                auto x2 = scaleX * (float) points[nextIndex].x;
                auto y2 = scaleY * (float) points[nextIndex].y;

                if (FT_CURVE_TAG (tags[nextIndex]) == FT_CURVE_TAG_CONIC)
                {
                    x2 = (x + x2) * 0.5f;
                    y2 = (y + y2) * 0.5f;
                }
                else
                {
                    ++p;
                }

                destShape.quadraticTo (x, y, x2, y2);
            }
            else if (FT_CURVE_TAG (tags[p]) == FT_CURVE_TAG_CUBIC)
            {
                // A cubic needs two control points and then an on-curve point. The last of these
                // wraps to the start when the second control is the contour's final point.
                // Checking p >= endPoint first keeps next1 inside the contour.
                const int next1 = p + 1;
                const int next2 = (p == (endPoint - 1)) ? startPoint : (p + 2);

                if (p >= endPoint || FT_CURVE_TAG (tags[next1]) != FT_CURVE_TAG_CUBIC
                    || FT_CURVE_TAG (tags[next2]) != FT_CURVE_TAG_ON)
                    return false;

                const auto x2 = scaleX * (float) points[next1].x;
                const auto y2 = scaleY * (float) points[next1].y;
                const auto x3 = scaleX * (float) points[next2].x;
                const auto y3 = scaleY * (float) points[next2].y;

                destShape.cubicTo (x, y, x2, y2, x3, y3);
                p += 2;
            }
        }

        // Every contour is closed, whether or not its last point meets its first.
        destShape.closeSubPath();
    }

    return true;
}
} // namespace

juce::Typeface::Ptr EmbeddedTypeface::create (const void* fontData, size_t size)
{
    if (fontData == nullptr || size == 0)
        return nullptr;

    auto library = Library::get();

    if (library->library == nullptr)
        return nullptr;

    auto face = std::make_unique<Face>();
    face->library = library;

    // The data is read in place, not copied. Index 0 is the first face. On failure face is set to
    // null so that ~Face skips FT_Done_Face.
    if (FT_New_Memory_Face (library->library, static_cast<const FT_Byte*> (fontData), (FT_Long) size, 0, &face->face)
        != 0)
    {
        face->face = nullptr;
        return nullptr;
    }

    // If there is no Unicode charmap, the first charmap is used; with none at all, nothing is set.
    if (FT_Select_Charmap (face->face, FT_ENCODING_UNICODE) != 0 && face->face->num_charmaps > 0)
        FT_Set_Charmap (face->face, face->face->charmaps[0]);

    return new EmbeddedTypeface (std::move (face));
}

EmbeddedTypeface::EmbeddedTypeface (std::unique_ptr<Face> f)
    : face (std::move (f))
{
    const auto* ft = face->face;
    // Ascent is a fraction of the full height: ascender 880 and descender -120 give 880 / 1000 =
    // 0.88.
    setCharacteristics (ft->family_name, ft->style_name, ft->ascender / (float) (ft->ascender - ft->descender), L' ');
}

EmbeddedTypeface::~EmbeddedTypeface() = default;

bool EmbeddedTypeface::hasGlyphFor (juce::juce_wchar character) const
{
    // Glyph index 0 means the character is unmapped.
    return FT_Get_Char_Index (face->face, (FT_ULong) character) != 0;
}

bool EmbeddedTypeface::loadGlyphIfPossible (juce::juce_wchar character)
{
    auto* ft = face->face;
    const auto glyphIndex = FT_Get_Char_Index (ft, (FT_ULong) character);

    // FT_LOAD_NO_SCALE keeps font units. A glyph that is not an outline, such as a bitmap, is
    // refused.
    if (FT_Load_Glyph (ft, glyphIndex,
                       FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING)
            != 0
        || ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;

    // The same arithmetic as the framework's, so that every glyph comes out bit for bit the same.
    const auto height = (float) (ft->ascender - ft->descender);
    // Everything is divided by the ascender-to-descender height. With a height of 1000, an advance
    // of 500 becomes 0.5.
    const auto scale = 1.0f / height;
    juce::Path shape;

    if (! getGlyphShape (shape, ft->glyph->outline, scale))
        return false;

    addGlyph (character, shape, (float) ft->glyph->metrics.horiAdvance * scale);

    // Walks the whole charmap until FreeType returns glyph index 0. Each loaded glyph therefore
    // costs one kerning lookup per mapped character. Only pairs with nonzero horizontal kerning
    // are kept.
    if ((ft->face_flags & FT_FACE_FLAG_KERNING) != 0)
    {
        FT_UInt rightGlyphIndex = 0;
        auto rightCharCode = FT_Get_First_Char (ft, &rightGlyphIndex);

        while (rightGlyphIndex != 0)
        {
            FT_Vector kerning;

            // FT_KERNING_UNSCALED gives font units, which are scaled by the same height as the
            // advance.
            if (FT_Get_Kerning (ft, glyphIndex, rightGlyphIndex, FT_KERNING_UNSCALED, &kerning) == 0 && kerning.x != 0)
                addKerningPair (character, (juce::juce_wchar) rightCharCode, (float) kerning.x / height);

            rightCharCode = FT_Get_Next_Char (ft, rightCharCode, &rightGlyphIndex);
        }
    }

    return true;
}

} // namespace tarrow
