// A device-independent bitmap as the picture code uses it: rows top to bottom, each row
// padded to a multiple of 4 bytes, 24-bit pixels stored blue, green, red. Other depths
// exist only so that a caller can hand over a bitmap that is not 24-bit and be refused.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tourview {

class Bitmap {
  public:
    Bitmap() = default;
    Bitmap(int width, int height, int bitsPerPixel = 24) { SetFormat(width, height, bitsPerPixel); }

    int Width() const { return width_; }
    int Height() const { return height_; }
    int BitsPerPixel() const { return bits_; }
    // Bytes from one row to the next.
    int Stride() const { return stride_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }

    std::uint8_t* Row(int y) {
        assert(y >= 0 && y < height_);
        return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride_);
    }
    const std::uint8_t* Row(int y) const {
        assert(y >= 0 && y < height_);
        return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride_);
    }
    std::uint8_t* Data() { return pixels_.data(); }
    const std::uint8_t* Data() const { return pixels_.data(); }

    // Changes only what differs: an unchanged format keeps its pixels. Negative sizes count
    // as 0. False when the memory cannot be had; the bitmap is then empty.
    bool SetFormat(int width, int height, int bitsPerPixel);
    bool SetSize(int width, int height) { return SetFormat(width, height, bits_); }
    bool SetBitsPerPixel(int bitsPerPixel) { return SetFormat(width_, height_, bitsPerPixel); }
    void Fill(std::uint8_t value);
    void Release();

  private:
    int width_ = 0;
    int height_ = 0;
    int bits_ = 24;
    int stride_ = 0;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace tourview
