/*
 * Paints a clip rectangle of the map in layers and keeps both London pictures in step with the
 * found set. Tiles go down first, then the small London picture, then the marks, because a mark
 * turns red by a flood fill that looks for yellow pixels already on the canvas. London places are
 * skipped in that last pass: MarkLondonPictures has to colour them beforehand in mini2, the copy
 * meant for the map.
 */
#include "MapPaint.h"

#include <algorithm>

#include "Datatables.h"
#include "MapGeometry.h"

namespace tourview {

// The row index only gives a starting guess; the two walks correct it and rely on places sorted by
// y. If every place lies north of limit, the result is the last place, not -1.
int FirstPlaceFromRow(const PlaceTable& t, int limit) {
    if (t.PlaceCount <= 0 || t.RowIndex.empty()) return -1;
    const int row = std::clamp(limit - 1, 0, static_cast<int>(t.RowIndex.size()) - 1);
    int p = std::clamp<int>(t.RowIndex[static_cast<std::size_t>(row)], 0, t.PlaceCount - 1);
    while (p > 0 && t.Place(p - 1).y >= limit)
        --p;
    while (p < t.PlaceCount - 1 && t.Place(p).y < limit)
        ++p;
    return p;
}

int MarkColourOf(const PlaceTable& table, int place, bool withinSet) {
    return table.HasPanorama(place, withinSet) ? kMarkRed : kMarkYellow;
}

bool PaintMapArea(PixelCanvas& canvas, const MapPaintInput& in, const ClipRect& clip) {
    const int sx = in.sx, sy = in.sy;
    const int left = sx + clip.left, right = sx + clip.right - 1;
    const int top = sy + clip.top, bottom = sy + clip.bottom - 1;
    if (right < left || bottom < top) return false;

    if (in.tiles != nullptr) {
        const TileRange range = TilesUnder(left, top, right, bottom);
        for (int c = range.firstColumn; c <= range.lastColumn; ++c)
            for (int r = range.firstRow; r <= range.lastRow; ++r) {
                DrawIndexedPicture(canvas, in.tiles->Tile(c, r), kTileWidth * c - sx,
                                   kTileHeight * r - sy, clip.left, clip.top, clip.right,
                                   clip.bottom);
            }
    }
    const bool london = MeetsLondonRectangle(left, top, right, bottom);
    if (london && in.miniLondon != nullptr) {
        DrawPixelImage(canvas, *in.miniLondon, kLondonLeft - sx, kLondonTop - sy, clip.left,
                       clip.top, clip.right, clip.bottom);
    }
    if (in.table == nullptr) return london;

    // Marks of the places in or just beside the clip, north to south. London places are
    // part of the London picture.
    const PlaceTable& t = *in.table;
    for (int p = FirstPlaceFromRow(t, top - 3); p >= 0 && p < t.PlaceCount; ++p) {
        const PlaceRecord& place = t.Place(p);
        // Places are sorted by y, so every later one would fail this test too.
        if (place.y > bottom + 4) break;
        if (place.x < left - 3 || place.x > right + 4 || t.IsLondonPlace(p)) continue;
        if (in.withinSet && !t.IsFoundPlace(p)) {
            FillBlot(canvas, place.x - sx - 5, place.y - sy - 5, place.x - sx + 4, place.y - sy + 4,
                     kBlotColour);
        } else if (t.HasPanorama(p, in.withinSet)) {
            // The fill starts inside the clip, where the picture was just redrawn; outside it an
            // earlier fill may have left red, which would stop this one at once. With left = 100,
            // a place at x = 98 starts from 100.
            FillMark(canvas, std::clamp<int>(place.x, left, right) - sx,
                     std::clamp<int>(place.y, top, bottom) - sy, kMarkYellow, kMarkRed);
        }
    }
    return london;
}

void MarkLondonPictures(LondonPictures& pics, const PlaceTable& table, bool withinSet) {
    // An empty found set counts as no restriction; otherwise every mark would take the ground
    // colour.
    const bool w = withinSet && table.FoundSetNonEmpty();
    if (pics.mini2.Empty()) pics.mini2.AssignFrom(pics.mini1);
    const std::vector<std::int16_t>& places = table.LondonPlaces;

    // The colour each small mark shows now.
    std::vector<int> old(places.size(), kMarkYellow);
    for (std::size_t i = 0; i < places.size(); ++i) {
        const PlaceRecord& p = table.Place(places[i]);
        // mini2 still holds the previous run's colours, so they must be read before the reset
        // below.
        const int pixel = pics.mini2.Get(p.x - kLondonLeft, p.y - kLondonTop);
        if (SameColour(pixel, kLondonGround, kMarkTolerance))
            old[i] = kLondonGround;
        else if (SameColour(pixel, kMarkRed, kMarkTolerance))
            old[i] = kMarkRed;
    }

    pics.mini2.AssignFrom(pics.mini1);  // every small mark yellow again
    // Taken after the assignment, which may move the pixel storage the canvas points to.
    PixelCanvas mini2 = pics.mini2.Canvas();
    bool first = true;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const int place = places[i];
        const PlaceRecord& p = table.Place(place);
        const int x = p.x - kLondonLeft, y = p.y - kLondonTop;
        int colour = MarkColourOf(table, place, w);
        if (w && !table.IsFoundPlace(place)) colour = kLondonGround;
        // The inset is not reset here, so only marks whose colour changes are touched in it.
        if (old[i] != colour) {
            // The small mark's pixels, found by a fill on a fresh copy that paints them
            // ground so no later mark of this run visits them again, lead to the enlarged
            // picture's blocks of 6 x 6 pixels.
            if (first) pics.mini3.AssignFrom(pics.mini1);
            first = false;
            PixelCanvas mini3 = pics.mini3.Canvas();
            PixelCanvas inset = pics.inset.Canvas();
            const int from = old[i];
            FillMarkReporting(mini3, x, y, kMarkYellow, kLondonGround, [&](int px, int py) {
                for (int dy = 0; dy < kLondonScale; ++dy)
                    for (int dx = 0; dx < kLondonScale; ++dx) {
                        const int ix = kLondonScale * px + dx, iy = kLondonScale * py + dy;
                        // Small pixel (10, 5) leads to inset pixels 60..65 by 30..35; those not in
                        // the old colour keep theirs.
                        if (SameColour(inset.Get(ix, iy), from, kMarkTolerance))
                            inset.Set(ix, iy, colour);
                    }
            });
        }
        // The reset turned unchanged red and ground marks yellow as well, so they are painted
        // again too.
        if (colour != kMarkYellow) FillMark(mini2, x, y, kMarkYellow, colour);
    }
}

}  // namespace tourview
