// A small bitmap font (5 x 8 cells, printable ASCII) for the place names on the pictures
// and the names on the map. Drawing goes through a callback so that the same glyphs serve
// RGB pictures and indexed map images.
#pragma once

#include <functional>
#include <string_view>

namespace tourview::datagen {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 8;  // the bottom row is for descenders
inline constexpr int kGlyphAdvance = 6;

// Pixel width of text drawn at the given scale.
int TextWidth(std::string_view text, int scale);

// Calls plot(x, y) for every set pixel of the text, the top-left of the first cell at
// (x, y), each font pixel a scale x scale square.
void DrawText(std::string_view text, int x, int y, int scale,
              const std::function<void(int, int)>& plot);

}  // namespace tourview::datagen
