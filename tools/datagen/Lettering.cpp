/*
 * Turns a string into a grey coverage mask with FreeType. The font bytes are loaded on first use
 * and shared read-only by all callers, while SetText opens and closes its own library and face on
 * each call, so no FreeType object crosses threads. SetText runs the same layout twice, first to
 * measure and size the mask, then to draw into it. The font id and a failed SetText both follow
 * from whether a candidate file could be read.
 */
#include "Lettering.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <fstream>
#include <iterator>

namespace tourview::datagen {

namespace {

struct FontFile {
    std::string path;
    std::string bytes;
    std::string id;
};

// Read once; every thread then sets text with its own FreeType instance, which is how
// FreeType is safe to use from several threads.
const FontFile& Font() {
    // Initialisation of a local static runs once even when several threads arrive together, so
    // later calls only read.
    static const FontFile font = [] {
        FontFile f;
        for (const char* path : {"/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
                                 "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"}) {
            std::ifstream in(path, std::ios::binary);
            if (!in) continue;
            f.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // An empty file counts as missing and the next candidate is tried; if none is left,
            // bytes and id both stay empty.
            if (f.bytes.empty()) continue;
            f.path = path;
            f.id = f.path + ":" + std::to_string(f.bytes.size());
            break;
        }
        return f;
    }();
    return font;
}

}  // namespace

const std::string& LetteringFontId() {
    return Font().id;
}

bool SetText(std::string_view text, int pixelSize, TextMask& out) {
    const FontFile& font = Font();
    if (font.bytes.empty()) return false;
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return false;
    FT_Face face = nullptr;
    bool ok = FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(font.bytes.data()),
                                 static_cast<FT_Long>(font.bytes.size()), 0, &face) == 0 &&
              FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) == 0;
    if (ok) {
        // Metrics are in 26.6 fixed point, 64 to the pixel, and are rounded up: 1000 is 15.6
        // pixels and becomes 16.
        const int ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
        const int descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
        // First pass: the advance; second: the glyphs into the mask.
        for (int pass = 0; pass < 2 && ok; ++pass) {
            long pen = 0;  // 26.6
            FT_UInt previous = 0;
            // Each byte is looked up as one character code, so a multi-byte UTF-8 sequence is not
            // joined into one character.
            for (unsigned char ch : text) {
                const FT_UInt index = FT_Get_Char_Index(face, ch);
                if (previous != 0 && index != 0 && FT_HAS_KERNING(face)) {
                    FT_Vector k;
                    if (FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &k) == 0)
                        pen += k.x;
                }
                // Both passes load with the same flags, so the measured advances match those used
                // for drawing.
                if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT) != 0 ||
                    (pass == 1 && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)) {
                    ok = false;
                    break;
                }
                if (pass == 1) {
                    const FT_Bitmap& bm = face->glyph->bitmap;
                    const int gx = static_cast<int>(pen >> 6) + face->glyph->bitmap_left + 1;
                    const int gy = ascent - face->glyph->bitmap_top;
                    for (int r = 0; r < static_cast<int>(bm.rows); ++r)
                        for (int c = 0; c < static_cast<int>(bm.width); ++c) {
                            const int x = gx + c, y = gy + r;
                            if (x < 0 || y < 0 || x >= out.width || y >= out.height) continue;
                            std::uint8_t& d = out.cover[static_cast<std::size_t>(y * out.width + x)];
                            // Keeping the larger value stops a glyph's faint edge from erasing a
                            // neighbour it overlaps.
                            d = std::max(d, bm.buffer[r * bm.pitch + c]);
                        }
                }
                pen += face->glyph->advance.x;
                previous = index;
            }
            if (pass == 0) {
                // The two extra columns are a margin of one on each side; the drawing pass shifts
                // glyphs right by one to match.
                out.width = static_cast<int>((pen + 63) >> 6) + 2;
                out.height = ascent + descent;
                out.baseline = ascent;
                out.cover.assign(static_cast<std::size_t>(out.width * out.height), 0);
            }
        }
    }
    // The face can be open even when ok is false, and it has to go before its library.
    if (face != nullptr) FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return ok;
}

}  // namespace tourview::datagen
