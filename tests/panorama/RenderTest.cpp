// The span renderers through the engine and directly: wrapping, mirroring, the filters'
// pairing and weights, the ladder's fallback, the vector forms and bitmap copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>

#include "PanoFixture.h"
#include "SpanCommon.h"

namespace tourview::test {
namespace {

// Channel values that any dither leaves alone (multiples of 8 below 256), so that a
// panorama packs to the same words for 16-bit screens wherever its columns sit.
std::uint32_t DitherProofColour(int x, int y) {
    const std::uint32_t h =
        static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u;
    const std::uint32_t v = (h >> 7) * 2246822519u;
    return ((v >> 3) & 0x1F1F1F) << 3;
}

struct RenderFixture : PanoFixture {
    // Everything a surface shows, row by row.
    std::vector<std::uint8_t> Surface(int size) const {
        std::vector<std::uint8_t> out;
        const int bytes = display->SurfaceBytes();
        out.reserve(static_cast<std::size_t>(bytes) * display->SurfaceWidth(size) *
                    display->SurfaceHeight(size));
        for (int y = 0; y < display->SurfaceHeight(size); ++y) {
            const std::uint8_t* row = display->SurfaceRow(size, y);
            out.insert(out.end(), row, row + bytes * display->SurfaceWidth(size));
        }
        return out;
    }
};

// A view across the seam must show what a panorama turned so that the view does not
// cross it shows: heading 0 wraps on the left, a heading near 16 W reads the repeated
// words on the right (or wraps by a turn when the panorama is wide).
TEST_F(RenderFixture, SeamGivesTheSamePixelsAsAnUnwrappedPanorama) {
    for (int depth : {16, 24, 32}) {
        for (int W : {4000, 1000}) {
            const int H = 300;
            const int shift = W / 2;
            std::vector<std::vector<std::uint8_t>> seam, turned;
            for (int pass = 0; pass < 2; ++pass) {
                PanoEngine& e = engine;
                Start(depth, 320, 200);
                ASSERT_TRUE(LoadPicture(pass == 0 ? "/p/A.JPG" : "/p/B.JPG",
                                        FakePicture{W, H, [&](int x, int y) {
                                                        return DitherProofColour(
                                                            pass == 0 ? x : (x - shift + W) % W, y);
                                                    }}));
                e.PanoSetZoom(e.FovMax * 9 / 10);
                e.PanoTilt(300, false);
                for (int heading : {0, 8, 16 * W - 8, 16 * W - 24, 16 * W - 16 * 9}) {
                    for (int level : {0, 1, 7}) {
                        e.Heading = pass == 0 ? heading : (heading + 16 * shift) % (16 * W);
                        e.StillQuality = level;
                        ASSERT_TRUE(e.PanoRender(FullSize, true));
                        (pass == 0 ? seam : turned).push_back(Surface(FullSize));
                    }
                }
            }
            ASSERT_EQ(seam.size(), turned.size());
            for (std::size_t k = 0; k < seam.size(); ++k) {
                EXPECT_TRUE(seam[k] == turned[k])
                    << "depth " << depth << " W " << W << " case " << k;
            }
        }
    }
}

TEST_F(RenderFixture, CentrePixelsSampleSymmetricallyAboutTheHeading) {
    // Each column its own colour: blue and green count the column.
    const int W = 2048, H = 400;
    Start(32, 200, 150);
    ASSERT_TRUE(LoadPicture("/p/C.JPG", FakePicture{W, H, [](int x, int) {
                                                        return static_cast<std::uint32_t>(
                                                            ((x >> 7) << 1) << 8 | (x & 127) << 1);
                                                    }}));
    engine.StillQuality = 0;
    engine.PanoTilt(700, false);
    for (int heading : {16 * 1000, 16 * 1000 + 8, 16 * 3}) {
        engine.Heading = heading;
        ASSERT_TRUE(engine.PanoRender(FullSize, true));
        const auto column = [&](int x, int y) {
            const std::uint32_t p = Pixel4(0, x, y);
            return static_cast<int>(((p >> 8) & 0xFF) / 2 * 128 + (p & 0xFF) / 2);
        };
        for (int y = 0; y < 150; y += 7) {
            // Offsets from the heading in sixteenths; a column covers 16 of them.
            int right = 16 * column(100, y) - heading;
            int left = heading - 16 * column(99, y);
            if (left < -8 * W) left += 16 * W;
            if (left > 8 * W) left -= 16 * W;
            EXPECT_NEAR(right, left, 16) << heading << " row " << y;
            const std::uint32_t o = engine.sizes[0].table.Row(y)[0] >> 16;
            EXPECT_NEAR(right, static_cast<int>(o), 8) << heading << " row " << y;
        }
    }
}

// A hand-made one-row view of two pixels over a tiny panorama.
struct TinyView {
    static constexpr int W = 64, H = 4;
    PanoBuffer buffer;
    std::vector<const std::uint32_t*> src;
    std::uint32_t entry = 0;
    std::uint8_t out[2 * 4] = {};
    std::uint8_t* dst[1] = {out};

