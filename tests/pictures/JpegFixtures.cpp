/*
 * Builds JPEG streams wholly in memory, so a test can write them to a file, damage them or
 * scramble them. The pattern makers return tightly packed red-green-blue bytes, and the encoder
 * takes that same layout whatever the component count of its output. The scrambled variant encodes
 * first and scrambles last, since the key depends on the file name and runs over the finished
 * bytes. Nothing is kept between calls, so equal arguments give equal pictures.
 */
#include "JpegFixtures.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "KeyStream.h"

namespace tourview::test {

std::string EncodeJpeg(int width, int height, const std::vector<std::uint8_t>& rgb,
                       const JpegOptions& options) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);  // a fixture that cannot be made ends the test run
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    // Grey wins if both flags are set. The same test order picks the colour space below, so the
    // two stay in agreement.
    const int components = options.grey ? 1 : options.cmyk ? 4 : 3;
    cinfo.input_components = components;
    cinfo.in_color_space = options.grey ? JCS_GRAYSCALE : options.cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (options.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width * components));
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::uint8_t* src = rgb.data() + std::size_t(cinfo.next_scanline) * width * 3;
        for (int x = 0; x < width; ++x) {
            for (int k = 0; k < components; ++k) {
                // The source step is 3 bytes whatever the output. Grey reads only red, and the
                // fourth CMYK component repeats red, because rgb has no fourth byte to give.
                row[std::size_t(x * components + k)] = src[x * 3 + (k < 3 ? k : 0)];
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The buffer and its size are final only after jpeg_finish_compress has flushed the last
    // bytes. libjpeg allocated it with malloc, hence the copy and then free.
    std::string bytes(reinterpret_cast<char*>(out), outSize);
    std::free(out);
    return bytes;
}

std::vector<std::uint8_t> SolidRgb(int width, int height, std::uint8_t r, std::uint8_t g,
                                   std::uint8_t b) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
    return rgb;
}

std::vector<std::uint8_t> NoiseRgb(int width, int height, std::uint32_t seed) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    std::uint32_t s = seed * 2654435761u + 1;
    for (auto& byte : rgb) {
        // Unsigned arithmetic wraps, which the generator relies on. The top byte is used because
        // the low bits of such a generator repeat after short cycles.
        s = s * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(s >> 24);
    }
    return rgb;
}

std::string ScrambledSolidJpeg(const std::string& fileName, int width, int height, std::uint8_t r,
                               std::uint8_t g, std::uint8_t b) {
    std::string jpeg = EncodeJpeg(width, height, SolidRgb(width, height, r, g, b));
    ScrambleBytes(fileName, jpeg);
    return jpeg;
}

std::size_t FindMarker(const std::string& jpeg, std::uint8_t code) {
    // Compares byte pairs without parsing segments, and stopping at i + 1 < size keeps the second
    // read inside, also for an empty string.
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (static_cast<std::uint8_t>(jpeg[i]) == 0xFF &&
            static_cast<std::uint8_t>(jpeg[i + 1]) == code) {
            return i;
        }
    }
    return std::string::npos;
}

}  // namespace tourview::test
