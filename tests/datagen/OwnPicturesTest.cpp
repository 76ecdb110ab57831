// People's own pictures: a converted 360-degree picture renders as a pinhole camera sees
// the sphere; photos are cut to the right box; a bad picture stops the build at its line;
// the example source folder builds and verifies.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <vector>

#include "BuildData.h"
#include "Commands.h"
#include "Files.h"
#include "JpegFixtures.h"
#include "KeyStream.h"
#include "PanoConvert.h"
#include "Pictures.h"
#include "PlainPanoSource.h"
#include "Sources.h"
#include "TestSupport.h"
#include "Verify.h"

namespace tourview::datagen {
namespace {

namespace fs = std::filesystem;
const std::string kDataSrc = DATA_SRC_DIR;
constexpr double kPi = 3.14159265358979323846;

// How much of the pixel [i, i + 1) a line of width 3 centred at c covers.
double Coverage(int i, double c) {
    return std::max(0.0, std::min(i + 1.0, c + 1.5) - std::max(i + 0.0, c - 1.5));
}

// A whole sphere, W x W/2, white, with meridians every 10 degrees that take away the red
// and parallels at +-20 and +-40 degrees that take away the blue. Pixel i spans longitude
// i * 360 / W - 180 to the next, so a line at angle a is centred at position a * W / 360.
RgbPicture GridSphere(int width) {
    RgbPicture p;
    p.width = width;
    p.height = width / 2;
    p.rgb.assign(static_cast<std::size_t>(p.width) * p.height * 3, 255);
    const double perDegree = width / 360.0;
    std::vector<double> column(static_cast<std::size_t>(p.width), 0.0);
    for (int lon = -180; lon < 180; lon += 10)
        for (int x = 0; x < p.width; ++x)
            column[x] += Coverage(x, (lon + 180) * perDegree);
    std::vector<double> row(static_cast<std::size_t>(p.height), 0.0);
    for (int lat : {-40, -20, 20, 40})
        for (int y = 0; y < p.height; ++y)
            row[y] += Coverage(y, (90 - lat) * perDegree);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            std::uint8_t* px = &p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3];
            const auto fade = [](double w) { return static_cast<std::uint8_t>(255 * (1 - w)); };
            px[0] = fade(column[x]);  // meridians take the red
            px[2] = fade(row[y]);     // parallels take the blue
            px[1] = fade(std::max(column[x], row[y]));
        }
    return p;
}

// The centre of a dark line along a run of pixels, in pixel-edge coordinates (pixel i's
// centre at i + 0.5); `at(i)` is the channel the line darkens.
template <typename Fetch>
double LineCentre(int from, int to, Fetch at) {
    double sum = 0, weight = 0;
    for (int i = from; i <= to; ++i) {
        const double w = std::max(0, 235 - at(i));
        sum += w * (i + 0.5);
        weight += w;
    }
    return weight > 0 ? sum / weight : -1;
}

struct Camera {
    int width, height;
    double fov;       // vertical, degrees
    int sphereWidth;  // converted above the engine's strip width limit, it is shrunk into it
    bool whole;       // drawn as the sphere it is (--plain), or from its strip in a data file
};

class SphereGeometry : public testing::TestWithParam<Camera> {};

