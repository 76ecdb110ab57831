// What the map window draws, on the fixture's tiles and place table: tiles, the London
// picture, red marks for panorama places, blots outside the found set; and the London
// pictures recoloured for the found-set state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "Datatables.h"
#include "MapFixtures.h"
#include "MapGeometry.h"
#include "MapPaint.h"
#include "MapTiles.h"
#include "Registry.h"
#include "Startup.h"
#include "TestSupport.h"

namespace tourview {
namespace {

struct MapPaintTest : ::testing::Test {
    static inline test::TempDir* dir = nullptr;
    static inline PlaceTable* table = nullptr;
    static inline TileStore* tiles = nullptr;
    static inline LondonPictures* pristine = nullptr;

    // One data folder and its tiles for the whole suite: they are only read.
    static void SetUpTestSuite() {
        dir = new test::TempDir;
        // Its own lock folder: other test programs take the instance lock meanwhile.
        ::setenv("XDG_RUNTIME_DIR", dir->Path().c_str(), 1);
        std::string error;
        ASSERT_TRUE(test::WriteMapFolder(dir->File("data"), test::FixturePlaces(), error)) << error;
        test::FakeSystemFacts facts;
        Registry registry(dir->File("machine.ini"), dir->File("user.ini"));
        ShellServices s;
        s.facts = &facts;
        s.registry = &registry;
        s.programPath = dir->File("tourview");
        s.dataFolder = dir->File("data") + "/";
        AppShell shell(s);
        InstallShell(&shell);
        shell.RunStartupChecks();
        table = new PlaceTable;
        ASSERT_EQ(table->ReadPlaceTable(shell.DataFolder), LoadResult::Ok);
        tiles = new TileStore;
        for (int c = 0; c < kTileColumns; ++c)
            for (int r = 0; r < kTileRows; ++r)
                ASSERT_TRUE(LoadMapTile(c, r, tiles->Tile(c, r)));
        pristine = new LondonPictures;
        IndexedPicture mini, inset;
        ASSERT_TRUE(LoadMapPicture(shell.DataPath(kMiniLonFile), {}, mini));
        ASSERT_TRUE(LoadMapPicture(shell.DataPath(kLonImageFile), {}, inset));
        pristine->mini1 = ToPixelImage(mini);
        pristine->inset = ToPixelImage(inset);
        InstallShell(nullptr);
    }
    static void TearDownTestSuite() {
        delete pristine;
        delete tiles;
        delete table;
        delete dir;
    }
    void TearDown() override { table->CreateSelections(); }  // empty found set again

    PixelImage canvas;
    int Place(const char* name) const { return table->FindPlaceByName(name); }
    PlaceRecord At(const char* name) const { return table->Place(Place(name)); }

