// Pieces the scalar and the vector renderers share: the wrap rules, the per-pixel
// combinations of the three filters (the definition every vector form must equal) and the
// frame that walks a view row from both ends towards its middle.
#pragma once

#include <cstdint>
#include <cstring>

#include "PanoPixels.h"
#include "SpanRenderers.h"

namespace tourview::span {

// Positions from here on sit on the repeated words or past them: 4095 whole columns.
inline constexpr std::int32_t kWrapLimit = 65520;
inline constexpr int kMaxSourceRows = 1280;

// Rounding terms added to positions before the column is taken.
inline constexpr std::int32_t kNearestRounding = 8;
inline constexpr std::int32_t kHalfRounding = 4;

inline std::uint32_t OffsetOf(std::uint32_t entry) {
    return entry >> 16;
}
inline std::uint32_t SourceRowOf(std::uint32_t entry) {
    return entry & 0xFFFF;
}

// Nearest and half-pixel decide once per view whether any right position can reach the
// wrap limit. Offsets grow outwards, so each row's outermost entry is its largest; every
// row's is read (for the builders' tables the first, middle or last row holds the largest,
// but a few hundred loads a frame buy a decision that holds for any table).
inline bool FastPath(const SpanJob& job, std::int32_t rounding) {
    const int hw = job.width / 2;
    std::uint32_t largest = 0;
    const std::uint32_t* outer = job.viewTable + (hw - 1);
    for (int row = 0; row < job.height; ++row, outer += hw) {
        const std::uint32_t o = OffsetOf(*outer);
        if (o > largest) largest = o;
    }
    return static_cast<std::int64_t>(largest) + job.heading + rounding < kWrapLimit;
}

// Adds the turn to a negative position without a branch.
inline std::int32_t WrapLeft(std::int32_t q, std::int32_t turn) {
    return q + ((q >> 31) & turn);
}
inline std::int32_t WrapRight(std::int32_t p, std::int32_t turn) {
    return p - (turn & -static_cast<std::int32_t>(p >= kWrapLimit));
}

// The fourth byte of a 4-byte screen pixel: opaque, as Qt assumes of 32-bit RGB. Left 0,
// a compositor that keeps it (Wayland) shows the view transparent.
inline constexpr std::uint32_t kOpaque = 0xFF000000u;

// Screen pixel writers. 4 and 3 bytes take blue, green, red in bits 0..23; 2 bytes take a
// spread word and fold it to 5-6-5.
template <int Bytes>
inline void Put(std::uint8_t* d, std::uint32_t v) {
    if constexpr (Bytes == 4) {
        v |= kOpaque;
        std::memcpy(d, &v, 4);
    } else if constexpr (Bytes == 3) {
        d[0] = static_cast<std::uint8_t>(v);
        d[1] = static_cast<std::uint8_t>(v >> 8);
        d[2] = static_cast<std::uint8_t>(v >> 16);
    } else {
        const std::uint16_t f = FoldSpread(v);
        std::memcpy(d, &f, 2);
    }
}

// Nearest: one word.
template <int Bytes>
inline std::uint32_t NearestValue(std::uint32_t p) {
    if constexpr (Bytes == 2) {
        return p;
    } else {
        return p << 1;
    }
}

// Half-pixel: one, two or four words. hp and vp are 0 or 1; without a pair q = p, s = r
// and the lower row is the upper one.
template <int Bytes>
inline std::uint32_t HalfValue(std::uint32_t p, std::uint32_t q, std::uint32_t r, std::uint32_t s,
                               std::uint32_t vp) {
    if constexpr (Bytes == 2) {
        // Duplicated words make the four-word average the one- or two-word one.
        return ((p + q + r + s) >> 2) & kSpreadMask;
    } else {
        const std::uint32_t a = p + q;
        const std::uint32_t four = ((a >> 1) & kHalvedMask) + (((r + s) >> 1) & kHalvedMask);
        const std::uint32_t vm = 0u - vp;
        return (a & ~vm) | (four & vm);
    }
}

// Halved channels spread to 16-bit lanes, so that weights up to 256 add without carries.
inline std::uint64_t Lanes(std::uint32_t p) {
    return (p & 0x7Fu) | static_cast<std::uint64_t>(p & 0x7F00u) << 8 |
           static_cast<std::uint64_t>(p & 0x7F0000u) << 16;
}

// Bilinear in sixteenths: fx, fy are 0..15.
template <int Bytes>
inline std::uint32_t BilinearValue(std::uint32_t p, std::uint32_t q, std::uint32_t r,
                                   std::uint32_t s, std::uint32_t fx, std::uint32_t fy) {
    const std::uint32_t gx = 16 - fx;
    const std::uint32_t gy = 16 - fy;
    if constexpr (Bytes == 2) {
        const std::uint32_t top = ((gx * p + fx * q) >> 4) & kSpreadMask;
        const std::uint32_t bottom = ((gx * r + fx * s) >> 4) & kSpreadMask;
        return ((gy * top + fy * bottom) >> 4) & kSpreadMask;
    } else {
        // Each lane peaks at 127 x 256, so the sum shifted by 7 is at most 254: no
        // saturation is ever needed.
        const std::uint64_t sum =
            (Lanes(p) * gx + Lanes(q) * fx) * gy + (Lanes(r) * gx + Lanes(s) * fx) * fy;
        const std::uint64_t v = sum >> 7;
        return static_cast<std::uint32_t>((v & 0xFF) | ((v >> 8) & 0xFF00) |
                                          ((v >> 16) & 0xFF0000));
    }
}

// A view row's centre pixel of an odd width has no entry of its own: it repeats its right
// neighbour rather than keep whatever the surface held.
template <int Bytes>
inline void FillOddMiddle(std::uint8_t* row, int width) {
    if ((width & 1) == 0 || width < 3) return;
    const int mid = width / 2;
    std::memcpy(row + mid * Bytes, row + (mid + 1) * Bytes, Bytes);
}

// The local copy of the source row addresses.
struct SourceRows {
    const std::uint32_t* rows[kMaxSourceRows + 1];

    explicit SourceRows(const SpanJob& job) {
        std::memcpy(rows, job.srcRows,
                    sizeof(rows[0]) * static_cast<std::size_t>(job.srcHeight + 1));
    }
    const std::uint32_t* operator[](std::uint32_t i) const { return rows[i]; }
};

// A job the renderers can run: sizes, tables and rows in range.
inline bool Runnable(const SpanJob& job) {
    return job.width >= 2 && job.height >= 1 && job.viewTable != nullptr &&
           job.dstRows != nullptr && job.srcRows != nullptr && job.srcHeight >= 1 &&
           job.srcHeight < kMaxSourceRows && job.turn > 0;
}

}  // namespace tourview::span
