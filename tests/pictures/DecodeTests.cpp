// Decoding scrambled picture files: the error codes, the pixel order, cancelling, and the
// reader's refusals.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "JpegFixtures.h"
#include "Jpegc.h"
#include "Pictures.h"
#include "TestSupport.h"

namespace tourview {
namespace {

constexpr int kW = 96;
constexpr int kH = 64;

std::string Scrambled(const std::string& name, std::string bytes) {
    ScrambleBytes(name, bytes);
    return bytes;
}

// A JPEG whose frame header claims another size.
std::string WithDeclaredSize(std::string jpeg, int width, int height) {
    const std::size_t sof = test::FindMarker(jpeg, 0xC0);
    jpeg[sof + 5] = static_cast<char>(height >> 8);
    jpeg[sof + 6] = static_cast<char>(height & 255);
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width & 255);
    return jpeg;
}

// A complete picture followed by the start of a second scan where the end should be: the
// rows all decode, finishing fails.
std::string WithTrailingScan(const std::string& jpeg) {
    const std::size_t sos = test::FindMarker(jpeg, 0xDA);
    const std::size_t length =
        (static_cast<std::uint8_t>(jpeg[sos + 2]) << 8) | static_cast<std::uint8_t>(jpeg[sos + 3]);
    return jpeg.substr(0, jpeg.size() - 2) + jpeg.substr(sos, 2 + length) + "\xFF\xD9";
}

int DecodeFile(const std::string& path, Bitmap& bitmap, bool cancelled = false) {
    std::atomic<bool> cancel{cancelled};
    SeedKeyStream(FileNameOfPath(path));
    return DecodePictureFile(path.c_str(), bitmap, cancel);
}

TEST(DecodePictureFile, ErrorCodes) {
    test::TempDir dir;
    const std::string good = test::EncodeJpeg(kW, kH, test::NoiseRgb(kW, kH, 1));
    test::JpegOptions cmyk;
    cmyk.cmyk = true;
    struct Case {
        const char* what;
        const char* name;
        std::string stored;  // empty name part: no file at all
        bool exists;
        int expected;
    };
    const std::vector<Case> cases = {
        {"a good picture", "P001.JPG", Scrambled("P001.JPG", good), true, kPictureOk},
        {"a missing file", "P002.JPG", "", false, kPictureNotOpened},
        {"an empty file", "P003.JPG", "", true, kPictureRejected},
        {"not a JPEG", "P004.JPG", Scrambled("P004.JPG", "GIF89a and so on, for a while"), true,
         kPictureRejected},
        {"scrambled under another name", "P005.JPG", Scrambled("P006.JPG", good), true,
         kPictureRejected},
        {"stored unscrambled", "P007.JPG", good, true, kPictureRejected},
        {"another size", "P008.JPG",
         Scrambled("P008.JPG", test::EncodeJpeg(kW + 1, kH, test::NoiseRgb(kW + 1, kH, 2))), true,
         kPictureRejected},
        {"an enormous declared size", "P009.JPG",
         Scrambled("P009.JPG", WithDeclaredSize(good, 60000, 60000)), true, kPictureRejected},
        {"four components", "P010.JPG",
         Scrambled("P010.JPG", test::EncodeJpeg(kW, kH, test::NoiseRgb(kW, kH, 3), cmyk)), true,
         kPictureRejected},
        {"a second scan after the last row", "P011.JPG",
         Scrambled("P011.JPG", WithTrailingScan(good)), true, kPictureFinishFailed},
    };
    for (const Case& c : cases) {
        if (c.exists) dir.Write(c.name, c.stored);
        Bitmap bitmap(kW, kH);
        EXPECT_EQ(DecodeFile(dir.File(c.name), bitmap), c.expected) << c.what;
    }
}

// A stream that delivers the first `failAt` bytes and then fails, as a disc taken out of
// its drive would.
struct FailingStream {
    std::string bytes;
    std::size_t at = 0;
    std::size_t failAt = 0;

    static ssize_t Read(void* cookie, char* buffer, std::size_t size) {
        auto* s = static_cast<FailingStream*>(cookie);
        if (s->at >= s->failAt) {
            errno = EIO;
            return -1;
        }
        const std::size_t count = std::min(size, s->failAt - s->at);
        std::copy_n(s->bytes.data() + s->at, count, buffer);
        s->at += count;
        return static_cast<ssize_t>(count);
    }

