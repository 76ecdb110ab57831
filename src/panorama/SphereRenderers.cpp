// The scalar sphere renderers, which define every sphere renderer's output, their choice by
// pixel size, filter and instruction set, and the preparation of a frame.
#include "SphereRenderers.h"

#include <algorithm>

#include "SpanCommon.h"
#include "SphereSpan.h"

namespace tourview {

using namespace span;

namespace {

// Each view row from both ends towards its middle: the right pixel at heading + offset,
// the left one at heading - offset, both wrapped into the row; the filter reads one to four
// words of the level around the position.
template <int Bytes, SpanFilter Filter>
void RenderSphereScalar(const SphereJob& job) {
    // A refused job leaves the surface untouched. Passing it also guarantees what the loop relies
    // on: each heading lies in [0, turn), and each pitch exceeds the level's width, so the word
    // one past the last column is still inside the row's pitch.
    if (!SphereRunnable(job)) return;
    const int w = job.width;
    const int hw = w / 2;
    for (int i = 0; i < job.height; ++i) {
        const std::int32_t* to = job.offsets + static_cast<std::size_t>(i) * hw;
        const std::int32_t* tr = job.rows + static_cast<std::size_t>(i) * hw;
        // Entry j lies j places out from the middle, so the loop starts with the outermost pair.
        // With w = 7, hw is 3: j = 2 writes pixels 6 and 0, j = 0 writes 4 and 2, and pixel 3 is
        // left to FillOddMiddle.
        std::uint8_t* right = job.dstRows[i] + (w - 1) * Bytes;
        std::uint8_t* left = job.dstRows[i];
        for (int j = hw - 1; j >= 0; --j, right -= Bytes, left += Bytes) {
            // The table has already scaled this entry's offset and row to level k, so heading,
            // turn, start and pitch must all come from the same k.
            const int k = LevelOf(tr[j]);
            const std::int32_t c = job.turn[k];
            // One correction is enough, as an offset is at most half a turn. With a turn of 16000,
            // heading 15000 plus 3000 gives 18000 and wraps to 2000; heading 1000 minus 3000 gives
            // -2000 and wraps to 14000.
            const std::int32_t pr = SphereWrapRight(job.heading[k] + to[j], c);
            const std::int32_t pl = SphereWrapLeft(job.heading[k] - to[j], c);
            const std::int32_t r = RowOf(tr[j]);
            const PackedPixel* words = job.words + job.start[k];
            const std::size_t pitch = static_cast<std::size_t>(job.pitch[k]);
            if constexpr (Filter == SpanFilter::Nearest) {
                // Adding 8 sixteenths rounds to the nearest word: 23 gives index 1, 24 gives 2. A
                // column in the last half pixel of the turn rounds up to the index equal to the
                // level's width.
                const PackedPixel* row = words + static_cast<std::size_t>((r + 8) >> 4) * pitch;
                Put<Bytes>(right, NearestValue<Bytes>(row[(pr + 8) >> 4]));
                Put<Bytes>(left, NearestValue<Bytes>(row[(pl + 8) >> 4]));
            } else if constexpr (Filter == SpanFilter::HalfPixel) {
                // A pair of columns or rows where the position is within a quarter pixel
                // of their midpoint; the left pixel decides its own column pair.
                const std::int32_t rr = r + kHalfRounding;
                // Bit 3 of the rounded position says whether two rows are mixed. When it is 0,
                // bottom equals top and the row below is not read.
                const std::uint32_t vp = static_cast<std::uint32_t>(rr >> 3) & 1;
                const PackedPixel* top = words + static_cast<std::size_t>(rr >> 4) * pitch;
                const PackedPixel* bottom = top + vp * pitch;
                const std::int32_t qr = pr + kHalfRounding;
                const std::int32_t ql = pl + kHalfRounding;
                const std::int32_t cr = qr >> 4;
                const std::int32_t cl = ql >> 4;
                const std::int32_t hr = (qr >> 3) & 1;
                const std::int32_t hl = (ql >> 3) & 1;
                Put<Bytes>(right, HalfValue<Bytes>(top[cr], top[cr + hr], bottom[cr],
                                                   bottom[cr + hr], vp));
                Put<Bytes>(
                    left, HalfValue<Bytes>(top[cl], top[cl + hl], bottom[cl], bottom[cl + hl], vp));
            } else {
                // Row position 37 is row 2 with fy = 5, five sixteenths of the way to row 3. Both
                // pixels of the pair share it, since they differ only in column.
                const std::uint32_t fy = static_cast<std::uint32_t>(r & 15);
                const PackedPixel* top = words + static_cast<std::size_t>(r >> 4) * pitch;
                const PackedPixel* bottom = top + pitch;
                const std::int32_t cr = pr >> 4;
                const std::int32_t cl = pl >> 4;
                Put<Bytes>(right, BilinearValue<Bytes>(top[cr], top[cr + 1], bottom[cr],
                                                       bottom[cr + 1], pr & 15, fy));
                Put<Bytes>(left, BilinearValue<Bytes>(top[cl], top[cl + 1], bottom[cl],
                                                      bottom[cl + 1], pl & 15, fy));
            }
        }
        FillOddMiddle<Bytes>(job.dstRows[i], w);
    }
}

// Indexed by bytes - 2, then by the filter's numeric value, so the column order must follow
// SpanFilter's.
constexpr SphereRenderer kScalar[3][3] = {
    {RenderSphereScalar<2, SpanFilter::Nearest>, RenderSphereScalar<2, SpanFilter::HalfPixel>,
     RenderSphereScalar<2, SpanFilter::Bilinear>},
    {RenderSphereScalar<3, SpanFilter::Nearest>, RenderSphereScalar<3, SpanFilter::HalfPixel>,
     RenderSphereScalar<3, SpanFilter::Bilinear>},
    {RenderSphereScalar<4, SpanFilter::Nearest>, RenderSphereScalar<4, SpanFilter::HalfPixel>,
     RenderSphereScalar<4, SpanFilter::Bilinear>},
};

}  // namespace

SphereRenderer FindSphereRenderer(int bytes, SpanFilter filter, VectorIsa isa) {
    const int f = static_cast<int>(filter);
    // The filter may come from a cast number, as in RenderSphere, so its range is checked before
    // it indexes kScalar.
    if (bytes < 2 || bytes > 4 || f < 0 || f > 2) return nullptr;
    SphereRenderer vector = nullptr;
    switch (isa) {
        case VectorIsa::Scalar:
        case VectorIsa::Neon:
            break;
        case VectorIsa::Sse2:
            vector = FindSphereSse2Renderer(bytes, filter);
            break;
        case VectorIsa::Avx2:
            vector = FindSphereAvx2Renderer(bytes, filter);
            // The SSE2 form can still exist in a build whose AVX2 lookup returns nullptr for
            // everything.
            if (vector == nullptr) vector = FindSphereSse2Renderer(bytes, filter);
            break;
    }
    return vector != nullptr ? vector : kScalar[bytes - 2][f];
}

SphereJob SphereBandOf(const SphereJob& job, int first, int count) {
    SphereJob band = job;
    // Table rows hold width / 2 entries, not width: for a width of 1921, a band starting at row 10
    // skips 9600 entries.
    const std::size_t skip =
        static_cast<std::size_t>(first) * static_cast<std::size_t>(job.width / 2);
    // The caller must keep first + count within job.height, as nothing here checks it. The picture
    // fields stay as copied because row entries hold picture positions, independent of the view
    // row. The band owns nothing and shares the job's tables.
    band.height = count;
    band.offsets = job.offsets + skip;
    band.rows = job.rows + skip;
    band.dstRows = job.dstRows + first;
    return band;
}

// The filled job points into the panorama's table and picture and at the caller's dstRows, so it
// must not outlive them or a rebuild of that table. On false, *job is left as it was.
bool PrepareSphereJob(SpherePanorama& pano, int size, int width, int height,
                      std::uint8_t* const* dstRows, SphereJob* job) {
    const SpherePicture& pic = pano.picture;
    if (!pic.Allocated() || size < 0 || size > 2 || width < 2 || height < 1 || dstRows == nullptr)
        return false;
    const int lvl = SphereLevelFor(pic, height, pano.fov);
    // Near the end of the chain fewer levels remain: with 5 levels and lvl = 4, only one is used
    // and the table is built with no coarser ones.
    const int levels = std::min(kSphereViewLevels, pic.LevelCount() - lvl);
    const SphereLevel& level = pic.Level(lvl);
    SphereTable& table = pano.tables[size];
    // The heading is not part of the match: offsets are measured from the view's centre column, so
    // turning the view reuses the table and only changes job->heading below.
    if (!table.Matches(width, height, pano.tilt, pano.fov, lvl, level.width, level.height,
                       levels - 1) &&
        !table.Build(width, height, pano.tilt, pano.fov, lvl, level.width, level.height,
                     levels - 1))
        return false;
    *job = SphereJob{};
    job->width = width;
    job->height = height;
    job->offsets = table.offsets.data();
    job->rows = table.rows.data();
    job->dstRows = dstRows;
    // Stored row positions count from the row above row 0, hence Row(-1) here and in each start
    // below.
    job->words = level.Row(-1);
    job->levels = levels;
    for (int k = 0; k < levels; ++k) {
        const SphereLevel& l = pic.Level(lvl + k);
        job->heading[k] = SphereHeadingPosition(pano.heading, l.width);
        job->turn[k] = 16 * l.width;
        // Counted in words from the table's level. SphereRunnable refuses a negative start, so
        // coarser levels have to lie after that level in memory.
        job->start[k] = static_cast<std::int32_t>(l.Row(-1) - level.Row(-1));
        job->pitch[k] = static_cast<std::int32_t>(l.pitch);
    }
    return true;
}

bool RenderSphere(SpherePanorama& pano, int size, int width, int height,
                  std::uint8_t* const* dstRows, QualityLevel quality, VectorIsa isa) {
    SphereJob job;
    if (!PrepareSphereJob(pano, size, width, height, dstRows, &job)) return false;
    const SphereRenderer render =
        FindSphereRenderer(quality.Bytes(), static_cast<SpanFilter>(quality.Filter()), isa);
    // An unsupported pixel size or filter ends here with no pixel written, though the table may
    // already have been rebuilt.
    if (render == nullptr) return false;
    render(job);
    return true;
}

}  // namespace tourview
