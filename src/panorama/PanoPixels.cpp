#include "PanoPixels.h"

#include <cstdlib>
#include <cstring>

namespace tourview {

DitherTable::DitherTable(std::uint32_t seed) {
    // The classic library generator: 15-bit values r, each giving r * 7 / 32768 + 1.
    std::uint32_t state = seed;
    for (auto& v : values_) {
        state = state * 1103515245u + 12345u;
        const std::uint32_t r = (state >> 16) & 0x7FFF;
        v = static_cast<std::uint8_t>(r * 7 / 32768 + 1);
    }
}

void PanoBuffer::FreeWords::operator()(PackedPixel* p) const {
    std::free(p);
}

bool PanoBuffer::Allocate(int rows) {
    Free();
    if (rows <= 0) return false;
    // calloc: large blocks come as untouched zero pages, so growing costs no fill time.
    void* block = std::calloc(static_cast<std::size_t>(rows) * kPitch, sizeof(PackedPixel));
    if (block == nullptr) return false;
    words_.reset(static_cast<PackedPixel*>(block));
    rows_ = rows;
    return true;
}

void PanoBuffer::Free() {
    words_.reset();
    rows_ = 0;
}

void PanoBuffer::RepeatRowStart(int i, int width) {
    if (width <= 0 || width > kMaxWidth) return;
    PackedPixel* row = Row(i);
    // Narrow panoramas repeat more than once: copy in doubling, non-overlapping blocks so
    // that the row stays periodic.
    for (int done = width; done < kPitch;) {
        const int n = done < kPitch - done ? done : kPitch - done;
        std::memcpy(row + done, row, static_cast<std::size_t>(n) * sizeof(PackedPixel));
        done += n;
    }
}

}  // namespace tourview