    TinyView() {
        buffer.Allocate(H + 16);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                buffer.Row(y)[x] = static_cast<std::uint32_t>(((x & 31) << 1) | (y << 8) << 2);
            }
            buffer.RepeatRowStart(y, W);
            src.push_back(buffer.Row(y));
        }
        src.push_back(buffer.Row(H - 1));
    }
    std::uint32_t Word(int x, int y) const { return buffer.Row(y)[x]; }
    // Renders heading b, entry (row r, offset o); returns the right and left pixels.
    std::pair<std::uint32_t, std::uint32_t> Render(SpanFilter filter, std::uint32_t b, int r,
                                                   int o) {
        entry = static_cast<std::uint32_t>(o) << 16 | static_cast<std::uint32_t>(r);
        SpanJob job;
        job.width = 2;
        job.height = 1;
        job.heading = b;
        job.turn = 16 * W;
        job.viewTable = &entry;
        job.dstRows = dst;
        job.srcRows = src.data();
        job.srcHeight = H;
        job.srcPitch = PanoBuffer::kPitch;
        FindSpanRenderer(4, filter, VectorIsa::Scalar)(job);
        std::uint32_t left, right;
        std::memcpy(&left, out, 4);
        std::memcpy(&right, out + 4, 4);
        return {right, left};
    }
};

TEST(SpanRenderer, HalfPixelPairsColumnsAndRowsNearTheirMidpoints) {
    TinyView v;
    const std::uint32_t b = 16 * 20;
    struct Case {
        int o, r;
        std::uint32_t right, left;
    } cases[] = {
        // Position fraction 0..3: one column; the left mirrors it.
        {16 * 3 + 2, 16 * 1, v.Word(23, 1) * 2, v.Word(17, 1) * 2},
        // Fraction 4 becomes 8 after the rounding term: a pair, also on the left.
        // (The left position 16.75 rounds to column 17 and pairs it with 18.)
        {16 * 3 + 4, 16 * 1, v.Word(23, 1) + v.Word(24, 1), v.Word(17, 1) + v.Word(18, 1)},
        // Exactly half a column: the pair straddles the position.
        {16 * 3 + 8, 16 * 1, v.Word(23, 1) + v.Word(24, 1), v.Word(16, 1) + v.Word(17, 1)},
        // Fraction 12 rounds up to the next column alone.
        {16 * 3 + 12, 16 * 1, v.Word(24, 1) * 2, v.Word(16, 1) * 2},
        // A row on its half: rows 1 and 2 pair.
        {16 * 3, 16 * 1 + 8, v.Word(23, 1) + v.Word(23, 2), v.Word(17, 1) + v.Word(17, 2)},
    };
    for (const Case& c : cases) {
        const auto [right, left] = v.Render(SpanFilter::HalfPixel, b, c.r, c.o);
        EXPECT_EQ(right, c.right | span::kOpaque) << c.o << " " << c.r;
        EXPECT_EQ(left, c.left | span::kOpaque) << c.o << " " << c.r;
    }
    // Four words: each pair halved before the rows are added.
    const auto [right, left] = v.Render(SpanFilter::HalfPixel, b, 16 * 2 + 8, 16 * 3 + 8);
    const auto half = [](std::uint32_t a, std::uint32_t c) { return ((a + c) >> 1) & 0x7F7F7F; };
    EXPECT_EQ(right, (half(v.Word(23, 2), v.Word(24, 2)) + half(v.Word(23, 3), v.Word(24, 3))) |
                         span::kOpaque);
    (void)left;
}

