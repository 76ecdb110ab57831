#include "PanoPixels.h"

#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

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
    // Triple m of reversed_ holds the draws at kTop - 3 m, kTop - 3 m + 1, kTop - 3 m + 2.
    for (int m = 0; m < kReversedLength / 3; ++m) {
        for (int c = 0; c < 3; ++c)
            reversed_[static_cast<std::size_t>(3 * m + c)] =
                values_[static_cast<std::size_t>(kTop - 3 * m + c) & (kSize - 1)];
    }
}

const std::uint8_t* DitherTable::Reversed(int last) const {
    // The triple m with kTop - 3 m = last (mod 1024); 683 is the inverse of 3 mod 1024.
    const int m = ((kTop - last) * 683) & (kSize - 1);
    return reversed_.data() + 3 * m;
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

#if defined(__x86_64__) && defined(__GNUC__)
// Eight RGB pixels (24 bytes from p) to lanes of blue | green << 8 | red << 16 bytes, as the
// halved form wants them; the 32-byte load reads 8 bytes beyond.
__attribute__((target("avx2"))) inline __m256i Lanes(__m256i v, __m256i order) {
    const __m256i spread = _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0);
    return _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(v, spread), order);
}

template <bool Stream>
__attribute__((target("avx2"))) inline void Store(PackedPixel* p, __m256i v) {
    if constexpr (Stream) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v);
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
}

template <bool Stream>
__attribute__((target("avx2"))) int PackHalvedAvx2(const std::uint8_t* rgb, PackedPixel* out,
                                                   int width) {
    const __m256i order = _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1, 2,
                                           1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m256i top = _mm256_set1_epi8(127);
    int j = 0;
    for (; j + 8 <= width; j += 8) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rgb + 3 * j));
        v = _mm256_min_epu8(_mm256_avg_epu8(v, _mm256_setzero_si256()), top);
        Store<Stream>(out + j, Lanes(v, order));
    }
    return j;
}

// The spread form: a channel plus its draw, held at 255, then >> 3, is the scalar
// min((v + d) >> 3, 31). Lanes come out as blue | red << 8 | green << 16 and move to bits
// 0, 11 and 23.
template <bool Stream>
__attribute__((target("avx2"))) int PackSpreadAvx2(const std::uint8_t* rgb, const std::uint8_t* d,
                                                   PackedPixel* out, int width) {
    const __m256i order = _mm256_setr_epi8(2, 0, 1, -1, 5, 3, 4, -1, 8, 6, 7, -1, 11, 9, 10, -1, 2,
                                           0, 1, -1, 5, 3, 4, -1, 8, 6, 7, -1, 11, 9, 10, -1);
    const __m256i five = _mm256_set1_epi8(0x1F);
    const __m256i blue = _mm256_set1_epi32(0xFF);
    const __m256i red = _mm256_set1_epi32(0xFF00);
    const __m256i green = _mm256_set1_epi32(0xFF0000);
    int j = 0;
    for (; j + 8 <= width; j += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rgb + 3 * j));
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 3 * j));
        const __m256i s = _mm256_and_si256(_mm256_srli_epi16(_mm256_adds_epu8(v, t), 3), five);
        const __m256i x = Lanes(s, order);
        const __m256i w =
            _mm256_or_si256(_mm256_and_si256(x, blue),
                            _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(x, red), 3),
                                            _mm256_slli_epi32(_mm256_and_si256(x, green), 7)));
        Store<Stream>(out + j, w);
    }
    return j;
}
#endif

}  // namespace

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
const bool kAvx2 = __builtin_cpu_supports("avx2");
#else
constexpr bool kAvx2 = false;
#endif

// n pixels from rgb to out; d the draws in pixel order for 16 bits (never null there).
void PackRun(const std::uint8_t* rgb, const std::uint8_t* d, PackedPixel* out, int n, int depth) {
    int j = 0;
    if (depth == 16) {
#if defined(__x86_64__) && defined(__GNUC__)
        if (kAvx2) j = PackSpreadAvx2<false>(rgb, d, out, n);
#endif
        const auto five = [](unsigned v) { return (v >> 3) < 31 ? v >> 3 : 31u; };
        for (; j < n; ++j) {
            const std::uint8_t* px = rgb + 3 * j;
            const std::uint8_t* dj = d + 3 * j;
            out[j] = five(px[2] + dj[2]) | five(px[0] + dj[0]) << 11 | five(px[1] + dj[1]) << 23;
        }
        return;
    }
#if defined(__x86_64__) && defined(__GNUC__)
    if (kAvx2) j = PackHalvedAvx2<false>(rgb, out, n);
#endif
    for (; j < n; ++j) {
        const std::uint8_t* px = rgb + 3 * j;
        out[j] = PackHalved(px[0], px[1], px[2]);
    }
}

}  // namespace

void PackRow(const std::uint8_t* rgb, PackedPixel* out, int width, int depth, DitherTable* dither) {
    if (width <= 0) return;
    if (depth == 16 && dither == nullptr) {
        for (int j = 0; j < width; ++j) {
            const std::uint8_t* px = rgb + 3 * j;
            out[j] = PackSpreadDithered(px[0], px[1], px[2]);
        }
        return;
    }
    if (depth != 16) {
        PackRun(rgb, nullptr, out, width, depth);
        return;
    }
    const int start = dither->Index();
    PackRun(rgb, dither->Reversed(start + 3 * (width - 1)), out, width, depth);
    dither->SetIndex((start + 3 * width) & (DitherTable::kSize - 1));
}

