/*
 * Draws a synthetic 360-degree scene into a packed RGB buffer and writes such buffers out as JPEG.
 * The scene is painted back to front: sky, sun, hills and ground pixel by pixel, then the horizon
 * line, then posts with numbered plates. All drawing ends in one pixel writer that wraps x and
 * clips y, so shapes may straddle the seam. Nothing is random, so equal sizes give equal pictures.
 */
#include "TestPanorama.h"

#include <cmath>
#include <cstdio>

#include <jpeglib.h>

namespace tourview::bench {

namespace {

// Seven-segment digits, segments a..g as bits 0..6.
constexpr std::uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

void Put(std::vector<std::uint8_t>& rgb, int w, int h, int x, int y, std::uint32_t c) {
    // The second modulo brings negative x into range: x = -1 becomes w - 1.
    x = ((x % w) + w) % w;
    if (y < 0 || y >= h) return;
    std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
    p[0] = static_cast<std::uint8_t>(c >> 16);
    p[1] = static_cast<std::uint8_t>(c >> 8);
    p[2] = static_cast<std::uint8_t>(c);
}

void Box(std::vector<std::uint8_t>& rgb, int w, int h, int x0, int y0, int bw, int bh,
         std::uint32_t c) {
    for (int y = y0; y < y0 + bh; ++y)
        for (int x = x0; x < x0 + bw; ++x)
            Put(rgb, w, h, x, y, c);
}

// The glyph is s wide and 2 * s tall, with strokes s / 4 + 1 thick. d indexes the table unchecked,
// so it must be 0 to 9.
void Digit(std::vector<std::uint8_t>& rgb, int w, int h, int x, int y, int s, int d,
           std::uint32_t c) {
    const std::uint8_t seg = kSegments[d];
    const int t = s / 4 + 1;
    if (seg & 1) Box(rgb, w, h, x, y, s, t, c);
    if (seg & 2) Box(rgb, w, h, x + s - t, y, t, s, c);
    if (seg & 4) Box(rgb, w, h, x + s - t, y + s, t, s, c);
    if (seg & 8) Box(rgb, w, h, x, y + 2 * s - t, s, t, c);
    if (seg & 16) Box(rgb, w, h, x, y + s, t, s, c);
    if (seg & 32) Box(rgb, w, h, x, y, t, s, c);
    if (seg & 64) Box(rgb, w, h, x, y + s - t / 2, s, t, c);
}

}  // namespace

std::vector<std::uint8_t> MakeTestPanoramaRgb(int w, int h) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    const double pi = std::acos(-1.0);
    const int horizon = h / 2;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double a = 2 * pi * x / w;
            // Whole-number harmonics make the outline meet itself at the seam. It stays between 0
            // and a tenth of h above the horizon, which keeps k below within 0 to 255.
            const double hill =
                horizon - h * (0.05 + 0.03 * std::sin(3 * a) + 0.02 * std::sin(7 * a + 1));
            std::uint32_t c;
            if (y < hill) {
                const int k = 255 * y / horizon;
                c = static_cast<std::uint32_t>((60 + k / 3) << 16 | (120 + k / 3) << 8 | 230);
                // The remainder takes the shorter way round the circle, then converts that angle
                // to pixels.
                const double dx = std::remainder(a - 1.0, 2 * pi) * w / (2 * pi);
                const double dy = y - h * 0.2;
                if (dx * dx + dy * dy < (h * 0.04) * (h * 0.04)) c = 0xFFF0A0;
            } else if (y < horizon) {
                c = static_cast<std::uint32_t>(40 << 16 | (100 + 40 * ((x / 7 + y / 5) & 1)) << 8 |
                                               50);
            } else {
                // Ground: a chequer in angle and in distance below the horizon.
                const int band = static_cast<int>(std::log(1.0 + (y - horizon) * 0.08) * 4);
                // 72 columns of 5 degrees: the even count keeps the chequer alternating across the
                // seam. The logarithm makes bands taller further down, starting 0, 4, 9 and 14
                // rows below the horizon.
                const bool dark = ((x * 72 / w) + band) & 1;
                c = dark ? 0x6A5A30u : 0x9C8A50u;
            }
            Put(rgb, w, h, x, y, c);
        }
    }
    for (int x = 0; x < w; ++x)
        Put(rgb, w, h, x, horizon, 0xFFFFFF);
    // Posts every 30 degrees, each with its heading written above it.
    const int s = std::max(4, h / 40);
    for (int deg = 0; deg < 360; deg += 30) {
        const int x = deg * w / 360;
        Box(rgb, w, h, x - 1, horizon - h / 6, 3, h / 6 + h / 10, 0xD02020);
        const std::string text = std::to_string(deg);
        int tx = x - static_cast<int>(text.size()) * (s + s / 2) / 2;
        // The plate is 3 * s tall and rests on the post's top; the digits start s / 2 inside it.
        Box(rgb, w, h, tx - s / 2, horizon - h / 6 - 3 * s,
            static_cast<int>(text.size()) * (s + s / 2) + s / 2, 2 * s + s, 0xFFFFFF);
        for (char ch : text) {
            Digit(rgb, w, h, tx, horizon - h / 6 - 5 * s / 2, s, ch - '0', 0x101010);
            tx += s + s / 2;
        }
    }
    return rgb;
}

// Returns false if the file can't be opened or closed; libjpeg's standard error handler exits the
// process on its own errors.
bool WriteJpeg(const std::string& path, const std::vector<std::uint8_t>& rgb, int w, int h) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so it is set first.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<std::uint8_t*>(&rgb[static_cast<std::size_t>(cinfo.next_scanline) * w * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(f) == 0;
}

}  // namespace tourview::bench
