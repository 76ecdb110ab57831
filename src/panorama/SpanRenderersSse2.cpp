// SSE2 renderers (the x86-64 baseline): bilinear on halved words, one pixel's four words
// weighted in 16-bit lanes at a time. The other renderers gain nothing from SSE2 over the
// scalar forms, which serve them.
#include "SpanVector.h"

#if defined(__x86_64__) && defined(__SSE2__)

#include <emmintrin.h>

#include <array>

#include "BilinearSse2.h"
#include "SpanCommon.h"

namespace tourview {

using namespace span;
using namespace span::sse2;

namespace {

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