// Rendered through the engine at tilt 0, each meridian must be the straight vertical line
// a pinhole camera gives, x = F tan(longitude), and each parallel must cross the middle
// of a column at y = F tan(latitude) / cos(column's angle), within 1.5 pixels.
TEST_P(SphereGeometry, MatchesAPinholeCamera) {
    const Camera cam = GetParam();
    test::TempDir dir;
    const RgbPicture sphere = GridSphere(cam.sphereWidth);
    std::string jpeg, why;
    ASSERT_TRUE(EncodePlainJpeg(sphere, 95, jpeg));
    QString file = QString::fromStdString(dir.File("sphere.jpg"));
    QStringList arguments{"--plain"};
    if (cam.whole) {
        ASSERT_TRUE(WriteFileAtomically(file.toStdString(), jpeg));
    } else {
        // The strip the builder makes of a picture a pixel off 2:1, as its data file.
        RgbPicture strip;
        ASSERT_TRUE(PanoramaJpegToStrip(jpeg, strip, why)) << why;
        ASSERT_TRUE(EncodePlainJpeg(strip, 95, jpeg));
        ScrambleBytes("P000.JPG", jpeg);
        file = QString::fromStdString(dir.File("P000.JPG"));
        ASSERT_TRUE(WriteFileAtomically(file.toStdString(), jpeg));
        arguments.clear();
    }

    QProcess tool;
    tool.start(TOURTOOL,
               QStringList{"render-view", file, QString::fromStdString(dir.File("view.png")),
                           "--size", QString("%1x%2").arg(cam.width).arg(cam.height), "--fov",
                           QString::number(cam.fov), "--quality", "7", "--depth", "32"} +
                   arguments);
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QImage view =
        QImage(QString::fromStdString(dir.File("view.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(view.width(), cam.width);

    const double f = cam.height / 2.0 / std::tan(cam.fov / 2 * kPi / 180);
    const double cx = cam.width / 2.0, cy = cam.height / 2.0;
    // A strip's view opens at its middle column, whose centre is half a pixel east of the
    // middle of the strip's longitudes; a whole sphere's at its middle, longitude 0.
    const int stripWidth = std::min(cam.sphereWidth, 4095);
    const double lon0 = cam.whole ? 0.0 : (stripWidth / 2 + 0.5) * 360.0 / stripWidth - 180;
    const auto xOf = [&](double lon) { return cx + f * std::tan((lon - lon0) * kPi / 180); };
    const auto yOf = [&](double lat, double x) {
        return cy - std::tan(lat * kPi / 180) * std::hypot(f, x - cx);
    };

    int meridians = 0;
    for (int lon = -60; lon <= 60; lon += 10) {
        const double x = xOf(lon);
        if (x < 10 || x > cam.width - 10) continue;
        ++meridians;
        double low = 1e9, high = -1e9;
        for (int y = 4; y < cam.height - 4; y += 7) {
            // Skip rows where a parallel crosses.
            bool crossing = false;
            for (int lat : {-40, -20, 20, 40})
                crossing = crossing || std::abs(yOf(lat, x) - (y + 0.5)) < 8;
            if (crossing) continue;
            const double found = LineCentre(static_cast<int>(x) - 6, static_cast<int>(x) + 6,
                                            [&](int i) { return qRed(view.pixel(i, y)); });
            EXPECT_NEAR(found, x, 1.5) << "meridian " << lon << " at row " << y;
            low = std::min(low, found);
            high = std::max(high, found);
        }
        EXPECT_LT(high - low, 1.0) << "meridian " << lon << " is not straight";
    }
    EXPECT_GE(meridians, 5);

    int parallels = 0;
    for (int lat : {-40, -20, 20, 40}) {
        for (int lon = -25; lon <= 25; lon += 10) {  // halfway between meridians
            const int x = static_cast<int>(xOf(lon));
            const double y = yOf(lat, x + 0.5);
            if (y < 10 || y > cam.height - 10) continue;
            ++parallels;
            const double found = LineCentre(static_cast<int>(y) - 6, static_cast<int>(y) + 6,
                                            [&](int i) { return qBlue(view.pixel(x, i)); });
            EXPECT_NEAR(found, y, 1.5) << "parallel " << lat << " at column " << x;
        }
    }
    EXPECT_GE(parallels, 6);
}

INSTANTIATE_TEST_SUITE_P(
    Views, SphereGeometry,
    testing::Values(Camera{800, 600, 60, 2048, false}, Camera{1024, 768, 90, 2048, false},
                    Camera{1024, 768, 90, 6080, false}, Camera{800, 600, 60, 2048, true},
                    Camera{1024, 768, 90, 6080, true}),
    [](const testing::TestParamInfo<Camera>& info) {
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + "_fov" +
               std::to_string(static_cast<int>(info.param.fov)) + "_sphere" +
               std::to_string(info.param.sphereWidth) + (info.param.whole ? "_whole" : "_strip");
    });

// A photo whose red and green change at the kept box's centre, and whose blue is 255 on a
// ring two pixels wide just inside the box, 128 within it and 0 outside: a still cut from
// the right box has its colour edges in the middle and the ring all along its border.
RgbPicture Marked(int width, int height, const CropBox& kept) {
    const int mx = kept.x + kept.width / 2, my = kept.y + kept.height / 2;
    RgbPicture p;
    p.width = width;
    p.height = height;
    p.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* px = &p.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            const int in = std::min({x - kept.x, y - kept.y, kept.x + kept.width - 1 - x,
                                     kept.y + kept.height - 1 - y});
            px[0] = x < mx ? 250 : 5;
            px[1] = y < my ? 250 : 5;
            px[2] = in < 0 ? 0 : in < 2 ? 255 : 128;
        }
    return p;
}

struct StillCase {
    const char* name;
    int photoWidth, photoHeight;
    bool portrait;
    std::optional<CropBox> box;
    CropBox kept;  // the part of the photo the still must show
};

class StillCrop : public testing::TestWithParam<StillCase> {};

TEST_P(StillCrop, ShowsTheRightBox) {
    const StillCase& c = GetParam();
    const RgbPicture photo = Marked(c.photoWidth, c.photoHeight, c.kept);
    RgbPicture still;
    std::string why;
    const int w = c.portrait ? 400 : 768, h = c.portrait ? 600 : 512;
    ASSERT_TRUE(FitStill(photo, w, h, c.box ? &*c.box : nullptr, still, why)) << why;
    ASSERT_EQ(still.width, w);
    ASSERT_EQ(still.height, h);
    const auto at = [&](int x, int y, int channel) {
        return still.rgb[(static_cast<std::size_t>(y) * w + x) * 3 + channel];
    };
    int redEdge = 0, greenEdge = 0;
    for (int x = 0; x < w; ++x)
        redEdge += at(x, h / 2, 0) > 128 ? 1 : 0;
    for (int y = 0; y < h; ++y)
        greenEdge += at(w / 2, y, 1) > 128 ? 1 : 0;
    EXPECT_NEAR(redEdge, w / 2, 2);
    EXPECT_NEAR(greenEdge, h / 2, 2);
    // The ring on every side's middle, and the inside a few pixels further in.
    const int sides[4][4] = {
        {w / 2, 0, 0, 5}, {w / 2, h - 1, 0, -5}, {0, h / 2, 5, 0}, {w - 1, h / 2, -5, 0}};
    for (const auto& s : sides) {
        EXPECT_GT(at(s[0], s[1], 2), 200) << "border at " << s[0] << "," << s[1];
        EXPECT_LT(at(s[0] + s[2], s[1] + s[3], 2), 180) << "inside " << s[0] << "," << s[1];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Photos, StillCrop,
    testing::Values(
        // Centre crops: a panoramic landscape loses its sides, a square its top and bottom.
        StillCase{"WideLandscape", 3000, 600, false, std::nullopt, {1050, 0, 900, 600}},
        StillCase{"SquareLandscape", 900, 900, false, std::nullopt, {0, 150, 900, 600}},
        StillCase{"TallPortrait", 400, 1000, true, std::nullopt, {0, 200, 400, 600}},
        StillCase{"LandscapeAsPortrait", 1200, 800, true, std::nullopt, {333, 0, 534, 800}},
        // A box of the still's shape is kept as it is, off centre.
        StillCase{
            "BoxOffCentre", 2000, 1500, false, CropBox{100, 700, 600, 400}, {100, 700, 600, 400}},
        // A box of another shape keeps its own centred part of the still's shape.
        StillCase{"BoxTooWide", 2000, 1500, false, CropBox{0, 0, 1200, 400}, {300, 0, 600, 400}}),
    [](const testing::TestParamInfo<StillCase>& info) { return std::string(info.param.name); });

TEST(OwnPictures, PanoramaShapesAndLimits) {
    struct Shape {
        int width, height;
        int stripWidth, stripHeight;  // 0 x 0: refused
    };
    // A camera's sphere keeps the engine's full width and height limit (+-56 degrees); a
    // small sphere keeps its width and the band to +-80 degrees; a strip too large shrinks
    // into the limits with its shape; a photo is no panorama.
    for (const Shape s :
         {Shape{6080, 3040, 4095, 1279}, Shape{1800, 900, 1800, 800}, Shape{5000, 1000, 4095, 819},
          Shape{3880, 1125, 3880, 1125}, Shape{1000, 800, 0, 0}}) {
        RgbPicture picture, strip;
        picture.width = s.width;
        picture.height = s.height;
        picture.rgb.assign(static_cast<std::size_t>(s.width) * s.height * 3, 90);
        std::string why;
        EXPECT_EQ(MakePanoramaStrip(picture, strip, why), s.stripWidth > 0) << s.width;
        EXPECT_EQ(strip.width, s.stripWidth) << s.width << " x " << s.height;
        EXPECT_EQ(strip.height, s.stripHeight) << s.width << " x " << s.height;
    }
}

// Converting from the file decodes only the band's rows and shrinks them as they arrive; it
// must give the strip that converting the whole decoded picture gives (OpenCV's area
// resize): the same size and every value within rounding. The grid's sharp lines show any
// row or column taken from the wrong place.
TEST(OwnPictures, SphereFromTheFileAsFromThePicture) {
    // A camera's sphere; one within the engine's width (its band copied as it is); one whose
    // size is no multiple of the decoder's blocks and leaves an odd margin.
    for (const int width : {6080, 2048, 5001}) {
        std::string jpeg, why;
        ASSERT_TRUE(EncodePlainJpeg(GridSphere(width), 95, jpeg));
        RgbPicture decoded, expected, strip;
        ASSERT_TRUE(DecodePlainJpeg(jpeg, decoded, why)) << why;
        ASSERT_TRUE(EquirectToStrip(decoded, expected));
        ASSERT_TRUE(PanoramaJpegToStrip(jpeg, strip, why)) << why;
        ASSERT_EQ(strip.width, expected.width) << width;
        ASSERT_EQ(strip.height, expected.height) << width;
        int worst = 0;
        for (std::size_t i = 0; i < strip.rgb.size(); ++i)
            worst = std::max(worst, std::abs(strip.rgb[i] - expected.rgb[i]));
        EXPECT_LE(worst, 1) << width;
    }
}

// What the viewer and render-view read with --plain: a sphere's strip served from memory,
// the same on the second opening the engine makes when its buffers grow and a new one when
// the file has changed; a strip as it is; any other file refused at Begin, which the
// engine shows as its not-read box.
TEST(OwnPictures, PlainSourceServesWhatTheEngineReads) {
    test::TempDir dir;
    const std::string path = dir.File("pano.jpg");
    PlainPanoSource source;
    // Every row the source serves, as one picture; false when it refuses.
    const auto readAll = [&](RgbPicture& out) {
        if (!source.Open(path) || !source.Begin()) return false;
        out.width = source.ImageWidth();
        out.height = source.ImageHeight();
        out.rgb.assign(static_cast<std::size_t>(out.width) * out.height * 3, 0);
        bool ok = true;
        for (int y = 0; ok && y < out.height; ++y)
            ok = source.ReadRow(&out.rgb[static_cast<std::size_t>(y) * out.width * 3]);
        ok = source.End(ok) && ok;
        source.Close();
        return ok;
    };
    const auto write = [&](const RgbPicture& picture) {
        std::string jpeg;
        return EncodePlainJpeg(picture, 90, jpeg) && WriteFileAtomically(path, jpeg);
    };
    const auto expectServed = [&](const char* what, bool sphere) {
        std::string bytes, why;
        ASSERT_EQ(ReadWholeFile(path, bytes), FileRead::Ok);
        RgbPicture expected, served;
        ASSERT_TRUE(sphere ? PanoramaJpegToStrip(bytes, expected, why)
                           : DecodePlainJpeg(bytes, expected, why))
            << why;
        ASSERT_TRUE(readAll(served)) << what;
        EXPECT_EQ(served.width, expected.width) << what;
        EXPECT_EQ(served.height, expected.height) << what;
        EXPECT_TRUE(served.rgb == expected.rgb) << what;
    };

    ASSERT_TRUE(write(GridSphere(3000)));
    expectServed("a sphere", true);
    expectServed("the sphere opened again", true);
    ASSERT_TRUE(write(GridSphere(2400)));
    expectServed("another sphere under the same name", true);
    RgbPicture strip = GridSphere(1940);
    strip.height = 560;
    strip.rgb.resize(static_cast<std::size_t>(strip.width) * strip.height * 3);
    ASSERT_TRUE(write(strip));
    expectServed("a strip", false);

    RgbPicture photo = GridSphere(800);
    photo.height = 600;
    photo.rgb.resize(static_cast<std::size_t>(photo.width) * photo.height * 3, 128);
    ASSERT_TRUE(write(photo));
    EXPECT_TRUE(source.Open(path));
    EXPECT_FALSE(source.Begin()) << "a photo is no panorama";
    source.Close();
    ASSERT_TRUE(WriteFileAtomically(path, "not a picture at all"));
    EXPECT_TRUE(source.Open(path));
    EXPECT_FALSE(source.Begin()) << "not a JPEG";
    source.Close();
    EXPECT_FALSE(source.Open(dir.File("missing.jpg")));
}

// The example folder with its pictures made on the spot, copied so that nothing is written
// into the sources.
class OwnSourceFolder : public testing::Test {
  protected:
    void SetUp() override {
        fs::copy(kDataSrc + "/ownphotos", dir_.File("src"), fs::copy_options::recursive);
        fs::remove_all(dir_.File("src/pictures"));
        std::string out = dir_.File("src/pictures");
        char* argv[] = {out.data()};
        ASSERT_EQ(ExamplePicturesCommand(1, argv), 0);
    }
    bool Build(std::string& error) {
        BuildReport report;
        return BuildDataFolder(
            {dir_.File("src"), dir_.File("data"), kDataSrc + "/common", dir_.File("cache"), 2},
            report, error);
    }
    void AddView(const std::string& line) {
        std::string text = dir_.Read("src/places/whitby.jsonl");
        text += line + "\n";
        dir_.Write("src/places/whitby.jsonl", text);
    }
    int LineCount() {
        const std::string text = dir_.Read("src/places/whitby.jsonl");
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }
    test::TempDir dir_;
};

// A 2:1 picture, its top half `sky`, its bottom half `ground`.
std::string HalvesSphere(int width, std::uint32_t sky, std::uint32_t ground,
                         bool progressive = false) {
    const int height = width / 2;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = y < height / 2 ? sky : ground;
            std::uint8_t* px = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            px[0] = static_cast<std::uint8_t>(c >> 16);
            px[1] = static_cast<std::uint8_t>(c >> 8);
            px[2] = static_cast<std::uint8_t>(c);
        }
    test::JpegOptions options;
    options.progressive = progressive;
    return test::EncodeJpeg(width, height, rgb, options);
}

// render-view draws a data folder's sphere as the viewer does, tilting to either pole:
// straight up all sky, straight down all ground, and the tilt it prints is the one asked.
TEST(OwnPictures, RenderViewReachesASpheresPoles) {
    constexpr std::uint32_t sky = 0x3060D0, ground = 0x40A040;
    test::TempDir dir;
    std::string jpeg = HalvesSphere(1024, sky, ground);
    ScrambleBytes("P000.JPG", jpeg);
    ASSERT_TRUE(WriteFileAtomically(dir.File("P000.JPG"), jpeg));
    for (const auto& [tilt, colour] : {std::pair{-90, sky}, std::pair{90, ground}}) {
        QProcess tool;
        tool.start(TOURTOOL, {"render-view", QString::fromStdString(dir.File("P000.JPG")),
                              QString::fromStdString(dir.File("pole.png")), "--size", "320x240",
                              "--tilt", QString::number(tilt), "--fov", "90"});
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        const std::string line = tool.readAllStandardOutput().toStdString();
        EXPECT_NE(line.find("panorama 1024x512"), std::string::npos) << line;
        EXPECT_NE(line.find("tilt " + std::to_string(tilt) + ".00"), std::string::npos) << line;
        const QImage view = QImage(QString::fromStdString(dir.File("pole.png")))
                                .convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(view.width(), 320);
        int off = 0;
        for (int y = 0; y < view.height(); y += 8)
            for (int x = 0; x < view.width(); x += 8) {
                const QRgb p = view.pixel(x, y);
                off += std::abs(qRed(p) - static_cast<int>(colour >> 16)) > 6 ||
                       std::abs(qGreen(p) - static_cast<int>((colour >> 8) & 0xFF)) > 6 ||
                       std::abs(qBlue(p) - static_cast<int>(colour & 0xFF)) > 6;
            }
        EXPECT_EQ(off, 0) << "tilt " << tilt;
    }
}

TEST_F(OwnSourceFolder, BuildsAndVerifies) {
    std::string error;
    ASSERT_TRUE(Build(error)) << error;
    VerifyReport report;
    std::string problem;
    EXPECT_TRUE(VerifyDataFolder(dir_.File("data"), report, problem)) << problem;
    EXPECT_EQ(report.panoramas, 2);
    EXPECT_EQ(report.views, 5);
}

// The data-folder file of every view, unscrambled, in source order.
std::vector<std::string> ViewFiles(const std::string& source, const std::string& data) {
    SourceSet set;
    std::string error;
    EXPECT_TRUE(ReadSources(source, set, error)) << error;
    std::vector<std::string> files;
    for (const SourcePlace& p : set.places)
        for (const SourceView& v : p.views) {
            const std::string relative = PicturePathFromCode(v.pictureCode);
            std::string bytes;
            EXPECT_EQ(ReadWholeFile(data + "/" + relative, bytes), FileRead::Ok) << relative;
            ScrambleBytes(FileNameOfPath(relative), bytes);
            files.push_back(bytes);
        }
    return files;
}

// A 2:1 picture stays a whole sphere: its own bytes when the viewer reads them so, shrunk
// to "sphere_width" (top still sky, bottom still ground), compressed again as a sequential
// file when it came progressive; a picture a pixel off 2:1 still becomes a strip. The
// width is part of the cache key.
TEST_F(OwnSourceFolder, SpheresAreKeptWhole) {
    constexpr std::uint32_t sky = 0x3060D0, ground = 0x40A040;
    dir_.Write("src/pictures/halves.jpg", HalvesSphere(2048, sky, ground));
    dir_.Write("src/pictures/progressive.jpg", HalvesSphere(1024, sky, ground, true));
    {
        std::vector<std::uint8_t> rgb(2048 * 1023 * 3, 100);
        dir_.Write("src/pictures/nearly.jpg", test::EncodeJpeg(2048, 1023, rgb));
    }
    const std::string rest = R"("year": 1, "tours": [], "caption": "x"})";
    AddView(R"({"panorama": "pictures/halves.jpg", "sphere_width": 256, )" + rest);
    AddView(R"({"panorama": "pictures/progressive.jpg", )" + rest);
    AddView(R"({"panorama": "pictures/nearly.jpg", )" + rest);
    std::string error;
    ASSERT_TRUE(Build(error)) << error;
    VerifyReport report;
    std::string problem;
    EXPECT_TRUE(VerifyDataFolder(dir_.File("data"), report, problem)) << problem;

    std::vector<std::string> files = ViewFiles(dir_.File("src"), dir_.File("data"));
    ASSERT_EQ(files.size(), 8u);
    // The example's 360-degree picture, as the camera wrote it.
    EXPECT_EQ(files[0], dir_.Read("src/pictures/quay-360.jpg"));

    RgbPicture shrunk, recompressed, strip;
    std::string why;
    ASSERT_TRUE(DecodePlainJpeg(files[5], shrunk, why)) << why;
    ASSERT_EQ(shrunk.width, 256);
    ASSERT_EQ(shrunk.height, 128);
    const auto near = [](const RgbPicture& p, int x, int y, std::uint32_t c) {
        const std::uint8_t* px = &p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3];
        return std::abs(px[0] - static_cast<int>(c >> 16)) <= 4 &&
               std::abs(px[1] - static_cast<int>((c >> 8) & 0xFF)) <= 4 &&
               std::abs(px[2] - static_cast<int>(c & 0xFF)) <= 4;
    };
    for (int x : {0, 100, 255}) {
        EXPECT_TRUE(near(shrunk, x, 0, sky)) << x;
        EXPECT_TRUE(near(shrunk, x, 60, sky)) << x;
        EXPECT_TRUE(near(shrunk, x, 68, ground)) << x;
        EXPECT_TRUE(near(shrunk, x, 127, ground)) << x;
    }

    EXPECT_NE(test::FindMarker(dir_.Read("src/pictures/progressive.jpg"), 0xC2), std::string::npos);
    EXPECT_EQ(test::FindMarker(files[6], 0xC2), std::string::npos) << "no longer progressive";
    ASSERT_TRUE(DecodePlainJpeg(files[6], recompressed, why)) << why;
    EXPECT_EQ(recompressed.width, 1024);
    EXPECT_EQ(recompressed.height, 512);
    EXPECT_TRUE(near(recompressed, 500, 10, sky));
    EXPECT_TRUE(near(recompressed, 500, 500, ground));

    ASSERT_TRUE(DecodePlainJpeg(files[7], strip, why)) << why;
    EXPECT_NE(strip.width, 2 * strip.height) << "a pixel off 2:1 is a strip";

    // The same picture and line with another width: not the cached file.
    std::string places = dir_.Read("src/places/whitby.jsonl");
    const std::string from = R"("sphere_width": 256)";
    places.replace(places.find(from), from.size(), R"("sphere_width": 512)");
    dir_.Write("src/places/whitby.jsonl", places);
    ASSERT_TRUE(Build(error)) << error;
    files = ViewFiles(dir_.File("src"), dir_.File("data"));
    int width = 0, height = 0;
    ASSERT_TRUE(JpegPictureSize(files[5], width, height));
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 256);
}

