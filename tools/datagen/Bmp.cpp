/*
 * Converts palette images between the builder's unpadded, top-row-first form and BMP file bytes,
 * and scrambles their pixels. Encoding computes every size first and then appends headers, palette
 * and rows in file order. Decoding and scrambling hand the work to routines shared with the
 * program and only adapt the data. Scrambling works on the image, not on the file, so it has to
 * come before encoding.
 */
#include "Bmp.h"

#include <cstring>

#include "KeyStream.h"
#include "MapTiles.h"

namespace tourview::datagen {

namespace {

// Low byte first, whatever the byte order of the machine: 0x1234 becomes 0x34, 0x12.
void Put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t v) {
    for (int s = 0; s < 32; s += 8)
        out += static_cast<char>((v >> s) & 0xFF);
}

constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kInfoHeader = 40;

}  // namespace

std::string EncodeBmp8(const IndexedImage& image) {
    // Rows are rounded up to a multiple of four bytes: a width of 5 gives a stride of 8, a width
    // of 8 stays 8.
    const std::uint32_t stride = (static_cast<std::uint32_t>(image.width) + 3u) & ~3u;
    const std::uint32_t colours = static_cast<std::uint32_t>(image.palette.size());
    // With a full palette the pixels start at 14 + 40 + 4 * 256 = 1078.
    const std::uint32_t offset = kFileHeader + kInfoHeader + 4 * colours;
    const std::uint32_t size = offset + stride * static_cast<std::uint32_t>(image.height);
    std::string out;
    out.reserve(size);
    out += "BM";
    Put32(out, size);
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, kInfoHeader);
    Put32(out, static_cast<std::uint32_t>(image.width));
    Put32(out, static_cast<std::uint32_t>(image.height));  // positive: bottom-up
    Put16(out, 1);
    Put16(out, 8);
    Put32(out, 0);  // no compression
    Put32(out, stride * static_cast<std::uint32_t>(image.height));
    Put32(out, 2835);  // 72 dpi
    Put32(out, 2835);
    Put32(out, colours);
    Put32(out, colours);
    for (const Rgb& c : image.palette) {
        // BMP palette entries are stored blue, green, red and a zero byte.
        out += static_cast<char>(c.b);
        out += static_cast<char>(c.g);
        out += static_cast<char>(c.r);
        out += '\0';
    }
    const std::string padding(stride - static_cast<std::uint32_t>(image.width), '\0');
    for (int y = image.height - 1; y >= 0; --y) {
        out.append(
            reinterpret_cast<const char*>(
                &image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width)]),
            static_cast<std::size_t>(image.width));
        out += padding;
    }
    return out;
}

// The program's own reader, so that what the builder checks is what the program reads.
bool DecodeBmp8(std::string_view b, IndexedImage& image, std::string& error) {
    IndexedPicture picture;
    const char* why = "";
    // On failure image is left untouched and only error is set.
    if (!DecodeIndexedBmp(b, picture, &why)) {
        error = why;
        return false;
    }
    image.palette.resize(static_cast<std::size_t>(picture.colours));
    for (std::size_t i = 0; i < image.palette.size(); ++i) {
        const std::uint32_t c = picture.palette[i];
        // The reader packs a colour as 0xRRGGBB, so the casts cut out one byte each: 0x102030
        // gives r 0x10, g 0x20, b 0x30.
        image.palette[i] = Rgb{static_cast<std::uint8_t>(c >> 16),
                               static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)};
    }
    image.width = picture.width;
    image.height = picture.height;
    image.pixels = std::move(picture.pixels);
    return true;
}

void ScrambleMapPixels(IndexedImage& image, std::string_view seedName) {
    // Width is passed again as the row step because rows here have no padding; the palette stays
    // readable.
    ScrambleMapRows(image.pixels.data(), image.width, image.height, image.width, seedName);
}

}  // namespace tourview::datagen
