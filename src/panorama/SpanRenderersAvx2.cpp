// AVX2 renderers: eight table entries at a time, positions and row offsets in vector lanes,
// the packed words fetched with gathers or plain loads into lanes. Entries that do not fill a group
// of eight, and jobs whose source rows are not a PanoBuffer's evenly spaced rows, take the scalar
// path.
//
// The file is built for the baseline; only the functions under the target pragma use AVX2,
// and they run only after FindSpanRenderer has seen the processor offer it.
#include "SpanVector.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "SpanAvx2.h"
#include "SpanCommon.h"

namespace tourview {

using namespace span;
using namespace span::avx2;

namespace {

SpanRenderer Scalar(int bytes, SpanFilter filter) {
    return FindSpanRenderer(bytes, filter, VectorIsa::Scalar);
}

}  // namespace

#pragma GCC push_options
#pragma GCC target("avx2")

namespace {

constexpr int kPitchShift = 12;  // 4096 words a row

// Positions of eight entries: both wraps applied. On the fast path the right wrap never
// fires and on the slow path the left one never does, so applying both matches the
// scalar paths exactly.
struct Positions {
    __m256i right, left, row;  // positions with the rounding term, row in sixteenths
};

inline Positions PositionsOf(__m256i e, __m256i b, __m256i turn, __m256i rounding) {
    const __m256i o = _mm256_srli_epi32(e, 16);
    const __m256i r = _mm256_and_si256(e, _mm256_set1_epi32(0xFFFF));
    __m256i pr = _mm256_add_epi32(_mm256_add_epi32(b, o), rounding);
    __m256i pl = _mm256_add_epi32(_mm256_sub_epi32(b, o), rounding);
    pr = _mm256_sub_epi32(
        pr, _mm256_and_si256(_mm256_cmpgt_epi32(pr, _mm256_set1_epi32(kWrapLimit - 1)), turn));
    pl = _mm256_add_epi32(pl, _mm256_and_si256(_mm256_srai_epi32(pl, 31), turn));
    return {pr, pl, r};
}

// One scalar entry, for the ends of rows that do not fill a group of eight.
template <int Bytes, SpanFilter Filter>
inline void ScalarEntry(const SpanJob& job, const std::uint32_t* base, std::uint32_t e,
                        std::uint8_t* right, std::uint8_t* left) {
    const std::int32_t b = static_cast<std::int32_t>(job.heading);
    const std::int32_t c = static_cast<std::int32_t>(job.turn);
    const std::int32_t o = static_cast<std::int32_t>(OffsetOf(e));
    const std::uint32_t r = SourceRowOf(e);
    const std::uint32_t* top = base + (static_cast<std::size_t>(r >> 4) << kPitchShift);
    if constexpr (Filter == SpanFilter::Nearest) {
        const std::int32_t pr = WrapRight(b + o + kNearestRounding, c);
        const std::int32_t pl = WrapLeft(b - o + kNearestRounding, c);
        Put<Bytes>(right, NearestValue<Bytes>(top[pr >> 4]));
        Put<Bytes>(left, NearestValue<Bytes>(top[pl >> 4]));
    } else if constexpr (Filter == SpanFilter::HalfPixel) {
        const std::int32_t pr = WrapRight(b + o + kHalfRounding, c);
        const std::int32_t pl = WrapLeft(b - o + kHalfRounding, c);
        const std::uint32_t hp = static_cast<std::uint32_t>(pr >> 3) & 1;
        const std::uint32_t vp = (r >> 3) & 1;
        const std::uint32_t* bottom = top + (static_cast<std::size_t>(vp) << kPitchShift);
        const std::int32_t cr = pr >> 4, cl = pl >> 4;
        Put<Bytes>(right, HalfValue<Bytes>(top[cr], top[cr + hp], bottom[cr], bottom[cr + hp], vp));
        Put<Bytes>(left, HalfValue<Bytes>(top[cl], top[cl + hp], bottom[cl], bottom[cl + hp], vp));
    } else {
        const std::int32_t pr = WrapRight(b + o, c);
        const std::int32_t pl = WrapLeft(b - o, c);
        const std::uint32_t row = r >> 4;
        const std::uint32_t below =
            row + 1 < static_cast<std::uint32_t>(job.srcHeight) ? row + 1 : row;
        const std::uint32_t* bottom = base + (static_cast<std::size_t>(below) << kPitchShift);
        const std::int32_t cr = pr >> 4, cl = pl >> 4;
        Put<Bytes>(right, BilinearValue<Bytes>(top[cr], top[cr + 1], bottom[cr], bottom[cr + 1],
                                               pr & 15, r & 15));
        Put<Bytes>(left, BilinearValue<Bytes>(top[cl], top[cl + 1], bottom[cl], bottom[cl + 1],
                                              pl & 15, r & 15));
    }
}

inline __m256i Gather(const std::uint32_t* base, __m256i index) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), index, 4);
}

