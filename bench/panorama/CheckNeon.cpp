// The NEON renderers against the scalar ones on random panoramas and view tables, built
// without the rest of the program so that a cross compiler and a user-mode emulator can run
// it on a machine of another architecture (check-neon.sh). Every pixel size and filter, odd
// and tiny widths, views on the fast and the slow wrap path, tables that do not grow
// outwards and source rows that are not evenly spaced; the exit status is the verdict.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "PanoPixels.h"
#include "SpanCommon.h"
#include "SpanRenderers.h"

namespace tourview {
namespace {

// A random panorama of W x H packed words, a random view table of w x h and a surface whose
// rows sit at odd addresses with guard bytes between them.
struct RandomJob {
    std::vector<std::uint32_t> table;
    PanoBuffer buffer;
    std::vector<const std::uint32_t*> src;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t*> dst;
    SpanJob job;

    RandomJob(std::mt19937& rng, int bytes, int W, int H, int w, int h, std::uint32_t heading,
              std::uint32_t maxOffset, bool outwards) {
        buffer.Allocate(H + PanoBuffer::kSpareRows);
        const std::uint32_t mask = bytes == 2 ? kSpreadMask : kHalvedMask;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x)
                buffer.Row(y)[x] = rng() & mask;
            buffer.RepeatRowStart(y, W);
            src.push_back(buffer.Row(y));
        }
        src.push_back(buffer.Row(H - 1));
        const int hw = w / 2;
        table.resize(static_cast<std::size_t>(hw) * h);
        for (int i = 0; i < h; ++i) {
            // Offsets grow outwards as a real view's do, or jump about within the row's
            // outermost one.
            std::uint32_t o = rng() % 64;
            for (int j = 0; j < hw; ++j) {
                o = std::min<std::uint32_t>(maxOffset, o + static_cast<std::uint32_t>(rng() % 40));
                const std::uint32_t r = rng() % (16u * (H - 1) + 1);
                table[static_cast<std::size_t>(i) * hw + j] = o << 16 | r;
            }
            if (!outwards && hw > 1) {
                std::uint32_t* t = table.data() + static_cast<std::size_t>(i) * hw;
                std::shuffle(t, t + hw - 1, rng);
            }
        }
        const int pitch = w * bytes + 13;
        pixels.assign(static_cast<std::size_t>(pitch) * h + 64, 0xA5);
        for (int i = 0; i < h; ++i)
            dst.push_back(pixels.data() + 3 + static_cast<std::size_t>(i) * pitch);
        job.width = w;
        job.height = h;
        job.heading = heading;
        job.turn = 16u * W;
        job.viewTable = table.data();
        job.dstRows = dst.data();
        job.srcRows = src.data();
        job.srcHeight = H;
        job.srcPitch = PanoBuffer::kPitch;
    }
};

const char* kFilterNames[3] = {"nearest", "half", "bilinear"};

int Check() {
    VectorIsa isas[4];
    const int n = AvailableVectorIsas(isas, 4);
    if (std::find(isas, isas + n, VectorIsa::Neon) == isas + n) {
        std::fprintf(stderr, "check-neon: this build has no NEON renderers\n");
        return 2;
    }
    struct Shape {
        int W, H, w, h;
    } shapes[] = {{4000, 50, 130, 9}, {1000, 37, 67, 5}, {4095, 20, 2, 3},   {3880, 64, 301, 11},
                  {4095, 9, 3, 4},    {500, 6, 5, 3},    {2000, 12, 7, 2},   {4095, 30, 8, 3},
                  {3000, 17, 9, 4},   {1500, 2, 10, 3},  {4095, 40, 11, 5},  {777, 13, 16, 2},
                  {4095, 25, 17, 6},  {2600, 33, 18, 3}, {4095, 70, 127, 7}, {64, 5, 129, 4}};
    std::mt19937 rng(20240611);
    int compared = 0, failures = 0;
    int paths[2][2] = {};  // [fast][filter is half-pixel]
    for (int bytes = 2; bytes <= 4; ++bytes) {
        for (int f = 0; f <= 2; ++f) {
            const SpanFilter filter = static_cast<SpanFilter>(f);
            const SpanRenderer neon = FindSpanRenderer(bytes, filter, VectorIsa::Neon);
            const SpanRenderer scalar = FindSpanRenderer(bytes, filter, VectorIsa::Scalar);
            if (neon == scalar) {
                std::printf("%dB %-8s  no NEON form (scalar serves)\n", bytes, kFilterNames[f]);
                continue;
            }
            int cases = 0;
            for (const Shape& s : shapes) {
                const std::uint32_t W = static_cast<std::uint32_t>(s.W);
                for (std::uint32_t heading : {0u, 8u, 16u * W / 2 + 8, 16u * W - 8, 16u * W - 72}) {
                    for (std::uint32_t maxOffset : {4u * W, W / 2}) {
                        for (bool outwards : {true, false}) {
                            for (bool even : {true, false}) {
                                const std::uint32_t seed = rng();
                                std::mt19937 a(seed), b(seed);
                                RandomJob x(a, bytes, s.W, s.H, s.w, s.h, heading, maxOffset,
                                            outwards);
                                RandomJob y(b, bytes, s.W, s.H, s.w, s.h, heading, maxOffset,
                                            outwards);
                                // Rows not evenly spaced send the NEON form to the scalar one.
                                if (!even) y.job.srcPitch = 0;
                                if (f < 2) {
                                    const bool fast =
                                        span::FastPath(x.job, f == 0 ? span::kNearestRounding
                                                                     : span::kHalfRounding);
                                    ++paths[fast ? 1 : 0][f];
                                }
                                scalar(x.job);
                                neon(y.job);
                                ++compared;
                                ++cases;
                                if (x.pixels != y.pixels) {
                                    const auto at = std::mismatch(x.pixels.begin(), x.pixels.end(),
                                                                  y.pixels.begin());
                                    const long byte =
                                        static_cast<long>(at.first - x.pixels.begin());
                                    if (++failures <= 10) {
                                        std::printf(
                                            "MISMATCH %dB %s W %d H %d w %d h %d heading %u "
                                            "max offset %u %s%s: byte %ld scalar %02x neon %02x\n",
                                            bytes, kFilterNames[f], s.W, s.H, s.w, s.h, heading,
                                            maxOffset, outwards ? "outwards" : "shuffled",
                                            even ? "" : " unevenly spaced rows", byte, *at.first,
                                            *at.second);
                                    }
                                }
                            }
                        }
                    }
                }
            }
            std::printf("%dB %-8s  %d cases compared\n", bytes, kFilterNames[f], cases);
        }
    }
    std::printf("nearest: %d fast, %d slow; half-pixel: %d fast, %d slow\n", paths[1][0],
                paths[0][0], paths[1][1], paths[0][1]);
    // A run that never took one of the paths has not checked it.
    for (const auto& path : paths) {
        if (path[0] == 0 || path[1] == 0) {
            std::printf("FAIL: a wrap path was never taken\n");
            return 1;
        }
    }
    if (compared == 0) {
        std::printf("FAIL: nothing compared\n");
        return 1;
    }
    std::printf("%s: %d renders compared, %d mismatches\n", failures == 0 ? "OK" : "FAIL", compared,
                failures);
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace tourview

int main() {
    return tourview::Check();
}
