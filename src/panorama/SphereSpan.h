// Pieces the scalar and vector sphere renderers share: the wrap of a column position into
// the level's row and the check that a job can run.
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

}  // namespace tourview::span