    std::FILE* Open() {
        cookie_io_functions_t io{Read, nullptr, nullptr, nullptr};
        return fopencookie(this, "rb", io);
    }
};

TEST(DecodePictureFile, ReadErrorsAreRejectedOrFailTheRow) {
    const int w = 256, h = 192;  // noise: a file of many refills
    const std::string jpeg =
        Scrambled("P020.JPG", test::EncodeJpeg(w, h, test::NoiseRgb(w, h, 20)));
    ASSERT_GT(jpeg.size(), 20000u);
    struct Case {
        std::size_t failAt;
        int expected;
    };
    for (const Case& c : {Case{0, kPictureRejected}, Case{10000, kPictureRowFailed}}) {
        FailingStream stream{jpeg, 0, c.failAt};
        std::FILE* file = stream.Open();
        ASSERT_NE(file, nullptr);
        Bitmap bitmap(w, h);
        std::atomic<bool> cancel{false};
        SeedKeyStream("P020.JPG");
        EXPECT_EQ(DecodePictureStream(file, bitmap, cancel), c.expected) << c.failAt;
        std::fclose(file);
    }
}

TEST(DecodePictureFile, TruncatedFileEndsInGrey) {
    // The end of the file is not an error: the decoder is handed an end-of-image marker
    // and the blocks it never received come out mid-grey.
    test::TempDir dir;
    // Solid green on top, noise below it, so that most of the file is the lower rows.
    std::vector<std::uint8_t> rgb = test::NoiseRgb(kW, kH, 30);
    const std::vector<std::uint8_t> green = test::SolidRgb(kW, kH / 4, 10, 200, 30);
    std::copy(green.begin(), green.end(), rgb.begin());
    const std::string jpeg = test::EncodeJpeg(kW, kH, rgb);
    dir.Write("P030.JPG", Scrambled("P030.JPG", jpeg).substr(0, jpeg.size() / 2));
    Bitmap bitmap(kW, kH);
    EXPECT_EQ(DecodeFile(dir.File("P030.JPG"), bitmap), kPictureOk);
    EXPECT_NEAR(bitmap.Row(0)[1], 200, 3);
    const std::uint8_t* last = bitmap.Row(kH - 1);
    for (int i = 0; i < kW * 3; ++i)
        ASSERT_NEAR(last[i], 128, 2) << i;
}

TEST(DecodePictureFile, PixelsAreBlueGreenRedAndGreyBecomesColour) {
    test::TempDir dir;
    dir.Write("P040.JPG",
              Scrambled("P040.JPG", test::EncodeJpeg(kW, kH, test::SolidRgb(kW, kH, 200, 40, 90))));
    test::JpegOptions grey;
    grey.grey = true;
    dir.Write(
        "P041.JPG",
        Scrambled("P041.JPG", test::EncodeJpeg(kW, kH, test::SolidRgb(kW, kH, 77, 0, 0), grey)));
    struct Case {
        const char* name;
        int blue, green, red;
    };
    for (const Case& c : {Case{"P040.JPG", 90, 40, 200}, Case{"P041.JPG", 77, 77, 77}}) {
        Bitmap bitmap(kW, kH);
        ASSERT_EQ(DecodeFile(dir.File(c.name), bitmap), kPictureOk) << c.name;
        for (int y : {0, kH / 2, kH - 1}) {
            const std::uint8_t* row = bitmap.Row(y);
            for (int x : {0, kW / 3, kW - 1}) {
                EXPECT_NEAR(row[x * 3], c.blue, 3) << c.name;
                EXPECT_NEAR(row[x * 3 + 1], c.green, 3) << c.name;
                EXPECT_NEAR(row[x * 3 + 2], c.red, 3) << c.name;
            }
        }
    }
}

TEST(DecodePictureFile, CancelBeforeTheOpenDecodesNothing) {
    test::TempDir dir;
    dir.Write("P050.JPG",
              Scrambled("P050.JPG", test::EncodeJpeg(kW, kH, test::SolidRgb(kW, kH, 1, 2, 3))));
    Bitmap bitmap(kW, kH);
    bitmap.Fill(0x5A);
    EXPECT_EQ(DecodeFile(dir.File("P050.JPG"), bitmap, true), kPictureOk);
    EXPECT_EQ(bitmap.Row(0)[0], 0x5A);
    EXPECT_EQ(bitmap.Row(kH - 1)[kW * 3 - 1], 0x5A);
    // The open comes first: a missing file still says so.
    EXPECT_EQ(DecodeFile(dir.File("P051.JPG"), bitmap, true), kPictureNotOpened);
}

// Panorama files: an exact 2:1 picture is a sphere, let past the still pictures' size
// limits (the engine judges whether it can hold it) and decoded scaled when asked; any
// other shape is read as before and never scaled. Still pictures keep their limits.
TEST(JpegReader, PanoramaFilesTellSpheresFromStrips) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::string jpeg;
        int scale;
        bool begins, sphere;
        int width, height;  // as served
        bool still;         // the still pictures' Begin takes it
    };
    const std::string sphere = test::EncodeJpeg(64, 32, test::SolidRgb(64, 32, 20, 80, 220));
    const std::string strip = test::EncodeJpeg(96, 30, test::SolidRgb(96, 30, 20, 80, 220));
    const Case cases[] = {
        {"P070.JPG", sphere, 1, true, true, 64, 32, true},
        {"P071.JPG", sphere, 4, true, true, 16, 8, true},
        {"P072.JPG", strip, 1, true, false, 96, 30, true},
        {"P073.JPG", strip, 2, false, false, 0, 0, true},
        {"P074.JPG", test::EncodeJpeg(66, 32, test::SolidRgb(66, 32, 1, 2, 3)), 1, true, false, 66,
         32, true},
        // A sphere past the still limits: its header passes; its size is the engine's call.
        {"P075.JPG", WithDeclaredSize(sphere, 16384, 8192), 1, true, true, 16384, 8192, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write(c.name, Scrambled(c.name, c.jpeg));
        std::FILE* file = std::fopen(dir.File(c.name).c_str(), "rb");
        ASSERT_NE(file, nullptr);
        JpegReader reader;
        KeyRegister keys;
        keys.Seed(c.name);
        EXPECT_EQ(reader.BeginPanorama(file, keys, c.scale), c.begins);
        EXPECT_EQ(reader.IsSphere(), c.sphere);
        EXPECT_EQ(reader.ImageWidth(), c.width);
        EXPECT_EQ(reader.ImageHeight(), c.height);
        if (c.begins && c.width <= 64) {
            std::vector<std::uint8_t> row(static_cast<std::size_t>(c.width) * 3);
            for (int y = 0; y < c.height; ++y)
                ASSERT_TRUE(reader.ReadRow(row.data())) << y;
            EXPECT_TRUE(reader.End(true));
            EXPECT_FALSE(reader.IsSphere()) << "forgotten at the end";
        }
        reader.End(false);
        std::fclose(file);

        // The still pictures' Begin: never a sphere, the limits as they were.
        file = std::fopen(dir.File(c.name).c_str(), "rb");
        keys.Seed(c.name);
        EXPECT_EQ(reader.Begin(file, keys), c.still);
        EXPECT_FALSE(reader.IsSphere());
        reader.End(false);
        std::fclose(file);
    }
}