TEST(SpanRenderer, BilinearWeighsTheFourNeighboursInSixteenths) {
    TinyView v;
    // Right position 20 + 3.25 columns, 1.75 rows: weights 12/4 across, 4/12 down.
    const auto [right, left] = v.Render(SpanFilter::Bilinear, 16 * 20, 16 * 1 + 12, 16 * 3 + 4);
    for (int shift : {0, 8}) {
        const auto ch = [&](int x, int y) {
            return static_cast<int>((v.Word(x, y) >> shift) & 0x7F);
        };
        const int top = ch(23, 1) * 12 + ch(24, 1) * 4;
        const int bottom = ch(23, 2) * 12 + ch(24, 2) * 4;
        EXPECT_EQ(static_cast<int>((right >> shift) & 0xFF), (top * 4 + bottom * 12) >> 7);
        // The mirrored left position 16.75 takes the weights the other way round.
        const int ltop = ch(16, 1) * 4 + ch(17, 1) * 12;
        const int lbottom = ch(16, 2) * 4 + ch(17, 2) * 12;
        EXPECT_EQ(static_cast<int>((left >> shift) & 0xFF), (ltop * 4 + lbottom * 12) >> 7);
    }
}

TEST_F(RenderFixture, BilinearOfOneColourEqualsNearest) {
    for (int depth : {16, 24, 32}) {
        Start(depth, 240, 160);
        ASSERT_TRUE(engine.PanoLoad(nullptr, 0x8ACF13));
        EXPECT_EQ(engine.panoWidth, kFillPanoWidth);
        engine.PanoTilt(-400, false);
        engine.StillQuality = 0;
        ASSERT_TRUE(engine.PanoRender(FullSize, true));
        const auto nearest = Surface(FullSize);
        for (int level : {1, 2, 7}) {
            engine.StillQuality = level;
            ASSERT_TRUE(engine.PanoRender(FullSize, true));
            EXPECT_TRUE(Surface(FullSize) == nearest) << depth << " level " << level;
        }
        if (depth == 32) {
            EXPECT_EQ(Pixel4(0, 17, 33), PackHalved(0x8A, 0xCF, 0x13) << 1);
        }
    }
}

TEST_F(RenderFixture, DisabledLevelRendersWithTheNextLowerOne) {
    Start(32, 320, 240);
    ASSERT_TRUE(LoadPicture("/p/R.JPG", FakePicture{1500, 400, DitherProofColour}));
    engine.ChooseQualityLadder(32, false);  // no vector unit: 2, 5, 6, 7 disabled
    ASSERT_TRUE(engine.PanoSetupDisplay(nullptr, 320, 240, false));
    EXPECT_TRUE(engine.Ladder()[5].Disabled());
    EXPECT_FALSE(engine.Ladder()[4].Disabled());
    engine.SpinQuality = 4;
    ASSERT_TRUE(engine.PanoSetupDisplay(nullptr, 320, 240, false));
    ASSERT_TRUE(engine.PanoRender(SpinSize, true));
    const auto level4 = Surface(SpinSize);
    engine.SpinQuality = 5;
    ASSERT_TRUE(engine.PanoRender(SpinSize, true));
    EXPECT_TRUE(Surface(SpinSize) == level4);
    EXPECT_EQ(StepDownPastDisabled(engine.Ladder(), 7), 4);
    EXPECT_EQ(StepDownPastDisabled(engine.Ladder(), 2), 1);

    engine.ChooseQualityLadder(32, true);
    ASSERT_TRUE(engine.PanoRender(SpinSize, true));
    EXPECT_FALSE(Surface(SpinSize) == level4);
}

TEST_F(RenderFixture, NothingToRenderDrawsNothing) {
    Start(32, 320, 240);
    EXPECT_FALSE(engine.PanoRender(FullSize, false));  // no panorama
    ASSERT_TRUE(engine.PanoLoad(nullptr, 0x102030));
    EXPECT_TRUE(engine.PanoRender(FullSize, false));
    EXPECT_EQ(display->Presents(FullSize), 1);
    EXPECT_EQ(engine.lastRenderedSize, FullSize);
    EXPECT_TRUE(engine.PanoRender(7, true));  // clamped to the tilt size
    EXPECT_EQ(engine.lastRenderedSize, TiltSize);
    display->SetClient(0, 0);
    engine.PanoSetupDisplay(nullptr, 0, 0, false);
    EXPECT_FALSE(engine.PanoRender(FullSize, false));
    // A surface in another pixel format than the ladder's is never drawn into.
    display->SetClient(320, 240);
    display->SetDepth(16);
    engine.PanoSetupDisplay(nullptr, 320, 240, false);
    EXPECT_FALSE(engine.PanoRender(FullSize, false));
}

// ---- vector forms ----

struct RandomJob {
    std::vector<std::uint32_t> table;
    PanoBuffer buffer;
    std::vector<const std::uint32_t*> src;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t*> dst;
    SpanJob job;