void PackRowStreamed(const std::uint8_t* rgb, PackedPixel* dst, int width, int depth,
                     DitherTable* dither, PackedPixel* scratch) {
    constexpr int kPitch = PanoBuffer::kPitch;
    const bool aligned = (reinterpret_cast<std::uintptr_t>(dst) & 31) == 0;
    if (!kAvx2 || !aligned || width < kPitch / 2 || width > PanoBuffer::kMaxWidth ||
        (depth == 16 && dither == nullptr)) {
        PackRow(rgb, scratch, width, depth, dither);
        RepeatRowStart(scratch, width);
        StreamRow(dst, scratch);
        return;
    }
#if defined(__x86_64__) && defined(__GNUC__)
    const int start = depth == 16 ? dither->Index() : 0;
    const std::uint8_t* d = depth == 16 ? dither->Reversed(start + 3 * (width - 1)) : nullptr;
    // Whole groups of eight straight to the row; the rest of the row (the last pixels, then
    // the repeat of the first ones, which takes their words and so their draws) is made in
    // the scratch row and streamed after them.
    const int j = depth == 16 ? PackSpreadAvx2<true>(rgb, d, dst, width)
                              : PackHalvedAvx2<true>(rgb, dst, width);
    const int rest = width - j;
    PackRun(rgb + 3 * j, d == nullptr ? nullptr : d + 3 * j, scratch, rest, depth);
    PackRun(rgb, d, scratch + rest, kPitch - width, depth);
    for (int k = 0; k < kPitch - j; k += 4) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + j + k),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(scratch + k)));
    }
    _mm_sfence();
    if (depth == 16) dither->SetIndex((start + 3 * width) & (DitherTable::kSize - 1));
#endif
}

void StreamRow(PackedPixel* dst, const PackedPixel* src) {
#if defined(__x86_64__) && defined(__GNUC__)
    for (int j = 0; j < PanoBuffer::kPitch; j += 16) {
        const __m128i* s = reinterpret_cast<const __m128i*>(src + j);
        __m128i* p = reinterpret_cast<__m128i*>(dst + j);
        _mm_stream_si128(p, _mm_loadu_si128(s));
        _mm_stream_si128(p + 1, _mm_loadu_si128(s + 1));
        _mm_stream_si128(p + 2, _mm_loadu_si128(s + 2));
        _mm_stream_si128(p + 3, _mm_loadu_si128(s + 3));
    }
    // The streamed stores must be visible before a renderer on another thread reads them.
    _mm_sfence();
#else
    std::memcpy(dst, src, PanoBuffer::kPitch * sizeof(PackedPixel));
#endif
}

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
#if defined(__linux__)
    ::munmap(p, bytes);
#else
    std::free(p);
#endif
}

bool PanoBuffer::Allocate(int rows) {
    Free();
    if (rows <= 0) return false;
    const std::size_t bytes = static_cast<std::size_t>(rows) * kPitch * sizeof(PackedPixel);
#if defined(__linux__)
    // Fresh anonymous pages read as zero, so growing costs no fill time. Asking for huge
    // pages turns the first touch of a new buffer from thousands of page faults into a few,
    // and spares the renderers a TLB miss on nearly every source row.
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    const std::size_t mapped = (bytes + kHuge - 1) / kHuge * kHuge;
    void* block =
        ::mmap(nullptr, mapped + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return false;
    // Keep only a huge-page-aligned part of the mapping.
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t aligned = (start + kHuge - 1) / kHuge * kHuge;
    if (aligned > start) ::munmap(block, aligned - start);
    const std::size_t tail = start + mapped + kHuge - (aligned + mapped);
    if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + mapped), tail);
    ::madvise(reinterpret_cast<void*>(aligned), mapped, MADV_HUGEPAGE);
    words_ = std::unique_ptr<PackedPixel, FreeWords>(reinterpret_cast<PackedPixel*>(aligned),
                                                     FreeWords{mapped});
#else
    void* block = std::calloc(bytes / sizeof(PackedPixel), sizeof(PackedPixel));
    if (block == nullptr) return false;
    words_.reset(static_cast<PackedPixel*>(block));
#endif
    rows_ = rows;
    return true;
}

void PanoBuffer::Free() {
    words_.reset();
    rows_ = 0;
}

void PanoBuffer::RepeatRowStart(int i, int width) {
    tourview::RepeatRowStart(Row(i), width);
}

void RepeatRowStart(PackedPixel* row, int width) {
    constexpr int kPitch = PanoBuffer::kPitch;
    if (width <= 0 || width > PanoBuffer::kMaxWidth) return;
    // Narrow panoramas repeat more than once: copy in doubling, non-overlapping blocks so
    // that the row stays periodic.
    for (int done = width; done < kPitch;) {
        const int n = done < kPitch - done ? done : kPitch - done;
        std::memcpy(row + done, row, static_cast<std::size_t>(n) * sizeof(PackedPixel));
        done += n;
    }
}

}  // namespace tourview
