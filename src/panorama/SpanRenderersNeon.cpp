// NEON renderers (every aarch64 processor has NEON): four table entries at a time, their
// positions and word indexes in vector lanes, the packed words fetched with lane loads (NEON
// has no gather) and combined four pixels to a register. Entries that do not fill a group of
// four, and jobs whose source rows are not a PanoBuffer's evenly spaced rows, take the
// scalar arithmetic.
#include "SpanVector.h"

#if defined(__aarch64__) && defined(__ARM_NEON)

#include <arm_neon.h>

#include "SpanCommon.h"

namespace tourview {

using namespace span;

namespace {

constexpr int kPitchShift = 12;  // 4096 words a row

// Positions of four entries with the rounding term added. Nearest and half-pixel apply only
// their path's wrap, as the scalar paths do; bilinear applies both.
struct Positions {
    int32x4_t right, left;
    uint32x4_t row;  // in sixteenths
};

template <bool WrapRightSide, bool WrapLeftSide>
inline Positions PositionsOf(uint32x4_t e, int32x4_t b, int32x4_t turn, int32x4_t rounding) {
    const int32x4_t o = vreinterpretq_s32_u32(vshrq_n_u32(e, 16));
    int32x4_t pr = vaddq_s32(vaddq_s32(b, o), rounding);
    int32x4_t pl = vaddq_s32(vsubq_s32(b, o), rounding);
    if constexpr (WrapRightSide) {
        const uint32x4_t over = vcgeq_s32(pr, vdupq_n_s32(kWrapLimit));
        pr = vsubq_s32(pr, vandq_s32(vreinterpretq_s32_u32(over), turn));
    }
    if constexpr (WrapLeftSide) {
        pl = vaddq_s32(pl, vandq_s32(vshrq_n_s32(pl, 31), turn));
    }
    return {pr, pl, vandq_u32(e, vdupq_n_u32(0xFFFF))};
}

// Word indexes of the columns of positions in the rows whose first words are rowBase.
inline uint32x4_t IndexOf(uint32x4_t rowBase, int32x4_t pos) {
    return vaddq_u32(rowBase, vshrq_n_u32(vreinterpretq_u32_s32(pos), 4));
}

inline uint32x4_t Load4(const std::uint32_t* base, uint32x4_t idx) {
    uint32x4_t v = vdupq_n_u32(0);
    v = vld1q_lane_u32(base + vgetq_lane_u32(idx, 0), v, 0);
    v = vld1q_lane_u32(base + vgetq_lane_u32(idx, 1), v, 1);
    v = vld1q_lane_u32(base + vgetq_lane_u32(idx, 2), v, 2);
    return vld1q_lane_u32(base + vgetq_lane_u32(idx, 3), v, 3);
}

// Each index's word and the one after it: the first words in `first`, the next in `second`.
inline void LoadPairs4(const std::uint32_t* base, uint32x4_t idx, uint32x4_t& first,
                       uint32x4_t& second) {
    const uint32x4_t a = vcombine_u32(vld1_u32(base + vgetq_lane_u32(idx, 0)),
                                      vld1_u32(base + vgetq_lane_u32(idx, 1)));
    const uint32x4_t c = vcombine_u32(vld1_u32(base + vgetq_lane_u32(idx, 2)),
                                      vld1_u32(base + vgetq_lane_u32(idx, 3)));
    first = vuzp1q_u32(a, c);
    second = vuzp2q_u32(a, c);
}

inline uint32x4_t Reverse(uint32x4_t v) {
    const uint32x4_t halves = vrev64q_u32(v);
    return vextq_u32(halves, halves, 2);
}

// Writes four results of each end: the right ones ascending from xr, the left ones
// descending to xl. Byte stores throughout: screen rows need not be word aligned.
template <int Bytes>
inline void Store4(std::uint8_t* row, int xr, int xl, uint32x4_t right, uint32x4_t left) {
    if constexpr (Bytes == 4) {
        const uint32x4_t opaque = vdupq_n_u32(kOpaque);
        vst1q_u8(row + 4 * xr, vreinterpretq_u8_u32(vorrq_u32(right, opaque)));
        vst1q_u8(row + 4 * xl, vreinterpretq_u8_u32(vorrq_u32(Reverse(left), opaque)));
    } else if constexpr (Bytes == 2) {
        const auto fold = [](uint32x4_t v) {
            return vreinterpret_u8_u16(vmovn_u32(vaddq_u32(v, vshrq_n_u32(v, 17))));
        };
        vst1_u8(row + 2 * xr, fold(right));
        vst1_u8(row + 2 * xl, fold(Reverse(left)));
    } else {
        // Three bytes: twelve of the sixteen, the left ones in reverse pixel order.
        static constexpr std::uint8_t kSqueeze[16] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
        static constexpr std::uint8_t kSqueezeReversed[16] = {12, 13, 14, 8, 9, 10,
                                                              4,  5,  6,  0, 1, 2};
        const auto put12 = [](std::uint8_t* d, uint8x16_t v) {
            vst1_u8(d, vget_low_u8(v));
            const std::uint32_t tail = vgetq_lane_u32(vreinterpretq_u32_u8(v), 2);
            std::memcpy(d + 8, &tail, 4);
        };
        put12(row + 3 * xr, vqtbl1q_u8(vreinterpretq_u8_u32(right), vld1q_u8(kSqueeze)));
        put12(row + 3 * xl, vqtbl1q_u8(vreinterpretq_u8_u32(left), vld1q_u8(kSqueezeReversed)));
    }
}

// Half-pixel: one, two or four words combined in 32-bit lanes. hp pairs columns (the right
// pixel's choice serves both ends), vp pairs rows; each is 0 or all ones.
template <int Bytes>
inline uint32x4_t Half4(const std::uint32_t* base, uint32x4_t top, uint32x4_t bottom, uint32x4_t hp,
                        uint32x4_t vp) {
    uint32x4_t p, q, r, s;
    LoadPairs4(base, top, p, q);
    LoadPairs4(base, bottom, r, s);
    q = vbslq_u32(hp, q, p);
    s = vbslq_u32(hp, s, r);
    if constexpr (Bytes == 2) {
        const uint32x4_t sum = vaddq_u32(vaddq_u32(p, q), vaddq_u32(r, s));
        return vandq_u32(vshrq_n_u32(sum, 2), vdupq_n_u32(kSpreadMask));
    } else {
        const uint32x4_t m = vdupq_n_u32(kHalvedMask);
        const uint32x4_t a = vaddq_u32(p, q);
        const uint32x4_t four = vaddq_u32(vandq_u32(vshrq_n_u32(a, 1), m),
                                          vandq_u32(vshrq_n_u32(vaddq_u32(r, s), 1), m));
        return vbslq_u32(vp, four, a);
    }
}

// Bilinear on spread words: the 5-6-5 fields weighted in 32-bit lanes, wrapping as the
// scalar 32-bit arithmetic does.
inline uint32x4_t Bilinear4Spread(const std::uint32_t* base, uint32x4_t top, uint32x4_t bottom,
                                  uint32x4_t fx, uint32x4_t fy) {
    const uint32x4_t sixteen = vdupq_n_u32(16);
    const uint32x4_t mask = vdupq_n_u32(kSpreadMask);
    const uint32x4_t gx = vsubq_u32(sixteen, fx);
    const uint32x4_t gy = vsubq_u32(sixteen, fy);
    uint32x4_t p, q, r, s;
    LoadPairs4(base, top, p, q);
    LoadPairs4(base, bottom, r, s);
    const uint32x4_t t = vandq_u32(vshrq_n_u32(vmlaq_u32(vmulq_u32(gx, p), fx, q), 4), mask);
    const uint32x4_t u = vandq_u32(vshrq_n_u32(vmlaq_u32(vmulq_u32(gx, r), fx, s), 4), mask);
    return vandq_u32(vshrq_n_u32(vmlaq_u32(vmulq_u32(gy, t), fy, u), 4), mask);
}

// Bilinear on halved words: the horizontal blend multiplies bytes by 8-bit weights into
// 16-bit lanes (at most 127 x 16), the vertical one multiplies those by 16-bit weights (at
// most 127 x 256 = 32512, so no lane ever carries).
inline uint32x4_t Bilinear4Halved(const std::uint32_t* base, uint32x4_t top, uint32x4_t bottom,
                                  uint32x4_t fx, uint32x4_t fy) {
    uint32x4_t p, q, r, s;
    LoadPairs4(base, top, p, q);
    LoadPairs4(base, bottom, r, s);
    // Each pixel's weight in all four of its bytes.
    const uint8x16_t fxb = vreinterpretq_u8_u32(vmulq_n_u32(fx, 0x01010101u));
    const uint8x16_t gxb = vsubq_u8(vdupq_n_u8(16), fxb);
    const uint8x16_t fyb = vreinterpretq_u8_u32(vmulq_n_u32(fy, 0x01010101u));
    const uint16x8_t fyLo = vmovl_u8(vget_low_u8(fyb));
    const uint16x8_t fyHi = vmovl_high_u8(fyb);
    const uint16x8_t gyLo = vsubq_u16(vdupq_n_u16(16), fyLo);
    const uint16x8_t gyHi = vsubq_u16(vdupq_n_u16(16), fyHi);
    const uint8x16_t pb = vreinterpretq_u8_u32(p), qb = vreinterpretq_u8_u32(q);
    const uint8x16_t rb = vreinterpretq_u8_u32(r), sb = vreinterpretq_u8_u32(s);
    const uint16x8_t topLo =
        vmlal_u8(vmull_u8(vget_low_u8(pb), vget_low_u8(gxb)), vget_low_u8(qb), vget_low_u8(fxb));
    const uint16x8_t topHi = vmlal_high_u8(vmull_high_u8(pb, gxb), qb, fxb);
    const uint16x8_t botLo =
        vmlal_u8(vmull_u8(vget_low_u8(rb), vget_low_u8(gxb)), vget_low_u8(sb), vget_low_u8(fxb));
    const uint16x8_t botHi = vmlal_high_u8(vmull_high_u8(rb, gxb), sb, fxb);
    const uint16x8_t lo = vmlaq_u16(vmulq_u16(topLo, gyLo), botLo, fyLo);
    const uint16x8_t hi = vmlaq_u16(vmulq_u16(topHi, gyHi), botHi, fyHi);
    return vreinterpretq_u32_u8(vshrn_high_n_u16(vshrn_n_u16(lo, 7), hi, 7));
}

// One entry in scalar arithmetic, for the ends of rows that do not fill a group of four.
template <int Bytes, SpanFilter Filter, bool Fast>
inline void ScalarEntry(const SpanJob& job, const std::uint32_t* base, std::uint32_t e,
                        std::uint8_t* right, std::uint8_t* left) {
    const std::int32_t b = static_cast<std::int32_t>(job.heading);
    const std::int32_t c = static_cast<std::int32_t>(job.turn);
    const std::int32_t o = static_cast<std::int32_t>(OffsetOf(e));
    const std::uint32_t r = SourceRowOf(e);
    const std::uint32_t* top = base + (static_cast<std::size_t>(r >> 4) << kPitchShift);
    if constexpr (Filter == SpanFilter::Bilinear) {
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
    } else {
        const std::int32_t rounding =
            Filter == SpanFilter::Nearest ? kNearestRounding : kHalfRounding;
        std::int32_t pr = b + o + rounding;
        std::int32_t pl = b - o + rounding;
        if constexpr (Fast) {
            pl = WrapLeft(pl, c);
        } else {
            pr = WrapRight(pr, c);
        }
        if constexpr (Filter == SpanFilter::Nearest) {
            Put<Bytes>(right, NearestValue<Bytes>(top[pr >> 4]));
            Put<Bytes>(left, NearestValue<Bytes>(top[pl >> 4]));
        } else {
            const std::uint32_t hp = static_cast<std::uint32_t>(pr >> 3) & 1;
            const std::uint32_t vp = (r >> 3) & 1;
            const std::uint32_t below =
                (r >> 4) + vp < static_cast<std::uint32_t>(job.srcHeight) ? (r >> 4) + vp : r >> 4;
            const std::uint32_t* bottom = base + (static_cast<std::size_t>(below) << kPitchShift);
            const std::int32_t cr = pr >> 4, cl = pl >> 4;
            Put<Bytes>(right,
                       HalfValue<Bytes>(top[cr], top[cr + hp], bottom[cr], bottom[cr + hp], vp));
            Put<Bytes>(left,
                       HalfValue<Bytes>(top[cl], top[cl + hp], bottom[cl], bottom[cl + hp], vp));
        }
    }
}

template <int Bytes, SpanFilter Filter, bool Fast>
void RenderRowsNeon(const SpanJob& job) {
    constexpr bool kBilinear = Filter == SpanFilter::Bilinear;
    constexpr bool kWrapRight = kBilinear || !Fast;
    constexpr bool kWrapLeft = kBilinear || Fast;
    constexpr std::int32_t kRounding = Filter == SpanFilter::Nearest     ? kNearestRounding
                                       : Filter == SpanFilter::HalfPixel ? kHalfRounding
                                                                         : 0;
    const std::uint32_t* base = job.srcRows[0];
    const int w = job.width;
    const int hw = w / 2;
    const int32x4_t b = vdupq_n_s32(static_cast<std::int32_t>(job.heading));
    const int32x4_t turn = vdupq_n_s32(static_cast<std::int32_t>(job.turn));
    const int32x4_t rounding = vdupq_n_s32(kRounding);
    const uint32x4_t lastRow = vdupq_n_u32(static_cast<std::uint32_t>(job.srcHeight - 1));
    const uint32x4_t fifteen = vdupq_n_u32(15);
    for (int i = job.height - 1; i >= 0; --i) {
        const std::uint32_t* t = job.viewTable + static_cast<std::size_t>(i) * hw;
        std::uint8_t* row = job.dstRows[i];
        // Groups of four entries from the centre outwards, each writing four pixels at both
        // ends of the row; the outermost ones left over go through the scalar entry.
        int j = 0;
        for (; j + 4 <= hw; j += 4) {
            const Positions pos =
                PositionsOf<kWrapRight, kWrapLeft>(vld1q_u32(t + j), b, turn, rounding);
            const uint32x4_t srcRow = vshrq_n_u32(pos.row, 4);
            const uint32x4_t rowBase = vshlq_n_u32(srcRow, kPitchShift);
            const int xr = w - hw + j;
            const int xl = hw - 4 - j;
            if constexpr (kBilinear) {
                const uint32x4_t fy = vandq_u32(pos.row, fifteen);
                const uint32x4_t below = vminq_u32(vaddq_u32(srcRow, vdupq_n_u32(1)), lastRow);
                const uint32x4_t belowBase = vshlq_n_u32(below, kPitchShift);
                const uint32x4_t fxR = vandq_u32(vreinterpretq_u32_s32(pos.right), fifteen);
                const uint32x4_t fxL = vandq_u32(vreinterpretq_u32_s32(pos.left), fifteen);
                const auto blend = [&](int32x4_t p, uint32x4_t fx) {
                    const uint32x4_t top = IndexOf(rowBase, p);
                    const uint32x4_t bottom = IndexOf(belowBase, p);
                    if constexpr (Bytes == 2) {
                        return Bilinear4Spread(base, top, bottom, fx, fy);
                    } else {
                        return Bilinear4Halved(base, top, bottom, fx, fy);
                    }
                };
                Store4<Bytes>(row, xr, xl, blend(pos.right, fxR), blend(pos.left, fxL));
            } else if constexpr (Filter == SpanFilter::Nearest) {
                uint32x4_t right = Load4(base, IndexOf(rowBase, pos.right));
                uint32x4_t left = Load4(base, IndexOf(rowBase, pos.left));
                if constexpr (Bytes != 2) {
                    right = vshlq_n_u32(right, 1);
                    left = vshlq_n_u32(left, 1);
                }
                Store4<Bytes>(row, xr, xl, right, left);
            } else {
                // Bit 3 of the right position and of the row, spread to whole-lane masks.
                const uint32x4_t hp = vtstq_u32(vreinterpretq_u32_s32(pos.right), vdupq_n_u32(8));
                const uint32x4_t vp = vtstq_u32(pos.row, vdupq_n_u32(8));
                // vp is all ones where rows pair: subtracting it steps one row down, never
                // past the last row (the repeated row address does the same).
                const uint32x4_t below = vminq_u32(vsubq_u32(srcRow, vp), lastRow);
                const uint32x4_t belowBase = vshlq_n_u32(below, kPitchShift);
                const auto half = [&](int32x4_t p) {
                    return Half4<Bytes>(base, IndexOf(rowBase, p), IndexOf(belowBase, p), hp, vp);
                };
                Store4<Bytes>(row, xr, xl, half(pos.right), half(pos.left));
            }
        }
        for (; j < hw; ++j) {
            ScalarEntry<Bytes, Filter, Fast>(job, base, t[j], row + (w - hw + j) * Bytes,
                                             row + (hw - 1 - j) * Bytes);
        }
        FillOddMiddle<Bytes>(row, w);
    }
}

template <int Bytes, SpanFilter Filter>
void RenderNeon(const SpanJob& job) {
    if (!Runnable(job)) return;
    if (job.srcPitch != PanoBuffer::kPitch) {
        return FindSpanRenderer(Bytes, Filter, VectorIsa::Scalar)(job);
    }
    if constexpr (Filter == SpanFilter::Bilinear) {
        RenderRowsNeon<Bytes, Filter, false>(job);
    } else {
        const std::int32_t rounding =
            Filter == SpanFilter::Nearest ? kNearestRounding : kHalfRounding;
        if (FastPath(job, rounding)) {
            RenderRowsNeon<Bytes, Filter, true>(job);
        } else {
            RenderRowsNeon<Bytes, Filter, false>(job);
        }
    }
}

}  // namespace

SpanRenderer FindNeonRenderer(int bytes, SpanFilter filter) {
    static const SpanRenderer kTable[3][3] = {
        {RenderNeon<2, SpanFilter::Nearest>, RenderNeon<2, SpanFilter::HalfPixel>,
         RenderNeon<2, SpanFilter::Bilinear>},
        {RenderNeon<3, SpanFilter::Nearest>, RenderNeon<3, SpanFilter::HalfPixel>,
         RenderNeon<3, SpanFilter::Bilinear>},
        {RenderNeon<4, SpanFilter::Nearest>, RenderNeon<4, SpanFilter::HalfPixel>,
         RenderNeon<4, SpanFilter::Bilinear>},
    };
    const int f = static_cast<int>(filter);
    if (bytes < 2 || bytes > 4 || f < 0 || f > 2) return nullptr;
    return kTable[bytes - 2][f];
}

}  // namespace tourview

#else

namespace tourview {
SpanRenderer FindNeonRenderer(int, SpanFilter) {
    return nullptr;
}
}  // namespace tourview

#endif
