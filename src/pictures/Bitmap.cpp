/*
 * Sizes, clears and frees the pixel buffer, recording new dimensions only once the buffer for them
 * exists.
 */
#include "Bitmap.h"

#include <algorithm>
#include <new>

namespace tourview {

bool Bitmap::SetFormat(int width, int height, int bitsPerPixel) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_ && bitsPerPixel == bits_) return true;
    // Five pixels at 24 bits take 15 bytes, rounded up to 16.
    const std::size_t rowBytes =
        (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel) / 8 + 3) &
        ~std::size_t{3};
    try {
        pixels_.assign(rowBytes * static_cast<std::size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        Release();
        return false;
    }
    width_ = width;
    height_ = height;
    bits_ = bitsPerPixel;
    stride_ = static_cast<int>(rowBytes);
    return true;
}

void Bitmap::Fill(std::uint8_t value) {
    std::fill(pixels_.begin(), pixels_.end(), value);
}

void Bitmap::Release() {
    // Swapping with an empty temporary frees the memory, where clear() would keep the capacity;
    // bits_ is left alone, so a later SetSize reuses the depth.
    std::vector<std::uint8_t>().swap(pixels_);
    width_ = 0;
    height_ = 0;
    stride_ = 0;
}

}  // namespace tourview
