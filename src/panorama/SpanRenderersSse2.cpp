// SSE2 renderers (the x86-64 baseline): bilinear on halved words, one pixel's four words
// weighted in 16-bit lanes at a time. The other renderers gain nothing from SSE2 over the
// scalar forms, which serve them.
#include "SpanVector.h"

#if defined(__x86_64__) && defined(__SSE2__)

#include <emmintrin.h>

#include <array>

#include "SpanCommon.h"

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

template <int Bytes>
void RenderBilinearSse2(const SpanJob& job) {
    if (!Runnable(job)) return;
    const SourceRows src(job);
    const std::array<Weights, 256>& weights = WeightTable();
    const int w = job.width;
    const int hw = w / 2;
    const std::int32_t b = static_cast<std::int32_t>(job.heading);
    const std::int32_t c = static_cast<std::int32_t>(job.turn);
    for (int i = job.height - 1; i >= 0; --i) {
        const std::uint32_t* t = job.viewTable + static_cast<std::size_t>(i) * hw;
        std::uint8_t* right = job.dstRows[i] + (w - 1) * Bytes;
        std::uint8_t* left = job.dstRows[i];
        // Entries from the outermost inwards, both ends of the row towards the middle.
        for (int j = hw - 1; j >= 0; --j, right -= Bytes, left += Bytes) {
            const std::uint32_t e = t[j];
            const std::int32_t o = static_cast<std::int32_t>(OffsetOf(e));
            const std::uint32_t r = SourceRowOf(e);
            const std::int32_t pr = WrapRight(b + o, c);
            const std::int32_t pl = WrapLeft(b - o, c);
            const std::uint32_t fy = r & 15;
            const std::uint32_t* top = src[r >> 4];
            const std::uint32_t* bottom = src[(r >> 4) + 1];
            Put<Bytes>(right, BilinearSse2(top + (pr >> 4), bottom + (pr >> 4),
                                           weights[static_cast<std::size_t>((pr & 15) * 16 + fy)]));
            Put<Bytes>(left, BilinearSse2(top + (pl >> 4), bottom + (pl >> 4),
                                          weights[static_cast<std::size_t>((pl & 15) * 16 + fy)]));
        }
        FillOddMiddle<Bytes>(job.dstRows[i], w);
    }
}

}  // namespace

SpanRenderer FindSse2Renderer(int bytes, SpanFilter filter) {
    if (filter != SpanFilter::Bilinear) return nullptr;
    if (bytes == 4) return RenderBilinearSse2<4>;
    if (bytes == 3) return RenderBilinearSse2<3>;
    return nullptr;
}

}  // namespace tourview

#else

namespace tourview {
SpanRenderer FindSse2Renderer(int, SpanFilter) {
    return nullptr;
}
}  // namespace tourview

#endif
