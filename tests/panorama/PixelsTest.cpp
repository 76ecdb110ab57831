// Packed pixel forms, the dither and the buffer's repeated row start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "PanoPixels.h"

namespace tourview {
namespace {

// White gives 0x7F in each byte, not the 0x80 that (255 + 1) >> 1 would, so the top bit of every
// byte stays clear and two halved pixels can be added without one channel carrying into the next.
TEST(PackedPixel, HalvedFormOfBlackAndWhite) {
    EXPECT_EQ(PackHalved(0, 0, 0), 0u);
    EXPECT_EQ(PackHalved(255, 255, 255), 0x007F7F7Fu);
    // Channels land in their own bytes: blue low, red high.
    EXPECT_EQ(PackHalved(255, 0, 0), 0x007F0000u);
    EXPECT_EQ(PackHalved(0, 0, 255), 0x0000007Fu);
    EXPECT_EQ(PackHalved(1, 2, 3), 0x00010102u);  // (v + 1) >> 1
}

// The fields start at bits 0, 11 and 23. A channel of 255 plus dither has to stop at 248, since
// 248 >> 3 is 31, while 256 >> 3 is 32 and would spill out of its five bits. Folding brings green
// down to bits 6 to 10, which leaves bit 5 clear.
TEST(PackedPixel, SpreadWhiteFillsEachFieldWithoutCarry) {
    DitherTable dither;
    // Whatever the dither adds, white saturates at 248 and each field holds 31.
    for (int i = 0; i < 400; ++i) {
        const PackedPixel p = PackPixel(16, 255, 255, 255, &dither);
        EXPECT_EQ(p, kSpreadMask);
        EXPECT_EQ(p & 0x1F, 31u);
        EXPECT_EQ((p >> 11) & 0x1F, 31u);
        EXPECT_EQ((p >> 23) & 0x1F, 31u);
        EXPECT_EQ(FoldSpread(p), 0xFFDFu);  // 5-6-5 white with the lowest green bit 0
    }
    EXPECT_EQ(PackPixel(16, 0, 0, 0, nullptr), 0u);
}

// At() reads an entry without moving the index, so the values can be looked up before PackPixel
// draws the same three. The dither decides the rounding: red 100 gives 12 with d1 = 3 (103 >> 3)
// but 13 with d1 = 4 (104 >> 3).
TEST(PackedPixel, SpreadFieldsAndDitherOrder) {
    // Red, green, blue take d1, d2, d3 in that order.
    DitherTable dither(7);
    const int d1 = dither.At(0), d2 = dither.At(1), d3 = dither.At(2);
    const PackedPixel p = PackPixel(16, 100, 150, 200, &dither);
    EXPECT_EQ((p >> 11) & 0x1F, static_cast<std::uint32_t>((100 + d1) >> 3));
    EXPECT_EQ((p >> 23) & 0x1F, static_cast<std::uint32_t>((150 + d2) >> 3));
    EXPECT_EQ(p & 0x1F, static_cast<std::uint32_t>((200 + d3) >> 3));
    EXPECT_EQ(dither.Index(), 3);
}

TEST(DitherTable, ValuesOneToSevenAndWrapsAfterTheLastEntry) {
    DitherTable dither;
    int seen[8] = {};
    for (int i = 0; i < DitherTable::kSize; ++i) {
        const int v = dither.Next();
        // These bounds are fatal assertions because v indexes seen on the next step; slot 0 stays
        // unused.
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 7);
        ++seen[v];
    }
    for (int v = 1; v <= 7; ++v)
        EXPECT_GT(seen[v], 60) << v;  // roughly uniform
    EXPECT_EQ(dither.Index(), 0);
    EXPECT_EQ(dither.Next(), dither.At(0));
}

TEST(PanoBuffer, RowsRepeatTheirStartUpToTheLastWord) {
    PanoBuffer buffer;
    ASSERT_TRUE(buffer.Allocate(3));
    // A row has 4096 words, so 4095 leaves one word to fill, 2048 fits exactly one whole copy,
    // 1000 takes three copies and a part of 96 words, and 7 repeats hundreds of times.
    for (int width : {4095, 3880, 2048, 1000, 7}) {
        PackedPixel* row = buffer.Row(1);
        for (int j = 0; j < width; ++j)
            row[j] = static_cast<PackedPixel>(j + 1);
        buffer.RepeatRowStart(1, width);
        for (int j = width; j < PanoBuffer::kPitch; ++j) {
            ASSERT_EQ(row[j], static_cast<PackedPixel>(j % width + 1)) << width << " " << j;
        }
    }
    // 4095 wide repeats exactly one word; the neighbouring row is untouched.
    EXPECT_EQ(buffer.Row(1)[4095], buffer.Row(1)[0]);
    // Rows come from Allocate filled with zeros, so a value here would mean that the repeat ran
    // over the end of row 1 or began before it.
    EXPECT_EQ(buffer.Row(2)[0], 0u);
    EXPECT_EQ(buffer.Row(0)[4095], 0u);
}

}  // namespace
}  // namespace tourview

