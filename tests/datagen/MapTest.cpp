// Map pictures: marks that the map window's flood fill recolours exactly, palettes that
// keep other colours out of the fill's reach, BMP files and their scrambling.
#include <gtest/gtest.h>

#include "Bmp.h"
#include "KeyStream.h"
#include "MapRender.h"

namespace tourview::datagen {
namespace {

// A small all-land map source: marks are drawn the same on any ground.
MapSource LandOnly(int width, int height) {
    MapSource s;
    s.land.width = width;
    s.land.height = height;
    s.land.cells.assign(static_cast<std::size_t>(width) * height, Ground::Land);
    for (int x = 0; x < width; ++x)
        s.land.cells[static_cast<std::size_t>(x)] = Ground::Sea;  // a coast at the top
    return s;
}

TEST(MapMarks, EachFillRecoloursExactlyOneWholeMark) {
    const MapSource source = LandOnly(200, 120);
    // Marks as close as the britain sources allow, straight, diagonal and at the edge.
    const std::vector<MapPlace> places = {{40, 40, false, "a"},
                                          {50, 40, false, "b"},
                                          {47, 48, false, "c"},
                                          {3, 60, false, "d"},
                                          {120, 60, false, "e"}};
    const IndexedImage map = RenderFullMap(source, places);
    int disc = 0;
    for (int dy = -5; dy <= 5; ++dy)
        for (int dx = -5; dx <= 5; ++dx)
            disc += InMarkDisc(dx, dy) ? 1 : 0;
    RgbImage rgb = ToRgb(map);
    for (const MapPlace& p : places) {
        const int expected = disc;
        EXPECT_EQ(FillMark(rgb, p.x, p.y, kMarkYellow, kMarkRed), expected) << p.name;
        // Flashing turns the same mark dark and back, pixel for pixel.
        EXPECT_EQ(FillMark(rgb, p.x, p.y, kMarkRed, kMarkDark), expected) << p.name;
        EXPECT_EQ(FillMark(rgb, p.x, p.y, kMarkDark, kMarkRed), expected) << p.name;
    }
    for (const Rgb& c : rgb.pixels)
        EXPECT_FALSE(c == kMarkYellow);  // nothing was left over
}

TEST(MapMarks, LondonMarksFourUnitsApartStaySeparate) {
    MapSource source = LandOnly(10, 10);
    std::vector<MapPlace> places;
    // Neighbours four units or a little more apart: across, down, and on a diagonal where
    // the corners of two marks touch.
    for (auto [dx, dy] :
         std::vector<std::pair<int, int>>{{0, 0}, {4, 0}, {0, 4}, {-3, -3}, {7, 6}, {8, 1}}) {
        places.push_back({kLondonLeft + 10 + dx, kLondonTop + 10 + dy, true, "p"});
    }
    RgbImage small = ToRgb(RenderLondonSmall(source, places));
    for (const MapPlace& p : places) {
        EXPECT_EQ(FillMark(small, p.x - kLondonLeft, p.y - kLondonTop, kMarkYellow, kMarkRed), 9);
    }
    // The inset's marks lie inside the enlarged blocks of the small marks.
    const IndexedImage inset = RenderLondonInset(source, places);
    for (int y = 0; y < inset.height; ++y)
        for (int x = 0; x < inset.width; ++x) {
            if (!(inset.palette[inset.At(x, y)] == kMarkYellow)) continue;
            const Rgb under = small.At(x / kLondonScale, y / kLondonScale);
            EXPECT_TRUE(under == kMarkRed) << x << "," << y;
        }
}

TEST(MapMarks, NoOtherColourIsWithinTheFillTolerance) {
    MapSource source = LandOnly(64, 64);
    source.rivers.push_back({1, {{5, 30}, {60, 35}}});
    source.labels.push_back({"SEA", {30, 10}});
    const std::vector<MapPlace> places = {{30, 30, false, "x"},
                                          {kLondonLeft + 5, kLondonTop + 5, true, "y"}};
    for (const IndexedImage& image : {RenderFullMap(source, places), RenderMiniMap(source, 64, 100),
                                      RenderLondonSmall(source, places)}) {
        for (const Rgb& c : image.palette) {
            if (c == kMarkYellow) continue;
            EXPECT_FALSE(SameColour(c, kMarkYellow, kMarkTolerance));
            EXPECT_FALSE(SameColour(c, kMarkRed, kMarkTolerance));
            EXPECT_FALSE(SameColour(c, kMarkDark, kMarkTolerance));
        }
    }
}

TEST(MapPictures, MiniMapsAndLondonPicturesHaveTheirSizes) {
    const MapSource source = LandOnly(kMapColumns, kMapRows);
    const IndexedImage mini = RenderMiniMap(source, kMini600Width, kMini600Height);
    EXPECT_EQ(mini.width, 384);
    EXPECT_EQ(mini.height, 600);
    EXPECT_EQ(RenderLondonSmall(source, {}).width, 64);
    EXPECT_EQ(RenderLondonInset(source, {}).height, 276);
    const IndexedImage london = RenderLondonSmall(source, {});
    EXPECT_TRUE(london.palette[london.At(0, 0)] == kLondonGround);
}

TEST(Bmp, RoundTripKeepsPixelsAndPaletteForAnyWidth) {
    for (int width : {1, 3, 64, 513}) {
        IndexedImage image;
        image.palette = {{1, 2, 3}, {200, 100, 50}, {255, 255, 128}};
        image.Resize(width, 5);
        for (std::size_t i = 0; i < image.pixels.size(); ++i)
            image.pixels[i] = static_cast<std::uint8_t>(i % 3);
        IndexedImage back;
        std::string error;
        ASSERT_TRUE(DecodeBmp8(EncodeBmp8(image), back, error)) << error;
        EXPECT_EQ(back.width, width);
        EXPECT_EQ(back.pixels, image.pixels);
        EXPECT_EQ(back.palette, image.palette);
    }
}

TEST(Bmp, RejectsDamage) {
    IndexedImage image;
    image.palette = {{0, 0, 0}};
    image.Resize(16, 16);
    std::string bytes = EncodeBmp8(image), error;
    IndexedImage back;
    EXPECT_FALSE(DecodeBmp8(bytes.substr(0, bytes.size() - 10), back, error));
    EXPECT_EQ(error, "BMP pixel data cut short");
    bytes[0] = 'X';
    EXPECT_FALSE(DecodeBmp8(bytes, back, error));
}

TEST(TileScrambling, IsItsOwnInverseAndDependsOnTheName) {
    IndexedImage tile;
    tile.palette = {{0, 0, 0}};
    tile.Resize(512, 256);
    for (std::size_t i = 0; i < tile.pixels.size(); ++i)
        tile.pixels[i] = static_cast<std::uint8_t>(i * 7);
    const auto plain = tile.pixels;
    ScrambleMapPixels(tile, "313.bmp");
    EXPECT_NE(tile.pixels, plain);
    IndexedImage other = tile;
    ScrambleMapPixels(tile, "313.bmp");
    EXPECT_EQ(tile.pixels, plain);
    ScrambleMapPixels(other, "314.bmp");
    EXPECT_NE(other.pixels, plain);
}

TEST(TileScrambling, FollowsTheKeyAndRunRule) {
    // The first key is the register's top byte after seeding; it holds for `run` bytes,
    // run being the upper half of the state after the tile steps.
    KeyRegister keys;
    keys.Seed("000.bmp");
    const auto key = static_cast<std::uint8_t>(keys.state >> 24);
    keys.Steps(keystream::kTileSteps);
    const int run = static_cast<int>((static_cast<std::uint32_t>(keys.state) >> 16) & 0xFFFF);
    IndexedImage tile;
    tile.palette = {{0, 0, 0}};
    tile.Resize(512, 256, 0);
    ScrambleMapPixels(tile, "000.bmp");
    const int held = run == 0 ? static_cast<int>(tile.pixels.size())
                              : std::min<int>(run, static_cast<int>(tile.pixels.size()));
    for (int i = 0; i < held; ++i)
        ASSERT_EQ(tile.pixels[static_cast<std::size_t>(i)], key) << i;
}

}  // namespace
}  // namespace tourview::datagen
