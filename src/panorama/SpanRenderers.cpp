// The scalar renderers, which define every renderer's output, and the choice of renderer
// by pixel size, filter and instruction set.
#include "SpanRenderers.h"

#include "SpanCommon.h"
#include "SpanVector.h"

namespace tourview {

using namespace span;

namespace {

// Walks each view row from the bottom up; in a row, the entries from the outermost inwards,
// writing the right-end pixel from entry j and the left-end pixel from its mirror, until the
// two destination pointers meet.
template <int Bytes, SpanFilter Filter, bool Fast>
void RenderRows(const SpanJob& job, const SourceRows& src) {
    // An entry serves two mirrored pixels, so a table row holds only w / 2 of them. With w = 7,
    // entries 2, 1, 0 write pixels 6, 5, 4 on the right and 0, 1, 2 on the left.
    const int w = job.width;
    const int hw = w / 2;
    // Signed, because b - o drops below zero when the view crosses the panorama's seam, and the
    // left wrap acts on that sign.
    const std::int32_t b = static_cast<std::int32_t>(job.heading);
    const std::int32_t c = static_cast<std::int32_t>(job.turn);
    for (int i = job.height - 1; i >= 0; --i) {
        const std::uint32_t* t = job.viewTable + static_cast<std::size_t>(i) * hw;
        std::uint8_t* right = job.dstRows[i] + (w - 1) * Bytes;
        std::uint8_t* left = job.dstRows[i];
        for (int j = hw - 1; j >= 0; --j, right -= Bytes, left += Bytes) {
            const std::uint32_t e = t[j];
            const std::int32_t o = static_cast<std::int32_t>(OffsetOf(e));
            const std::uint32_t r = SourceRowOf(e);
            if constexpr (Filter == SpanFilter::Nearest) {
                // One word from the nearest column of the row above the position.
                std::int32_t pr = b + o + kNearestRounding;
                std::int32_t pl = b - o + kNearestRounding;
                // Only one wrap can fire on each path, so the other is left out. This holds only
                // while FastPath was asked about the same rounding term that is added here.
                if constexpr (Fast) {
                    pl = WrapLeft(pl, c);
                } else {
                    pr = WrapRight(pr, c);
                }
                const std::uint32_t* row = src[r >> 4];
                Put<Bytes>(right, NearestValue<Bytes>(row[pr >> 4]));
                Put<Bytes>(left, NearestValue<Bytes>(row[pl >> 4]));
            } else if constexpr (Filter == SpanFilter::HalfPixel) {
                // Pairs of columns and of rows where the position is within a quarter of
                // a pixel of their midpoint; the left pixel follows the right's choice.
                std::int32_t pr = b + o + kHalfRounding;
                std::int32_t pl = b - o + kHalfRounding;
                if constexpr (Fast) {
                    pl = WrapLeft(pl, c);
                } else {
                    pr = WrapRight(pr, c);
                }
                // Bit 3 is set when the rounded position's fraction is 8 or more: 91 is column 5,
                // fraction 11, so columns 5 and 6 pair. A wrap moves by 16 W, whole columns, and
                // leaves this bit unchanged.
                const std::uint32_t hp = static_cast<std::uint32_t>(pr >> 3) & 1;
                const std::uint32_t vp = (r >> 3) & 1;
                const std::uint32_t* top = src[r >> 4];
                // With vp = 0 this is the top row again. With vp = 1 on the last source row it is
                // the repeated address at the end of srcRows.
                const std::uint32_t* bottom = src[(r >> 4) + vp];
                const std::int32_t cr = pr >> 4;
                const std::int32_t cl = pl >> 4;
                // vp still matters when both rows are the same. In 3- and 4-byte forms an unpaired
                // row adds its two halved words directly, 100 + 101 = 201, while the four-word
                // form halves each sum first and would give 200.
                Put<Bytes>(right, HalfValue<Bytes>(top[cr], top[cr + hp], bottom[cr],
                                                   bottom[cr + hp], vp));
                Put<Bytes>(
                    left, HalfValue<Bytes>(top[cl], top[cl + hp], bottom[cl], bottom[cl + hp], vp));
            } else {
                // Four words weighted in sixteenths by the position's fractions.
                const std::int32_t pr = WrapRight(b + o, c);
                // With b = 8, o = 45 and a turn of 1600, b - o is -37 and wraps to 1563: column
                // 97, fraction 11, so columns 97 and 98 weigh 5 and 11 sixteenths.
                const std::int32_t pl = WrapLeft(b - o, c);
                const std::uint32_t fy = r & 15;
                const std::uint32_t* top = src[r >> 4];
                // The next row is read even when fy is 0, so the bottom source row depends on the
                // extra address in srcRows.
                const std::uint32_t* bottom = src[(r >> 4) + 1];
                const std::int32_t cr = pr >> 4;
                const std::int32_t cl = pl >> 4;
                Put<Bytes>(right, BilinearValue<Bytes>(top[cr], top[cr + 1], bottom[cr],
                                                       bottom[cr + 1], pr & 15, fy));
                Put<Bytes>(left, BilinearValue<Bytes>(top[cl], top[cl + 1], bottom[cl],
                                                      bottom[cl + 1], pl & 15, fy));
            }
        }
        // An odd width leaves pixel w / 2 unwritten by the loop, since no entry maps to it.
        FillOddMiddle<Bytes>(job.dstRows[i], w);
    }
}

template <int Bytes, SpanFilter Filter>
void RenderScalar(const SpanJob& job) {
    // Must come first: everything below reads through the job's pointers.
    if (!Runnable(job)) return;
    const SourceRows src(job);
    if constexpr (Filter == SpanFilter::Bilinear) {
        // Bilinear tests every position; no path to choose.
        RenderRows<Bytes, Filter, false>(job, src);
    } else {
        // The same term RenderRows adds for this filter. A mismatch could pick the path whose
        // missing wrap is needed and index outside the source row.
        const std::int32_t rounding =
            Filter == SpanFilter::Nearest ? kNearestRounding : kHalfRounding;
        if (FastPath(job, rounding)) {
            RenderRows<Bytes, Filter, true>(job, src);
        } else {
            RenderRows<Bytes, Filter, false>(job, src);
        }
    }
}

// Indexed by bytes - 2, then by the SpanFilter value, so the column order must follow that enum.
constexpr SpanRenderer kScalar[3][3] = {
    {RenderScalar<2, SpanFilter::Nearest>, RenderScalar<2, SpanFilter::HalfPixel>,
     RenderScalar<2, SpanFilter::Bilinear>},
    {RenderScalar<3, SpanFilter::Nearest>, RenderScalar<3, SpanFilter::HalfPixel>,
     RenderScalar<3, SpanFilter::Bilinear>},
    {RenderScalar<4, SpanFilter::Nearest>, RenderScalar<4, SpanFilter::HalfPixel>,
     RenderScalar<4, SpanFilter::Bilinear>},
};

}  // namespace

// Level 0 is the floor and is returned even if disabled; a negative index also gives 0. From 5,
// with 5 and 4 disabled, the result is 3.
int StepDownPastDisabled(const QualityLadder& ladder, int index) {
    if (index > 7) index = 7;
    while (index > 0 && ladder[static_cast<std::size_t>(index)].Disabled())
        --index;
    return index < 0 ? 0 : index;
}

VectorIsa BestVectorIsa() {
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx2")) return VectorIsa::Avx2;
    return VectorIsa::Sse2;  // the x86-64 baseline
#elif defined(__aarch64__) || defined(__ARM_NEON)
    // Also reported on 32-bit ARM, where FindNeonRenderer returns nullptr and FindSpanRenderer
    // settles on the scalar form.
    return VectorIsa::Neon;
#else
    return VectorIsa::Scalar;
#endif
}

// Returns how many entries were written, not how many exist; a short array silently drops the
// later ones. Three slots are enough for every branch here.
int AvailableVectorIsas(VectorIsa* out, int capacity) {
    int n = 0;
    const auto add = [&](VectorIsa isa) {
        if (n < capacity) out[n++] = isa;
    };
    add(VectorIsa::Scalar);
#if defined(__x86_64__) || defined(__i386__)
    add(VectorIsa::Sse2);
    if (__builtin_cpu_supports("avx2")) add(VectorIsa::Avx2);
#elif defined(__aarch64__) || defined(__ARM_NEON)
    add(VectorIsa::Neon);
#endif
    return n;
}

const char* VectorIsaName(VectorIsa isa) {
    switch (isa) {
        case VectorIsa::Scalar:
            return "scalar";
        case VectorIsa::Sse2:
            return "sse2";
        case VectorIsa::Avx2:
            return "avx2";
        case VectorIsa::Neon:
            return "neon";
    }
    // Reached only by a value outside the enum.
    return "?";
}

SpanRenderer FindSpanRenderer(int bytes, SpanFilter filter, VectorIsa isa) {
    const int f = static_cast<int>(filter);
    // The filter is checked as well as the size because a cast from a quality word can hold up to
    // 15, and FindAvx2Renderer indexes its table by filter without a check.
    if (bytes < 2 || bytes > 4 || f < 0 || f > 2) return nullptr;
    SpanRenderer vector = nullptr;
    // Processor support is not tested here, so isa should come from BestVectorIsa or
    // AvailableVectorIsas.
    switch (isa) {
        case VectorIsa::Scalar:
            // Leaves vector null, so the scalar form is returned. The AVX2 and NEON renderers rely
            // on this when they hand over a job whose rows lack the PanoBuffer pitch.
            break;
        case VectorIsa::Sse2:
            vector = FindSse2Renderer(bytes, filter);
            break;
        case VectorIsa::Avx2:
            vector = FindAvx2Renderer(bytes, filter);
            if (vector == nullptr) vector = FindSse2Renderer(bytes, filter);
            break;
        case VectorIsa::Neon:
            vector = FindNeonRenderer(bytes, filter);
            break;
    }
    return vector != nullptr ? vector : kScalar[bytes - 2][f];
}

}  // namespace tourview
