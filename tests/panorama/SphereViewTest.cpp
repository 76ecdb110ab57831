// Whole spheres in the engine: a 2:1 picture that its source serves as a sphere is kept
// whole with its pyramid, its view reaches both poles and wraps round, a sphere that cannot
// be held gets a box naming it, none is loaded ahead, and a large frame drawn in bands
// equals the one-thread frame.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "PanoConvert.h"
#include "PanoFixture.h"
#include "PlainPanoSource.h"
#include "RenderPool.h"

namespace tourview::test {
namespace {

constexpr std::uint32_t kSky = 0x2050E0;
constexpr std::uint32_t kGround = 0x20A020;

// A sphere w wide with a sky cap and a ground cap of a sixteenth of its height each, and
// stripes between them.
FakePicture CappedSphere(int w) {
    FakePicture p{w, w / 2, [w](int x, int y) -> std::uint32_t {
                      const int h = w / 2;
                      if (y < h / 16) return kSky;
                      if (y >= h - h / 16) return kGround;
                      return (x / 64) % 2 != 0 ? 0x808080u : 0xE0C060u;
                  }};
    p.sphere = true;
    return p;
}

FakePicture Strip(int w, int h) {
    return FakePicture{w, h, [](int x, int) { return (x / 50) % 2 != 0 ? 0x404040u : 0xC0C0C0u; }};
}

TEST_F(PanoFixture, SphereIsKeptWholeAndItsViewReachesBothPoles) {
    Start(32, 640, 480);
    // Wider than any strip, which would be refused at this width.
    ASSERT_TRUE(LoadPicture("/p/sphere.jpg", CappedSphere(5000)));
    EXPECT_TRUE(boxes.boxes.empty());
    ASSERT_TRUE(engine.IsSphere());
    const SpherePicture& pic = engine.SphereView().picture;
    EXPECT_EQ(pic.Width(), 5000);
    EXPECT_EQ(pic.Height(), 2500);
    EXPECT_EQ(engine.panoWidth, 5000);
    EXPECT_FALSE(engine.buffers[0].Allocated()) << "a sphere needs no strip buffer";
    // The pyramid is built: every word of levels 1 (made as the rows arrive) and 2 (from
    // level 1 after them) averages its block above.
    ASSERT_GE(pic.LevelCount(), 3);
    for (int l = 1; l <= 2; ++l) {
        const SphereLevel& up = pic.Level(l - 1);
        const SphereLevel& lv = pic.Level(l);
        int wrong = 0;
        for (int y = 0; y < lv.height; ++y) {
            const PackedPixel* a = up.Row(2 * y);
            const PackedPixel* b = up.Row(2 * y + 1);
            for (int x = 0; x < lv.width; ++x)
                wrong +=
                    lv.Row(y)[x] != AverageFour(a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1], 32);
        }
        EXPECT_EQ(wrong, 0) << "level " << l;
    }

    // The zoom keeps within the sphere's limits for this window.
    const SphereFovRange range = SphereFovLimits(640, 480, 5000);
    EXPECT_EQ(engine.FovMin, static_cast<int>(std::ceil(range.min * 100)));
    EXPECT_EQ(engine.FovMax, static_cast<int>(std::floor(range.max * 100)));
    while (engine.PanoZoomBy(24, 25)) {
    }
    EXPECT_EQ(engine.FieldOfView, engine.FovMin);
    EXPECT_EQ(engine.ZoomLimitState(), 1);
    while (engine.PanoZoomBy(25, 24)) {
    }
    EXPECT_EQ(engine.FieldOfView, engine.FovMax);
    EXPECT_EQ(engine.ZoomLimitState(), 2);
    ASSERT_TRUE(engine.PanoSetZoom(6000));

    // At the horizon the middle of the view is neither sky nor ground.
    ASSERT_TRUE(engine.PanoRender(FullSize, true));
    EXPECT_NE(Pixel4(FullSize, 320, 240), kSky);
    EXPECT_NE(Pixel4(FullSize, 320, 240), kGround);

