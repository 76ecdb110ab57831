// What the map window draws, without the window: the tiles of a clip rectangle, the small
// picture of central London, and the place marks (blots for places outside the found set,
// red for places with a panorama); and the recolouring of both London pictures for the
// found-set state. The window (TwMap) decides when; this unit decides what.
#pragma once

#include <cstdint>
#include <vector>

#include "MapPixels.h"
#include "MapTiles.h"

namespace tourview {

struct PlaceTable;

// A clip rectangle in window coordinates, right and bottom exclusive.
struct ClipRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct MapPaintInput {
    const PlaceTable* table = nullptr;
    const TileStore* tiles = nullptr;
    const PixelImage* miniLondon = nullptr;  // the working copy with recoloured marks
    int sx = 0;
    int sy = 0;
    bool withinSet = false;
};

// Draws tiles, the London picture and the marks into the canvas (window coordinates) for
// the clip rectangle. Returns true when the clip met the central London rectangle.
bool PaintMapArea(PixelCanvas& canvas, const MapPaintInput& in, const ClipRect& clip);

// The first place (north to south) with y >= limit, found from the row index as the map's
// paint does. -1 for an empty table.
int FirstPlaceFromRow(const PlaceTable& table, int limit);

// The mark colour of a place: red with a panorama (of the found views when withinSet),
// else yellow.
int MarkColourOf(const PlaceTable& table, int place, bool withinSet);

// The London pictures: the unaltered small one, its working copy drawn on the map, a
// scratch copy, and the enlarged inset picture.
struct LondonPictures {
    PixelImage mini1;
    PixelImage mini2;
    PixelImage mini3;
    PixelImage inset;
};

// Recolours both London pictures for the found-set state: marks of places outside a
// non-empty found set take the ground colour, places with a panorama red, the rest yellow.
void MarkLondonPictures(LondonPictures& pictures, const PlaceTable& table, bool withinSet);

}  // namespace tourview
