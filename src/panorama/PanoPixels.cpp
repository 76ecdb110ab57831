#include "PanoPixels.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace tourview {

DitherTable::DitherTable(std::uint32_t seed) {
    // The classic library generator: 15-bit values r, each giving r * 7 / 32768 + 1.
    std::uint32_t state = seed;
    for (auto& v : values_) {
        state = state * 1103515245u + 12345u;
        const std::uint32_t r = (state >> 16) & 0x7FFF;
        v = static_cast<std::uint8_t>(r * 7 / 32768 + 1);
    }
    for (std::size_t i = 0; i < unwrapped_.size(); ++i)
        unwrapped_[i] = values_[i & (kSize - 1)];
}

namespace {

void PackSpreadRow(PackedPixel* row, int width, DitherTable* dither) {
    const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(row);
    if (dither == nullptr) {
        for (int j = width - 1; j >= 0; --j) {
            const std::uint8_t* px = bytes + 3 * j;
            row[j] = PackSpreadDithered(px[0], px[1], px[2]);
        }
        return;
    }
    // The table read directly; a channel's (v + d) >> 3 held at 31 is the same as turning
    // 256 and above into 248 first.
    const int start = dither->Index();
    const std::uint8_t* d = dither->Unwrapped() + start;
    const auto five = [](unsigned v) { return (v >> 3) < 31 ? v >> 3 : 31u; };
    for (int j = width - 1; j >= 0; --j, d += 3) {
        const std::uint8_t* px = bytes + 3 * j;
        row[j] = five(px[2] + d[2]) | five(px[0] + d[0]) << 11 | five(px[1] + d[1]) << 23;
    }
    const unsigned k = static_cast<unsigned>(start + 3 * width) & 1023;
    dither->SetIndex(static_cast<int>(k));
}

void PackHalvedRows(PackedPixel* row, int from, const std::uint8_t* bytes) {
    for (int j = from - 1; j >= 0; --j) {
        const std::uint8_t* px = bytes + 3 * j;
        row[j] = PackHalved(px[0], px[1], px[2]);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Eight pixels a step: halve with rounding (the average with 0), hold at 127, and move
// red, green, blue into blue, green, red of each word. Each step loads its 24 bytes (the
// 32-byte load stays inside the row) before it stores over them.
__attribute__((target("avx2"))) void PackHalvedRowAvx2(PackedPixel* row, int width) {
    std::uint8_t* bytes = reinterpret_cast<std::uint8_t*>(row);
    const __m256i spread = _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0);
    const __m256i order = _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1, 2,
                                           1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m256i top = _mm256_set1_epi8(127);
    int j = width - 8;
    for (; j >= 0; j -= 8) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 3 * j));
        v = _mm256_min_epu8(_mm256_avg_epu8(v, _mm256_setzero_si256()), top);
        v = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(v, spread), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + j), v);
    }
    PackHalvedRows(row, j + 8, bytes);
}
#endif

}  // namespace

void PackRowInPlace(PackedPixel* row, int width, int depth, DitherTable* dither) {
    if (depth == 16) {
        PackSpreadRow(row, width, dither);
        return;
    }
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    // The 32-byte loads of the last step reach 8 bytes past the row's 3 W bytes.
    if (avx2 && 3 * width + 8 <= PanoBuffer::kPitch * 4) {
        PackHalvedRowAvx2(row, width);
        return;
    }
#endif
    PackHalvedRows(row, width, reinterpret_cast<const std::uint8_t*>(row));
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
