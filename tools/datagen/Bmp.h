// 8-bit indexed BMP files (Windows bitmap, uncompressed), as the map tiles, the mini maps
// and the London pictures are stored, and the scrambling of their pixel bytes that the
// map window undoes after loading a tile.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tourview::datagen {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // top row first, width bytes per row, no padding
    std::vector<Rgb> palette;          // at most 256 entries

    void Resize(int w, int h, std::uint8_t fill = 0) {
        width = w;
        height = h;
        pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill);
    }
    std::uint8_t& At(int x, int y) {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
    std::uint8_t At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// A bottom-up BMP with a BITMAPINFOHEADER and the palette's entries.
std::string EncodeBmp8(const IndexedImage& image);
// Reads an uncompressed 8-bit BMP (bottom-up or top-down). False with a reason.
bool DecodeBmp8(std::string_view bytes, IndexedImage& image, std::string& error);

// XORs the pixel bytes with the map tiles' key stream, seeded from seedName (a tile's file
// name without its folder, or a mini map's tag). Its own inverse; the rule itself is
// ScrambleMapRows, which the map window uses to unscramble the tiles it loads.
void ScrambleMapPixels(IndexedImage& image, std::string_view seedName);

}  // namespace tourview::datagen