// Eight words at stored indexes as one vector: plain loads into lanes beat a gather here.
inline __m256i Load8(const std::uint32_t* base, const int* idx) {
    const auto word = [&](int k) { return static_cast<int>(base[idx[k]]); };
    const __m128i lo = _mm_insert_epi32(
        _mm_insert_epi32(_mm_insert_epi32(_mm_cvtsi32_si128(word(0)), word(1), 1), word(2), 2),
        word(3), 3);
    const __m128i hi = _mm_insert_epi32(
        _mm_insert_epi32(_mm_insert_epi32(_mm_cvtsi32_si128(word(4)), word(5), 1), word(6), 2),
        word(7), 3);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Frames from this many bytes up are written past the cache: kept there they would only
// push out the panorama rows the next rows read (measured at 1920 x 1080; smaller frames
// lose by it).
constexpr std::size_t kStreamFrameBytes = std::size_t{4} << 20;

// Eight 4-byte pixels, made opaque, streamed when asked to and the address allows it (a
// per-row fact).
inline void Put8(std::uint8_t* d, __m256i v, bool stream) {
    v = _mm256_or_si256(v, _mm256_set1_epi32(static_cast<int>(kOpaque)));
    if (stream && (reinterpret_cast<std::uintptr_t>(d) & 15) == 0) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(v));
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + 16), _mm256_extracti128_si256(v, 1));
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), v);
    }
}

// Nearest and half-pixel: 32-bit words combined in 32-bit lanes.
// hp pairs columns (the right pixel's choice serves both), vp pairs rows.
template <int Bytes, SpanFilter Filter>
inline __m256i Combine8(const std::uint32_t* base, __m256i pos, __m256i hp, __m256i rowBase,
                        __m256i vp) {
    const __m256i col = _mm256_srli_epi32(pos, 4);
    const __m256i top = _mm256_add_epi32(rowBase, col);
    if constexpr (Filter == SpanFilter::Nearest) {
        (void)hp;
        (void)vp;
        const __m256i p = Gather(base, top);
        return Bytes == 2 ? p : _mm256_slli_epi32(p, 1);
    } else {
        const __m256i bottom = _mm256_add_epi32(top, _mm256_slli_epi32(vp, kPitchShift));
        const __m256i p = Gather(base, top);
        const __m256i q = Gather(base, _mm256_add_epi32(top, hp));
        const __m256i r = Gather(base, bottom);
        const __m256i s = Gather(base, _mm256_add_epi32(bottom, hp));
        if constexpr (Bytes == 2) {
            const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(p, q), _mm256_add_epi32(r, s));
            return _mm256_and_si256(_mm256_srli_epi32(sum, 2), _mm256_set1_epi32(kSpreadMask));
        } else {
            const __m256i m = _mm256_set1_epi32(kHalvedMask);
            const __m256i a = _mm256_add_epi32(p, q);
            const __m256i four =
                _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(a, 1), m),
                                 _mm256_and_si256(_mm256_srli_epi32(_mm256_add_epi32(r, s), 1), m));
            const __m256i vm = _mm256_sub_epi32(_mm256_setzero_si256(), vp);
            return _mm256_blendv_epi8(a, four, vm);
        }
    }
}

// Bilinear on spread words: the 5-6-5 fields weighted in 32-bit lanes.
inline __m256i Bilinear8Spread(const std::uint32_t* base, __m256i pos, __m256i rowBase,
                               __m256i belowBase, __m256i fy) {
    const __m256i sixteen = _mm256_set1_epi32(16);
    const __m256i mask = _mm256_set1_epi32(kSpreadMask);
    const __m256i col = _mm256_srli_epi32(pos, 4);
    const __m256i fx = _mm256_and_si256(pos, _mm256_set1_epi32(15));
    const __m256i gx = _mm256_sub_epi32(sixteen, fx);
    const __m256i gy = _mm256_sub_epi32(sixteen, fy);
    const __m256i top = _mm256_add_epi32(rowBase, col);
    const __m256i bottom = _mm256_add_epi32(belowBase, col);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i p = Gather(base, top);
    const __m256i q = Gather(base, _mm256_add_epi32(top, one));
    const __m256i r = Gather(base, bottom);
    const __m256i s = Gather(base, _mm256_add_epi32(bottom, one));
    const __m256i t = _mm256_and_si256(
        _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(gx, p), _mm256_mullo_epi32(fx, q)),
                          4),
        mask);
    const __m256i u = _mm256_and_si256(
        _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(gx, r), _mm256_mullo_epi32(fx, s)),
                          4),
        mask);
    return _mm256_and_si256(
        _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(gy, t), _mm256_mullo_epi32(fy, u)),
                          4),
        mask);
}

