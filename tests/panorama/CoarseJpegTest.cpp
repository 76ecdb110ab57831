// The coarse first view's own decoder: its eighth-size picture against the full decoder's
// own eighth-size decode, its two-thread splits against its one-thread decode, the forms
// it leaves to the full decoder, and a large sphere's load through it and without it.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "CoarseJpeg.h"
#include "PanoFixture.h"
#include "PlainPanoSource.h"

namespace tourview::test {
namespace {

// Left at its defaults, this gives a baseline, Huffman-coded 4:4:4 colour file at quality 90. The
// tests fill it with designated initialisers, which must name the fields in the order declared
// here, so moving a field breaks their compilation.
struct Encoding {
    bool grey = false;
    // Encode applies these to colour files only; a grey file has no chroma to sample against.
    int h = 1, v = 1;  // the luma's sampling factors; chroma has 1 x 1
    // 0 writes no markers and 1 puts one between every two MCUs.
    int restart = 0;   // MCUs between restart markers
    bool progressive = false;
    bool arithmetic = false;
    int quality = 90;
};

// Compresses tightly packed RGB, 3 * width * height bytes, into a JPEG in memory. There is no
// error return: libjpeg's standard error manager ends the process on a fatal error, so arguments
// libjpeg refuses stop the whole test run.
std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t>& rgb, int width, int height,
                                 const Encoding& e) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates and grows its own. `out` and `size` hold the final
    // buffer and length only once jpeg_finish_compress has run.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Takes its choices from in_color_space, so that has to be set first. It also resets the
    // restart interval and the coding options, which is why those are set below it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, e.quality, TRUE);
    if (e.grey) {
        jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    } else {
        // Written for 1 x 1 too, because libjpeg's default for colour is a 2 x 2 luma: without
        // these lines the 4:4:4 cases would be 4:2:0.
        cinfo.comp_info[0].h_samp_factor = e.h;
        cinfo.comp_info[0].v_samp_factor = e.v;
    }
    cinfo.restart_interval = static_cast<unsigned>(e.restart);
    cinfo.arith_code = e.arithmetic ? TRUE : FALSE;
    // The scan script is built from the components and colour space in force at this moment, so it
    // comes after any change to grey.
    if (e.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is not const, though the compressor only reads the row. next_scanline
        // advances with each write and so serves as the loop's counter.
        JSAMPROW row = const_cast<std::uint8_t*>(rgb.data()) +
                       3 * static_cast<std::size_t>(width) * cinfo.next_scanline;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> bytes(out, out + size);
    // Destroying the compressor leaves the memory destination's malloc'd buffer to the caller, so
    // it is freed here, after the copy.
    std::free(out);
    return bytes;
}

// The full decoder's own eighth-size decode.
CoarsePicture DecoderEighth(const std::vector<std::uint8_t>& jpeg) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    // A grey file is expanded to three equal channels, so its result has the same layout as a
    // colour one and can be compared byte for byte.
    cinfo.out_color_space = JCS_RGB;
    // The scale must be set between reading the header, which resets it, and starting the
    // decompressor, which fixes the output size from it. Sizes round up: 203 x 101 becomes 26 x
    // 13.
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    jpeg_start_decompress(&cinfo);
    CoarsePicture p;
    p.width = static_cast<int>(cinfo.output_width);
    p.height = static_cast<int>(cinfo.output_height);
    p.rgb.resize(3 * static_cast<std::size_t>(p.width) * p.height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = p.rgb.data() + 3 * static_cast<std::size_t>(p.width) * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return p;
}

// Colour that changes smoothly, the same amount a pixel at any size, with a soft bright
// patch: what a first view shows.
std::vector<std::uint8_t> SmoothScene(int width, int height) {
    std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Dividing by fixed numbers and not by the picture's size keeps the slope per pixel
            // constant. A 4096-wide scene therefore reaches u = 6.4, and its red stays clamped at
            // 255 from about x = 917 on.
            const double u = x / 640.0, v = y / 320.0;
            const double d = std::hypot(u - 0.6, v - 0.4);
            // A Gaussian bump of height 40 centred on pixel (384, 128), with a spread of 96 pixels
            // across and 48 down.
            const double patch = 40 * std::exp(-d * d / (2 * 0.15 * 0.15));
            std::uint8_t* p = rgb.data() + 3 * (static_cast<std::size_t>(y) * width + x);
            p[0] = static_cast<std::uint8_t>(std::clamp(40 + 150 * u + patch, 0.0, 255.0));
            p[1] = static_cast<std::uint8_t>(std::clamp(60 + 120 * v + 20 * std::sin(6 * u), 0.0, 255.0));
            p[2] = static_cast<std::uint8_t>(std::clamp(200 - 100 * v + patch / 2, 0.0, 255.0));
        }
    return rgb;
}

