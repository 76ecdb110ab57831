// Small JPEG files made in the tests with libjpeg's compressor, and the pixel patterns
// that go into them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tourview::test {

struct JpegOptions {
    int quality = 92;
    bool grey = false;         // one component
    bool cmyk = false;         // four components, which the reader cannot turn into RGB
    bool progressive = false;  // several scans
};

// rgb: 3 bytes a pixel, red, green, blue (for grey, the red byte is taken).
std::string EncodeJpeg(int width, int height, const std::vector<std::uint8_t>& rgb,
                       const JpegOptions& options = {});

std::vector<std::uint8_t> SolidRgb(int width, int height, std::uint8_t r, std::uint8_t g,
                                   std::uint8_t b);
// Deterministic noise: hard to compress, so the file is large for its size.
std::vector<std::uint8_t> NoiseRgb(int width, int height, std::uint32_t seed);

// A solid picture of the given colour, scrambled for the file name it will have.
std::string ScrambledSolidJpeg(const std::string& fileName, int width, int height, std::uint8_t r,
                               std::uint8_t g, std::uint8_t b);

// Byte offset of the first marker `code` (0xFFcode) in a JPEG stream, or npos.
std::size_t FindMarker(const std::string& jpeg, std::uint8_t code);

}  // namespace tourview::test