    struct Pole {
        const char* name;
        int angle;  // hundredths of a degree; negative tilts up
        std::uint32_t centre;
        int limitState;
    } poles[] = {{"zenith", -9000, kSky, 2}, {"nadir", 18000, kGround, 1}};
    for (const Pole& p : poles) {
        SCOPED_TRACE(p.name);
        // Tilting stops at the pole exactly, and further tilting changes nothing.
        EXPECT_TRUE(engine.PanoTilt(p.angle, false));
        EXPECT_EQ(engine.Tilt, p.angle < 0 ? engine.TiltMin : engine.TiltMax);
        EXPECT_EQ(engine.TiltLimitState, p.limitState);
        EXPECT_FALSE(engine.PanoTilt(p.angle, false));
        for (int s : {FullSize, SpinSize, TiltSize}) {
            ASSERT_TRUE(engine.PanoRender(s, true)) << s;
            const PanoSizeState& size = engine.sizes[s];
            EXPECT_EQ(Pixel4(s, size.width / 2, size.height / 2), p.centre) << s;
        }
    }
}

TEST_F(PanoFixture, A16BitSphereWiderThanAStripIsDitheredWithoutCarries) {
    Start(16, 640, 480);
    // Mid grey: 128 plus any draw of 1..7 is 16 in each 5-bit field; a draw from outside
    // the dither table would overflow into the gaps.
    FakePicture grey{4200, 2100, [](int, int) { return 0x808080u; }};
    grey.sphere = true;
    ASSERT_TRUE(LoadPicture("/p/grey.jpg", grey));
    const SphereLevel& l0 = engine.SphereView().picture.Level(0);
    const PackedPixel expected = 16u | 16u << 11 | 16u << 23;
    int wrong = 0;
    for (int y = 0; y < l0.height; y += 7)
        for (int x = 0; x < l0.width; ++x)
            wrong += l0.Row(y)[x] != expected;
    EXPECT_EQ(wrong, 0);
}

TEST_F(PanoFixture, ACopyOfASphereViewShowsWhatTheWindowShows) {
    Start(24, 640, 480);
    ASSERT_TRUE(LoadPicture("/p/sphere.jpg", CappedSphere(2048)));
    ASSERT_TRUE(engine.PanoTilt(18000, false));  // straight down
    std::vector<std::string> journal;
    FakeBitmap bitmap(&journal);
    ASSERT_TRUE(engine.PanoRenderToBitmap(bitmap, 640, 480));
    ASSERT_EQ(bitmap.bytes, 3);
    const std::uint8_t* p = bitmap.Row(240) + 3 * 320;  // blue, green, red
    EXPECT_EQ(static_cast<std::uint32_t>(p[2]) << 16 | p[1] << 8 | p[0], kGround);
}

TEST_F(PanoFixture, SphereHeadingWrapsAndAStripAfterItIsDrawnAsBefore) {
    Start(32, 640, 480);
    ASSERT_TRUE(LoadPicture("/p/sphere.jpg", CappedSphere(2048)));
    const int turn = 16 * 2048;
    // Across the seam either way the heading stays within one turn, and draws.
    for (int angle : {-500, 500}) {
        engine.Heading = angle < 0 ? 0 : turn - 8;
        engine.PanoTurn(angle, false);
        EXPECT_GE(engine.Heading, 0) << angle;
        EXPECT_LT(engine.Heading, turn) << angle;
        EXPECT_NE(engine.Heading, angle < 0 ? 0 : turn - 8) << angle;
        EXPECT_TRUE(engine.PanoRender(FullSize, true)) << angle;
    }

    ASSERT_TRUE(LoadPicture("/p/strip.jpg", Strip(3000, 900)));
    EXPECT_FALSE(engine.IsSphere());
    EXPECT_FALSE(engine.SphereLoaded()) << "the sphere's memory is given back";
    EXPECT_EQ(engine.panoHeight, 900);
    // The strip's own tilt limits, inside the picture.
    EXPECT_GT(engine.TiltMin, 0);
    EXPECT_LT(engine.TiltMax, 16 * 900);
    ASSERT_TRUE(engine.PanoRender(FullSize, true));
    const std::uint32_t c = Pixel4(FullSize, 320, 240);
    EXPECT_TRUE(c == 0x404040u || c == 0xC0C0C0u) << std::hex << c;

    // And a sphere again.
    ASSERT_TRUE(LoadPicture("/p/sphere2.jpg", CappedSphere(1024)));
    EXPECT_TRUE(engine.IsSphere());
    EXPECT_EQ(engine.TiltMin, -8);
    EXPECT_EQ(engine.TiltMax, 16 * 512 - 8);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SPHERE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SPHERE_SANITIZED 1
#endif
#endif

TEST_F(PanoFixture, ASphereThatCannotBeHeldGetsABoxNamingTheFileItsSizeAndTheLimit) {
    Start(32, 640, 480);
    struct Case {
        const char* name;
        int width;
        bool tightMemory;
        const char* text;
    } cases[] = {
        {"/p/huge.jpg", 20000, false,
         "File /p/huge.jpg not read - The panorama is 20000 x 10000 pixels; a full-sphere "
         "panorama can be at most 16384 x 8192 pixels."},
        {"/p/big.jpg", 16384, true,
         "File /p/big.jpg not read - There is not enough memory for the panorama of 16384 x "
         "8192 pixels: it needs 683 MB (the largest full-sphere panorama, 16384 x 8192 pixels, "
         "needs 683 MB)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef SPHERE_SANITIZED
        if (c.tightMemory) continue;  // the sanitizers reserve address space of their own
#endif
        boxes.boxes.clear();
        boxes.answers = {MsgResult::Retry, MsgResult::Cancel};
        const int ends = services.endPrograms;
        services.source.files[c.name] = CappedSphere(c.width);
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
        if (c.tightMemory) {
            // Room for what the process has and a little more, far below the sphere.
            rlimit tight = old;
            unsigned long pages = 0;
            FILE* f = std::fopen("/proc/self/statm", "r");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fscanf(f, "%lu", &pages), 1);
            std::fclose(f);
            tight.rlim_cur = pages * 4096ull + (256ull << 20);
            if (old.rlim_cur != RLIM_INFINITY && old.rlim_cur < tight.rlim_cur) tight = old;
            ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
        }
        const bool loaded = engine.PanoLoad(c.name);
        setrlimit(RLIMIT_AS, &old);
        EXPECT_FALSE(loaded);
        EXPECT_EQ(services.source.rowsRead, 0) << "refused before a row is decoded";
        // Retry tries again and is refused again; Cancel ends the program.
        ASSERT_EQ(boxes.boxes.size(), 2u);
        for (const auto& box : boxes.boxes) {
            EXPECT_EQ(box.caption, "Rondavue Demo Error");
            EXPECT_EQ(box.text, c.text);
            EXPECT_EQ(box.buttons, MsgButtons::RetryCancel);
        }
        EXPECT_EQ(services.endPrograms, ends + 1);
        EXPECT_EQ(engine.panoWidth, 0);
        EXPECT_FALSE(engine.IsSphere());
        EXPECT_FALSE(engine.PanoRender(FullSize, true));
    }
}

TEST_F(PanoFixture, ASphereIsNeverLoadedAheadButLoadsWhenItsViewIsShown) {
    Start(32, 640, 480);
    ASSERT_TRUE(LoadPicture("/p/strip.jpg", Strip(3000, 900)));
    engine.engineStarted = true;
    const std::string path = services.ViewPath(4);
    services.source.files[path] = CappedSphere(1024);
    engine.PanoPreload(4);
    services.ProcessPendingUiWork();
    EXPECT_EQ(engine.PanoPreloadingIndex, -1);
    EXPECT_EQ(engine.PanoPreloadedIndex, -1);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(services.source.rowsRead, 900) << "only the strip's rows were read";
    EXPECT_FALSE(engine.IsSphere());
    EXPECT_EQ(engine.panoWidth, 3000);

    ASSERT_TRUE(engine.PanoLoad(path.c_str(), 0, 4));
    EXPECT_TRUE(engine.IsSphere());
    EXPECT_EQ(engine.panoWidth, 1024);
}

TEST_F(PanoFixture, ALargeSphereShowsCoarseFirstAndItsFullDetailAfter) {
    Start(32, 640, 480);
    engine.coarseFirstWidth = 4096;
    int details = 0;
    engine.onSphereDetail = [&] { ++details; };
    FakePicture big = CappedSphere(4096);
    big.scalable = true;
    ASSERT_TRUE(LoadPicture("/p/big.jpg", big));
    // The first view comes from a half-size decode (about 2048 wide)...
    ASSERT_TRUE(engine.IsSphere());
    EXPECT_EQ(engine.SphereView().picture.Width(), 2048);
    EXPECT_EQ(engine.panoWidth, 4096);
    EXPECT_TRUE(engine.SphereDetailLoading());
    EXPECT_EQ(services.workers, 1);
    ASSERT_TRUE(engine.PanoTilt(-9000, false));
    ASSERT_TRUE(engine.PanoRender(FullSize, true));
    EXPECT_EQ(Pixel4(FullSize, 320, 240), kSky);
    EXPECT_EQ(details, 0);

    // ...and the worker's full picture takes its place at the completion, within the bound.
    services.ProcessPendingUiWork();
    EXPECT_EQ(details, 1);
    EXPECT_FALSE(engine.SphereDetailLoading());
    const SpherePicture& pic = engine.SphereView().picture;
    EXPECT_EQ(pic.Width(), 4096);
    EXPECT_EQ(pic.Height(), 2048);
    EXPECT_LE(pic.Bytes(), 3u * 4096u * 2048u * 4u / 2u);
    ASSERT_TRUE(engine.PanoRender(FullSize, true));
    EXPECT_EQ(Pixel4(FullSize, 320, 240), kSky);
    EXPECT_EQ(services.pauses, services.resumes);
    EXPECT_TRUE(boxes.boxes.empty());

    // A full picture that fails to read leaves the coarse view up with the file's box.
    big.failRow = 1500;  // past the coarse picture's rows
    boxes.answers = {MsgResult::Cancel};
    ASSERT_TRUE(LoadPicture("/p/damaged.jpg", big));
    EXPECT_EQ(engine.SphereView().picture.Width(), 2048);
    services.ProcessPendingUiWork();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text,
              "File /p/damaged.jpg not read - connect/switch on network or insert DVD/CD, then "
              "retry");
    EXPECT_EQ(services.endPrograms, 1);
    EXPECT_EQ(details, 1);
}

TEST(SphereRenderPool, BandsEqualTheOneThreadFrame) {
    SpherePanorama pano;
    ASSERT_EQ(pano.picture.Allocate(1024, 512, 32), SphereError::None);
    for (int y = 0; y < 512; ++y) {
        PackedPixel* row = pano.picture.Row(y);
        for (int x = 0; x < 1024; ++x)
            row[x] = PackHalved((x * 5) & 0xFF, (y * 3) & 0xFF, (x ^ y) & 0xFF);
    }
    pano.picture.BuildPyramid();
    pano.tilt = 55;
    pano.fov = 100;
    pano.heading = 170;
    constexpr int w = 1280, h = 1024;  // above the pool's threshold
    std::vector<std::uint8_t> one(4u * w * h), banded(4u * w * h, 0xAB);
    std::vector<std::uint8_t*> oneRows(h), bandedRows(h);
    for (int y = 0; y < h; ++y) {
        oneRows[y] = one.data() + 4u * w * y;
        bandedRows[y] = banded.data() + 4u * w * y;
    }
    SphereJob job;
    ASSERT_TRUE(PrepareSphereJob(pano, 0, w, h, oneRows.data(), &job));
    const SphereRenderer render = FindSphereRenderer(4, SpanFilter::Bilinear, BestVectorIsa());
    ASSERT_NE(render, nullptr);
    render(job);
    job.dstRows = bandedRows.data();
    RenderPool pool(4);
    ASSERT_EQ(pool.Threads(), 4);
    pool.Render(render, job);
    EXPECT_TRUE(one == banded);
}

// An author's JPEG opened for the viewer: exactly 2:1 is served whole as a sphere, a
// picture a pixel off 2:1 (or any, for a source that does not keep spheres) as the strip
// cut from it, and one too large for a sphere is named with its size and the limit.
TEST(PlainSphereSource, ServesAnExactTwoToOnePictureWholeAndOthersAsStrips) {
    TempDir dir;
    const auto write = [&](const std::string& name, int w, int h) {
        RgbPicture pic{w, h, std::vector<std::uint8_t>(3u * w * h)};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Caps within 6 degrees of the poles, beyond any strip's band.
                const std::uint32_t c = y < h / 32 ? kSky : y >= h - h / 32 ? kGround : 0x808080;
                std::uint8_t* p = pic.rgb.data() + 3u * (static_cast<std::size_t>(y) * w + x);
                p[0] = static_cast<std::uint8_t>(c >> 16);
                p[1] = static_cast<std::uint8_t>(c >> 8);
                p[2] = static_cast<std::uint8_t>(c);
            }
        std::string jpeg;
        EXPECT_TRUE(EncodePlainJpeg(pic, 95, jpeg));
        dir.Write(name, jpeg);
        return jpeg;
    };
    struct Case {
        const char* name;
        int w, h;
        bool keep;
        bool sphere;
    } cases[] = {{"exact.jpg", 1024, 512, true, true},
                 {"off.jpg", 1026, 512, true, false},
                 {"strips.jpg", 1024, 512, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.name, c.w, c.h);
        EXPECT_EQ(PlainPanoramaProblem(dir.File(c.name), c.keep), "");
        PlainPanoSource source;
        source.SetKeepSpheres(c.keep);
        ASSERT_TRUE(source.Open(dir.File(c.name)));
        ASSERT_TRUE(source.Begin());
        EXPECT_EQ(source.IsSphere(), c.sphere);
        if (c.sphere) {
            EXPECT_EQ(source.ImageWidth(), c.w);
            EXPECT_EQ(source.ImageHeight(), c.h);
        } else {
            EXPECT_LT(source.ImageHeight(), c.h) << "the strip is a band of latitudes";
        }
        std::vector<std::uint8_t> row(3u * source.ImageWidth() + 32);
        int rows = 0;
        std::uint8_t first[3] = {};
        while (rows < source.ImageHeight() && source.ReadRow(row.data())) {
            if (rows == 0) std::copy(row.begin(), row.begin() + 3, first);
            ++rows;
        }
        EXPECT_EQ(rows, source.ImageHeight());
        EXPECT_TRUE(source.End(true));
        source.Close();
        // The sphere's top row is its sky; a strip's starts below it.
        const int blue = first[2];
        if (c.sphere) {
            EXPECT_GT(blue, 0xC0);
        } else {
            EXPECT_LT(blue, 0xC0);
        }
    }

    // A sphere cut short is found out, as a strip is, though checked at an eighth of its size.
    const std::string whole = dir.Read("exact.jpg");
    dir.Write("cut.jpg", whole.substr(0, whole.size() / 2));
    EXPECT_EQ(PlainPanoramaProblem(dir.File("cut.jpg"), true),
              "cut short: the file ends before the picture does");

    // A header that claims 20000 x 10000 is refused before anything is decoded.
    std::string jpeg = write("huge.jpg", 64, 32);
    const std::size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    const auto put16 = [&](std::size_t at, int v) {
        jpeg[at] = static_cast<char>(v >> 8);
        jpeg[at + 1] = static_cast<char>(v & 0xFF);
    };
    put16(sof + 5, 10000);
    put16(sof + 7, 20000);
    dir.Write("huge.jpg", jpeg);
    EXPECT_EQ(PlainPanoramaProblem(dir.File("huge.jpg"), true),
              "20000 x 10000 is larger than the viewer takes (a full sphere at most 16384 x 8192)");
}

}  // namespace
}  // namespace tourview::test