TEST(JpegReader, CallsOutOfTurnFailQuietly) {
    test::TempDir dir;
    const std::string jpeg = test::EncodeJpeg(8, 2, test::SolidRgb(8, 2, 9, 9, 9));
    dir.Write("P060.JPG", Scrambled("P060.JPG", jpeg));
    dir.Write("P061.JPG", Scrambled("P061.JPG", "not a picture"));
    JpegReader reader;
    KeyRegister keys;
    std::uint8_t row[8 * 3];

    EXPECT_FALSE(reader.ReadRow(row));  // nothing begun
    EXPECT_FALSE(reader.End(true));

    std::FILE* bad = std::fopen(dir.File("P061.JPG").c_str(), "rb");
    keys.Seed("P061.JPG");
    EXPECT_FALSE(reader.Begin(bad, keys));
    EXPECT_FALSE(reader.ReadRow(row));
    EXPECT_EQ(reader.ImageWidth(), 0);
    std::fclose(bad);

    std::FILE* good = std::fopen(dir.File("P060.JPG").c_str(), "rb");
    keys.Seed("P060.JPG");
    ASSERT_TRUE(reader.Begin(good, keys));
    EXPECT_EQ(reader.ImageWidth(), 8);
    EXPECT_EQ(reader.ImageHeight(), 2);
    EXPECT_TRUE(reader.ReadRow(row));
    EXPECT_TRUE(reader.ReadRow(row));
    EXPECT_FALSE(reader.ReadRow(row));  // past the last row
    EXPECT_TRUE(reader.End(true));
    std::fclose(good);

    // Not all rows read: no finish asked for, and the reader is free for the next file.
    good = std::fopen(dir.File("P060.JPG").c_str(), "rb");
    keys.Seed("P060.JPG");
    ASSERT_TRUE(reader.Begin(good, keys));
    EXPECT_TRUE(reader.ReadRow(row));
    EXPECT_FALSE(reader.End(false));
    std::fclose(good);
}

}  // namespace
}  // namespace tourview