// A photograph's grain over the smooth scene: the entropy data of a camera's picture.
std::vector<std::uint8_t> GrainScene(int width, int height) {
    std::vector<std::uint8_t> rgb = SmoothScene(width, height);
    std::uint32_t r = 777;
    for (std::uint8_t& c : rgb) {
        // A linear congruential generator that relies on unsigned wrap-around; the fixed seed
        // gives the same grain on every run.
        r = r * 1664525u + 1013904223u;
        // The top byte modulo 25, less 12, is a change of -12 to 12: a top byte of 200 gives -12,
        // one of 224 gives 12. The clamp keeps the sum from wrapping in a byte.
        c = static_cast<std::uint8_t>(std::clamp(c + static_cast<int>((r >> 24) % 25) - 12, 0, 255));
    }
    return rgb;
}

// The largest difference in any one channel. It walks the length of `a`, so `b` must be at least
// as long, and an empty `a` gives 0: callers settle the sizes or the decodes' success first.
int MaxDifference(const CoarsePicture& a, const CoarsePicture& b) {
    int most = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i)
        most = std::max(most, std::abs(a.rgb[i] - b.rgb[i]));
    return most;
}

TEST(CoarseJpeg, EqualsTheDecodersOwnEighthSizeDecode) {
    struct Case {
        const char* name;
        int width, height;
        Encoding e;
    } cases[] = {
        {"4:4:4", 640, 320, {}},
        {"4:2:0", 640, 320, {.h = 2, .v = 2}},
        {"4:2:2", 640, 320, {.h = 2, .v = 1}},
        {"4:4:0", 640, 320, {.h = 1, .v = 2}},
        {"grey", 640, 320, {.grey = true}},
        {"4:2:0, restart markers", 640, 320, {.h = 2, .v = 2, .restart = 7}},
        {"4:4:4, restart markers", 640, 320, {.restart = 1}},
        {"4:2:0, widths off the MCU", 203, 101, {.h = 2, .v = 2}},
        {"4:2:2, widths off the MCU", 250, 77, {.h = 2, .v = 1, .restart = 3}},
        {"grey, widths off the block", 61, 35, {.grey = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> jpeg = Encode(SmoothScene(c.width, c.height), c.width,
                                                      c.height, c.e);
        CoarsePicture own;
        // One thread is asked for explicitly, so this compares the plain decode with libjpeg; the
        // next test then takes that decode as its reference for the splits.
        ASSERT_TRUE(DecodeCoarseJpeg(jpeg.data(), jpeg.size(), own, {.threads = 1}));
        const CoarsePicture theirs = DecoderEighth(jpeg);
        // Fatal on a mismatch, because MaxDifference indexes both pictures by the first one's
        // length.
        ASSERT_EQ(own.width, theirs.width);
        ASSERT_EQ(own.height, theirs.height);
        EXPECT_EQ(own.width, (c.width + 7) / 8);
        // Chroma halved both ways is made from the blocks' AC coefficients too there: on
        // this scene's gradients its samples differ by a few levels inside a block.
        const bool halvedBothWays = !c.e.grey && c.e.h == 2 && c.e.v == 2;
        EXPECT_LE(MaxDifference(own, theirs), halvedBothWays ? 6 : 0);
    }
}

TEST(CoarseJpeg, TwoThreadsDecodeWhatOneDoes) {
    struct Case {
        const char* name;
        Encoding e;
        // 1u << 20 bits is 128 KiB of entropy data; 0 leaves the threads no room to meet.
        std::uint32_t syncWindowBits;
        CoarseSplit split;
    } cases[] = {
        {"4:2:0", {.h = 2, .v = 2}, 1u << 20, CoarseSplit::Synced},
        {"4:4:4", {}, 1u << 20, CoarseSplit::Synced},
        {"4:2:2", {.h = 2, .v = 1}, 1u << 20, CoarseSplit::Synced},
        {"grey", {.grey = true}, 1u << 20, CoarseSplit::Synced},
        // Past its start at once: the first thread decodes on alone.
        {"4:2:0, never meeting", {.h = 2, .v = 2}, 0, CoarseSplit::NotSynced},
        {"4:2:0, restart markers", {.h = 2, .v = 2, .restart = 16}, 1u << 20, CoarseSplit::Restart},
    };
    // Whole 16 x 16 MCUs, 48 across and 24 down, so a restart interval of 16 makes three intervals
    // a row and 72 in all.
    constexpr int kWidth = 768, kHeight = 384;
    const std::vector<std::uint8_t> scene = GrainScene(kWidth, kHeight);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> jpeg = Encode(scene, kWidth, kHeight, c.e);
        CoarsePicture one, two;
        ASSERT_TRUE(DecodeCoarseJpeg(jpeg.data(), jpeg.size(), one, {.threads = 1}));
        // No case expects OneThread, so a decode that does not split, or does not report how it
        // did, fails the check below instead of passing on equal pixels alone.
        CoarseSplit split = CoarseSplit::OneThread;
        // A minimum of 0 bytes lets a file as small as these be split.
        ASSERT_TRUE(DecodeCoarseJpeg(jpeg.data(), jpeg.size(), two,
                                     {.threads = 2,
                                      .syncWindowBits = c.syncWindowBits,
                                      .minSplitBytes = 0,
                                      .split = &split}));
        EXPECT_EQ(split, c.split);
        EXPECT_EQ(two.width, one.width);
        EXPECT_EQ(two.height, one.height);
        EXPECT_TRUE(two.rgb == one.rgb);
    }
}

TEST(CoarseJpeg, LeavesOtherFormsAndDamageToTheFullDecoder) {
    const std::vector<std::uint8_t> scene = GrainScene(256, 128);
    const std::vector<std::uint8_t> good = Encode(scene, 256, 128, {.h = 2, .v = 2});
    const std::size_t sos = [&] {
        for (std::size_t i = 0; i + 1 < good.size(); ++i)
            if (good[i] == 0xFF && good[i + 1] == 0xDA) return i;
        // 0 can stand for "not found", since a JPEG's first two bytes are its start marker, FF D8.
        return std::size_t{0};
    }();
    ASSERT_GT(sos, 0u);
    // The segment's big-endian length counts its own two bytes but not the marker's. For three
    // components it is 12, so the entropy data begins 14 bytes after `sos`.
    const std::size_t data = sos + 2 + (good[sos + 2] << 8 | good[sos + 3]);
    std::vector<std::uint8_t> garbage = good;
    std::uint32_t r = 99;
    // Stops two bytes short, so the end marker stays in place.
    for (std::size_t i = data; i + 2 < garbage.size(); ++i) {
        r = r * 1664525u + 1013904223u;
        // FF is replaced so that the noise holds no markers: the refusal has to come from decoding
        // the data itself.
        garbage[i] = static_cast<std::uint8_t>(r >> 24 == 0xFF ? 0x7F : r >> 24);
    }
    std::vector<std::uint8_t> wrongMarker = good;  // a restart marker where none belongs
    // Halfway through the entropy data, in a file encoded with no restart interval.
    wrongMarker.insert(wrongMarker.begin() + static_cast<long>((data + good.size()) / 2), {0xFF, 0xD3});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> jpeg;
    } cases[] = {
        {"progressive", Encode(scene, 256, 128, {.progressive = true})},
        {"arithmetic-coded", Encode(scene, 256, 128, {.arithmetic = true})},
        {"cut short", {good.begin(), good.begin() + static_cast<long>(good.size() * 2 / 3)}},
        {"cut before the scan", {good.begin(), good.begin() + static_cast<long>(sos)}},
        {"garbage after the scan header", garbage},
        {"a stray restart marker", wrongMarker},
        {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a', 0, 0}},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With two threads, damage met by either one has to fail the whole decode, so each case
        // runs both ways.
        for (int threads : {1, 2}) {
            CoarsePicture p;
            EXPECT_FALSE(DecodeCoarseJpeg(c.jpeg.data(), c.jpeg.size(), p,
                                          {.threads = threads, .minSplitBytes = 0}));
        }
    }
}

// A plain sphere's load with the engine's services and the viewer's source: a worker that
// runs at once and completes when pending UI work is processed.
class PlainSphereServices : public FakeServices {
  public:
    // Public so that a test can run a check on the very source the engine will open.
    PlainPanoSource plain;
    PlainSphereServices() { plain.SetKeepSpheres(true); }
    PanoRowSource& Source() override { return plain; }
};

TEST(CoarseJpeg, ALargeSphereShowsItsEighthThenItsFullPicture) {
    TempDir dir;
    constexpr int kWidth = 4096, kHeight = 2048;
    const std::vector<std::uint8_t> scene = SmoothScene(kWidth, kHeight);
    // A baseline file gets the eighth-size view; a progressive one, which the coarse decoder
    // leaves alone, the full decoder's own half-size decode (about 2048 wide). Checked first,
    // as the viewer checks an author's picture, the check's decode is the first view.
    struct Case {
        const char* name;
        bool progressive;
        bool checked;
        int firstWidth;
    } cases[] = {{"baseline.jpg", false, false, kWidth / 8},
                 {"baseline.jpg", false, true, kWidth / 8},
                 {"progressive.jpg", true, false, kWidth / 2},
                 {"progressive.jpg", true, true, kWidth / 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.checked ? " checked first" : ""));
        const std::vector<std::uint8_t> jpeg =
            Encode(scene, kWidth, kHeight, {.h = 2, .v = 2, .progressive = c.progressive});
        dir.Write(c.name, std::string(jpeg.begin(), jpeg.end()));
        // Fresh for each case, so no earlier check's decode is at hand. It is declared before the
        // engine and so destroyed after it, keeping the pointer given to SetServices valid for the
        // engine's whole life.
        PlainSphereServices services;
        MessageBoxRecorder boxes;
        PanoEngine engine;
        engine.SetServices(&services);
        engine.screenDepth = 32;
        engine.PanoInit(nullptr, 0, 0);
        // Set before the load, to this picture's own width, so that the sphere gets a coarse first
        // view.
        engine.coarseFirstWidth = kWidth;
        if (c.checked) {
            // An empty string means the file was accepted.
            EXPECT_EQ(services.plain.Check(dir.File(c.name)), "");
        }
        ASSERT_TRUE(engine.PanoLoad(dir.File(c.name).c_str()));
        ASSERT_TRUE(engine.IsSphere());
        EXPECT_EQ(engine.panoWidth, kWidth);
        const SpherePicture& first = engine.SphereView().picture;
        EXPECT_EQ(first.Width(), c.firstWidth);
        EXPECT_EQ(first.Height(), c.firstWidth / 2);
        EXPECT_TRUE(engine.SphereDetailLoading());
        // The first view's pixels are the scene's (packed halved, as for a 32-bit screen).
        const int scale = kWidth / first.Width();
        for (int x : {first.Width() / 10, first.Width() / 20, first.Width() * 9 / 10}) {
            // Near the top, where green and blue are not yet clamped. In the 512 x 256 view this
            // is row 32, compared with scene row 32 * 8 + 4 = 260, the middle of the block it
            // stands for; x = 51 likewise meets column 412.
            const int y = first.Height() / 8;
            const std::size_t at =
                3 * (static_cast<std::size_t>(y * scale + scale / 2) * kWidth + x * scale + scale / 2);
            const PackedPixel p = first.Level(0).Row(y)[x];
            // Each channel has seven bits, so 255 is packed as 127. The tolerance of 3 is
            // therefore about 6 levels of the original.
            EXPECT_NEAR(static_cast<int>(p >> 16 & 0x7F), scene[at] / 2, 3) << x;
            EXPECT_NEAR(static_cast<int>(p >> 8 & 0x7F), scene[at + 1] / 2, 3) << x;
            EXPECT_NEAR(static_cast<int>(p & 0x7F), scene[at + 2] / 2, 3) << x;
        }
        // Delivers the full picture. The view is asked for again below, since `first` was taken
        // for the coarse one.
        services.ProcessPendingUiWork();
        EXPECT_FALSE(engine.SphereDetailLoading());
        EXPECT_EQ(engine.SphereView().picture.Width(), kWidth);
        EXPECT_EQ(engine.SphereView().picture.Height(), kHeight);
        EXPECT_TRUE(boxes.boxes.empty());
    }
}

