#include "Bmp.h"

#include <cstring>

#include "KeyStream.h"

namespace tourview::datagen {

namespace {

void Put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t v) {
    for (int s = 0; s < 32; s += 8)
        out += static_cast<char>((v >> s) & 0xFF);
}

std::uint32_t Get32(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

unsigned Get16(std::string_view b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kInfoHeader = 40;

}  // namespace

std::string EncodeBmp8(const IndexedImage& image) {
    const std::uint32_t stride = (static_cast<std::uint32_t>(image.width) + 3u) & ~3u;
    const std::uint32_t colours = static_cast<std::uint32_t>(image.palette.size());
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

bool DecodeBmp8(std::string_view b, IndexedImage& image, std::string& error) {
    if (b.size() < kFileHeader + kInfoHeader || b[0] != 'B' || b[1] != 'M') {
        error = "not a BMP file";
        return false;
    }
    const std::uint32_t offset = Get32(b, 10);
    const std::uint32_t infoSize = Get32(b, 14);
    const auto width = static_cast<std::int32_t>(Get32(b, 18));
    const auto rawHeight = static_cast<std::int32_t>(Get32(b, 22));
    const unsigned bits = Get16(b, 28);
    const std::uint32_t compression = Get32(b, 30);
    std::uint32_t colours = Get32(b, 46);
    if (infoSize < kInfoHeader || bits != 8 || compression != 0) {
        error = "not an uncompressed 8-bit BMP";
        return false;
    }
    if (width <= 0 || width > 32768 || rawHeight == 0 || rawHeight < -32768 || rawHeight > 32768) {
        error = "bad BMP size";
        return false;
    }
    if (colours == 0) colours = 256;
    if (colours > 256 || kFileHeader + infoSize + 4 * colours > b.size() || offset > b.size()) {
        error = "bad BMP palette";
        return false;
    }
    const int height = rawHeight < 0 ? -rawHeight : rawHeight;
    const std::size_t stride = (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
    if (offset + stride * static_cast<std::size_t>(height) > b.size()) {
        error = "BMP pixel data cut short";
        return false;
    }
    image.palette.resize(colours);
    for (std::uint32_t i = 0; i < colours; ++i) {
        const std::size_t at = kFileHeader + infoSize + 4 * i;
        image.palette[i] =
            Rgb{static_cast<std::uint8_t>(b[at + 2]), static_cast<std::uint8_t>(b[at + 1]),
                static_cast<std::uint8_t>(b[at])};
    }
    image.Resize(width, height);
    for (int row = 0; row < height; ++row) {
        const int y = rawHeight > 0 ? height - 1 - row : row;
        std::memcpy(&image.At(0, y), b.data() + offset + stride * static_cast<std::size_t>(row),
                    static_cast<std::size_t>(width));
    }
    return true;
}

void ScrambleMapPixels(IndexedImage& image, std::string_view seedName) {
    ScrambleMapRows(image.pixels.data(), image.width, image.height, image.width, seedName);
}

}  // namespace tourview::datagen
