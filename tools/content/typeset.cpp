// FreeType text setting for the content generator.
#include "tools/content/typeset.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Measures UTF-8 text with FreeType or draws it into a coverage mask. The library and one face per
// font style are shared by the whole file, so openFonts must succeed before anything is measured
// or drawn. Both jobs run the same glyph walk, layoutText, which keeps a mask's width in step with
// the text drawn into it. Pen positions are in 64ths of a pixel until they become whole pixels.
FT_Library library = nullptr;
FT_Face faces[FONT_STYLE_COUNT] = {};

// The order follows FontStyle, whose values index both this table and faces.
const char* const FONT_FILES[FONT_STYLE_COUNT] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSerif.ttf",
                                                  "DejaVuSerif-Bold.ttf", "DejaVuSansMono.ttf"};

// Code points of a UTF-8 string; a malformed byte stands for itself.
std::vector<uint32_t> codePoints(const std::string& text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        int extra = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : 0;
        if (i + extra >= text.size()) extra = 0; // cut short: take the byte alone
        // The mask keeps the lead byte's payload, five, four or three bits: C3 A9 gives 3, then 3
        // * 64 + 0x29 = E9.
        uint32_t cp = extra == 0 ? c : c & (0x3f >> extra);
        for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3f);
        out.push_back(cp);
        i += 1 + extra;
    }
    return out;
}

FT_Face faceFor(const TextStyle& style) {
    FT_Face face = faces[style.font];
    // Styles of one font share its face, so the size is set again on every use.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(style.pixelSize));
    return face;
}

// Walks the glyphs of text: visit(bitmap, penX, glyph) with the pen position in 26.6 pixels.
template <typename Visit>
long layoutText(const std::string& text, const TextStyle& style, bool render, Visit visit) {
    FT_Face face = faceFor(style);
    long pen = 0;
    FT_UInt previous = 0;
    const long tracking = static_cast<long>(style.tracking * 64.0f);
    for (uint32_t cp : codePoints(text)) {
        const FT_UInt glyph = FT_Get_Char_Index(face, cp);
        if (previous && glyph && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &kern) == 0) pen += kern.x;
        }
        if (FT_Load_Glyph(face, glyph, render ? FT_LOAD_RENDER : FT_LOAD_DEFAULT) == 0) {
            // The next load overwrites the glyph slot, so visit must use it at once.
            visit(face->glyph, pen);
            pen += face->glyph->advance.x + tracking;
        }
        previous = glyph;
    }
    // Tracking belongs between glyphs, so the one added after the last is taken back; empty text
    // stays at 0.
    return pen - (pen > 0 ? tracking : 0);
}

} // namespace

bool openFonts(const std::string& fontDir, std::string& error) {
    if (!library && FT_Init_FreeType(&library) != 0) {
        error = "FreeType cannot start";
        return false;
    }
    for (int i = 0; i < FONT_STYLE_COUNT; ++i) {
        if (faces[i]) continue;
        const std::string path = fontDir + "/" + FONT_FILES[i];
        if (FT_New_Face(library, path.c_str(), 0, &faces[i]) != 0) {
            // Null marks the face as not loaded, both for a later openFonts and for closeFonts.
            faces[i] = nullptr;
            error = path + ": cannot load the font";
            return false;
        }
    }
    return true;
}

void closeFonts() {
    // Faces go before the library that owns them; the nulls let a second call do nothing and
    // openFonts start afresh.
    for (FT_Face& face : faces)
        if (face) FT_Done_Face(face), face = nullptr;
    if (library) FT_Done_FreeType(library), library = nullptr;
}

int textWidth(const std::string& text, const TextStyle& style) {
    const long width = layoutText(text, style, false, [](FT_GlyphSlot, long) {});
    // Rounds up to whole pixels: 130 units give 193 / 64 = 3.
    return static_cast<int>((width + 63) / 64);
}

int textAscender(const TextStyle& style) {
    return static_cast<int>((faceFor(style)->size->metrics.ascender + 63) / 64);
}

Mask setText(const std::string& text, const TextStyle& style, int pad) {
    const int ascender = textAscender(style);
    const int descender = static_cast<int>((-faceFor(style)->size->metrics.descender + 63) / 64);
    Mask mask = makeMask(textWidth(text, style) + 2 * pad + 2, ascender + descender + 2 * pad);
    const int baseline = ascender + pad;
    layoutText(text, style, true, [&](FT_GlyphSlot slot, long pen) {
        const FT_Bitmap& bitmap = slot->bitmap;
        const int left = pad + static_cast<int>(pen / 64) + slot->bitmap_left;
        // bitmap_top counts upwards from the baseline, mask rows downwards: baseline 40 and
        // bitmap_top 30 start at row 10.
        const int top = baseline - slot->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const int x = left + static_cast<int>(column), y = top + static_cast<int>(row);
                if (x < 0 || y < 0 || x >= mask.width || y >= mask.height) continue;
                float& value = mask.values[static_cast<size_t>(y) * mask.width + x];
                value = std::min(1.0f, value + bitmap.buffer[row * bitmap.pitch + column] / 255.0f);
            }
    });
    return mask;
}

// Tries sizes downwards from maxSize, measuring the text at each; 6 is the floor, returned without
// checking that the text fits.
int fitTextSize(const std::string& text, TextStyle style, int width, int maxSize) {
    for (int size = maxSize; size > 6; --size) {
        style.pixelSize = size;
        if (textWidth(text, style) <= width) return size;
    }
    return 6;
}
