// SSE2 sphere renderers (the x86-64 baseline): bilinear on halved words, one pixel's four
// words weighted in 16-bit lanes at a time. Nearest and half-pixel gain nothing from SSE2
// over their scalar forms, which serve them.
#include "SphereRenderers.h"

#if defined(__x86_64__) && defined(__SSE2__)

#include <emmintrin.h>

#include <array>

#include "SpanCommon.h"
#include "SphereSpan.h"

namespace tourview {

using namespace span;

namespace {

// For each (fx, fy): the upper row's weights (16-fx)(16-fy) x4, fx(16-fy) x4 and the lower
// row's (16-fx)fy x4, fx fy x4, as 16-bit lanes.
struct Weights {
    alignas(16) std::uint16_t top[8];
    alignas(16) std::uint16_t bottom[8];
};

const std::array<Weights, 256>& WeightTable() {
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
inline std::uint32_t Blend(const PackedPixel* top, const PackedPixel* bottom, const Weights& w) {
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

template <int Bytes>
void RenderSphereBilinearSse2(const SphereJob& job) {
    if (!SphereRunnable(job)) return;
    const std::array<Weights, 256>& weights = WeightTable();
    const int w = job.width;
    const int hw = w / 2;
    for (int i = 0; i < job.height; ++i) {
        const std::int32_t* to = job.offsets + static_cast<std::size_t>(i) * hw;
        const std::int32_t* tr = job.rows + static_cast<std::size_t>(i) * hw;
        std::uint8_t* right = job.dstRows[i] + (w - 1) * Bytes;
        std::uint8_t* left = job.dstRows[i];
        // Both ends of the row towards the middle, four words around each position.
        for (int j = hw - 1; j >= 0; --j, right -= Bytes, left += Bytes) {
            const int k = LevelOf(tr[j]);
            const std::int32_t c = job.turn[k];
            const std::int32_t pr = SphereWrapRight(job.heading[k] + to[j], c);
            const std::int32_t pl = SphereWrapLeft(job.heading[k] - to[j], c);
            const std::int32_t r = RowOf(tr[j]);
            const std::size_t pitch = static_cast<std::size_t>(job.pitch[k]);
            const std::size_t fy = static_cast<std::size_t>(r & 15);
            const PackedPixel* top =
                job.words + job.start[k] + static_cast<std::size_t>(r >> 4) * pitch;
            const PackedPixel* bottom = top + pitch;
            Put<Bytes>(right, Blend(top + (pr >> 4), bottom + (pr >> 4),
                                    weights[static_cast<std::size_t>(pr & 15) * 16 + fy]));
            Put<Bytes>(left, Blend(top + (pl >> 4), bottom + (pl >> 4),
                                   weights[static_cast<std::size_t>(pl & 15) * 16 + fy]));
        }
        FillOddMiddle<Bytes>(job.dstRows[i], w);
    }
}

}  // namespace

SphereRenderer FindSphereSse2Renderer(int bytes, SpanFilter filter) {
    if (filter != SpanFilter::Bilinear) return nullptr;
    if (bytes == 4) return RenderSphereBilinearSse2<4>;
    if (bytes == 3) return RenderSphereBilinearSse2<3>;
    return nullptr;
}

}  // namespace tourview

#else

namespace tourview {
SphereRenderer FindSphereSse2Renderer(int, SpanFilter) {
    return nullptr;
}
}  // namespace tourview

#endif
