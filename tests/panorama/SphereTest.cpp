// Full-sphere panoramas: the picture's refusals and pyramid, the view tables against exact
// rays, the views against a pinhole camera, the seam and the poles, and the vector
// renderers against the scalar ones.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "SphereRenderers.h"

namespace tourview::test {
namespace {

constexpr double kPi = std::numbers::pi;

// A surface of w x h pixels of `bytes` bytes with its row addresses.
struct Surface {
    int w, h, bytes;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t*> rows;

    Surface(int width, int height, int b)
        : w(width),
          h(height),
          bytes(b),
          pixels(static_cast<std::size_t>(width) * height * b, 0xCD),
          rows(height) {
        for (int i = 0; i < h; ++i)
            rows[i] = pixels.data() + static_cast<std::size_t>(i) * w * bytes;
    }
    std::uint32_t At(int x, int y) const {
        std::uint32_t v = 0;
        std::memcpy(&v, rows[y] + x * bytes, bytes);
        return v;
    }
};

QualityLevel Quality(SpanFilter filter, int bytes) {
    return MakeQualityLevel(filter, 4, bytes, filter == SpanFilter::Bilinear);
}

// Fills a picture's level 0 with colour(longitude, latitude) in degrees at each pixel's
// centre and builds its pyramid.
template <typename Colour>
void FillSphere(SpherePicture& pic, Colour colour) {
    for (int y = 0; y < pic.Height(); ++y) {
        const double lat = 90 - (y + 0.5) * 180.0 / pic.Height();
        for (int x = 0; x < pic.Width(); ++x) {
            const double lon = (x + 0.5) * 360.0 / pic.Width() - 180;
            pic.Row(y)[x] = colour(x, y, lon, lat);
        }
    }
    pic.BuildPyramid();
}

// ---- the picture ----

TEST(SpherePicture, RefusesSizesItCannotHoldWithAMessageNamingSizeAndLimit) {
    struct Case {
        int w, h;
        SphereError error;
        const char* message;
    } cases[] = {
        {16385, 8192, SphereError::TooLarge,
         "The panorama is 16385 x 8192 pixels; a full-sphere panorama can be at most 16384 x "
         "8192 pixels."},
        {20000, 10000, SphereError::TooLarge,
         "The panorama is 20000 x 10000 pixels; a full-sphere panorama can be at most 16384 x "
         "8192 pixels."},
        {16384, 8193, SphereError::TooLarge,
         "The panorama is 16384 x 8193 pixels; a full-sphere panorama can be at most 16384 x "
         "8192 pixels."},
        {8, 4, SphereError::TooSmall,
         "The panorama is 8 x 4 pixels; a full-sphere panorama needs at least 16 x 8 pixels."},
        {0, 0, SphereError::TooSmall,
         "The panorama is 0 x 0 pixels; a full-sphere panorama needs at least 16 x 8 pixels."},
    };
    for (const Case& c : cases) {
        SpherePicture pic;
        ASSERT_EQ(pic.Allocate(64, 32, 32), SphereError::None);
        EXPECT_EQ(pic.Allocate(c.w, c.h, 32), c.error) << c.w << " x " << c.h;
        EXPECT_EQ(pic.Message(), c.message);
        EXPECT_FALSE(pic.Allocated()) << "a refusal keeps nothing of the earlier picture";
        EXPECT_EQ(pic.Bytes(), 0u);
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SPHERE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SPHERE_SANITIZED 1
#endif
#endif

TEST(SpherePicture, RefusedMemoryIsAnErrorWithTheSizeAndWhatItNeeds) {
#ifdef SPHERE_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#else
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    // Room for what the process has and a little more, far below the picture's 1.3 GB.
    rlimit tight = old;
    tight.rlim_cur = 512ull << 20;
    std::string usage;
    {
        FILE* f = std::fopen("/proc/self/statm", "r");
        unsigned long pages = 0;
        if (f != nullptr && std::fscanf(f, "%lu", &pages) == 1)
            tight.rlim_cur = pages * 4096ull + (256ull << 20);
        if (f != nullptr) std::fclose(f);
    }
    if (old.rlim_cur != RLIM_INFINITY && old.rlim_cur < tight.rlim_cur) tight = old;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    SpherePicture pic;
    const SphereError error = pic.Allocate(16384, 8192, 32);
    setrlimit(RLIMIT_AS, &old);
    EXPECT_EQ(error, SphereError::NoMemory);
    EXPECT_FALSE(pic.Allocated());
    EXPECT_EQ(pic.Message(),
              "There is not enough memory for the panorama of 16384 x 8192 pixels: it needs "
              "683 MB (the largest full-sphere panorama, 16384 x 8192 pixels, needs 683 MB).");
#endif
}

TEST(SpherePicture, WholePyramidStaysWithinOneAndAHalfTimesThePicture) {
    struct Case {
        int w, h, levels;
    } cases[] = {{16384, 8192, 9}, {12288, 6144, 8}, {6080, 3040, 6},
                 {1024, 512, 5},   {16, 8, 1},       {100, 50, 1}};
    for (const Case& c : cases) {
        const std::size_t bytes = SpherePicture::BytesFor(c.w, c.h);
        EXPECT_GT(bytes, static_cast<std::size_t>(c.w) * c.h * 4);
        if (c.w >= 64) {
            EXPECT_LE(bytes * 2, static_cast<std::size_t>(c.w) * c.h * 4 * 3) << c.w;
        }
        EXPECT_EQ(SpherePicture::LevelsFor(c.w, c.h), c.levels) << c.w;
    }
    SpherePicture pic;
    ASSERT_EQ(pic.Allocate(6080, 3040, 32), SphereError::None);
    EXPECT_EQ(pic.Bytes(), SpherePicture::BytesFor(6080, 3040));
    EXPECT_EQ(pic.LevelCount(), 6);
    EXPECT_EQ(pic.Level(5).width, 190);
    EXPECT_EQ(pic.Level(5).height, 95);
}

// Each level's channel against the mean of its block of level-0 channels; repeated rounding
// of 2 x 2 means may drift by half a step per level.
TEST(SpherePicture, LevelsAreAreaAveragesOfTheFullPicture) {
    for (int depth : {32, 16}) {
        SpherePicture pic;
        ASSERT_EQ(pic.Allocate(256, 128, depth), SphereError::None);
        std::mt19937 rng(depth);
        const int shift[3] = {0, depth == 16 ? 11 : 8, depth == 16 ? 23 : 16};
        const std::uint32_t mask = depth == 16 ? 31 : 127;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 256; ++x) {
                const int r = static_cast<int>(rng() % 256), g = static_cast<int>(rng() % 256),
                          b = static_cast<int>(rng() % 256);
                pic.Row(y)[x] = depth == 16 ? PackSpreadDithered(r, g, b) : PackHalved(r, g, b);
            }
        pic.BuildPyramid();
        ASSERT_EQ(pic.LevelCount(), 3);
        const SphereLevel& top = pic.Level(0);
        for (int l = 0; l < pic.LevelCount(); ++l) {
            const SphereLevel& lv = pic.Level(l);
            const int n = 1 << l;
            for (int y = 0; y < lv.height; ++y) {
                for (int x = 0; x < lv.width; ++x) {
                    for (int ch = 0; ch < 3; ++ch) {
                        double sum = 0;
                        for (int dy = 0; dy < n; ++dy)
                            for (int dx = 0; dx < n; ++dx)
                                sum += (top.Row(y * n + dy)[x * n + dx] >> shift[ch]) & mask;
                        const double mean = sum / (n * n);
                        const double got = (lv.Row(y)[x] >> shift[ch]) & mask;
                        ASSERT_NEAR(got, mean, 0.5 * l + 0.01)
                            << "depth " << depth << " level " << l << " at " << x << "," << y;
                    }
                }
                // The seam word repeats the row's first word for two-column filters.
                ASSERT_EQ(lv.Row(y)[lv.width], lv.Row(y)[0]);
            }
            // Beyond each pole lies the first or last row turned half way round.
            for (int x = 0; x <= lv.width; ++x) {
                const int turned = (x + lv.width / 2) % lv.width;
                ASSERT_EQ(lv.Row(-1)[x], lv.Row(0)[turned]) << "level " << l << " x " << x;
                ASSERT_EQ(lv.Row(lv.height)[x], lv.Row(lv.height - 1)[turned])
                    << "level " << l << " x " << x;
            }
            // No channel spills into its neighbour's bits.
            const std::uint32_t form = depth == 16 ? kSpreadMask : kHalvedMask;
            EXPECT_EQ(lv.Row(lv.height / 2)[lv.width / 3] & ~form, 0u);
        }
    }
}

// Each word of a level is AverageFour of its block above, whatever path made it: widths
// whose rows leave words over after groups of four, any bits in the words, both forms.
TEST(SpherePicture, LevelsAreTheirBlocksAverageFourWordForWord) {
    for (int depth : {32, 16}) {
        SpherePicture pic;
        ASSERT_EQ(pic.Allocate(268, 134, depth), SphereError::None);
        ASSERT_EQ(pic.LevelCount(), 2);  // 268 and 134 wide: two words over in each row
        std::mt19937 rng(depth + 1);
        const std::uint32_t form = depth == 16 ? kSpreadMask : kHalvedMask;
        for (int y = 0; y < 134; ++y)
            for (int x = 0; x < 268; ++x)
                pic.Row(y)[x] = rng() & form;
        pic.BuildPyramid();
        for (int l = 1; l < pic.LevelCount(); ++l) {
            const SphereLevel& up = pic.Level(l - 1);
            const SphereLevel& lv = pic.Level(l);
            for (int y = 0; y < lv.height; ++y) {
                const PackedPixel* a = up.Row(2 * y);
                const PackedPixel* b = up.Row(2 * y + 1);
                for (int x = 0; x < lv.width; ++x)
                    ASSERT_EQ(lv.Row(y)[x],
                              AverageFour(a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1], depth))
                        << "depth " << depth << " level " << l << " at " << x << "," << y;
            }
        }
    }
}

// ---- tables and levels ----

// Every entry against the exact ray in double precision, on the widest picture, where a
// sixteenth column is smallest: the fast arctangents and the cubic segments stay within
// rounding.
TEST(SphereTable, EntriesMatchExactRaysWithinASixteenth) {
    const int lw = 16384, lh = 8192;
    struct Case {
        int w, h;
        double tilt, fov;
    } cases[] = {{640, 360, 0, 60},  {640, 360, 45, 90},  {640, 360, -45, 40},
                 {640, 360, 89, 70}, {640, 360, -89, 70}, {641, 361, 90, 100},
                 {640, 360, -90, 8}, {400, 800, 30, 150}, {2, 1, 10, 30}};
    for (const Case& c : cases) {
        SphereTable t;
        ASSERT_TRUE(t.Build(c.w, c.h, c.tilt, c.fov, 0, lw, lh));
        const double focal = SphereFocal(c.h, c.fov);
        const int hw = c.w / 2;
        double worstCol = 0, worstRow = 0;
        for (int i = 0; i < c.h; ++i) {
            for (int j = 0; j < hw; ++j) {
                double lon, lat;
                SphereRay(j + 0.5, i + 0.5 - 0.5 * c.h, c.tilt, focal, &lon, &lat);
                const double col = lon * 16 * lw / (2 * kPi);
                // From the centre of the row above row 0, up to the poles.
                const double row =
                    std::clamp(16.0 * lh / 2 - 8 - lat * 16 * lh / kPi, -8.0, 16.0 * (lh - 1) + 8) +
                    kSphereRowBias;
                const std::size_t k = static_cast<std::size_t>(i) * hw + j;
                worstCol = std::max(worstCol, std::fabs(t.offsets[k] - col));
                worstRow = std::max(worstRow, std::fabs(t.rows[k] - row));
            }
        }
        // Rounding gives half a sixteenth; the approximations add a thirtieth at most.
        EXPECT_LT(worstCol, 0.55) << c.w << "x" << c.h << " tilt " << c.tilt << " fov " << c.fov;
        EXPECT_LT(worstRow, 0.55) << c.w << "x" << c.h << " tilt " << c.tilt << " fov " << c.fov;
    }
    SphereTable t;
    EXPECT_FALSE(t.Build(640, 360, 90.5, 60, 0, lw, lh)) << "beyond straight up";
    EXPECT_FALSE(t.Build(640, 360, 0, 180, 0, lw, lh));
    EXPECT_FALSE(t.Build(1, 360, 0, 60, 0, lw, lh));
}

TEST(SphereTable, LevelFollowsTheViewsScaleAndLimitsSpanWideToMagnified) {
    SpherePicture pic;
    ASSERT_EQ(pic.Allocate(12288, 6144, 32), SphereError::None);
    const SphereFovRange r = SphereFovLimits(1920, 1080, 12288);
    // At least 110 degrees across at the widest.
    const double across = 2 * std::atan(std::tan(r.max * kPi / 360) * 1920 / 1080) * 180 / kPi;
    EXPECT_GE(across, 110);
    // At the narrowest a picture pixel covers two view pixels at the centre.
    EXPECT_NEAR(SphereFocal(1080, r.min) * 2 * kPi / 12288, 2.0, 1e-9);
    struct Case {
        int h;
        double fov;
        int level;
    } cases[] = {{1080, 60, 1},     // 12K on a 1080-line screen: about two picture pixels to one
                 {1080, r.min, 0},  // magnified
                 {1080, 20, 0},    {1080, 120, 3}, {270, 60, 3}, {2, 60, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(SphereLevelFor(pic, c.h, c.fov), c.level) << c.h << " " << c.fov;
}

// ---- views ----

// An independent pinhole camera: heading about the vertical axis, tilt about the camera's
// horizontal one. The ray through a view point (x right, y down from the centre), as
// longitude and latitude in degrees.
struct Pinhole {
    double right[3], up[3], fwd[3], focal;

    Pinhole(double headingDeg, double tiltDeg, double f) : focal(f) {
        const double h = headingDeg * kPi / 180, t = tiltDeg * kPi / 180;
        const double fw[3] = {std::cos(t) * std::sin(h), std::cos(t) * std::cos(h), std::sin(t)};
        const double rt[3] = {std::cos(h), -std::sin(h), 0};
        for (int k = 0; k < 3; ++k) {
            fwd[k] = fw[k];
            right[k] = rt[k];
        }
        up[0] = rt[1] * fw[2] - rt[2] * fw[1];
        up[1] = rt[2] * fw[0] - rt[0] * fw[2];
        up[2] = rt[0] * fw[1] - rt[1] * fw[0];
    }
    void Ray(double x, double y, double* lonDeg, double* latDeg) const {
        double d[3];
        for (int k = 0; k < 3; ++k)
            d[k] = x * right[k] - y * up[k] + focal * fwd[k];
        *lonDeg = std::atan2(d[0], d[1]) * 180 / kPi;
        *latDeg = std::atan2(d[2], std::hypot(d[0], d[1])) * 180 / kPi;
    }
};

// A sphere whose every level's pixels carry their own column, row and level, drawn
// nearest: every view pixel names the picture pixel it shows, which must be the one the
// pinhole camera's ray through that pixel meets on that level (within rounding), at the
// horizon, at 45 degrees, near and at the poles and across the seam. At about one picture
// pixel to a view pixel, meridians and parallels so land within a pixel of where they
// belong; near the poles, where the columns crowd, pixels move to coarser levels.
TEST(SphereView, EveryPixelShowsWhatAPinholeCameraSeesThere) {
    const int W = 512, H = 256;
    SpherePanorama pano;
    ASSERT_EQ(pano.picture.Allocate(W, H, 32), SphereError::None);
    ASSERT_EQ(pano.picture.LevelCount(), 4);
    // Column in bits 0..8, row in 9..16, level in 17..19: within the halved form's 21 bits.
    for (int k = 0; k < pano.picture.LevelCount(); ++k) {
        const SphereLevel& l = pano.picture.Level(k);
        for (int y = -1; y <= l.height; ++y) {
            for (int x = 0; x <= l.width; ++x) {
                // Beyond a pole, the row at the pole half a turn round.
                const bool beyond = y < 0 || y == l.height;
                const int col = (x + (beyond ? l.width / 2 : 0)) % l.width;
                const int row = std::clamp(y, 0, l.height - 1);
                const std::uint32_t v = static_cast<std::uint32_t>(col) |
                                        static_cast<std::uint32_t>(row) << 9 |
                                        static_cast<std::uint32_t>(k) << 17;
                l.Row(y)[x] = (v & 0x7F) | ((v >> 7) & 0x7F) << 8 | ((v >> 14) & 0x7F) << 16;
            }
        }
    }
    const int w = 320, h = 240;
    int coarser = 0;
    for (double tilt : {0.0, 45.0, -45.0, 89.0, -89.0, 90.0, -90.0}) {
        for (double heading : {0.0, 137.3, 179.9, -90.0}) {
            pano.heading = heading;
            pano.tilt = tilt;
            pano.fov = 90;
            Surface s(w, h, 4);
            ASSERT_TRUE(RenderSphere(pano, 0, w, h, s.rows.data(), Quality(SpanFilter::Nearest, 4),
                                     VectorIsa::Scalar));
            ASSERT_EQ(pano.tables[0].level, 0);
            const Pinhole cam(heading, tilt, SphereFocal(h, 90));
            double worstCol = 0, worstRow = 0;
            for (int i = 0; i < h; ++i) {
                for (int j = 0; j < w; ++j) {
                    const std::uint32_t p = (s.At(j, i) & 0xFFFFFF) >> 1;
                    const std::uint32_t v =
                        (p & 0x7F) | ((p >> 8) & 0x7F) << 7 | ((p >> 16) & 0x7F) << 14;
                    const int col = static_cast<int>(v & 511),
                              row = static_cast<int>((v >> 9) & 255);
                    const int k = static_cast<int>(v >> 17);
                    ASSERT_LT(k, 4);
                    coarser += k > 0;
                    const int lw = W >> k, lh = H >> k;
                    double lon, lat;
                    cam.Ray(j + 0.5 - w / 2.0, i + 0.5 - h / 2.0, &lon, &lat);
                    const double wantCol = (lon + 180) / 360 * lw - 0.5;
                    const double wantRow = std::clamp((90 - lat) / 180 * lh - 0.5, 0.0, lh - 1.0);
                    double dc = col - wantCol;
                    dc -= lw * std::floor(dc / lw + 0.5);  // columns wrap
                    worstCol = std::max(worstCol, std::fabs(dc));
                    worstRow = std::max(worstRow, std::fabs(row - wantRow));
                }
            }
            // The nearest pixel is half a pixel away at most; a little more at a boundary
            // where the table's sixteenths round the other way.
            EXPECT_LT(worstCol, 0.57) << "tilt " << tilt << " heading " << heading;
            EXPECT_LT(worstRow, 0.57) << "tilt " << tilt << " heading " << heading;
        }
    }
    EXPECT_GT(coarser, 0) << "the poles' crowded columns take coarser levels";
}

// Smooth colours of the direction in space: any seam, gap or pinch shows as a jump between
// neighbouring view pixels; a sound view changes by a level or two per pixel at most.
TEST(SphereView, NoSeamAtTheDatelineOrThePoles) {
    for (int depth : {32, 16}) {
        SpherePanorama pano;
        ASSERT_EQ(pano.picture.Allocate(2048, 1024, depth), SphereError::None);
        FillSphere(pano.picture, [depth](int, int, double lon, double lat) {
            const double lo = lon * kPi / 180, la = lat * kPi / 180;
            const int r = static_cast<int>(128 + 100 * std::cos(la) * std::sin(lo));
            const int g = static_cast<int>(128 + 100 * std::cos(la) * std::cos(lo));
            const int b = static_cast<int>(128 + 100 * std::sin(la));
            // Multiples of 8 survive the 16-bit form's five bits unchanged.
            return depth == 16 ? PackSpreadDithered(r & ~7, g & ~7, b & ~7) : PackHalved(r, g, b);
        });
        const int bytes = depth == 16 ? 2 : 4;
        struct View {
            double heading, tilt, fov;
        } views[] = {{180, 0, 60},  {-180, 30, 20}, {179.99, -20, 4}, {0, 90, 90},
                     {77, -90, 90}, {180, 88, 30},  {180, -89.5, 10}};
        for (const View& v : views) {
            for (int f = 0; f <= 2; ++f) {
                pano.heading = v.heading;
                pano.tilt = v.tilt;
                pano.fov = v.fov;
                Surface s(300, 200, bytes);
                ASSERT_TRUE(RenderSphere(pano, 0, 300, 200, s.rows.data(),
                                         Quality(static_cast<SpanFilter>(f), bytes),
                                         VectorIsa::Scalar));
                const auto channels = [&](int x, int y, int* c) {
                    const std::uint32_t p = s.At(x, y);
                    if (bytes == 2) {
                        c[0] = static_cast<int>(p >> 11) * 8;
                        c[1] = static_cast<int>((p >> 5) & 63) * 4;
                        c[2] = static_cast<int>(p & 31) * 8;
                    } else {
                        c[0] = static_cast<int>((p >> 16) & 255);
                        c[1] = static_cast<int>((p >> 8) & 255);
                        c[2] = static_cast<int>(p & 255);
                    }
                };
                // A channel moves at most 100 x (one pixel's angle) plus the form's steps;
                // nearest and half-pixel also step by the coarsest picture pixel they read.
                int coarsest = 0;
                for (std::int32_t word : pano.tables[0].rows)
                    coarsest = std::max(coarsest, word >> kSphereLevelShift);
                const double pixelAngle = 2 * kPi / (2048 >> (pano.tables[0].level + coarsest));
                const int limit = static_cast<int>(100 / SphereFocal(200, v.fov)) + 2 +
                                  (bytes == 2 ? 16 : 2) +
                                  (f < 2 ? static_cast<int>(100 * pixelAngle + 1) : 0);
                int worst = 0;
                for (int y = 0; y < 200; ++y) {
                    for (int x = 0; x < 300; ++x) {
                        int a[3], b[3], c[3];
                        channels(x, y, a);
                        if (x + 1 < 300)
                            channels(x + 1, y, b);
                        else
                            channels(x, y, b);
                        if (y + 1 < 200)
                            channels(x, y + 1, c);
                        else
                            channels(x, y, c);
                        for (int k = 0; k < 3; ++k)
                            worst = std::max({worst, std::abs(a[k] - b[k]), std::abs(a[k] - c[k])});
                    }
                }
                EXPECT_LE(worst, limit) << "depth " << depth << " filter " << f << " heading "
                                        << v.heading << " tilt " << v.tilt;
            }
        }
    }
}

// A view across the seam equals, bit for bit, the same view of the picture turned half
// way round, where nothing crosses the seam: every filter reads across it as within a row.
TEST(SphereView, SeamGivesTheSamePixelsAsAPictureTurnedHalfWay) {
    const int W = 512, H = 256;
    SpherePanorama a, b;
    ASSERT_EQ(a.picture.Allocate(W, H, 32), SphereError::None);
    ASSERT_EQ(b.picture.Allocate(W, H, 32), SphereError::None);
    std::mt19937 rng(7);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            a.picture.Row(y)[x] = rng() & kHalvedMask;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            b.picture.Row(y)[x] = a.picture.Row(y)[(x + W / 2) % W];
    a.picture.BuildPyramid();
    b.picture.BuildPyramid();
    for (double tilt : {0.0, 60.0, -90.0}) {
        for (int f = 0; f <= 2; ++f) {
            for (int bytes : {3, 4}) {
                a.heading = 180;
                b.heading = 0;
                a.tilt = b.tilt = tilt;
                a.fov = b.fov = 45;
                Surface sa(201, 100, bytes), sb(201, 100, bytes);
                const QualityLevel q = Quality(static_cast<SpanFilter>(f), bytes);
                ASSERT_TRUE(RenderSphere(a, 0, 201, 100, sa.rows.data(), q, BestVectorIsa()));
                ASSERT_TRUE(RenderSphere(b, 0, 201, 100, sb.rows.data(), q, BestVectorIsa()));
                EXPECT_TRUE(sa.pixels == sb.pixels) << "tilt " << tilt << " filter " << f;
            }
        }
    }
}

TEST(SphereView, VectorFormsEqualTheScalarOnesBitForBit) {
    VectorIsa isas[4];
    const int n = AvailableVectorIsas(isas, 4);
    if (n == 1) GTEST_SKIP() << "no vector unit on this machine";
    SpherePanorama pano;
    ASSERT_EQ(pano.picture.Allocate(1024, 512, 32), SphereError::None);
    std::mt19937 rng(99);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 1024; ++x)
            pano.picture.Row(y)[x] = rng() & kHalvedMask;
    pano.picture.BuildPyramid();
    struct View {
        int w, h;
        double heading, tilt, fov;
    } views[] = {{320, 240, 0, 0, 60},
                 {321, 17, 179.95, 89, 100},
                 {2, 3, -180, -90, 30},
                 {640, 360, 90, 45, 10},
                 {640, 360, 90, -30, 120},
                 // tiles of rows and of entries, entries left over, levels per pixel
                 {1000, 70, 33, 80, 75}};
    for (int k = 1; k < n; ++k) {
        for (int bytes = 2; bytes <= 4; ++bytes) {
            for (int f = 0; f <= 2; ++f) {
                for (const View& v : views) {
                    pano.heading = v.heading;
                    pano.tilt = v.tilt;
                    pano.fov = v.fov;
                    Surface x(v.w, v.h, bytes), y(v.w, v.h, bytes);
                    const QualityLevel q = Quality(static_cast<SpanFilter>(f), bytes);
                    ASSERT_TRUE(
                        RenderSphere(pano, 0, v.w, v.h, x.rows.data(), q, VectorIsa::Scalar));
                    ASSERT_TRUE(RenderSphere(pano, 0, v.w, v.h, y.rows.data(), q, isas[k]));
                    ASSERT_TRUE(x.pixels == y.pixels)
                        << VectorIsaName(isas[k]) << " bytes " << bytes << " filter " << f
                        << " view " << v.w << "x" << v.h << " tilt " << v.tilt;
                }
            }
        }
    }
}

// Bands of rows make the same frame as one pass, and a view of one colour is that colour
// in every filter and pixel size.
TEST(SphereView, BandsAndFiltersAgree) {
    SpherePanorama pano;
    ASSERT_EQ(pano.picture.Allocate(256, 128, 32), SphereError::None);
    const PackedPixel grey = PackHalved(90, 150, 210);
    FillSphere(pano.picture, [&](int, int, double, double) { return grey; });
    pano.tilt = 70;
    pano.fov = 80;
    for (int bytes = 3; bytes <= 4; ++bytes) {
        for (int f = 0; f <= 2; ++f) {
            Surface s(64, 48, bytes);
            ASSERT_TRUE(RenderSphere(pano, 0, 64, 48, s.rows.data(),
                                     Quality(static_cast<SpanFilter>(f), bytes), BestVectorIsa()));
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x)
                    ASSERT_EQ(s.At(x, y) & 0xFFFFFF, (grey << 1) & 0xFFFFFF) << bytes << " " << f;
        }
    }
    std::mt19937 rng(5);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x)
            pano.picture.Row(y)[x] = rng() & kHalvedMask;
    pano.picture.BuildPyramid();
    Surface whole(100, 61, 4), banded(100, 61, 4);
    SphereJob job;
    ASSERT_TRUE(PrepareSphereJob(pano, 1, 100, 61, whole.rows.data(), &job));
    const SphereRenderer render = FindSphereRenderer(4, SpanFilter::Bilinear, BestVectorIsa());
    render(job);
    job.dstRows = banded.rows.data();
    for (int first = 0; first < 61; first += 20)
        render(SphereBandOf(job, first, std::min(20, 61 - first)));
    EXPECT_TRUE(whole.pixels == banded.pixels);
}

TEST(SphereView, NothingToDrawDrawsNothing) {
    SpherePanorama empty;
    Surface s(32, 16, 4);
    const QualityLevel q = Quality(SpanFilter::Bilinear, 4);
    EXPECT_FALSE(RenderSphere(empty, 0, 32, 16, s.rows.data(), q, VectorIsa::Scalar));
    SpherePanorama pano;
    ASSERT_EQ(pano.picture.Allocate(64, 32, 32), SphereError::None);
    pano.picture.BuildPyramid();
    pano.tilt = 91;
    EXPECT_FALSE(RenderSphere(pano, 0, 32, 16, s.rows.data(), q, VectorIsa::Scalar));
    pano.tilt = 0;
    EXPECT_FALSE(RenderSphere(pano, 3, 32, 16, s.rows.data(), q, VectorIsa::Scalar));
    EXPECT_FALSE(RenderSphere(pano, 0, 1, 16, s.rows.data(), q, VectorIsa::Scalar));
    for (std::uint8_t byte : s.pixels)
        ASSERT_EQ(byte, 0xCD);
}

}  // namespace
}  // namespace tourview::test