    // Paints a 768 x 512 window at (sx, sy).
    PixelCanvas Paint(int sx, int sy, bool withinSet, const PixelImage* mini = nullptr) {
        canvas.Resize(768, 512, 0x010203);
        PixelCanvas c = canvas.Canvas();
        MapPaintInput in;
        in.table = table;
        in.tiles = tiles;
        in.miniLondon = mini != nullptr ? mini : &pristine->mini1;
        in.sx = sx;
        in.sy = sy;
        in.withinSet = withinSet;
        PaintMapArea(c, in, {0, 0, 768, 512});
        return c;
    }
    // Counts the pixels of the disc of the mark of `name` that show `rgb`.
    int DiscPixels(PixelCanvas& c, const char* name, int sx, int sy, int rgb) {
        const PlaceRecord p = At(name);
        int n = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                if (dx * dx + dy * dy <= 10 && c.Get(p.x - sx + dx, p.y - sy + dy) == rgb) ++n;
        return n;
    }
};

TEST_F(MapPaintTest, TilesWithPanoramaMarksInRed) {
    const int sx = 1600, sy = 3776;
    PixelCanvas c = Paint(sx, sy, false);
    for (auto [x, y] : {std::pair{1600, 3776}, {1650, 3800}, {2300, 4287}, {2000, 3900}})
        EXPECT_EQ(c.Get(x - sx, y - sy), test::FixtureGroundAt(x, y)) << x << "," << y;
    EXPECT_EQ(DiscPixels(c, "Wells", sx, sy, kMarkRed), 37);
    EXPECT_EQ(DiscPixels(c, "Reading", sx, sy, kMarkRed), 37);
    EXPECT_EQ(DiscPixels(c, "Bath", sx, sy, kMarkYellow), 37);
    EXPECT_EQ(DiscPixels(c, "Glastonbury", sx, sy, kMarkYellow), 37);
    // The London picture lies over the map at its corner.
    EXPECT_EQ(c.Get(kLondonLeft - sx, kLondonTop - sy), pristine->mini1.Get(0, 0));
    const PlaceRecord park = At("Hyde Park");  // London marks are the picture's
    EXPECT_EQ(c.Get(park.x - sx, park.y - sy), kMarkYellow);
    EXPECT_EQ(c.Get(park.x - sx + 5, park.y - sy),
              pristine->mini1.Get(park.x - kLondonLeft + 5, park.y - kLondonTop));
}

TEST_F(MapPaintTest, WithinTheFoundSetOthersAreBlotted) {
    ASSERT_EQ(table->RunTimeline(test::kFixtureFoundFrom, test::kFixtureFoundTo), 3);
    const int sx = 1600, sy = 3776;
    PixelCanvas c = Paint(sx, sy, true);
    EXPECT_EQ(DiscPixels(c, "Wells", sx, sy, kMarkRed), 37);
    EXPECT_EQ(DiscPixels(c, "Reading", sx, sy, kMarkRed), 37);
    EXPECT_EQ(DiscPixels(c, "Bath", sx, sy, kBlotColour), 37);
    EXPECT_EQ(DiscPixels(c, "Glastonbury", sx, sy, kBlotColour), 37);
    EXPECT_EQ(DiscPixels(c, "Windsor", sx, sy, kBlotColour), 37);
    // A blot is a small dot: the ground a little further off is untouched.
    const PlaceRecord bath = At("Bath");
    EXPECT_EQ(c.Get(bath.x - sx + 8, bath.y - sy), test::FixtureGroundAt(bath.x + 8, bath.y));
}

TEST_F(MapPaintTest, AClipPaintsOnlyItsStripAndMarksAtItsEdge) {
    const PlaceRecord wells = At("Wells");
    const int sx = 1504, sy = 3776;
    canvas.Resize(768, 512, 0x010203);
    PixelCanvas c = canvas.Canvas();
    MapPaintInput in{table, tiles, &pristine->mini1, sx, sy, false};
    // A strip ending one pixel right of Wells: its mark is recoloured from the clip's edge.
    const int right = wells.x - sx + 2;
    PaintMapArea(c, in, {0, 0, right, 512});
    EXPECT_EQ(c.Get(wells.x - sx, wells.y - sy), kMarkRed);
    EXPECT_EQ(c.Get(right, 10), 0x010203);
    EXPECT_EQ(c.Get(right - 1, 10), test::FixtureGroundAt(sx + right - 1, sy + 10));
}

TEST_F(MapPaintTest, FirstPlaceFromTheRowIndex) {
    for (int limit : {-10, 0, 279, 280, 281, 3890, 4061, 4598, 4599, 9000}) {
        const int p = FirstPlaceFromRow(*table, limit);
        ASSERT_GE(p, 0);
        // The first place at or south of the limit (the last place when none is).
        int expected = table->PlaceCount - 1;
        for (int q = 0; q < table->PlaceCount; ++q)
            if (table->Place(q).y >= limit) {
                expected = q;
                break;
            }
        EXPECT_EQ(p, expected) << limit;
    }
}

// The colour at the centre of a London place's mark in the inset and in the small picture.
struct LondonMark {
    int inset;
    int small;
};

LondonMark MarkOf(const LondonPictures& pics, const PlaceRecord& p) {
    const MapPoint big = LondonInsetPoint({p.x, p.y});
    return {pics.inset.Get(big.x + 3, big.y + 3),
            pics.mini2.Get(p.x - kLondonLeft, p.y - kLondonTop)};
}

TEST_F(MapPaintTest, LondonMarksFollowTheFoundSet) {
    LondonPictures pics = *pristine;
    ASSERT_TRUE(pics.mini2.Empty());
    const PlaceRecord abbey = At("Westminster Abbey"), pauls = At("St Pauls Cathedral");
    const PlaceRecord tower = At("Tower of London"), park = At("Hyde Park");

    // Exploring everything: panorama places red, the rest yellow.
    MarkLondonPictures(pics, *table, false);
    EXPECT_EQ(MarkOf(pics, abbey).inset, kMarkRed);
    EXPECT_EQ(MarkOf(pics, abbey).small, kMarkRed);
    EXPECT_EQ(MarkOf(pics, tower).inset, kMarkRed);
    EXPECT_EQ(MarkOf(pics, pauls).inset, kMarkYellow);
    EXPECT_EQ(MarkOf(pics, park).small, kMarkYellow);

    // Within a found set that holds only the Abbey: the others are erased.
    ASSERT_EQ(table->RunTimeline(test::kFixtureFoundFrom, test::kFixtureFoundTo), 3);
    MarkLondonPictures(pics, *table, true);
    EXPECT_EQ(MarkOf(pics, abbey).inset, kMarkRed);
    EXPECT_EQ(MarkOf(pics, abbey).small, kMarkRed);
    for (const PlaceRecord& p : {pauls, tower, park}) {
        EXPECT_EQ(MarkOf(pics, p).inset, kLondonGround);
        EXPECT_EQ(MarkOf(pics, p).small, kLondonGround);
    }
    // No pixel of an erased mark is left in yellow or red.
    const MapPoint big = LondonInsetPoint({pauls.x, pauls.y});
    for (int dy = -6; dy < 12; ++dy)
        for (int dx = -6; dx < 12; ++dx) {
            const int pixel = pics.inset.Get(big.x + dx, big.y + dy);
            EXPECT_NE(pixel, kMarkYellow);
            EXPECT_NE(pixel, kMarkRed);
        }

    // Back to everything: each mark takes its own colour again.
    MarkLondonPictures(pics, *table, false);
    EXPECT_EQ(MarkOf(pics, abbey).inset, kMarkRed);
    EXPECT_EQ(MarkOf(pics, tower).inset, kMarkRed);
    EXPECT_EQ(MarkOf(pics, pauls).inset, kMarkYellow);
    EXPECT_EQ(MarkOf(pics, park).inset, kMarkYellow);
    EXPECT_EQ(MarkOf(pics, park).small, kMarkYellow);
    // The small picture is as if the found set had never been used; in the enlarged one
    // only the blocks of the marks were touched.
    LondonPictures fresh = *pristine;
    MarkLondonPictures(fresh, *table, false);
    EXPECT_EQ(pics.mini2.pixels, fresh.mini2.pixels);
    int differing = 0;
    for (int y = 0; y < kLondonInsetHeight; ++y)
        for (int x = 0; x < kLondonInsetWidth; ++x) {
            if (pics.inset.Get(x, y) == fresh.inset.Get(x, y)) continue;
            const MapPoint at = MapPointOfInset({x, y});
            bool inBlock = false;
            for (std::int16_t p : table->LondonPlaces)
                inBlock |= std::abs(table->Place(p).x - at.x) <= 1 &&
                           std::abs(table->Place(p).y - at.y) <= 1;
            EXPECT_TRUE(inBlock) << x << "," << y;
            ++differing;
        }
    EXPECT_LT(differing, 4 * 18 * 18);
}

TEST_F(MapPaintTest, AnEmptyFoundSetCountsAsExploringEverything) {
    LondonPictures pics = *pristine;
    MarkLondonPictures(pics, *table, true);  // withinSet, but nothing found
    EXPECT_EQ(MarkOf(pics, At("St Pauls Cathedral")).inset, kMarkYellow);
    EXPECT_EQ(MarkOf(pics, At("Tower of London")).inset, kMarkRed);
}

}  // namespace
}  // namespace tourview
