// Draws the map pictures of a data folder from the map source and the places: the full
// map (cut into the 114 tiles), the two mini maps and the two pictures of central London.
// Every place outside central London gets a mark on the full map: a solid disc of exactly
// mark yellow in a darker ring, far enough from the next mark that the map window's flood
// fill recolours one mark and nothing else.
#pragma once

#include <vector>

#include "Bmp.h"
#include "MapSource.h"

namespace tourview::datagen {

inline constexpr Rgb kMarkYellow{255, 255, 128};
inline constexpr Rgb kMarkRed{255, 0, 0};
inline constexpr Rgb kMarkDark{0, 0, 16};
inline constexpr Rgb kLondonGround{218, 197, 178};
inline constexpr int kMarkTolerance = 15;

inline constexpr int kTileWidth = 512;
inline constexpr int kTileHeight = 256;
inline constexpr int kTileColumns = 6;
inline constexpr int kTileRows = 19;

inline constexpr int kMiniMapTop = 40;     // map y shown at the top of a mini map
inline constexpr int kMiniMapSpan = 4800;  // map rows shown
inline constexpr int kMini600Width = 384;  // mimimi.bmp
inline constexpr int kMini600Height = 600;
inline constexpr int kMiniLargeWidth = 768;  // mimi.bmp
inline constexpr int kMiniLargeHeight = 1200;

inline constexpr int kLondonScale = 6;  // the inset enlarges the small picture six times

struct MapPlace {
    int x = 0;
    int y = 0;
    bool london = false;
    const char* name = "";
};

// Offsets of a mark's disc and ring around the place's pixel.
bool InMarkDisc(int dx, int dy);
bool InMarkRing(int dx, int dy);

IndexedImage RenderFullMap(const MapSource& source, const std::vector<MapPlace>& places);
IndexedImage CutTile(const IndexedImage& full, int column, int row);
IndexedImage RenderMiniMap(const MapSource& source, int width, int height);
IndexedImage RenderLondonSmall(const MapSource& source, const std::vector<MapPlace>& places);
IndexedImage RenderLondonInset(const MapSource& source, const std::vector<MapPlace>& places);

// The map window's recolouring of one mark, as it runs on screen: a flood fill from
// (x, y) that repaints pixels within the tolerance of `from` with `to`, depth-limited.
// Returns the number of pixels painted. Works on an RGB copy of an indexed image.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    Rgb& At(int x, int y) {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};
RgbImage ToRgb(const IndexedImage& image);
int FillMark(RgbImage& image, int x, int y, Rgb from, Rgb to);
bool SameColour(Rgb a, Rgb b, int tolerance);

}  // namespace tourview::datagen