namespace tourview {
namespace {

// The row holds three source bytes per pixel at its start and ends up with four per pixel in the
// same place. Word 1 covers bytes 4 to 7, where pixel 2 still has its source, so later pixels must
// be packed first. That order also fixes which dither values each pixel gets.
TEST(PackRowInPlace, EqualsPackingEachPixelFromTheLastBack) {
    PanoBuffer buffer;
    ASSERT_TRUE(buffer.Allocate(1));
    for (int depth : {16, 24, 32}) {
        for (int width : {1, 7, 8, 9, 333, 3880, 4095}) {
            PackedPixel* row = buffer.Row(0);
            std::uint8_t* bytes = reinterpret_cast<std::uint8_t*>(row);
            std::vector<std::uint8_t> rgb(static_cast<std::size_t>(3 * width));
            for (std::size_t i = 0; i < rgb.size(); ++i) {
                rgb[i] = static_cast<std::uint8_t>((i * 37 + i / 3 * 11) ^ (i >> 4));
            }
            rgb[0] = 255;  // a saturating channel at each end
            rgb.back() = 255;
            std::memcpy(bytes, rgb.data(), rgb.size());
            DitherTable a(5), b(5);
            PackRowInPlace(row, width, depth, &a);
            // Table b has to be drawn from in the same order as a, last pixel first, or the 16-bit
            // rows would differ.
            for (int j = width - 1; j >= 0; --j) {
                const std::uint8_t* px = &rgb[static_cast<std::size_t>(3 * j)];
                ASSERT_EQ(row[j], PackPixel(depth, px[0], px[1], px[2], &b))
                    << depth << " " << width << " " << j;
            }
        }
    }
}

TEST(PackRow, EqualsPackingInPlaceOnRandomRows) {
    PanoBuffer buffer;
    ASSERT_TRUE(buffer.Allocate(1));
    std::mt19937 rng(2024);
    std::vector<std::uint8_t> rgb(3 * PanoBuffer::kPitch + 32);
    std::vector<PackedPixel> out(PanoBuffer::kPitch);
    for (int depth : {16, 24, 32}) {
        for (bool withDither : {true, false}) {
            for (int trial = 0; trial < 40; ++trial) {
                // Widths about a vector step and the longest row; starts all over the table.
                const int width = trial < 16   ? trial + 1
                                  : trial < 20 ? PanoBuffer::kMaxWidth - (trial - 16)
                                               : std::uniform_int_distribution<int>(1, 4095)(rng);
                const int start = std::uniform_int_distribution<int>(0, 1023)(rng);
                // About a quarter of the bytes are forced into 248 to 255, where adding dither
                // reaches the saturation limit; plain random bytes would get there far less often.
                for (auto& b : rgb)
                    b = static_cast<std::uint8_t>(rng() % 4 == 0 ? 248 + rng() % 8 : rng());
                // Packing in place overwrites its input, so it works on a copy and rgb stays whole
                // for PackRow below.
                std::memcpy(buffer.Row(0), rgb.data(), static_cast<std::size_t>(3 * width));
                DitherTable a(9), b(9);
                a.SetIndex(start);
                b.SetIndex(start);
                PackRowInPlace(buffer.Row(0), width, depth, withDither ? &a : nullptr);
                std::fill(out.begin(), out.end(), 0xDEADBEEFu);
                PackRow(rgb.data(), out.data(), width, depth, withDither ? &b : nullptr);
                ASSERT_TRUE(std::equal(out.begin(), out.begin() + width, buffer.Row(0)))
                    << depth << " " << width << " " << start;
                // The word after the row still holds the fill value only if PackRow stops at
                // width. This index needs width to be less than kPitch.
                EXPECT_EQ(out[static_cast<std::size_t>(width)], 0xDEADBEEFu);  // nothing past
                EXPECT_EQ(a.Index(), b.Index());
            }
        }
    }
}

// The reference row is built in two steps in ordinary memory, then compared over the full pitch.
// Widths 2048 and 2047 sit on either side of the limit: 2048 needs exactly one repeat to fill 4096
// words, 2047 needs a second.
TEST(PackRowStreamed, EqualsPackingThenRepeatingTheRowStart) {
    PanoBuffer buffer;
    ASSERT_TRUE(buffer.Allocate(2));
    std::mt19937 rng(31);
    std::vector<std::uint8_t> rgb(3 * PanoBuffer::kPitch + 32);
    std::vector<PackedPixel> expected(PanoBuffer::kPitch), scratch(PanoBuffer::kPitch);
    for (int depth : {16, 32}) {
        // Wide rows take the direct path, narrow ones (repeating more than once) the other.
        for (int width : {4095, 3880, 3001, 2048, 2047, 1000, 9}) {
            const int start = std::uniform_int_distribution<int>(0, 1023)(rng);
            for (auto& b : rgb)
                b = static_cast<std::uint8_t>(rng());
            DitherTable a(3), b(3);
            a.SetIndex(start);
            b.SetIndex(start);
            PackRow(rgb.data(), expected.data(), width, depth, &a);
            RepeatRowStart(expected.data(), width);
            // The whole pitch is filled first, so a word that the streamed version skips shows up
            // in the comparison.
            std::fill(buffer.Row(1), buffer.Row(1) + PanoBuffer::kPitch, 0xDEADBEEFu);
            PackRowStreamed(rgb.data(), buffer.Row(1), width, depth, &b, scratch.data());
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), buffer.Row(1)))
                << depth << " " << width;
            EXPECT_EQ(a.Index(), b.Index());
            EXPECT_EQ(buffer.Row(0)[PanoBuffer::kPitch - 1], 0u);  // the row above untouched
        }
    }
}

TEST(StreamRow, CopiesTheWholeRow) {
    PanoBuffer buffer;
    ASSERT_TRUE(buffer.Allocate(2));
    std::vector<PackedPixel> row(PanoBuffer::kPitch);
    // The multiplier is odd, so the products stay distinct in 32 bits and a shifted or swapped
    // word cannot go unnoticed.
    for (std::size_t j = 0; j < row.size(); ++j)
        row[j] = static_cast<PackedPixel>(j * 2654435761u);
    StreamRow(buffer.Row(1), row.data());
    EXPECT_TRUE(std::equal(row.begin(), row.end(), buffer.Row(1)));
    EXPECT_EQ(buffer.Row(0)[PanoBuffer::kPitch - 1], 0u);
}

}  // namespace
}  // namespace tourview