TEST_F(OwnSourceFolder, ABadPictureNamesFileAndLine) {
    dir_.Write("src/pictures/broken.jpg", "not a picture at all");
    // A sphere larger than the viewer holds: a small one whose header says 16400 x 8200.
    std::string huge = HalvesSphere(32, 0, 0xFFFFFF);
    const std::size_t frame = test::FindMarker(huge, 0xC0);
    ASSERT_NE(frame, std::string::npos);
    for (auto [at, value] : {std::pair{5, 8200}, std::pair{7, 16400}}) {
        huge[frame + at] = static_cast<char>(value >> 8);
        huge[frame + at + 1] = static_cast<char>(value & 0xFF);
    }
    dir_.Write("src/pictures/huge-360.jpg", huge);
    const std::string quay = dir_.Read("src/pictures/quay-360.jpg");
    dir_.Write("src/pictures/short-360.jpg", quay.substr(0, quay.size() / 2));
    struct Bad {
        std::string line;
        std::string expected;  // after "places file:line: "
    };
    const std::string rest = R"("year": 1, "tours": [], "caption": "x"})";
    for (const Bad& bad :
         {Bad{R"({"photo": "pictures/missing.jpg", )" + rest,
              "picture pictures/missing.jpg: no such file"},
          Bad{R"({"panorama": "pictures/broken.jpg", )" + rest,
              "picture pictures/broken.jpg: not a readable JPEG"},
          Bad{R"({"panorama": "pictures/lighthouse-tall.jpg", )" + rest,
              "picture pictures/lighthouse-tall.jpg: 400 x 800 is neither"},
          Bad{R"({"photo": "pictures/lighthouse-tall.jpg", "crop": [0, 500, 400, 400], )" + rest,
              "picture pictures/lighthouse-tall.jpg: the crop box leaves"},
          Bad{R"({"panorama": "pictures/cliff-strip.jpg", "sphere_width": 1024, )" + rest,
              "picture pictures/cliff-strip.jpg: \"sphere_width\" needs an exact 2:1 full "
              "sphere, not 3880 x 1125"},
          Bad{R"({"panorama": "pictures/huge-360.jpg", )" + rest,
              "picture pictures/huge-360.jpg: 16400 x 8200 is larger than the viewer takes (a "
              "full sphere at most 16384 x 8192)"},
          Bad{R"({"panorama": "pictures/short-360.jpg", )" + rest,
              "picture pictures/short-360.jpg: cut short"}}) {
        const std::string places = dir_.Read("src/places/whitby.jsonl");
        AddView(bad.line);
        const std::string where =
            dir_.File("src/places/whitby.jsonl") + ":" + std::to_string(LineCount()) + ": ";
        std::string error;
        EXPECT_FALSE(Build(error));
        EXPECT_EQ(error.rfind(where + bad.expected, 0), 0u) << error;
        EXPECT_FALSE(fs::exists(dir_.File("data")));
        dir_.Write("src/places/whitby.jsonl", places);
    }
}

}  // namespace
}  // namespace tourview::datagen