template <int Bytes, SpanFilter Filter>
void RenderAvx2(const SpanJob& job) {
    if (!Runnable(job)) return;
    if (job.srcPitch != PanoBuffer::kPitch) return Scalar(Bytes, Filter)(job);
    const std::uint32_t* base = job.srcRows[0];
    const int w = job.width;
    const int hw = w / 2;
    const __m256i b = _mm256_set1_epi32(static_cast<int>(job.heading));
    const __m256i turn = _mm256_set1_epi32(static_cast<int>(job.turn));
    const std::int32_t roundingTerm = Filter == SpanFilter::Nearest     ? kNearestRounding
                                      : Filter == SpanFilter::HalfPixel ? kHalfRounding
                                                                        : 0;
    const __m256i rounding = _mm256_set1_epi32(roundingTerm);
    const __m256i lastRow = _mm256_set1_epi32(job.srcHeight - 1);
    const bool stream =
        Bytes == 4 && Filter == SpanFilter::Nearest &&
        static_cast<std::size_t>(w) * static_cast<std::size_t>(job.height) * 4 >= kStreamFrameBytes;
    for (int i = job.height - 1; i >= 0; --i) {
        const std::uint32_t* t = job.viewTable + static_cast<std::size_t>(i) * hw;
        std::uint8_t* row = job.dstRows[i];
        // Groups of eight entries from the centre outwards; the outermost ones left over
        // go through the scalar entry.
        int j = 0;
        for (; j + 8 <= hw; j += 8) {
            const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + j));
            const Positions pos = PositionsOf(e, b, turn, rounding);
            const __m256i srcRow = _mm256_srli_epi32(pos.row, 4);
            const __m256i rowBase = _mm256_slli_epi32(srcRow, kPitchShift);
            const int xr = w - hw + j;
            const int xl = hw - 8 - j;
            if constexpr (Filter == SpanFilter::Bilinear) {
                const __m256i fy = _mm256_and_si256(pos.row, _mm256_set1_epi32(15));
                const __m256i below =
                    _mm256_min_epi32(_mm256_add_epi32(srcRow, _mm256_set1_epi32(1)), lastRow);
                const __m256i belowBase = _mm256_slli_epi32(below, kPitchShift);
                if constexpr (Bytes == 2) {
                    Store8<2>(row, xr, xl, Bilinear8Spread(base, pos.right, rowBase, belowBase, fy),
                              Bilinear8Spread(base, pos.left, rowBase, belowBase, fy));
                } else {
                    const __m256i fifteen = _mm256_set1_epi32(15);
                    const __m256i topR = _mm256_add_epi32(rowBase, _mm256_srli_epi32(pos.right, 4));
                    const __m256i botR =
                        _mm256_add_epi32(belowBase, _mm256_srli_epi32(pos.right, 4));
                    const __m256i topL = _mm256_add_epi32(rowBase, _mm256_srli_epi32(pos.left, 4));
                    const __m256i botL =
                        _mm256_add_epi32(belowBase, _mm256_srli_epi32(pos.left, 4));
                    const __m256i sixteen = _mm256_set1_epi32(16);
                    const auto pattern = [&](__m256i f) {
                        const __m256i w =
                            _mm256_or_si256(_mm256_sub_epi32(sixteen, f), _mm256_slli_epi32(f, 8));
                        return _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
                    };
                    const __m256i wR = pattern(_mm256_and_si256(pos.right, fifteen));
                    const __m256i wL = pattern(_mm256_and_si256(pos.left, fifteen));
                    const __m256i fy2 = _mm256_or_si256(fy, _mm256_slli_epi32(fy, 16));
                    const auto lo = [](__m256i v) { return _mm256_castsi256_si128(v); };
                    const auto hi = [](__m256i v) { return _mm256_extracti128_si256(v, 1); };
                    const __m256i fyLo = PerPixel(lo(fy2)), fyHi = PerPixel(hi(fy2));
                    const __m256i g16 = _mm256_set1_epi16(16);
                    const __m256i gyLo = _mm256_sub_epi16(g16, fyLo);
                    const __m256i gyHi = _mm256_sub_epi16(g16, fyHi);
                    alignas(32) int idx[4][8];
                    _mm256_store_si256(reinterpret_cast<__m256i*>(idx[0]), topR);
                    _mm256_store_si256(reinterpret_cast<__m256i*>(idx[1]), botR);
                    _mm256_store_si256(reinterpret_cast<__m256i*>(idx[2]), topL);
                    _mm256_store_si256(reinterpret_cast<__m256i*>(idx[3]), botL);
                    const __m256i right = PackHalved8(
                        Bilinear4Halved(base, idx[0], idx[1], PerPixel(lo(wR)), fyLo, gyLo),
                        Bilinear4Halved(base, idx[0] + 4, idx[1] + 4, PerPixel(hi(wR)), fyHi,
                                        gyHi));
                    const __m256i left = PackHalved8(
                        Bilinear4Halved(base, idx[2], idx[3], PerPixel(lo(wL)), fyLo, gyLo),
                        Bilinear4Halved(base, idx[2] + 4, idx[3] + 4, PerPixel(hi(wL)), fyHi,
                                        gyHi));
                    Store8<Bytes>(row, xr, xl, right, left);
                }
            } else if constexpr (Filter == SpanFilter::Nearest) {
                // Indexes in vector lanes, words fetched with plain loads: they outrun a
                // gather here.
                alignas(32) int idx[2][8];
                _mm256_store_si256(reinterpret_cast<__m256i*>(idx[0]),
                                   _mm256_add_epi32(rowBase, _mm256_srli_epi32(pos.right, 4)));
                _mm256_store_si256(reinterpret_cast<__m256i*>(idx[1]),
                                   _mm256_add_epi32(rowBase, _mm256_srli_epi32(pos.left, 4)));
                if constexpr (Bytes == 4) {
                    // Four bytes: the words gathered into lanes and doubled there, eight
                    // pixels a store at each end.
                    Put8(row + 4 * xr, _mm256_slli_epi32(Load8(base, idx[0]), 1), stream);
                    Put8(row + 4 * xl, Reverse(_mm256_slli_epi32(Load8(base, idx[1]), 1)), stream);
                    continue;
                }
                std::uint8_t* right = row + xr * Bytes;
                std::uint8_t* left = row + (xl + 7) * Bytes;
                for (int k = 0; k < 8; ++k, right += Bytes, left -= Bytes) {
                    Put<Bytes>(right, NearestValue<Bytes>(base[idx[0][k]]));
                    Put<Bytes>(left, NearestValue<Bytes>(base[idx[1][k]]));
                }
            } else {
                const __m256i one = _mm256_set1_epi32(1);
                const __m256i vp = _mm256_and_si256(_mm256_srli_epi32(pos.row, 3), one);
                const __m256i hp = _mm256_and_si256(_mm256_srli_epi32(pos.right, 3), one);
                const __m256i right = Combine8<Bytes, Filter>(base, pos.right, hp, rowBase, vp);
                const __m256i left = Combine8<Bytes, Filter>(base, pos.left, hp, rowBase, vp);
                Store8<Bytes>(row, xr, xl, right, left);
            }
        }
        for (; j < hw; ++j) {
            ScalarEntry<Bytes, Filter>(job, base, t[j], row + (w - hw + j) * Bytes,
                                       row + (hw - 1 - j) * Bytes);
        }
        FillOddMiddle<Bytes>(row, w);
    }
    // Streamed stores are weakly ordered: finish them before the surface is handed on.
    if (stream) _mm_sfence();
}

}  // namespace

#pragma GCC pop_options

SpanRenderer FindAvx2Renderer(int bytes, SpanFilter filter) {
    static const SpanRenderer kTable[3][3] = {
        {RenderAvx2<2, SpanFilter::Nearest>, RenderAvx2<2, SpanFilter::HalfPixel>,
         RenderAvx2<2, SpanFilter::Bilinear>},
        {RenderAvx2<3, SpanFilter::Nearest>, RenderAvx2<3, SpanFilter::HalfPixel>,
         RenderAvx2<3, SpanFilter::Bilinear>},
        {RenderAvx2<4, SpanFilter::Nearest>, RenderAvx2<4, SpanFilter::HalfPixel>,
         RenderAvx2<4, SpanFilter::Bilinear>},
    };
    if (bytes < 2 || bytes > 4) return nullptr;
    return kTable[bytes - 2][static_cast<int>(filter)];
}

}  // namespace tourview

#else

namespace tourview {
SpanRenderer FindAvx2Renderer(int, SpanFilter) {
    return nullptr;
}
}  // namespace tourview

#endif
