// Map picture files: the BMP reader on good and damaged files, tiles unscrambled with the
// rule the data builder scrambles them with, the low-memory tile window and the start-up
// check of the tiles.
#include <gtest/gtest.h>
#include <cstdlib>

#include <filesystem>
#include <memory>

#include "Bmp.h"
#include "Files.h"
#include "KeyStream.h"
#include "MapFixtures.h"
#include "MapTiles.h"
#include "Registry.h"
#include "Startup.h"
#include "TestShell.h"
#include "TestSupport.h"

namespace tourview {
namespace {

namespace dg = ::tourview::datagen;

// Every index comes out as 0, 1 or 2, so each pixel refers to one of the three palette entries.
// The last entry, 255, 255, 128, is the mark yellow that the palette test compares with
// kMarkYellow.
dg::IndexedImage Pattern(int w, int h) {
    dg::IndexedImage image;
    image.palette = {{10, 20, 30}, {200, 100, 50}, {255, 255, 128}};
    image.Resize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.At(x, y) = static_cast<std::uint8_t>((x * 7 + y * 3) % 3);
    return image;
}

TEST(IndexedBmp, ReadsRowsAndPalette) {
    const dg::IndexedImage image = Pattern(13, 5);  // rows padded to 16 bytes
    IndexedPicture picture;
    ASSERT_TRUE(DecodeIndexedBmp(dg::EncodeBmp8(image), picture));
    ASSERT_EQ(picture.width, 13);
    ASSERT_EQ(picture.height, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(picture.Row(y)[x], image.At(x, y)) << x << "," << y;
    // Palette entries are held as alpha, red, green, blue from the top byte down: 200, 100, 50 is
    // C8, 64, 32 under an alpha of FF.
    EXPECT_EQ(picture.palette[1], 0xFFC86432u);
    EXPECT_EQ(picture.palette[2], 0xFF000000u | kMarkYellow);
    EXPECT_EQ(picture.palette[3], 0xFF000000u);  // entries the file lacks are black
}

TEST(IndexedBmp, RefusesDamagedFiles) {
    const std::string good = dg::EncodeBmp8(Pattern(16, 8));
    // Returns a copy of the good file with one header field overwritten, low byte first as BMP
    // stores numbers. For example, 257 in four bytes is written as 01 01 00 00. The good bytes
    // stay as they were for the next case.
    auto with = [&](std::size_t at, std::uint32_t value, int bytes) {
        std::string b = good;
        for (int i = 0; i < bytes; ++i)
            b[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
        return b;
    };
    // The offsets are those of the standard BMP headers: 10 is the start of the pixels, 14 the
    // size of the info header, 18 the width, 22 the height, 28 the bits per pixel, 30 the
    // compression and 46 the number of colours. Apart from the first three cases, each one damages
    // a single field, so a refusal points at the check for that field.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"header only", good.substr(0, 30)},
        {"pixels cut short", good.substr(0, good.size() - 1)},
        {"not BM", with(0, 'X', 1)},
        {"24 bits", with(28, 24, 2)},
        {"compressed", with(30, 1, 4)},
        {"zero width", with(18, 0, 4)},
        {"negative width", with(18, 0xFFFFFFF0u, 4)},
        {"huge height", with(22, 0x7FFFFFFFu, 4)},
        {"too many colours", with(46, 257, 4)},
        {"palette past the end", with(14, 0x7FFFFFF0u, 4)},
        {"pixels past the end", with(10, 0xFFFFFF00u, 4)},
    };
    for (const auto& [what, bytes] : cases) {
        IndexedPicture picture;
        EXPECT_FALSE(DecodeIndexedBmp(bytes, picture)) << what;
        // A refused file must also leave the picture empty, so that a caller testing Empty() does
        // not draw half-read data.
        EXPECT_TRUE(picture.Empty()) << what;
    }
    // Every shorter file is refused without reading past its end.
    for (std::size_t n = 0; n < good.size(); n += 7) {
        IndexedPicture picture;
        EXPECT_FALSE(DecodeIndexedBmp(good.substr(0, n), picture)) << n;
    }
}

TEST(IndexedBmp, ReadsTopDownFiles) {
    const dg::IndexedImage image = Pattern(8, 3);
    // A row of 8 one-byte pixels needs no padding to a multiple of four, so the pixel data is
    // exactly the last 8 * 3 = 24 bytes of the file and can be replaced in place.
    std::string bytes = dg::EncodeBmp8(image);
    // The same pixels stored top row first, announced by a negative height.
    const std::size_t offset = bytes.size() - 8 * 3;
    std::string rows;
    for (int y = 0; y < 3; ++y)
        rows.append(reinterpret_cast<const char*>(&image.pixels[static_cast<std::size_t>(y) * 8]),
                    8);
    bytes.replace(offset, rows.size(), rows);
    // As an unsigned number -3 is 0xFFFFFFFD, so the loop writes FD FF FF FF at offset 22, the
    // height field.
    const std::uint32_t minus3 = static_cast<std::uint32_t>(-3);
    for (int i = 0; i < 4; ++i)
        bytes[22 + static_cast<std::size_t>(i)] = static_cast<char>((minus3 >> (8 * i)) & 0xFF);
    IndexedPicture picture;
    ASSERT_TRUE(DecodeIndexedBmp(bytes, picture));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(picture.Row(y)[x], image.At(x, y));
}

// The index runs down a column before it moves to the next: with 19 rows, column 5 and row 18 give
// 5 * 19 + 18 = 113.
TEST(MapTileNames, ColumnAndTwoDigitRow) {
    EXPECT_EQ(MapTileName(0, 0), "000/000.bmp");
    EXPECT_EQ(MapTileName(5, 18), "000/518.bmp");
    EXPECT_EQ(MapTileName(3, 7), "000/307.bmp");
    EXPECT_EQ(TileIndex(5, 18), 113);
}

// The arguments are the left, top, right and bottom map pixels, the last two inclusive; the result
// is first and last column, then first and last row. With tiles of 512 x 256, right 767 is column
// 1 and bottom 511 is row 1. In the third case 4000 would be column 7 and 6000 row 23, and both
// are cut to the last tile, 5 and 18.
TEST(TilesUnder, CutToTheTilesThatExist) {
    EXPECT_EQ(TilesUnder(0, 0, 767, 511), (TileRange{0, 1, 0, 1}));
    EXPECT_EQ(TilesUnder(512, 256, 1023, 767), (TileRange{1, 1, 1, 2}));
    EXPECT_EQ(TilesUnder(2800, 4700, 4000, 6000), (TileRange{5, 5, 18, 18}));
    EXPECT_EQ(TilesUnder(-40, -40, 10, 10), (TileRange{0, 0, 0, 0}));
}

// Members are built in this order and destroyed in reverse: the registry needs the folder's path,
// and the shell goes before the facts and the registry it was given.
struct ShellFixture : ::testing::Test {
    test::TempDir dir;
    test::FakeSystemFacts facts;
    test::MessageBoxRecorder boxes;
    Registry registry{dir.File("machine.ini"), dir.File("user.ini")};
    std::unique_ptr<AppShell> shell;
    std::string data;

    void SetUp() override {
        // Its own lock folder: other test programs take the instance lock meanwhile.
        ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
        data = dir.File("data");
        std::filesystem::create_directories(data + "/000");
        shell = test::InstallTestShell(facts, registry, dir.File("tourview"), data + "/");
        shell->RunStartupChecks();
    }
    // Runs before the members are destroyed, so the installed shell is withdrawn while the object
    // still exists.
    void TearDown() override { InstallShell(nullptr); }

    // Scrambling changes the pixels in place, so it works on a copy and the caller can still
    // compare with the plain picture. The scramble is given the file name without its folder, such
    // as 313.bmp for column 3, row 13.
    void WriteTile(int c, int r, const dg::IndexedImage& plain) {
        dg::IndexedImage tile = plain;
        const std::string name = MapTileName(c, r);
        dg::ScrambleMapPixels(tile, FileNameOfPath(name));
        ASSERT_TRUE(WriteFileAtomically(data + "/" + name, dg::EncodeBmp8(tile)));
    }
};

TEST_F(ShellFixture, TilesAreUnscrambledWithTheBuildersRule) {
    const dg::IndexedImage plain = Pattern(kTileWidth, kTileHeight);
    WriteTile(3, 13, plain);
    std::string stored;
    ASSERT_EQ(ReadWholeFile(data + "/000/313.bmp", stored), FileRead::Ok);
    IndexedPicture raw;
    // DecodeIndexedBmp leaves the scrambling in place; only LoadMapTile below takes it off.
    ASSERT_TRUE(DecodeIndexedBmp(stored, raw));
    EXPECT_NE(raw.pixels, plain.pixels);  // stored scrambled

    IndexedPicture tile;
    ASSERT_TRUE(LoadMapTile(3, 13, tile));
    EXPECT_EQ(tile.pixels, plain.pixels);
}

TEST_F(ShellFixture, ATileOfTheWrongSizeOrMissingIsNotLoaded) {
    // One row short is enough for a refusal, although the file itself is a valid BMP. The tile at
    // column 1, row 2 is never written.
    WriteTile(1, 1, Pattern(kTileWidth, kTileHeight - 1));
    IndexedPicture tile;
    EXPECT_FALSE(LoadMapTile(1, 1, tile));
    EXPECT_TRUE(tile.Empty());
    EXPECT_FALSE(LoadMapTile(1, 2, tile));
}

TEST_F(ShellFixture, VerifyMapTilesChecksTheDiagonal) {
    // Six files, from 000/000.bmp to 000/505.bmp, are enough. Their content is just "x", so the
    // check passes without decoding a tile; a damaged picture is only noticed when it is loaded.
    for (int c = 0; c < kTileColumns; ++c)
        ASSERT_TRUE(WriteFileAtomically(data + "/" + MapTileName(c, c), "x"));
    EXPECT_TRUE(VerifyMapTiles());
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_FALSE(shell->Quitting);

    std::filesystem::remove(data + "/" + MapTileName(4, 4));
    EXPECT_FALSE(VerifyMapTiles());
    EXPECT_EQ(boxes.Lines(), std::vector<std::string>{
                                 "Rondavue Demo Error: Cannot read data files - is Rondavue Demo "
                                 "correctly installed?"});
    EXPECT_TRUE(shell->IntroDone);
    EXPECT_TRUE(shell->Quitting);
}

TEST(TileStoreWindow, FollowsTheVisibleAreaLoadingAndFreeing) {
    TileStore store;
    std::vector<std::pair<int, int>> loads;
    const TileStore::Loader load = [&](int c, int r, IndexedPicture& out) {
        loads.push_back({c, r});
        out.width = kTileWidth;
        out.height = kTileHeight;
        out.pixels.assign(16, 1);
        return true;
    };
    // Start: the initial window of an 800 x 600 screen, columns 0..1 and rows 0..2.
    store.SetLoadedWindow({0, 768 / kTileWidth, 0, 512 / kTileHeight});
    for (int c = 0; c <= 1; ++c)
        for (int r = 0; r <= 2; ++r)
            load(c, r, store.Tile(c, r));
    // SetLoadedWindow only records the range, so the six tiles were loaded by hand; forgetting
    // those calls leaves just the ones FollowVisibleArea makes.
    loads.clear();
    ASSERT_EQ(store.LoadedCount(), 6);

    // Scrolled to the far corner: the new tiles load, the old ones go.
    const TileRange corner = TilesUnder(3072 - 768, 4864 - 512, 3071, 4863);
    EXPECT_EQ(store.FollowVisibleArea(corner, corner, load), 0);
    EXPECT_EQ(corner, (TileRange{4, 5, 17, 18}));
    EXPECT_EQ(loads.size(), 4u);
    EXPECT_EQ(store.LoadedCount(), 4);
    for (int c = 0; c < kTileColumns; ++c)
        for (int r = 0; r < kTileRows; ++r)
            EXPECT_EQ(!store.Tile(c, r).Empty(), corner.Contains(c, r)) << c << "," << r;
    EXPECT_EQ(store.LoadedWindow(), corner);

    // A small step loads only what came into view; what stays loaded is not read again.
    loads.clear();
    // Sixteen pixels higher, the top edge is 4336, which lies in row 16, while the bottom edge,
    // 4847, is still in row 18. The range grows from rows 17..18 to 16..18, and only the two tiles
    // of row 16 are read.
    const TileRange step = TilesUnder(3072 - 768, 4864 - 512 - 16, 3071, 4863 - 16);
    store.FollowVisibleArea(step, step, load);
    EXPECT_EQ(loads, (std::vector<std::pair<int, int>>{{4, 16}, {5, 16}}));
    EXPECT_EQ(store.LoadedCount(), 6);

    // A tile that cannot be loaded stays empty and is counted.
    const TileStore::Loader failing = [](int, int, IndexedPicture&) { return false; };
    // The four tiles asked for all fail, and none of the six loaded before lies in the new range,
    // so nothing is left in the store.
    EXPECT_EQ(
        store.FollowVisibleArea(TilesUnder(0, 0, 767, 511), TilesUnder(0, 0, 767, 511), failing),
        4);
    EXPECT_EQ(store.LoadedCount(), 0);
}

}  // namespace
}  // namespace tourview