// The check's eighth-size decode serves the first view of the file it checked, and of no
// other: a source checked on one picture and then opened on another decodes that one.
TEST(CoarseJpeg, TheChecksDecodeServesOnlyTheFileItChecked) {
    TempDir dir;
    constexpr int kWidth = 512, kHeight = 256;
    std::vector<std::uint8_t> other = SmoothScene(kWidth, kHeight);
    for (std::uint8_t& c : other)
        c = static_cast<std::uint8_t>(255 - c);
    const std::vector<std::uint8_t> a = Encode(SmoothScene(kWidth, kHeight), kWidth, kHeight, {});
    const std::vector<std::uint8_t> b = Encode(other, kWidth, kHeight, {});
    dir.Write("a.jpg", std::string(a.begin(), a.end()));
    dir.Write("b.jpg", std::string(b.begin(), b.end()));
    CoarsePicture eighthA, eighthB;
    ASSERT_TRUE(DecodeCoarseJpeg(a.data(), a.size(), eighthA));
    ASSERT_TRUE(DecodeCoarseJpeg(b.data(), b.size(), eighthB));
    // Guards the test itself: with similar pictures, serving the wrong one could go unnoticed.
    ASSERT_GT(MaxDifference(eighthA, eighthB), 100);
    // The first view of `opened` after a check of `checked`, as the loader asks for it.
    const auto firstView = [&](const char* checked, const char* opened) {
        PlainPanoSource source;
        source.SetKeepSpheres(true);
        EXPECT_EQ(source.Check(dir.File(checked)), "");
        CoarsePicture p;
        // A failure returns an empty picture, whose width of 0 fails the caller's width assertion.
        if (!source.Open(dir.File(opened)) || !source.Begin()) return p;
        // The full-size pass is given up with no row read before the coarse one is begun.
        source.End(false);
        if (!source.BeginCoarse()) return p;
        // Read after BeginCoarse, when the source reports the coarse size: 64 here, not 512.
        p.width = source.ImageWidth();
        p.height = source.ImageHeight();
        p.rgb.resize(3 * static_cast<std::size_t>(p.width) * p.height);
        for (int y = 0; y < p.height; ++y)
            EXPECT_TRUE(source.ReadRow(p.rgb.data() + 3 * static_cast<std::size_t>(p.width) * y));
        // True this time, after every row has been read.
        EXPECT_TRUE(source.End(true));
        source.Close();
        return p;
    };
    const CoarsePicture sameFile = firstView("a.jpg", "a.jpg");
    ASSERT_EQ(sameFile.width, kWidth / 8);
    EXPECT_EQ(sameFile.rgb, eighthA.rgb);
    // The source still holds a check of a.jpg here, yet the pixels must be those of b.jpg.
    const CoarsePicture otherFile = firstView("a.jpg", "b.jpg");
    ASSERT_EQ(otherFile.width, kWidth / 8);
    EXPECT_EQ(otherFile.rgb, eighthB.rgb);
}

}  // namespace
}  // namespace tourview::test
