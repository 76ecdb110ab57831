/*
 * Turns a list of places into a complete map data folder, so that tests read files made by the
 * data builder's own code. Places go through the table writer first, then into one full-size image
 * of palette indices, which is marked, cut into tiles, scrambled and encoded. The London pictures
 * and mini maps come from the builder's renderers instead of that image. The first failed write
 * ends the work with a reason, and files already written stay behind.
 */
#include "MapFixtures.h"

#include <filesystem>

#include "Bmp.h"
#include "Files.h"
#include "KeyStream.h"
#include "MapRender.h"
#include "MapSource.h"
#include "MapTiles.h"

namespace tourview::test {

namespace {

namespace dg = ::tourview::datagen;

// Palette indices of the tile pixels. Their order must match the palette list in WriteMapFolder,
// or land would show in the sea's colour.
enum : std::uint8_t { kSea = 0, kLand = 1, kRing = 2, kMark = 3 };

// Splits 0xRRGGBB by shifting and narrowing: 0x466EAA gives 0x46, 0x6E, 0xAA.
dg::Rgb RgbOf(int c) {
    return {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
            static_cast<std::uint8_t>(c)};
}

}  // namespace

// Each place gets exactly one view, which carries the panorama flag and the year. The london flag
// is not worked out from x and y, so the caller must keep them in agreement.
PlaceDescription FixturePlace(std::string name, int x, int y, bool panorama, bool london,
                              int year) {
    PlaceDescription p;
    p.name = std::move(name);
    p.region = "Somerset, England";
    p.x = x;
    p.y = y;
    p.london = london;
    ViewDescription v;
    v.caption = "A view.";
    v.panorama = panorama;
    v.year = year;
    p.views = {v};
    return p;
}

// Tests rely on these coordinates: y 280 and 4598 are the northern and southern extremes that the
// row index test probes. Greenwich, at x 2440, lies east of the London rectangle and so is not
// flagged as London.
std::vector<PlaceDescription> FixturePlaces() {
    return {
        FixturePlace("Dunnet Head", 1424, 280),
        FixturePlace("Lowestoft", 2944, 3380, true),
        FixturePlace("Lands End", 579, 4598, true),
        FixturePlace("Bath", 1700, 4000),
        FixturePlace("Wells", 1690, 4060, true, false, kFixtureFoundYear),
        FixturePlace("Glastonbury", 1660, 4100),
        FixturePlace("Oxford", 2050, 3800),
        FixturePlace("Reading", 2200, 3900, true, false, kFixtureFoundYear),
        FixturePlace("Windsor", 2290, 3910),
        FixturePlace("Westminster Abbey", 2370, 3895, true, true, kFixtureFoundYear),
        FixturePlace("St Pauls Cathedral", 2390, 3880, false, true),
        FixturePlace("Tower of London", 2400, 3890, true, true),
        FixturePlace("Hyde Park", 2350, 3880, false, true),
        FixturePlace("Greenwich", 2440, 3920, true),
        FixturePlace("Dover", 2800, 4050),
        FixturePlace(kFixtureLongName, 1000, 2000),
    };
}

// Blocks of 97 x 61 pixels in diagonal bands, one sea to two land: (0, 0) is sea, (97, 0) gives 1
// and is land, (97, 122) gives 1 + 2 = 3 and is sea again. The tiles are filled from this same
// function, so tests can ask it for the expected ground.
int FixtureGroundAt(int x, int y) {
    return ((x / 97) + (y / 61)) % 3 == 0 ? kFixtureSea : kFixtureLand;
}

void DrawBuilderMark(PixelCanvas& canvas, int x, int y) {
    for (int dy = -5; dy <= 5; ++dy)
        for (int dx = -5; dx <= 5; ++dx) {
            // Ring before disc: a pixel that belongs to both ends up yellow.
            if (dg::InMarkRing(dx, dy)) canvas.Set(x + dx, y + dy, kFixtureRing);
            if (dg::InMarkDisc(dx, dy)) canvas.Set(x + dx, y + dy, kMarkYellow);
        }
}

bool WriteMapFolder(const std::string& folder, const std::vector<PlaceDescription>& places,
                    std::string& error) {
    PlaceTableWriter writer;
    for (const PlaceDescription& p : places)
        writer.AddPlace(p);
    if (!writer.WriteFolder(folder, &error)) return false;
    // The error_code overload reports a failure without throwing, and a folder that already exists
    // is no error.
    std::error_code ec;
    std::filesystem::create_directories(folder + "/000", ec);

    dg::IndexedImage full;
    full.palette = {RgbOf(kFixtureSea), RgbOf(kFixtureLand), RgbOf(kFixtureRing),
                    RgbOf(kMarkYellow)};
    full.Resize(kTileColumns * kTileWidth, kTileRows * kTileHeight);
    for (int y = 0; y < full.height; ++y)
        for (int x = 0; x < full.width; ++x)
            full.At(x, y) = FixtureGroundAt(x, y) == kFixtureSea ? kSea : kLand;
    std::vector<dg::MapPlace> mapPlaces;
    for (const PlaceDescription& p : places) {
        mapPlaces.push_back({p.x, p.y, p.london, p.name.c_str()});
        // London places still go to the London renderers below, but leave no mark on the tiles.
        if (p.london) continue;
        // Ring pass, then disc pass, to give the same result as DrawBuilderMark.
        for (int pass = 0; pass < 2; ++pass)
            for (int dy = -5; dy <= 5; ++dy)
                for (int dx = -5; dx <= 5; ++dx) {
                    const int x = p.x + dx, y = p.y + dy;
                    // A mark near the map's edge is cut off there instead of writing outside the
                    // image.
                    if (x < 0 || y < 0 || x >= full.width || y >= full.height) continue;
                    if (pass == 0 && dg::InMarkRing(dx, dy)) full.At(x, y) = kRing;
                    if (pass == 1 && dg::InMarkDisc(dx, dy)) full.At(x, y) = kMark;
                }
    }
    // Cutting comes before scrambling because the scrambling is keyed by each tile's own file
    // name, without its folder.
    for (int c = 0; c < kTileColumns; ++c)
        for (int r = 0; r < kTileRows; ++r) {
            dg::IndexedImage tile = dg::CutTile(full, c, r);
            const std::string name = MapTileName(c, r);
            dg::ScrambleMapPixels(tile, FileNameOfPath(name));
            if (!WriteFileAtomically(folder + "/" + name, dg::EncodeBmp8(tile))) {
                error = "cannot write " + name;
                return false;
            }
        }
    // These two pictures are written unscrambled, unlike the tiles and the mini maps.
    const dg::MapSource source;
    if (!WriteFileAtomically(folder + "/" + kMiniLonFile,
                             dg::EncodeBmp8(dg::RenderLondonSmall(source, mapPlaces))) ||
        !WriteFileAtomically(folder + "/" + kLonImageFile,
                             dg::EncodeBmp8(dg::RenderLondonInset(source, mapPlaces)))) {
        error = "cannot write the London pictures";
        return false;
    }
    // Each mini map is scrambled with the tag for its size, so size, tag and file name must stay
    // together: the 600 one is mimimi.bmp, the large one mimi.bmp.
    dg::IndexedImage mini = dg::RenderMiniMap(source, dg::kMini600Width, dg::kMini600Height);
    dg::ScrambleMapPixels(mini, keystream::kMiniMapTag600);
    dg::IndexedImage large = dg::RenderMiniMap(source, dg::kMiniLargeWidth, dg::kMiniLargeHeight);
    dg::ScrambleMapPixels(large, keystream::kMiniMapTagLarge);
    if (!WriteFileAtomically(folder + "/mimimi.bmp", dg::EncodeBmp8(mini)) ||
        !WriteFileAtomically(folder + "/mimi.bmp", dg::EncodeBmp8(large))) {
        error = "cannot write the mini maps";
        return false;
    }
    return true;
}

}  // namespace tourview::test
