// The span renderers and the quality ladder. A renderer fills a surface (row addresses,
// size, pixel size) from the current PanoBuffer through a ViewTable: nine of them, one per
// screen pixel size (2, 3, 4 bytes) and filter (nearest, half-pixel, bilinear). These are
// the only code that writes surface pixels or knows the packed pixel forms' arithmetic.
//
// Every renderer has a plain scalar form, which defines its output; the vector forms (SSE2
// and AVX2 on x86-64, NEON on ARM) are chosen at run time and equal it bit for bit.
#pragma once

#include <array>
#include <cstdint>

namespace tourview {

enum class SpanFilter : int { Nearest = 0, HalfPixel = 1, Bilinear = 2 };

// One 32-bit word: bits 0..3 filter, 4..7 size in quarters, 8..11 bytes per screen pixel,
// bit 12 needs the vector unit, bit 13 disabled.
struct QualityLevel {
    static constexpr std::uint32_t kNeedsMmx = 1u << 12;
    static constexpr std::uint32_t kDisabled = 1u << 13;

    std::uint32_t word = 0;

    constexpr int Filter() const { return static_cast<int>(word & 15); }
    constexpr int Quarters() const { return static_cast<int>((word >> 4) & 15); }
    // The size field in 64ths of the window: 16, 32, 48 or 64.
    constexpr int SizeField() const { return Quarters() * 16; }
    constexpr int Bytes() const { return static_cast<int>((word >> 8) & 15); }
    constexpr bool NeedsMmx() const { return (word & kNeedsMmx) != 0; }
    constexpr bool Disabled() const { return (word & kDisabled) != 0; }
    constexpr int RendererKey() const { return Bytes() * 256 + Filter(); }
};

constexpr QualityLevel MakeQualityLevel(SpanFilter filter, int quarters, int bytes, bool mmx) {
    return QualityLevel{
        static_cast<std::uint32_t>(filter) | static_cast<std::uint32_t>(quarters) << 4 |
        static_cast<std::uint32_t>(bytes) << 8 | (mmx ? QualityLevel::kNeedsMmx : 0u)};
}

using QualityLadder = std::array<QualityLevel, 8>;

// The same pattern for each pixel size: poorest (0) to best (7).
constexpr QualityLadder MakeQualityLadder(int bytes) {
    return {MakeQualityLevel(SpanFilter::Nearest, 1, bytes, false),
            MakeQualityLevel(SpanFilter::HalfPixel, 1, bytes, false),
            MakeQualityLevel(SpanFilter::Bilinear, 1, bytes, true),
            MakeQualityLevel(SpanFilter::Nearest, 2, bytes, false),
            MakeQualityLevel(SpanFilter::HalfPixel, 2, bytes, false),
            MakeQualityLevel(SpanFilter::Bilinear, 2, bytes, true),
            MakeQualityLevel(SpanFilter::Bilinear, 3, bytes, true),
            MakeQualityLevel(SpanFilter::Bilinear, 4, bytes, true)};
}

// 16 bits per pixel uses the 2-byte ladder, 24 the 3-byte one, anything else 4 bytes.
constexpr int LadderBytesForDepth(int depth) {
    return depth == 16 ? 2 : depth == 24 ? 3 : 4;
}

// The level at `index`, or the next lower one that is not disabled (never below 0).
int StepDownPastDisabled(const QualityLadder& ladder, int index);

// One frame's work for a renderer.
struct SpanJob {
    int width = 0;  // of the render size
    int height = 0;
    std::uint32_t heading = 0;                 // b, sixteenth columns, a multiple of 8
    std::uint32_t turn = 0;                    // c = 16 W
    const std::uint32_t* viewTable = nullptr;  // height rows of width / 2 entries
    std::uint8_t* const* dstRows = nullptr;    // height row addresses
    // srcHeight + 1 row addresses into the PanoBuffer; the last repeats row srcHeight - 1
    // so that two-row filters at the bottom row read a valid row.
    const std::uint32_t* const* srcRows = nullptr;
    int srcHeight = 0;  // H, at most 1279
    // Words between consecutive source rows when they are evenly spaced (a PanoBuffer's
    // 4096), else 0; lets vector renderers index rows without the address array.
    int srcPitch = 0;
};

using SpanRenderer = void (*)(const SpanJob& job);

enum class VectorIsa { Scalar, Sse2, Avx2, Neon };

// The best vector instruction set of this processor (run-time detection).
VectorIsa BestVectorIsa();
// Instruction sets that this build can run here, the scalar one first.
int AvailableVectorIsas(VectorIsa* out, int capacity);
const char* VectorIsaName(VectorIsa isa);

// The renderer for a pixel size and filter in the given instruction set, falling back to
// the scalar form where the set has none of its own. nullptr for an unknown pair.
SpanRenderer FindSpanRenderer(int bytes, SpanFilter filter, VectorIsa isa);

}  // namespace tourview
