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
    return job.width >= 2 && job.height >= 1 && job.offsets != nullptr && job.rows != nullptr &&
           job.dstRows != nullptr && job.words != nullptr && job.levelWidth >= 1 &&
           job.levelHeight >= 1 && job.turn == 16 * job.levelWidth && job.heading >= 0 &&
           job.heading < job.turn && job.pitch > static_cast<std::size_t>(job.levelWidth);
}

}  // namespace tourview::span
