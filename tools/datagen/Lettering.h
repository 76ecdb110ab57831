// Antialiased lettering for the place names on drawn stills, set with FreeType in the
// sans-serif font the program's screens use. Without the font the caller falls back to
// the small bitmap font.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tourview::datagen {

struct TextMask {
    int width = 0;
    int height = 0;
    int baseline = 0;                 // rows from the top to the baseline
    std::vector<std::uint8_t> cover;  // 0..255 a pixel, rows top to bottom
};

// Sets text at pixelSize (the em height in pixels). False when no font could be read.
bool SetText(std::string_view text, int pixelSize, TextMask& out);

// Names the font in use (its file and size), for cache keys; empty when there is none.
const std::string& LetteringFontId();

}  // namespace tourview::datagen
