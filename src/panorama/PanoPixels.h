// Pixels of a loaded panorama: the three packed forms every renderer reads, the dither that
// the 16-bit form adds, and the buffer whose rows hold them.
//
// A pixel is converted once, at load time, into the form its screen needs, so that the
// renderers can add two or four pixels in one integer add without carries between channels
// and never convert colour inside a row.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tourview {

using PackedPixel = std::uint32_t;

// Halved 8-8-8 for 24- and 32-bit screens: 7-bit channels at bits 0, 8 and 16.
inline constexpr std::uint32_t kHalvedMask = 0x007F7F7F;
// Spread 5-5-5 for 16-bit screens: blue 0..4, red 11..15, green 23..27.
inline constexpr std::uint32_t kSpreadMask = 0x0F80F81F;

inline constexpr std::uint32_t HalveChannel(int v) {
    const int h = (v + 1) >> 1;
    return static_cast<std::uint32_t>(h > 127 ? 127 : h);
}

inline constexpr PackedPixel PackHalved(int red, int green, int blue) {
    return HalveChannel(blue) | HalveChannel(green) << 8 | HalveChannel(red) << 16;
}

// Each channel has had its dither added already (0..262); a channel that reaches 256
// becomes 248 so that it stays inside its five bits.
inline constexpr PackedPixel PackSpreadDithered(int red, int green, int blue) {
    const auto five = [](int v) { return static_cast<std::uint32_t>((v >= 256 ? 248 : v) >> 3); };
    return five(blue) | five(red) << 11 | five(green) << 23;
}

// A spread word as a 5-6-5 screen pixel (the lowest green bit is 0).
inline constexpr std::uint16_t FoldSpread(std::uint32_t p) {
    return static_cast<std::uint16_t>(p + (p >> 17));
}

// 1024 values 1..7, read cyclically by one index shared by every 16-bit load.
class DitherTable {
  public:
    static constexpr int kSize = 1024;

    explicit DitherTable(std::uint32_t seed = 1);
    int Next() {
        const int d = values_[index_];
        index_ = (index_ + 1) & (kSize - 1);
        return d;
    }
    int At(int i) const { return values_[static_cast<std::size_t>(i) & (kSize - 1)]; }
    int Index() const { return index_; }
    void SetIndex(int i) { index_ = i & (kSize - 1); }
    const std::uint8_t* Data() const { return values_.data(); }
    // The table repeated far enough that a whole row's draws (3 x 4095) starting at any
    // index read straight on without wrapping.
    const std::uint8_t* Unwrapped() const { return unwrapped_.data(); }
    // The draws of a row in pixel order. A row packed from its last pixel back gives pixel j
    // the draws at index + 3 (width - 1 - j); those triples, read from pixel 0 up, are
    // 3 width bytes from Reversed(index + 3 (width - 1)) on.
    const std::uint8_t* Reversed(int last) const;

  private:
    // Room for a start anywhere in the table, a row of 4095 draws and a vector load past it.
    static constexpr int kReversedLength = 3 * (kSize + 4096 + 12);
    static constexpr int kTop = 16 * kSize;  // a multiple of the period above every index
    std::array<std::uint8_t, kSize> values_{};
    std::array<std::uint8_t, kSize + 3 * 4096> unwrapped_{};
    std::array<std::uint8_t, kReversedLength> reversed_{};
    int index_ = 0;
};

// Packs one 8-bit RGB pixel for a screen of `depth` bits; 16 draws three dither values.
inline PackedPixel PackPixel(int depth, int red, int green, int blue, DitherTable* dither) {
    if (depth == 16) {
        int d1 = 0, d2 = 0, d3 = 0;
        if (dither != nullptr) {
            d1 = dither->Next();
            d2 = dither->Next();
            d3 = dither->Next();
        }
        return PackSpreadDithered(red + d1, green + d2, blue + d3);
    }
    return PackHalved(red, green, blue);
}

// Packs a row of 8-bit RGB held in the row's own memory (3 bytes a pixel from its start)
// into packed words in place, from the last pixel back so that no byte is overwritten
// before it is read. 16 bits draws three dither values per pixel in that order.
void PackRowInPlace(PackedPixel* row, int width, int depth, DitherTable* dither);

// The same packing from separate 8-bit RGB (3 W bytes, readable to 3 W + 32) into `out`,
// with vector code where the processor has it; equal to PackRowInPlace bit for bit.
void PackRow(const std::uint8_t* rgb, PackedPixel* out, int width, int depth, DitherTable* dither);

// PackRow, RepeatRowStart and StreamRow in one pass where it can: the packed words go
// straight to dst (a row of kPitch words) past the caches. scratch: kPitch words.
void PackRowStreamed(const std::uint8_t* rgb, PackedPixel* dst, int width, int depth,
                     DitherTable* dither, PackedPixel* scratch);

// Writes a whole row of kPitch words (16-byte aligned) past the caches: a panorama is read
// back only by the renderers, long after, and two of them do not fit the cache together.
void StreamRow(PackedPixel* dst, const PackedPixel* src);

// Copies words 0 .. 4095 - width of a row of 4096 words to words width .. 4095.
void RepeatRowStart(PackedPixel* row, int width);

// Rows of packed pixels at a fixed pitch of 4096 words. Words W..4095 of each row repeat
// the row's start so that a renderer may read up to word 4095 without wrapping.
class PanoBuffer {
  public:
    static constexpr int kPitch = 4096;           // words
    static constexpr int kMaxWidth = kPitch - 1;  // at least one repeated word
    static constexpr int kMaxHeight = 1279;       // renderers keep 1280 row addresses
    static constexpr int kSpareRows = 16;

    // Allocates `rows` zeroed rows; false when the memory cannot be had.
    bool Allocate(int rows);
    void Free();
    bool Allocated() const { return words_ != nullptr; }
    int Rows() const { return rows_; }

    PackedPixel* Row(int i) {
        assert(i >= 0 && i < rows_);
        return words_.get() + static_cast<std::size_t>(i) * kPitch;
    }
    const PackedPixel* Row(int i) const {
        assert(i >= 0 && i < rows_);
        return words_.get() + static_cast<std::size_t>(i) * kPitch;
    }
    PackedPixel* Words() { return words_.get(); }
    const PackedPixel* Words() const { return words_.get(); }

    // Copies words 0 .. 4095 - width to words width .. 4095 of row i.
    void RepeatRowStart(int i, int width);

  private:
    struct FreeWords {
        std::size_t bytes;  // of the mapping (value-initialised to 0)
        void operator()(PackedPixel* p) const;
    };
    std::unique_ptr<PackedPixel, FreeWords> words_;
    int rows_ = 0;
};

}  // namespace tourview
