// A small map data folder for the map tests: a writer-built place table, the 114 tiles with
// a mark for every place outside central London (the data builder's mark shape, scrambled
// by the builder's scrambler) and the two London pictures drawn by the builder.
#pragma once

#include <string>
#include <vector>

#include "Datatables.h"
#include "MapPixels.h"
#include "PlaceTableWriter.h"

namespace tourview::test {

// Colours of the fixture's tiles besides the marks.
inline constexpr int kFixtureSea = 0x466EAA;
inline constexpr int kFixtureLand = 0xC8D2A0;
inline constexpr int kFixtureRing = 0x5C3E1E;

PlaceDescription FixturePlace(std::string name, int x, int y, bool panorama = false,
                              bool london = false, int year = kPresentDayYear);

// Year of the fixture places that RunTimeline(kFixtureFoundFrom, kFixtureFoundTo) finds:
// Wells, Reading and Westminster Abbey, all three with a panorama.
inline constexpr int kFixtureFoundYear = 1200;
inline constexpr int kFixtureFoundFrom = 1100;
inline constexpr int kFixtureFoundTo = 1300;

// A place whose name takes two lines in the map key.
inline constexpr char kFixtureLongName[] =
    "The Collegiate Church of Saint Mary and All Saints beside the Old Market Cross of the "
    "Ancient Borough";

// The places of the usual fixture: spread over the map, a few panoramas, four in central
// London (two with a panorama).
std::vector<PlaceDescription> FixturePlaces();

// Writes BTab.dat, 000/CRR.bmp for every tile, MiniLon.bmp, LonImage.bmp and the two mini
// maps (mimimi.bmp, mimi.bmp) into folder.
// False with a reason.
bool WriteMapFolder(const std::string& folder, const std::vector<PlaceDescription>& places,
                    std::string& error);

// The fixture's tile colour at a map point when no mark lies there.
int FixtureGroundAt(int x, int y);

// Draws the builder's mark (disc in a ring) centred on (x, y) into a canvas.
void DrawBuilderMark(PixelCanvas& canvas, int x, int y);

}  // namespace tourview::test
