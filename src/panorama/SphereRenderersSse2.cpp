// SSE2 sphere renderers (the x86-64 baseline): bilinear on halved words, one pixel's four
// words weighted in 16-bit lanes at a time. Nearest and half-pixel gain nothing from SSE2
// over their scalar forms, which serve them.
#include "SphereRenderers.h"

#if defined(__x86_64__) && defined(__SSE2__)

#include <emmintrin.h>

#include <array>

#include "BilinearSse2.h"
#include "SpanCommon.h"
#include "SphereSpan.h"

namespace tourview {

using namespace span;
using namespace span::sse2;

namespace {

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
            Put<Bytes>(right, BilinearSse2(top + (pr >> 4), bottom + (pr >> 4),
                                    weights[static_cast<std::size_t>(pr & 15) * 16 + fy]));
            Put<Bytes>(left, BilinearSse2(top + (pl >> 4), bottom + (pl >> 4),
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
