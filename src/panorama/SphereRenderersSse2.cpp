// SSE2 sphere renderers (the x86-64 baseline): bilinear on halved words, one pixel's four
// words weighted in 16-bit lanes at a time. Nearest and half-pixel gain nothing from SSE2
// over their scalar forms, which serve them.
#include "SphereRenderers.h"

#if defined(__x86_64__) && defined(__SSE2__)

#include <emmintrin.h>

#include <algorithm>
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
    // Entry j of row i: the right pixel at heading + offset, the left one at heading -
    // offset, four words around each position.
    const auto entry = [&](int i, int j) {
        const std::size_t e = static_cast<std::size_t>(i) * hw + static_cast<std::size_t>(j);
        const std::int32_t o = job.offsets[e];
        const std::int32_t word = job.rows[e];
        const int k = LevelOf(word);
        const std::int32_t c = job.turn[k];
        const std::int32_t pr = SphereWrapRight(job.heading[k] + o, c);
        const std::int32_t pl = SphereWrapLeft(job.heading[k] - o, c);
        const std::int32_t r = RowOf(word);
        const std::size_t pitch = static_cast<std::size_t>(job.pitch[k]);
        const std::size_t fy = static_cast<std::size_t>(r & 15);
        const PackedPixel* top =
            job.words + job.start[k] + static_cast<std::size_t>(r >> 4) * pitch;
        const PackedPixel* bottom = top + pitch;
        std::uint8_t* row = job.dstRows[i];
        Put<Bytes>(row + (w - hw + j) * Bytes,
                   BilinearSse2(top + (pr >> 4), bottom + (pr >> 4),
                                weights[static_cast<std::size_t>(pr & 15) * 16 + fy]));
        Put<Bytes>(row + (hw - 1 - j) * Bytes,
                   BilinearSse2(top + (pl >> 4), bottom + (pl >> 4),
                                weights[static_cast<std::size_t>(pl & 15) * 16 + fy]));
    };
    // In tiles, as the AVX2 form draws, with the same prefetch for each eight entries.
    for (int i0 = 0; i0 < job.height; i0 += kSphereTileRows) {
        const int i1 = std::min(job.height, i0 + kSphereTileRows);
        for (int j0 = 0; j0 < hw; j0 += kSphereTileEntries) {
            const int j1 = std::min(hw, j0 + kSphereTileEntries);
            for (int i = i0; i < i1; ++i) {
                for (int j = j0; j < j1; ++j) {
                    if ((j & 7) == 0) SpherePrefetchAhead(job, i, j, i0, i1, j0, hw);
                    entry(i, j);
                }
            }
        }
        for (int i = i0; i < i1; ++i)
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
