/*
 * Computes map scrolling, the mile scale and the layout of the map key in whole pixels. The
 * functions keep no state, so a caller must store the returned position and pass it in again next
 * time.
 */
#include "MapGeometry.h"

#include <algorithm>

namespace tourview {

ScrollDecision DecideMapScroll(int x, int y, int sx, int sy, int clientWidth, int clientHeight,
                               int rangeX, int rangeY) {
    const int b = clientHeight / 8;  // one margin for both directions
    const int wc = clientWidth, hc = clientHeight;
    MapScroll d = MapScroll::None;
    // In an 800 x 600 window the margin is 75 and a quarter width is 200, so a point 10 pixels
    // inside the left edge scrolls left, while one more than 125 pixels outside it centres the
    // map.
    if (x < sx + b) d = sx + b - x > wc / 4 ? MapScroll::Centre : MapScroll::Left;
    if (x >= sx + wc - b) d = x + b - sx - wc + 1 > wc / 4 ? MapScroll::Centre : MapScroll::Right;
    if (y < sy + b) {
        // A point near a side edge as well as the top or bottom centres the map, since a single
        // step moves in one direction only.
        d = d != MapScroll::None || sy + b - y > hc / 4 ? MapScroll::Centre : MapScroll::Up;
    }
    if (y >= sy + hc - b) {
        d = d != MapScroll::None || y + b - sy - hc + 1 > hc / 4 ? MapScroll::Centre
                                                                 : MapScroll::Down;
    }

    ScrollDecision out{d, sx, sy};
    switch (d) {
        case MapScroll::None:
            // The position goes back untouched here, without the rounding and limits applied
            // below.
            return out;
        case MapScroll::Up:
            out.sy -= hc / 4;
            break;
        case MapScroll::Down:
            out.sy += hc / 4;
            break;
        case MapScroll::Left:
            out.sx -= wc / 4;
            break;
        case MapScroll::Right:
            out.sx += wc / 4;
            break;
        case MapScroll::Centre:
            out.sx = x - wc / 2;
            out.sy = y - hc / 2;
            break;
    }
    auto settle = [](int v, int range, int window) {
        // Rounds to the nearest multiple of 16: 167 becomes 160 and 168 becomes 176. The limit
        // that follows may still give another value, such as 200 for a range of 1000 and a window
        // of 800.
        v = (v + 8) & ~15;
        if (v < 0) v = 0;
        if (v > range - window) v = range - window;
        // A map narrower than the window has nowhere to scroll.
        return std::max(v, 0);
    };
    out.sx = settle(out.sx, rangeX, wc);
    out.sy = settle(out.sy, rangeY, hc);
    return out;
}

MileScaleGeometry MileScaleFor(int scaleWidth) {
    MileScaleGeometry g;
    // A width too small for one segment gives none, and the loop then yields the single label 0 at
    // the middle.
    g.segments = std::max((scaleWidth - 20) / kUnitsPerTenMiles, 0);
    g.offset = (scaleWidth - kUnitsPerTenMiles * g.segments) / 2;
    for (int i = 0; i <= g.segments; ++i)
        g.labels.push_back({g.offset + kUnitsPerTenMiles * i, std::to_string(10 * i)});
    return g;
}

MapKeyGeometry MapKeyLayoutFor(int w, int h) {
    MapKeyGeometry g;
    g.top = h * 512 / 600;
    g.left = w * 104 / 800;
    // Taken as the remainder, so the key reaches the bottom edge whatever the rounding of top.
    g.height = h - g.top;
    g.width = w / 2;
    g.spacerHeight = h * 3 / 600;
    g.titleTop = g.spacerHeight;
    g.titleHeight = h * 20 / 600;
    g.fontHeight = 13 * w / 800;
    g.placeLineHeight = h * 38 / 600;
    g.scaleTop = g.titleTop + g.titleHeight;
    g.scaleWidth = w / 2;
    // The scale gets what the other rows leave: at 800 x 600 that is 88 - 38 - 3 - 20 = 27 pixels,
    // starting at 23.
    g.scaleHeight = g.height - g.placeLineHeight - g.titleTop - g.titleHeight;
    return g;
}

}  // namespace tourview
