// Enlarging a picture to a picture area.
#include <gtest/gtest.h>

#include <vector>

#include "JpegFixtures.h"
#include "Pictures.h"

namespace tourview {
namespace {

// Copies row by row through Row(), so nothing is assumed about how the rows of a bitmap lie in
// memory.
Bitmap NoiseBitmap(int w, int h, std::uint32_t seed) {
    Bitmap b(w, h);
    std::vector<std::uint8_t> noise = test::NoiseRgb(w, h, seed);
    for (int y = 0; y < h; ++y)
        std::copy_n(noise.data() + y * w * 3, w * 3, b.Row(y));
    return b;
}

// The enlargement as the picture areas expect it, pixel by pixel with no shortcuts.
Bitmap EnlargeByTheFormula(const Bitmap& src, int dw, int dh) {
    // Positions are fixed point with 8 fraction bits: the high part is the source column or row,
    // the low part the weight of its neighbour. From 5 to 13 columns, x = 1 gives 4 * 256 / 12 =
    // 85, so column 0 with weight 85. Both target sides must exceed 1, or the divisions are by
    // zero.
    const int w = src.Width(), h = src.Height();
    Bitmap dst(dw, dh);
    auto map = [&](int x) { return std::int64_t{w - 1} * x * 256 / (dw - 1); };
    for (int y = 0; y < dh; ++y) {
        // The last row maps exactly onto source row h - 1 with fy = 0, so row s + 1 is never read
        // past the end. A source of one row has u = 0 throughout.
        const std::int64_t u = std::int64_t{y} * (h - 1) * 256 / (dh - 1);
        const int s = int(u >> 8), fy = int(u & 255);
        for (int x = 0; x < dw; ++x) {
            for (int k = 0; k < 3; ++k) {
                int value;
                // The last column does not blend sideways, since it has no right neighbour. It
                // takes the source column after the one that dw - 2 maps to: from 5 to 13, map(11)
                // = 938 gives column 3, so column 4 is used.
                if (x == dw - 1) {
                    const int o = int(map(dw - 2) >> 8) * 3 + 3 + k;
                    value = fy != 0 ? (src.Row(s)[o] * (255 - fy) + src.Row(s + 1)[o] * fy) >> 8
                                    : src.Row(s)[o];
                } else {
                    const int o = int(map(x) >> 8) * 3 + k, fx = int(map(x) & 255);
                    // The weights add up to 255 but the shift divides by 256, so each blend
                    // darkens slightly. This must stay, as the comparison is bit for bit.
                    auto across = [&](const std::uint8_t* r) {
                        return r[o] * (255 - fx) + fx * r[o + 3];
                    };
                    value =
                        fy != 0
                            ? (across(src.Row(s)) * (255 - fy) + across(src.Row(s + 1)) * fy) >> 16
                            : across(src.Row(s)) >> 8;
                }
                dst.Row(y)[x * 3 + k] = std::uint8_t(value);
            }
        }
    }
    return dst;
}

// Compares only the width * 3 pixel bytes of each row, so any bytes beyond them do not matter.
bool SamePixels(const Bitmap& a, const Bitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y) {
        if (!std::equal(a.Row(y), a.Row(y) + a.Width() * 3, b.Row(y))) return false;
    }
    return true;
}

TEST(ResamplePicture, MatchesTheFormulaBitForBit) {
    struct Case {
        int w, h, dw, dh;
    };
    // The sizes cover a source of a single row, small uneven ratios, ordinary enlargements, and
    // one where only the height grows.
    for (const Case& c : {Case{2, 1, 7, 3}, Case{5, 4, 13, 9}, Case{400, 600, 533, 800},
                          Case{768, 512, 1920, 1080}, Case{768, 512, 768, 700}}) {
        const Bitmap src = NoiseBitmap(c.w, c.h, std::uint32_t(c.w * 7 + c.dh));
        Bitmap dst(c.dw, c.dh);
        ASSERT_TRUE(ResamplePicture(&dst, &src)) << c.w << "x" << c.h;
        EXPECT_TRUE(SamePixels(dst, EnlargeByTheFormula(src, c.dw, c.dh)))
            << c.w << "x" << c.h << " to " << c.dw << "x" << c.dh;
    }
}

// White shows the loss of the 255 weights: 255 * 255 >> 8 is 254 after one blend, and 255 * 255 *
// 255 >> 16 is 253 after two.
TEST(ResamplePicture, WhiteComesOutAs253And254) {
    Bitmap white(768, 512);
    white.Fill(255);
    Bitmap area(1920, 1080);
    ASSERT_TRUE(ResamplePicture(&area, &white));
    // Byte index of the blue of column 1919, so last - 1 is the red of column 1918, the final
    // blended column.
    const int last = 1919 * 3;
    // Row 0 maps onto source row 0 exactly: a one-way blend, the last column copied.
    EXPECT_EQ(area.Row(0)[0], 254);
    EXPECT_EQ(area.Row(0)[last - 1], 254);
    EXPECT_EQ(area.Row(0)[last], 255);
    // Row 1 falls between two source rows: a two-way blend, 254 in the last column.
    EXPECT_EQ(area.Row(1)[0], 253);
    EXPECT_EQ(area.Row(1)[last - 1], 253);
    EXPECT_EQ(area.Row(1)[last], 254);
    // Nothing else appears anywhere.
    for (int y = 0; y < 1080; ++y) {
        for (int i = 0; i < 1920 * 3; ++i) {
            const int v = area.Row(y)[i];
            ASSERT_TRUE(v == 253 || v == 254 || v == 255) << y << "," << i << ": " << v;
        }
    }
}

TEST(ResamplePicture, SourceAtLeastAsLargeIsCopied) {
    const Bitmap src = NoiseBitmap(768, 512, 5);
    // Equal, smaller and empty destinations all take the size of the source. They start at 32 bits
    // so that the change to 24 shows.
    for (const auto& [dw, dh] : {std::pair{768, 512}, std::pair{600, 400}, std::pair{0, 0}}) {
        Bitmap dst(dw, dh, 32);
        ASSERT_TRUE(ResamplePicture(&dst, &src));
        EXPECT_EQ(dst.BitsPerPixel(), 24);
        EXPECT_TRUE(SamePixels(dst, src)) << dw << "x" << dh;
    }
}

TEST(ResamplePicture, DestinationOfAnotherDepthBecomes24Bit) {
    const Bitmap src = NoiseBitmap(40, 30, 6);
    Bitmap dst(80, 60, 16);
    ASSERT_TRUE(ResamplePicture(&dst, &src));
    EXPECT_EQ(dst.BitsPerPixel(), 24);
    EXPECT_EQ(dst.Width(), 80);
    EXPECT_TRUE(SamePixels(dst, EnlargeByTheFormula(src, 80, 60)));
}

TEST(ResamplePicture, RefusalsLeaveTheDestinationAlone) {
    const Bitmap good = NoiseBitmap(40, 30, 7);
    Bitmap eightBit(40, 30, 8);
    Bitmap oneWide = NoiseBitmap(1, 30, 8);
    struct Case {
        const char* what;
        const Bitmap* source;
        int dw, dh;
    };
    for (const Case& c : {Case{"a source that is not 24-bit", &eightBit, 80, 60},
                          Case{"a missing source", nullptr, 80, 60},
                          Case{"a source one pixel wide", &oneWide, 80, 60},
                          Case{"a destination one pixel wide", &good, 1, 60}}) {
        // The depth differs from 24 and the fill is a known byte, so a conversion or a write made
        // before the refusal would be noticed.
        Bitmap dst(c.dw, c.dh, 32);
        dst.Fill(0x33);
        EXPECT_FALSE(ResamplePicture(&dst, c.source)) << c.what;
        EXPECT_EQ(dst.BitsPerPixel(), 32) << c.what;
        EXPECT_EQ(dst.Width(), c.dw) << c.what;
        EXPECT_EQ(dst.Row(c.dh - 1)[0], 0x33) << c.what;
    }
    EXPECT_FALSE(ResamplePicture(nullptr, &good));
}

}  // namespace
}  // namespace tourview