    RandomJob(std::mt19937& rng, int bytes, int W, int H, int w, int h, std::uint32_t heading,
              std::uint32_t maxOffset) {
        buffer.Allocate(H + 16);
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
            // Offsets grow outwards, as a real view's do.
            std::uint32_t o = rng() % 64;
            for (int j = 0; j < hw; ++j) {
                o = std::min<std::uint32_t>(maxOffset, o + static_cast<std::uint32_t>(rng() % 40));
                const std::uint32_t r = rng() % (16u * (H - 1) + 1);
                table[static_cast<std::size_t>(i) * hw + j] = o << 16 | r;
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

TEST(SpanRenderer, VectorFormsEqualTheScalarOnesBitForBit) {
    VectorIsa isas[4];
    const int n = AvailableVectorIsas(isas, 4);
    std::mt19937 rng(1234);
    struct Shape {
        int W, H, w, h;
    } shapes[] = {{4000, 50, 130, 9},
                  {1000, 37, 67, 5},
                  {4095, 20, 2, 3},
                  {3880, 64, 301, 11},
                  // a frame of over 4 MB takes the streaming stores
                  {3880, 64, 1920, 560}};
    int compared = 0;
    for (int k = 1; k < n; ++k) {
        for (int bytes = 2; bytes <= 4; ++bytes) {
            for (int f = 0; f <= 2; ++f) {
                const SpanFilter filter = static_cast<SpanFilter>(f);
                const SpanRenderer vector = FindSpanRenderer(bytes, filter, isas[k]);
                const SpanRenderer scalar = FindSpanRenderer(bytes, filter, VectorIsa::Scalar);
                for (const Shape& s : shapes) {
                    for (std::uint32_t heading : {0u, 8u, 16u * s.W / 2 + 8, 16u * s.W - 8}) {
                        const std::uint32_t seed = rng();
                        std::mt19937 a(seed), b(seed);
                        RandomJob x(a, bytes, s.W, s.H, s.w, s.h, heading, 4u * s.W);
                        RandomJob y(b, bytes, s.W, s.H, s.w, s.h, heading, 4u * s.W);
                        scalar(x.job);
                        vector(y.job);
                        ASSERT_TRUE(x.pixels == y.pixels)
                            << VectorIsaName(isas[k]) << " bytes " << bytes << " filter " << f
                            << " W " << s.W << " w " << s.w << " heading " << heading;
                        ++compared;
                    }
                }
            }
        }
    }
    if (n == 1) GTEST_SKIP() << "no vector unit on this machine";
    EXPECT_GT(compared, 0);
}

// ---- frames drawn in bands ----

TEST(RenderPool, BandsEqualTheOneThreadRenderBitForBit) {
    struct Shape {
        int W, H, w, h;
        std::uint32_t heading;
    } shapes[] = {
        {3880, 64, 1920, 1080, 16u * 1940},      // the common full screen
        {3880, 64, 3840, 2160, 16u * 3880 - 8},  // 4K, wrapping at the seam in some bands
        {1000, 37, 1111, 1001, 8u},              // odd sizes, rows not a multiple of the bands
        {3880, 64, 1000, 1000, 16u * 100},       // under the threshold: drawn in one piece
    };
    std::mt19937 rng(77);
    RenderPool pools[] = {RenderPool(2), RenderPool(3)};
    for (const Shape& s : shapes) {
        for (int bytes = 2; bytes <= 4; ++bytes) {
            RandomJob x(rng, bytes, s.W, s.H, s.w, s.h, s.heading, 4u * s.W);
            for (int f = 0; f <= 2; ++f) {
                const SpanRenderer render =
                    FindSpanRenderer(bytes, static_cast<SpanFilter>(f), BestVectorIsa());
                std::fill(x.pixels.begin(), x.pixels.end(), 0xA5);
                render(x.job);
                const std::vector<std::uint8_t> one = x.pixels;
                for (RenderPool& pool : pools) {
                    std::fill(x.pixels.begin(), x.pixels.end(), 0xA5);
                    pool.Render(render, x.job);
                    ASSERT_TRUE(x.pixels == one) << pool.Threads() << " threads, " << s.w << "x"
                                                 << s.h << " bytes " << bytes << " filter " << f;
                }
            }
        }
    }
}

TEST_F(RenderFixture, EveryLevelDrawsTheSameFrameOnOneThreadAndOnSeveral) {
    // Spinning at each level renders at that level's size: from a quarter of the window
    // (one thread) up to the whole of it (bands).
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        Start(32, w, h);
        engine.ChooseQualityLadder(32, true);
        ASSERT_TRUE(LoadPicture("/p/L.JPG", FakePicture{1600, 500, [](int x, int y) {
                                                            return DitherProofColour(x, y);
                                                        }}));
        engine.PanoTilt(-700, false);
        for (int level = 0; level < 8; ++level) {
            engine.SpinQuality = level;
            ASSERT_TRUE(engine.PanoSetupDisplay(nullptr, w, h, false));
            engine.SetRenderThreads(1);
            ASSERT_TRUE(engine.PanoRender(SpinSize, true));
            const auto one = Surface(SpinSize);
            engine.SetRenderThreads(3);
            // The surface wiped first, so that only a full redraw can match.
            std::vector<std::uint8_t*> rows(static_cast<std::size_t>(display->SurfaceHeight(1)));
            ASSERT_NE(display->LockSurface(SpinSize, rows.data()), nullptr);
            for (std::uint8_t* row : rows)
                std::memset(row, 0, 4u * static_cast<unsigned>(display->SurfaceWidth(1)));
            display->UnlockSurface(SpinSize);
            ASSERT_TRUE(engine.PanoRender(SpinSize, true));
            EXPECT_TRUE(Surface(SpinSize) == one)
                << w << "x" << h << " level " << level << " at " << engine.sizes[SpinSize].width
                << "x" << engine.sizes[SpinSize].height;
        }
    }
}

TEST(SpanRenderer, ScalarWritesEveryPixelOfTheRowsAndNothingElse) {
    for (int bytes = 2; bytes <= 4; ++bytes) {
        for (int f = 0; f <= 2; ++f) {
            std::mt19937 rng(99);
            RandomJob x(rng, bytes, 900, 30, 41, 6, 16 * 450, 4 * 900);
            FindSpanRenderer(bytes, static_cast<SpanFilter>(f), VectorIsa::Scalar)(x.job);
            const int pitch = 41 * bytes + 13;
            for (std::size_t i = 0; i < x.pixels.size(); ++i) {
                const std::size_t at = i >= 3 ? (i - 3) % pitch : pitch;
                const bool inRow =
                    i >= 3 && (i - 3) / pitch < 6 && at < static_cast<std::size_t>(41 * bytes);
                if (!inRow) {
                    ASSERT_EQ(x.pixels[i], 0xA5) << bytes << " " << f << " at " << i;
                }
                // Every 4-byte pixel written is opaque: Qt and the compositors read the
                // fourth byte as alpha.
                if (inRow && bytes == 4 && at % 4 == 3) {
                    ASSERT_EQ(x.pixels[i], 0xFF) << f << " at " << i;
                }
            }
        }
    }
}

// ---- copies ----

TEST_F(RenderFixture, CopiesDrawDirectOnlyAt24BitsAndTheWindowSize) {
    std::vector<std::string> journal;
    Start(24, 512, 384);
    ASSERT_TRUE(engine.PanoLoad(nullptr, 0x204060));
    engine.ViewMarkText = "mark 2002";
    FakeBitmap bitmap(&journal);
    ASSERT_TRUE(engine.PanoRenderToBitmap(bitmap, 512, 384));
    // 7 points at 384 rows; the text 9 x 3 wide and 10 high, two spaces 6 wide.
    const int points = 384 * 7 / 512;
    const int tw = 9 * points / 2, th = points * 3 / 2, sw = 2 * points / 2;
    EXPECT_EQ(journal, (std::vector<std::string>{"format 512x384x3",
                                                 "text " + std::to_string(512 - tw - sw) + "," +
                                                     std::to_string(384 - th * 4 / 3) + " " +
                                                     std::to_string(points) + "pt"}));
    EXPECT_EQ(bitmap.pixels[3 * (100 * 512 + 7)], 0x60);  // blue of the fill colour

    journal.clear();
    FakeBitmap larger(&journal);
    ASSERT_TRUE(engine.PanoRenderToBitmap(larger, 1024, 768));
    EXPECT_EQ(journal.front(), "format 1024x768x3");
    EXPECT_EQ(journal[1], "new");
    EXPECT_EQ(journal[2], "format 512x384x3");
    EXPECT_EQ(journal.back(), "stretch");

    journal.clear();
    engine.screenDepth = 32;
    engine.ChooseQualityLadder(32, true);
    FakeBitmap same(&journal);
    ASSERT_TRUE(engine.PanoRenderToBitmap(same, 512, 384));
    EXPECT_EQ(journal[2], "format 512x384x4");
}

}  // namespace
}  // namespace tourview::test
