// The SSE2 bilinear blend both panorama engines share: one pixel's four halved words
// weighted in 16-bit lanes.
#pragma once

#if defined(__x86_64__) && defined(__SSE2__)

#include <emmintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace tourview::span::sse2 {

// For each (fx, fy): the upper row's weights (16-fx)(16-fy) x4, fx(16-fy) x4 and the lower
// row's (16-fx)fy x4, fx fy x4, as 16-bit lanes.
struct Weights {
    alignas(16) std::uint16_t top[8];
    alignas(16) std::uint16_t bottom[8];
};

inline const std::array<Weights, 256>& WeightTable() {
    static const std::array<Weights, 256> table = [] {
        std::array<Weights, 256> t{};
        for (int fx = 0; fx < 16; ++fx) {
            for (int fy = 0; fy < 16; ++fy) {
                Weights& w = t[static_cast<std::size_t>(fx * 16 + fy)];
                for (int k = 0; k < 4; ++k) {
                    w.top[k] = static_cast<std::uint16_t>((16 - fx) * (16 - fy));
                    w.top[k + 4] = static_cast<std::uint16_t>(fx * (16 - fy));
                    w.bottom[k] = static_cast<std::uint16_t>((16 - fx) * fy);
                    w.bottom[k + 4] = static_cast<std::uint16_t>(fx * fy);
                }
            }
        }
        return t;
    }();
    return table;
}

// Each lane peaks at 127 x 256 = 32512, so 16-bit sums never carry.
inline std::uint32_t BilinearSse2(const std::uint32_t* top, const std::uint32_t* bottom,
                                  const Weights& w) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i pq =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)), zero);
    const __m128i rs =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom)), zero);
    __m128i sum = _mm_add_epi16(
        _mm_mullo_epi16(pq, _mm_load_si128(reinterpret_cast<const __m128i*>(w.top))),
        _mm_mullo_epi16(rs, _mm_load_si128(reinterpret_cast<const __m128i*>(w.bottom))));
    sum = _mm_add_epi16(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_srli_epi16(sum, 7);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
}

}  // namespace tourview::span::sse2

#endif
