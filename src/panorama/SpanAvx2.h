// AVX2 pieces both panorama engines' renderers share: storing eight results from both ends
// of a row, and the bilinear blend of four pixels on halved words. Built under the target
// pragma, like the renderers that use them, which run only on processors offering AVX2.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "SpanCommon.h"

#pragma GCC push_options
#pragma GCC target("avx2")

namespace tourview::span::avx2 {

inline __m256i Reverse(__m256i v) {
    return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

// Writes eight results: the right ones ascending from xr, the left ones descending to xl.
template <int Bytes>
inline void Store8(std::uint8_t* row, int xr, int xl, __m256i right, __m256i left) {
    if constexpr (Bytes == 4) {
        const __m256i opaque = _mm256_set1_epi32(static_cast<int>(kOpaque));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 4 * xr),
                            _mm256_or_si256(right, opaque));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 4 * xl),
                            _mm256_or_si256(Reverse(left), opaque));
    } else if constexpr (Bytes == 2) {
        const __m256i mask = _mm256_set1_epi32(0xFFFF);
        const auto fold = [&](__m256i v) {
            return _mm256_and_si256(_mm256_add_epi32(v, _mm256_srli_epi32(v, 17)), mask);
        };
        const __m256i l = Reverse(fold(left));
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(fold(right), l), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 2 * xr), _mm256_castsi256_si128(packed));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 2 * xl),
                         _mm256_extracti128_si256(packed, 1));
    } else {
        // Three bytes: squeeze each 128-bit half to 12 bytes, then place the halves.
        const __m256i squeeze =
            _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5,
                             6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        alignas(32) std::uint8_t r[32], l[32];
        _mm256_store_si256(reinterpret_cast<__m256i*>(r), _mm256_shuffle_epi8(right, squeeze));
        _mm256_store_si256(reinterpret_cast<__m256i*>(l),
                           _mm256_shuffle_epi8(Reverse(left), squeeze));
        std::memcpy(row + 3 * xr, r, 12);
        std::memcpy(row + 3 * xr + 12, r + 16, 12);
        std::memcpy(row + 3 * xl, l, 12);
        std::memcpy(row + 3 * xl + 12, l + 16, 12);
    }
}

// Bilinear on halved words for four pixels: each pixel's two neighbours in a row are one
// 64-bit gather; channels weighted in 16-bit lanes (at most 127 x 256, no carries).
// Two neighbouring words of four pixels, from word indexes already stored in memory
// (plain loads beat a gather here).
inline __m256i LoadPairs(const std::uint32_t* base, const int* idx) {
    // Unaligned 64-bit integer loads: a word index may land anywhere.
    const auto pair = [&](int k) {
        std::uint64_t v;
        std::memcpy(&v, base + idx[k], sizeof v);
        return static_cast<long long>(v);
    };
    const __m128i a = _mm_set_epi64x(pair(1), pair(0));
    const __m128i c = _mm_set_epi64x(pair(3), pair(2));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(a), c, 1);
}

// Per-pixel weights spread over a pixel's 64 bits, from 32-bit lanes holding a 16-bit
// pattern twice.
inline __m256i PerPixel(__m128i pattern) {
    return _mm256_shuffle_epi32(_mm256_cvtepu32_epi64(pattern), 0xA0);
}

// wx holds the bytes (16 - fx, fx) four times per pixel, fy and gy the vertical weights as
// four 16-bit words per pixel.
inline __m256i Bilinear4Halved(const std::uint32_t* base, const int* top, const int* bottom,
                               __m256i wx, __m256i fy, __m256i gy) {
    const __m256i pq = LoadPairs(base, top);
    const __m256i rs = LoadPairs(base, bottom);
    // [p0 p1 p2 p3 q0 q1 q2 q3] -> [p0 q0 p1 q1 p2 q2 p3 q3] in each pixel's 8 bytes.
    const __m256i interleave =
        _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6, 3,
                         7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i h0 = _mm256_maddubs_epi16(_mm256_shuffle_epi8(pq, interleave), wx);
    const __m256i h1 = _mm256_maddubs_epi16(_mm256_shuffle_epi8(rs, interleave), wx);
    const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(h0, gy), _mm256_mullo_epi16(h1, fy));
    return _mm256_srli_epi16(sum, 7);  // 16-bit channels 0..254, four per pixel
}

// Four pixels of 16-bit channels (two registers of four pixels) to eight 32-bit pixels.
inline __m256i PackHalved8(__m256i lo, __m256i hi) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
}

}  // namespace tourview::span::avx2

#pragma GCC pop_options

#endif
