// Pieces the scalar and vector sphere renderers share: the wrap of a column position into
// the level's row, the check that a job can run, and the tiles the vector forms draw in
// with the prefetch of the picture lines ahead of them.
#pragma once

#include <cstdint>

#include "SphereRenderers.h"

namespace tourview::span {

// heading + offset stays below one and a half turns, heading - offset above minus half a
// turn: one conditional add or subtract, without a branch, brings either into the row.
inline std::int32_t SphereWrapRight(std::int32_t p, std::int32_t turn) {
    return p - (turn & -static_cast<std::int32_t>(p >= turn));
}
inline std::int32_t SphereWrapLeft(std::int32_t p, std::int32_t turn) {
    return p + ((p >> 31) & turn);
}

inline bool SphereRunnable(const SphereJob& job) {
    if (job.width < 2 || job.height < 1 || job.offsets == nullptr || job.rows == nullptr ||
        job.dstRows == nullptr || job.words == nullptr || job.levels < 1 ||
        job.levels > kSphereViewLevels)
        return false;
    for (int k = 0; k < job.levels; ++k) {
        if (job.turn[k] < 16 || job.heading[k] < 0 || job.heading[k] >= job.turn[k] ||
            job.pitch[k] <= job.turn[k] / 16 || job.start[k] < 0)
            return false;
    }
    return true;
}

// A pixel's level and its row position.
inline int LevelOf(std::int32_t rowWord) {
    return static_cast<int>(static_cast<std::uint32_t>(rowWord) >> kSphereLevelShift);
}
inline std::int32_t RowOf(std::int32_t rowWord) {
    return rowWord & kSphereRowMask;
}

// The vector forms draw in tiles of kSphereTileRows rows by kSphereTileEntries entries: a
// tilted view's rows cross the picture's rows, and a tile keeps the part of the picture it
// reads in the cache. The picture's lines come from far apart (a level's rows are tens of
// kilobytes apart), too many short streams for the processor's own prefetch, so each group
// of eight entries asks for the lines of the entry kSpherePrefetchRows rows further on in
// drawing order. On a 1080p view of an 8K sphere that halves the frame's time; 32 x 256
// with 8 rows ahead measured best (narrower tiles cut the table's and the surface's
// streams short, shorter distances come too late, longer ones fall out of the cache).
inline constexpr int kSphereTileRows = 32;
inline constexpr int kSphereTileEntries = 256;
inline constexpr int kSpherePrefetchRows = 8;
static_assert(kSpherePrefetchRows < kSphereTileRows, "the entry ahead is in this tile or the next");

// Asks for the picture lines entry j of row i reads: the top and bottom rows at the right
// and the left position. Always inlined: as a call, the compiler finds it free of effects
// and drops it, prefetches and all.
[[gnu::always_inline]] inline void SpherePrefetch(const SphereJob& job, int i, int j) {
    const int hw = job.width / 2;
    const std::size_t e = static_cast<std::size_t>(i) * hw + static_cast<std::size_t>(j);
    const std::int32_t word = job.rows[e];
    const std::int32_t o = job.offsets[e];
    const int k = LevelOf(word);
    const std::size_t pitch = static_cast<std::size_t>(job.pitch[k]);
    const PackedPixel* top =
        job.words + job.start[k] + static_cast<std::size_t>(RowOf(word) >> 4) * pitch;
    const std::int32_t cr = SphereWrapRight(job.heading[k] + o, job.turn[k]) >> 4;
    const std::int32_t cl = SphereWrapLeft(job.heading[k] - o, job.turn[k]) >> 4;
    __builtin_prefetch(top + cr);
    __builtin_prefetch(top + pitch + cr);
    __builtin_prefetch(top + cl);
    __builtin_prefetch(top + pitch + cl);
}

// The prefetch for entry j of row i, drawn in the tile of rows [i0, i1) from entry j0 on,
// the tiles of a band ending at entry `end`: kSpherePrefetchRows rows on in the same tile,
// or as far into the next tile (the band's next, or the next band's first).
[[gnu::always_inline]] inline void SpherePrefetchAhead(const SphereJob& job, int i, int j, int i0,
                                                       int i1, int j0, int end) {
    const int ia = i + kSpherePrefetchRows;
    if (ia < i1) {
        SpherePrefetch(job, ia, j);
    } else if (j0 + kSphereTileEntries < end) {
        if (ia - (i1 - i0) < i1 && j + kSphereTileEntries < end)
            SpherePrefetch(job, ia - (i1 - i0), j + kSphereTileEntries);
    } else if (ia < job.height) {
        SpherePrefetch(job, ia, j - j0);
    }
}

}  // namespace tourview::span
