// AVX2 sphere renderers: bilinear on halved words, eight table entries at a time, each
// pixel's two neighbours in a row fetched as one 64-bit load and weighted in 16-bit lanes.
// Entries that do not fill a group of eight take the scalar arithmetic; nearest, half-pixel
// and the 2-byte bilinear are served by the scalar forms.
//
// The file is built for the baseline; only the functions under the target pragma use AVX2,
// and they run only after FindSphereRenderer has seen the processor offer it.
#include "SphereRenderers.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "SpanAvx2.h"
#include "SpanCommon.h"
#include "SphereSpan.h"

namespace tourview {

using namespace span;
using namespace span::avx2;

#pragma GCC push_options
#pragma GCC target("avx2")

namespace {

template <int Bytes>
void RenderSphereBilinearAvx2(const SphereJob& job) {
    if (!SphereRunnable(job)) return;
    const PackedPixel* base = job.words;
    const int w = job.width;
    const int hw = w / 2;
    // Per level, looked up by each lane's level bits.
    const __m256i headings = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(job.heading));
    const __m256i turns = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(job.turn));
    const __m256i starts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(job.start));
    const __m256i pitches = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(job.pitch));
    const __m256i rowMask = _mm256_set1_epi32(kSphereRowMask);
    const __m256i levelBits = _mm256_set1_epi32(~kSphereRowMask);
    const __m256i heading0 = _mm256_set1_epi32(job.heading[0]);
    const __m256i turn0 = _mm256_set1_epi32(job.turn[0]);
    const __m256i pitch0 = _mm256_set1_epi32(job.pitch[0]);
    const __m256i start0 = _mm256_set1_epi32(job.start[0]);
    const __m256i fifteen = _mm256_set1_epi32(15);
    const __m256i sixteen = _mm256_set1_epi32(16);
    const __m256i g16 = _mm256_set1_epi16(16);
    const auto lo = [](__m256i v) { return _mm256_castsi256_si128(v); };
    const auto hi = [](__m256i v) { return _mm256_extracti128_si256(v, 1); };
    const auto pattern = [&](__m256i f) {
        const __m256i v = _mm256_or_si256(_mm256_sub_epi32(sixteen, f), _mm256_slli_epi32(f, 8));
        return _mm256_or_si256(v, _mm256_slli_epi32(v, 16));
    };
    const int groups = hw / 8 * 8;  // entries in whole groups of eight
    // Eight entries of row i from entry j on.
    const auto group = [&](int i, int j) {
        const std::int32_t* to = job.offsets + static_cast<std::size_t>(i) * hw;
        const std::int32_t* tr = job.rows + static_cast<std::size_t>(i) * hw;
        std::uint8_t* row = job.dstRows[i];
        const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to + j));
        const __m256i word = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tr + j));
        const __m256i r = _mm256_and_si256(word, rowMask);
        // Most groups keep the table's level: its values need no lookup.
        __m256i b = heading0, turn = turn0, pitch = pitch0, start = start0;
        if (!_mm256_testz_si256(word, levelBits)) {
            const __m256i k = _mm256_srli_epi32(word, kSphereLevelShift);
            b = _mm256_permutevar8x32_epi32(headings, k);
            turn = _mm256_permutevar8x32_epi32(turns, k);
            pitch = _mm256_permutevar8x32_epi32(pitches, k);
            start = _mm256_permutevar8x32_epi32(starts, k);
        }
        __m256i pr = _mm256_add_epi32(b, o);
        __m256i pl = _mm256_sub_epi32(b, o);
        pr = _mm256_sub_epi32(pr, _mm256_andnot_si256(_mm256_cmpgt_epi32(turn, pr), turn));
        pl = _mm256_add_epi32(pl, _mm256_and_si256(_mm256_srai_epi32(pl, 31), turn));
        const __m256i rowBase =
            _mm256_add_epi32(start, _mm256_mullo_epi32(_mm256_srli_epi32(r, 4), pitch));
        const __m256i belowBase = _mm256_add_epi32(rowBase, pitch);
        const __m256i cr = _mm256_srli_epi32(pr, 4);
        const __m256i cl = _mm256_srli_epi32(pl, 4);
        alignas(32) int idx[4][8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(idx[0]), _mm256_add_epi32(rowBase, cr));
        _mm256_store_si256(reinterpret_cast<__m256i*>(idx[1]), _mm256_add_epi32(belowBase, cr));
        _mm256_store_si256(reinterpret_cast<__m256i*>(idx[2]), _mm256_add_epi32(rowBase, cl));
        _mm256_store_si256(reinterpret_cast<__m256i*>(idx[3]), _mm256_add_epi32(belowBase, cl));
        const __m256i wR = pattern(_mm256_and_si256(pr, fifteen));
        const __m256i wL = pattern(_mm256_and_si256(pl, fifteen));
        const __m256i fy = _mm256_and_si256(r, fifteen);
        const __m256i fy2 = _mm256_or_si256(fy, _mm256_slli_epi32(fy, 16));
        const __m256i fyLo = PerPixel(lo(fy2)), fyHi = PerPixel(hi(fy2));
        const __m256i gyLo = _mm256_sub_epi16(g16, fyLo);
        const __m256i gyHi = _mm256_sub_epi16(g16, fyHi);
        const __m256i right = PackHalved8(
            Bilinear4Halved(base, idx[0], idx[1], PerPixel(lo(wR)), fyLo, gyLo),
            Bilinear4Halved(base, idx[0] + 4, idx[1] + 4, PerPixel(hi(wR)), fyHi, gyHi));
        const __m256i left = PackHalved8(
            Bilinear4Halved(base, idx[2], idx[3], PerPixel(lo(wL)), fyLo, gyLo),
            Bilinear4Halved(base, idx[2] + 4, idx[3] + 4, PerPixel(hi(wL)), fyHi, gyHi));
        Store8<Bytes>(row, w - hw + j, hw - 8 - j, right, left);
    };
    // One entry of row i that does not fill a group, with the scalar arithmetic.
    const auto single = [&](int i, int j) {
        const std::int32_t* to = job.offsets + static_cast<std::size_t>(i) * hw;
        const std::int32_t* tr = job.rows + static_cast<std::size_t>(i) * hw;
        std::uint8_t* row = job.dstRows[i];
        const int k = LevelOf(tr[j]);
        const std::int32_t pr = SphereWrapRight(job.heading[k] + to[j], job.turn[k]);
        const std::int32_t pl = SphereWrapLeft(job.heading[k] - to[j], job.turn[k]);
        const std::int32_t rr = RowOf(tr[j]);
        const std::uint32_t fy = static_cast<std::uint32_t>(rr & 15);
        const PackedPixel* top =
            base + job.start[k] + static_cast<std::size_t>(rr >> 4) * job.pitch[k];
        const PackedPixel* bottom = top + job.pitch[k];
        const std::int32_t c0 = pr >> 4, c1 = pl >> 4;
        Put<Bytes>(
            row + (w - hw + j) * Bytes,
            BilinearValue<Bytes>(top[c0], top[c0 + 1], bottom[c0], bottom[c0 + 1], pr & 15, fy));
        Put<Bytes>(
            row + (hw - 1 - j) * Bytes,
            BilinearValue<Bytes>(top[c1], top[c1 + 1], bottom[c1], bottom[c1 + 1], pl & 15, fy));
    };
    // In tiles, each group asking ahead for the picture lines of a later one.
    for (int i0 = 0; i0 < job.height; i0 += kSphereTileRows) {
        const int i1 = std::min(job.height, i0 + kSphereTileRows);
        for (int j0 = 0; j0 < groups; j0 += kSphereTileEntries) {
            const int j1 = std::min(groups, j0 + kSphereTileEntries);
            for (int i = i0; i < i1; ++i) {
                for (int j = j0; j < j1; j += 8) {
                    SpherePrefetchAhead(job, i, j, i0, i1, j0, groups);
                    group(i, j);
                }
            }
        }
        for (int i = i0; i < i1; ++i) {
            for (int j = groups; j < hw; ++j)
                single(i, j);
            FillOddMiddle<Bytes>(job.dstRows[i], w);
        }
    }
}

}  // namespace

#pragma GCC pop_options

SphereRenderer FindSphereAvx2Renderer(int bytes, SpanFilter filter) {
    if (filter != SpanFilter::Bilinear) return nullptr;
    if (bytes == 4) return RenderSphereBilinearAvx2<4>;
    if (bytes == 3) return RenderSphereBilinearAvx2<3>;
    return nullptr;
}

}  // namespace tourview

#else

namespace tourview {
SphereRenderer FindSphereAvx2Renderer(int, SpanFilter) {
    return nullptr;
}
}  // namespace tourview

#endif
