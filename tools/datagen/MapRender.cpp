/*
 * Turns a map source into indexed pictures, painting from the ground up so that later layers cover
 * earlier ones. The full map and the mini maps shade sea and land with two distance fields from
 * DistanceTo, and CutTile copies tiles out of the finished full map. The London pictures draw
 * polygons and lines instead, through DrawLondonGround. River and border tests on the mini map
 * read a pixel's palette index back, so the order of its index ranges matters. ToRgb and FillMark
 * work on a copy of a finished picture.
 */
#include "MapRender.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "Font.h"

namespace tourview::datagen {

namespace {

// Palette of the full map and its tiles.
enum FullIndex : std::uint8_t {
    // The two ramps are addressed as base plus shade, 0 to 15, so each needs its 16 consecutive
    // entries.
    kSea0 = 0,    // 16 shades, open sea .. near the shore
    kLand0 = 16,  // 16 shades, the shore .. far inland
    kCoastline = 32,
    kLake = 33,
    kLakeShore = 34,
    kRiver = 35,
    kBorder = 36,
    kLabelInk = 37,
    kLabelHalo = 38,
    kMarkRing = 39,
    kMarkDisc = 40,
    kSeaLabelInk = 41,
    kFullColours = 42,
};

// Blends from a at t = 0 to b at t = 1. The channels are promoted to int, so a falling channel
// works too: 88 to 170 at t = 1/15 gives 93.
Rgb Mix(Rgb a, Rgb b, double t) {
    auto m = [t](std::uint8_t u, std::uint8_t v) {
        return static_cast<std::uint8_t>(std::lround(u + (v - u) * t));
    };
    return Rgb{m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

constexpr Rgb kOpenSea{88, 138, 186};
constexpr Rgb kShallowSea{170, 206, 228};
constexpr Rgb kShore{226, 218, 170};
constexpr Rgb kLowland{186, 210, 140};
constexpr Rgb kInland{150, 186, 118};

std::vector<Rgb> FullPalette() {
    std::vector<Rgb> p(kFullColours);
    for (int i = 0; i < 16; ++i) {
        p[kSea0 + i] = Mix(kOpenSea, kShallowSea, i / 15.0);
        // The land ramp has two legs that meet at shade 5, which is exactly kLowland; shade 0 is
        // kShore and shade 15 is kInland.
        p[kLand0 + i] =
            i < 6 ? Mix(kShore, kLowland, i / 5.0) : Mix(kLowland, kInland, (i - 5) / 10.0);
    }
    p[kCoastline] = Rgb{96, 112, 104};
    p[kLake] = Rgb{132, 182, 222};
    p[kLakeShore] = Rgb{92, 142, 192};
    p[kRiver] = Rgb{74, 132, 204};
    p[kBorder] = Rgb{150, 92, 150};
    p[kLabelInk] = Rgb{52, 52, 84};
    p[kLabelHalo] = Rgb{250, 250, 240};
    p[kMarkRing] = Rgb{92, 62, 30};
    p[kMarkDisc] = kMarkYellow;
    p[kSeaLabelInk] = Rgb{36, 72, 128};
    return p;
}

// Chamfer distance (in tenths of a unit, 10 straight, 14 diagonal) from every cell to the
// nearest cell for which `target` holds, capped.
std::vector<std::uint16_t> DistanceTo(const LandMask& m, bool (*target)(Ground)) {
    const int w = m.width, h = m.height;
    // Stays in a cell when the mask holds no target at all. Sums are formed in int, so adding a
    // step cost to it cannot wrap 16 bits.
    constexpr std::uint16_t kFar = 60000;
    std::vector<std::uint16_t> d(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), kFar);
    auto at = [&](int x, int y) -> std::uint16_t& {
        return d[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                 static_cast<std::size_t>(x)];
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (target(m.At(x, y))) at(x, y) = 0;
    auto relax = [&](std::uint16_t& v, int x, int y, int cost) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        const int c = at(x, y) + cost;
        if (c < v) v = static_cast<std::uint16_t>(c);
    };
    // The first sweep carries distances from the left and from above, the second from the right
    // and from below; together they reach a target in any direction. A cell two across and one
    // down from its target gets 10 + 14 = 24.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint16_t& v = at(x, y);
            relax(v, x - 1, y, 10);
            relax(v, x - 1, y - 1, 14);
            relax(v, x, y - 1, 10);
            relax(v, x + 1, y - 1, 14);
        }
    for (int y = h - 1; y >= 0; --y)
        for (int x = w - 1; x >= 0; --x) {
            std::uint16_t& v = at(x, y);
            relax(v, x + 1, y, 10);
            relax(v, x + 1, y + 1, 14);
            relax(v, x, y + 1, 10);
            relax(v, x - 1, y + 1, 14);
        }
    return d;
}

// Lakes count as land here, so the sea shading and the inland shading both ignore them.
bool IsLandGround(Ground g) {
    return g != Ground::Sea;
}
bool IsSeaGround(Ground g) {
    return g == Ground::Sea;
}

// Visits points along a polyline every quarter unit; `plot` gets the point and the distance
// walked so far.
template <class Plot>
void WalkLine(const std::vector<MapPoint>& points, double scale, double offsetX, double offsetY,
              Plot plot) {
    // Carried across the segments, so a dash pattern built on it does not restart at each corner.
    // It is measured after scaling, in pixels of the picture.
    double walked = 0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const double x0 = (points[i].x - offsetX) * scale, y0 = (points[i].y - offsetY) * scale;
        const double x1 = (points[i + 1].x - offsetX) * scale;
        const double y1 = (points[i + 1].y - offsetY) * scale;
        const double length = std::hypot(x1 - x0, y1 - y0);
        // A length of 2.6 gives 11 steps. At least one step keeps a segment of zero length from
        // dividing by zero.
        const int steps = std::max(1, static_cast<int>(std::ceil(length * 4)));
        // The end point of a segment is not plotted here; it comes as the start of the next one.
        for (int s = 0; s < steps; ++s) {
            const double t = static_cast<double>(s) / steps;
            plot(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, walked + length * t);
        }
        walked += length;
    }
}

// Even-odd fill of a polygon given in pixel coordinates, sampled at pixel centres.
template <class Plot>
void FillPolygon(const std::vector<MapPoint>& poly, int width, int height, Plot plot) {
    // Fewer than three points enclose no area.
    if (poly.size() < 3) return;
    double top = poly[0].y, bottom = poly[0].y;
    for (const MapPoint& p : poly) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    const int y0 = std::max(0, static_cast<int>(std::floor(top)));
    const int y1 = std::min(height - 1, static_cast<int>(std::ceil(bottom)));
    std::vector<double> xs;
    for (int y = y0; y <= y1; ++y) {
        const double cy = y + 0.5;
        xs.clear();
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const MapPoint& a = poly[i];
            const MapPoint& b = poly[(i + 1) % poly.size()];
            // One end counts as on the line and the other must be beyond it, so a corner lying
            // exactly on cy is not counted twice. Level edges never pass, which keeps the division
            // below from a zero divisor, and a closed outline gives an even number of crossings.
            if ((a.y <= cy) != (b.y <= cy))
                xs.push_back(a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y));
        }
        std::sort(xs.begin(), xs.end());
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
            // A pixel is taken when its centre lies in the span: crossings at 2.3 and 5.7 give
            // pixels 2 to 5, with centres 2.5 to 5.5.
            const int xa = std::max(0, static_cast<int>(std::ceil(xs[i] - 0.5)));
            const int xb = std::min(width - 1, static_cast<int>(std::floor(xs[i + 1] - 0.5)));
            for (int x = xa; x <= xb; ++x)
                plot(x, y);
        }
    }
}

// Centres the text on (cx, cy). Passing the same index for ink and halo draws it without a halo.
void DrawLabel(IndexedImage& image, const std::string& text, int cx, int cy, int scale,
               std::uint8_t ink, std::uint8_t halo) {
    const int x0 = cx - TextWidth(text, scale) / 2;
    const int y0 = cy - kGlyphHeight * scale / 2;
    // The inked pixels are gathered first so that the whole halo can go down before any ink;
    // otherwise the halo of one letter would eat into the letter before it.
    std::vector<std::pair<int, int>> inked;
    DrawText(text, x0, y0, scale, [&](int x, int y) { inked.emplace_back(x, y); });
    auto inside = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < image.width && y < image.height;
    };
    if (halo != ink) {
        for (auto [x, y] : inked)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (inside(x + dx, y + dy)) image.At(x + dx, y + dy) = halo;
    }
    for (auto [x, y] : inked)
        if (inside(x, y)) image.At(x, y) = ink;
}

}  // namespace

// Takes in 37 pixels. (3, 1) gives 10 and is inside, (3, 2) gives 13 and already belongs to the
// ring.
bool InMarkDisc(int dx, int dy) {
    return dx * dx + dy * dy <= 10;
}

// Starts exactly where the disc ends, so the two never share a pixel and leave no gap. It reaches
// 4 pixels straight out and (3, 3) on the diagonal, which gives 18.
bool InMarkRing(int dx, int dy) {
    const int d = dx * dx + dy * dy;
    return d > 10 && d <= 18;
}

// Paints in the order ground, rivers, borders, labels, marks. The picture has one pixel per mask
// cell, so map coordinates are used as pixel coordinates throughout.
IndexedImage RenderFullMap(const MapSource& source, const std::vector<MapPlace>& places) {
    const LandMask& m = source.land;
    IndexedImage img;
    img.palette = FullPalette();
    img.Resize(m.width, m.height);
    const auto toLand = DistanceTo(m, IsLandGround);  // for sea cells
    const auto toSea = DistanceTo(m, IsSeaGround);    // for land cells
    // Ground: sea shaded by its distance from land, land by its distance from the sea.
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(m.width) +
                                  static_cast<std::size_t>(x);
            const Ground g = m.cells[i];
            std::uint8_t c;
            if (g == Ground::Sea) {
                // One shade lighter for every 3 units nearer the land: a distance of 100 tenths
                // gives step 3 and shade 12. From 45 units out, or with no land at all, it is
                // shade 0.
                c = static_cast<std::uint8_t>(kSea0 + 15 - std::min(15, toLand[i] / 30));
            } else if (g == Ground::Lake) {
                const bool shore = m.At(x - 1, y) == Ground::Land ||
                                   m.At(x + 1, y) == Ground::Land ||
                                   m.At(x, y - 1) == Ground::Land || m.At(x, y + 1) == Ground::Land;
                c = shore ? kLakeShore : kLake;
            } else {
                const bool coast = m.At(x - 1, y) == Ground::Sea || m.At(x + 1, y) == Ground::Sea ||
                                   m.At(x, y - 1) == Ground::Sea || m.At(x, y + 1) == Ground::Sea;
                // The coastline is drawn on the land side, on cells with sea directly beside,
                // above or below them. Other land moves one shade inland every 4 units, up to
                // shade 15 at 60 units.
                c = coast ? static_cast<std::uint8_t>(kCoastline)
                          : static_cast<std::uint8_t>(kLand0 + std::min(15, toSea[i] / 40));
            }
            img.pixels[i] = c;
        }
    }
    // Lakes fail this test as well as sea, so rivers and borders break off at a lake.
    auto onLand = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < m.width && y < m.height && m.At(x, y) == Ground::Land;
    };
    // Rivers: the larger ones two units wide.
    for (const RiverLine& r : source.rivers) {
        // Low levels are the larger rivers. The half width is applied around each walked point,
        // and coastline pixels are spared so that a river mouth does not cut the shore outline.
        const double half = r.level <= 2 ? 0.8 : 0.3;
        WalkLine(r.points, 1.0, 0, 0, [&](double x, double y, double) {
            for (int yy = static_cast<int>(std::floor(y - half)); yy <= static_cast<int>(y + half);
                 ++yy)
                for (int xx = static_cast<int>(std::floor(x - half));
                     xx <= static_cast<int>(x + half); ++xx)
                    if (onLand(xx, yy) && img.At(xx, yy) != kCoastline) img.At(xx, yy) = kRiver;
        });
    }
    // Borders: dashed, over land only.
    for (const MapLine& b : source.borders) {
        WalkLine(b.points, 1.0, 0, 0, [&](double x, double y, double walked) {
            const int xx = static_cast<int>(std::lround(x)), yy = static_cast<int>(std::lround(y));
            // Six units drawn and three left out. The extra pixel to the right thickens the line
            // and has its own land test, as it may fall in water.
            if (std::fmod(walked, 9.0) < 6.0 && onLand(xx, yy)) {
                img.At(xx, yy) = kBorder;
                if (onLand(xx + 1, yy)) img.At(xx + 1, yy) = kBorder;
            }
        });
    }
    for (const MapLabel& l : source.labels) {
        const int x = static_cast<int>(std::lround(l.at.x)),
                  y = static_cast<int>(std::lround(l.at.y));
        // The ground under the label's centre decides the style for the whole text, even if it
        // runs across a shore. Sea names get equal ink and halo, hence no halo.
        const bool sea = m.At(x, y) == Ground::Sea;
        DrawLabel(img, l.text, x, y, 3, sea ? kSeaLabelInk : kLabelInk,
                  sea ? kSeaLabelInk : kLabelHalo);
    }
    // Marks last, rings before discs so that no ring cuts a neighbour's disc.
    for (int pass = 0; pass < 2; ++pass) {
        for (const MapPlace& p : places) {
            // Places in central London are marked only on the two London pictures.
            if (p.london) continue;
            for (int dy = -5; dy <= 5; ++dy)
                for (int dx = -5; dx <= 5; ++dx) {
                    const int x = p.x + dx, y = p.y + dy;
                    if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
                    // Marks cover labels and lines, so each disc stays one unbroken area of a
                    // single colour, which a flood fill needs to reach all of it.
                    if (pass == 0 && InMarkRing(dx, dy)) img.At(x, y) = kMarkRing;
                    if (pass == 1 && InMarkDisc(dx, dy)) img.At(x, y) = kMarkDisc;
                }
        }
    }
    return img;
}

// Column 2, row 3 starts at pixel (1024, 768) of the full map. Indices are copied unchanged, which
// is why the tile takes the whole palette.
IndexedImage CutTile(const IndexedImage& full, int column, int row) {
    IndexedImage t;
    t.palette = full.palette;
    t.Resize(kTileWidth, kTileHeight);
    for (int y = 0; y < kTileHeight; ++y) {
        const int sy = row * kTileHeight + y;
        for (int x = 0; x < kTileWidth; ++x) {
            const int sx = column * kTileWidth + x;
            // Where the full map ends early, the tile keeps the value Resize gave it.
            if (sx < full.width && sy < full.height) t.At(x, y) = full.At(sx, sy);
        }
    }
    return t;
}

// Reduces the mask by averaging the block of cells under each pixel, then draws rivers and borders
// over it. No labels or marks are drawn.
IndexedImage RenderMiniMap(const MapSource& source, int width, int height) {
    // 0..7 sea by distance from land, 8..22 shore pixels by their share of land,
    // 23..38 land by distance from the sea, then lake, river and border.
    enum : std::uint8_t {
        kMSea = 0,
        kMShore = 8,
        kMLand = 23,
        kMLake = 39,
        kMRiver = 40,
        kMBorder = 41,
        kMCount = 42
    };
    IndexedImage img;
    img.palette.resize(kMCount);
    for (int i = 0; i < 8; ++i)
        img.palette[kMSea + i] = Mix(kOpenSea, kShallowSea, i / 7.0);
    for (int i = 0; i < 15; ++i)
        img.palette[kMShore + i] = Mix(kShallowSea, kShore, (i + 1) / 16.0);
    for (int i = 0; i < 16; ++i)
        img.palette[kMLand + i] =
            i < 6 ? Mix(kShore, kLowland, i / 5.0) : Mix(kLowland, kInland, (i - 5) / 10.0);
    img.palette[kMLake] = Rgb{110, 165, 215};
    img.palette[kMRiver] = Rgb{74, 132, 204};
    img.palette[kMBorder] = Rgb{150, 92, 150};
    img.Resize(width, height);

    const LandMask& m = source.land;
    const auto toLand = DistanceTo(m, IsLandGround);
    const auto toSea = DistanceTo(m, IsSeaGround);
    for (int py = 0; py < height; ++py) {
        // The end of one block is computed like the start of the next, so blocks neither overlap
        // nor leave gaps. At 384 by 600 a block is 8 by 8 cells, at 768 by 1200 it is 4 by 4.
        const int y0 = kMiniMapTop + py * kMiniMapSpan / height;
        const int y1 = kMiniMapTop + (py + 1) * kMiniMapSpan / height;
        for (int px = 0; px < width; ++px) {
            const int x0 = px * kMapColumns / width, x1 = (px + 1) * kMapColumns / width;
            int land = 0, lake = 0, cells = 0;
            long seaDist = 0, landDist = 0;
            // Cells beyond a smaller source mask count as sea.
            for (int y = y0; y < y1 && y < m.height; ++y)
                for (int x = x0; x < x1 && x < m.width; ++x) {
                    const std::size_t i =
                        static_cast<std::size_t>(y) * static_cast<std::size_t>(m.width) +
                        static_cast<std::size_t>(x);
                    ++cells;
                    if (m.cells[i] == Ground::Sea) {
                        seaDist += toLand[i];
                    } else {
                        // Lake cells are counted in land too, so a block of land and lake without
                        // sea still gets an inland shade.
                        ++land;
                        landDist += toSea[i];
                        if (m.cells[i] == Ground::Lake) ++lake;
                    }
                }
            std::uint8_t c;
            // Must come first, since the branches below divide by cells.
            if (cells == 0) {
                c = kMSea;  // open sea
            } else if (lake * 2 > cells) {
                c = kMLake;
            } else if (land == 0) {
                // Uses the mean distance in steps of 6 units: a mean of 150 tenths gives step 2
                // and index 5.
                c = static_cast<std::uint8_t>(kMSea + 7 - std::min<long>(7, seaDist / cells / 60));
            } else if (land == cells) {
                c = static_cast<std::uint8_t>(kMLand + std::min<long>(15, landDist / cells / 40));
            } else {
                // The share of land in sixteenths picks the blend: 20 of 64 cells gives 5, index
                // 12, mixed at 5/16. The lower limit keeps a block with a single land cell out of
                // the sea range.
                c = static_cast<std::uint8_t>(kMShore + std::clamp(land * 16 / cells, 1, 15) - 1);
            }
            img.At(px, py) = c;
        }
    }
    // One scale serves both axes, so width and height must keep the proportion of kMapColumns to
    // kMiniMapSpan, as the two sizes in the header do (1/8 and 1/4).
    const double scale = static_cast<double>(width) / kMapColumns;
    auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < width && y < height; };
    for (const RiverLine& r : source.rivers) {
        // The large mini map has room for one more level of smaller rivers.
        if (r.level > (width >= kMiniLargeWidth ? 3 : 2)) continue;
        WalkLine(r.points, scale, 0, kMiniMapTop, [&](double x, double y, double) {
            const int xx = static_cast<int>(x), yy = static_cast<int>(y);
            // Only the pure land range is painted over, so rivers leave the blended shore and the
            // lakes alone.
            if (inside(xx, yy) && img.At(xx, yy) >= kMLand && img.At(xx, yy) < kMLake)
                img.At(xx, yy) = kMRiver;
        });
    }
    for (const MapLine& b : source.borders) {
        WalkLine(b.points, scale, 0, kMiniMapTop, [&](double x, double y, double walked) {
            const int xx = static_cast<int>(x), yy = static_cast<int>(y);
            // Everything from the shore range upwards qualifies, so borders also cross lakes and
            // rivers; only pure sea is kept free. Dashes are three pixels on, two off.
            if (std::fmod(walked, 5.0) < 3.0 && inside(xx, yy) && img.At(xx, yy) >= kMShore) {
                img.At(xx, yy) = kMBorder;
            }
        });
    }
    return img;
}

namespace {

enum LondonIndex : std::uint8_t {
    kLGround = 0,
    kLPark = 1,
    kLRiver = 2,
    kLMark = 3,
    kLMarkRing = 4,
    kLInk = 5,
    kLRiverBank = 6,
    kLColours = 7,
};

std::vector<Rgb> LondonPalette() {
    std::vector<Rgb> p(kLColours);
    p[kLGround] = kLondonGround;
    p[kLPark] = Rgb{168, 204, 138};
    p[kLRiver] = Rgb{118, 168, 212};
    p[kLMark] = kMarkYellow;
    p[kLMarkRing] = Rgb{92, 62, 30};
    p[kLInk] = Rgb{60, 44, 40};
    p[kLRiverBank] = Rgb{96, 140, 186};
    return p;
}

// Draws the parks and the river of central London at `scale` pixels per map unit.
void DrawLondonGround(const MapSource& source, IndexedImage& img, int scale) {
    // Parks go first so that the river runs over them. Their corners are moved to picture pixels
    // here because FillPolygon does no scaling itself.
    for (const MapLine& park : source.londonParks) {
        std::vector<MapPoint> poly;
        for (const MapPoint& p : park.points)
            poly.push_back({(p.x - kLondonLeft) * scale, (p.y - kLondonTop) * scale});
        FillPolygon(poly, img.width, img.height, [&](int x, int y) { img.At(x, y) = kLPark; });
    }
    for (const MapLine& river : source.londonRivers) {
        // Half the river's width in pixels, from a width in metres: 440.9162 metres are 2 units,
        // at scale 6 that is 12 pixels, so half is 6.
        const double half = river.width / kMetresPerUnit * scale / 2;
        auto paint = [&](double grow, std::uint8_t colour) {
            WalkLine(river.points, scale, kLondonLeft, kLondonTop, [&](double x, double y, double) {
                // A river narrower than a pixel is still drawn with a radius of half a pixel.
                const double r = std::max(0.5, half + grow);
                for (int yy = static_cast<int>(std::floor(y - r));
                     yy <= static_cast<int>(std::ceil(y + r)); ++yy)
                    for (int xx = static_cast<int>(std::floor(x - r));
                         xx <= static_cast<int>(std::ceil(x + r)); ++xx) {
                        if (xx < 0 || yy < 0 || xx >= img.width || yy >= img.height) continue;
                        // Measured from the pixel's centre, so stamping this round brush along the
                        // line gives rounded bends and ends.
                        const double dx = xx + 0.5 - x, dy = yy + 0.5 - y;
                        if (dx * dx + dy * dy <= r * r) img.At(xx, yy) = colour;
                    }
            });
        };
        // The bank is the same line one pixel wider on each side; painting the water over it
        // leaves only the rim visible. At scale 1 that rim would swamp the river, so it is left
        // out.
        if (scale > 1) paint(1.0, kLRiverBank);
        paint(0.0, kLRiver);
    }
}

}  // namespace

// One pixel per map unit, with the corner of the London rectangle as pixel (0, 0).
IndexedImage RenderLondonSmall(const MapSource& source, const std::vector<MapPlace>& places) {
    IndexedImage img;
    img.palette = LondonPalette();
    img.Resize(kLondonWidth, kLondonHeight, kLGround);
    DrawLondonGround(source, img, 1);
    // Marks of three by three pixels: London places lie at least four units apart.
    for (const MapPlace& p : places) {
        if (!p.london) continue;
        // Centres four units apart, such as 10 and 14, fill 9 to 11 and 13 to 15, which leaves a
        // free pixel between the marks.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = p.x - kLondonLeft + dx, y = p.y - kLondonTop + dy;
                if (x >= 0 && y >= 0 && x < img.width && y < img.height) img.At(x, y) = kLMark;
            }
    }
    return img;
}

IndexedImage RenderLondonInset(const MapSource& source, const std::vector<MapPlace>& places) {
    constexpr int s = kLondonScale;
    IndexedImage img;
    img.palette = LondonPalette();
    img.Resize(kLondonWidth * s, kLondonHeight * s, kLGround);
    DrawLondonGround(source, img, s);
    // Each mark is a disc inside the enlarged block of its small mark, so that recolouring
    // the small mark's pixels reaches all of it; a thin ring makes it stand out.
    auto disc = [&](const MapPlace& p, double radius, std::uint8_t colour) {
        // The centre of the place's enlarged pixel. For x 2350 that is 51; the small mark's three
        // pixels become 42 to 59 here, and a radius of 8.5 just fills them.
        const double cx = (p.x - kLondonLeft) * s + s / 2.0, cy = (p.y - kLondonTop) * s + s / 2.0;
        for (int y = static_cast<int>(cy - radius - 1); y <= static_cast<int>(cy + radius + 1); ++y)
            for (int x = static_cast<int>(cx - radius - 1); x <= static_cast<int>(cx + radius + 1);
                 ++x) {
                if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                if (dx * dx + dy * dy <= radius * radius) img.At(x, y) = colour;
            }
    };
    // Rings are full discs that the smaller yellow discs then cover, leaving a rim 1.5 pixels
    // wide. All rings come first, so none can land on a yellow disc.
    for (const MapPlace& p : places)
        if (p.london) disc(p, 8.5, kLMarkRing);
    for (const MapPlace& p : places)
        if (p.london) disc(p, 7.0, kLMark);
    // Names beside the marks, right of the mark when there is room, else left.
    std::vector<std::array<int, 4>> taken;  // x0, y0, x1, y1
    // Every mark is reserved before the first name is placed, so a name also keeps clear of marks
    // belonging to places later in the list.
    for (const MapPlace& p : places)
        if (p.london) {
            const int cx = (p.x - kLondonLeft) * s + s / 2, cy = (p.y - kLondonTop) * s + s / 2;
            taken.push_back({cx - 9, cy - 9, cx + 9, cy + 9});
        }
    auto overlaps = [&](const std::array<int, 4>& r) {
        // Strict comparisons let two boxes share an edge without counting as overlapping.
        for (const auto& t : taken)
            if (r[0] < t[2] && t[0] < r[2] && r[1] < t[3] && t[1] < r[3]) return true;
        return false;
    };
    for (const MapPlace& p : places) {
        if (!p.london) continue;
        const std::string name = p.name;
        const int w = TextWidth(name, 1);
        const int cx = (p.x - kLondonLeft) * s + s / 2, cy = (p.y - kLondonTop) * s + s / 2;
        // Tried in the order right, left, above, below. The offsets leave the text's box clear of
        // the place's own mark box, which reaches 9 pixels from the centre; otherwise overlaps()
        // would refuse each spot.
        const std::array<std::pair<int, int>, 4> spots = {{{cx + 11, cy - 4},
                                                           {cx - 11 - w, cy - 4},
                                                           {cx - w / 2, cy - 20},
                                                           {cx - w / 2, cy + 11}}};
        // The first spot that fits is taken and reserved, so earlier places have first choice. A
        // name for which none of the four fits is left out.
        for (const auto& [x0, y0] : spots) {
            const std::array<int, 4> r{x0 - 1, y0 - 1, x0 + w + 1, y0 + 9};
            if (r[0] < 0 || r[1] < 0 || r[2] > img.width || r[3] > img.height || overlaps(r))
                continue;
            taken.push_back(r);
            DrawText(name, x0, y0, 1, [&](int x, int y) {
                if (x >= 0 && y >= 0 && x < img.width && y < img.height) img.At(x, y) = kLInk;
            });
            break;
        }
    }
    return img;
}

// Looks up each index in the palette, because the fill compares and writes colours, not indices.
RgbImage ToRgb(const IndexedImage& image) {
    RgbImage out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(image.pixels.size());
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        out.pixels[i] = image.palette[image.pixels[i]];
    return out;
}

// Each channel is checked by itself. At tolerance 15, kMarkYellow and the label halo {250, 250,
// 240} differ, as their blues are 112 apart.
bool SameColour(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

namespace {

// Paints the pixel and its four direct neighbours, then recurses to pixels just beyond those. `to`
// must differ from `from` by more than the tolerance in some channel: painted pixels then stop
// matching, which ends the recursion and counts each pixel once.
int Fill(RgbImage& img, int x, int y, Rgb from, Rgb to, int depth) {
    auto matches = [&](int px, int py) {
        // Compared with the starting colour, not with the neighbouring pixel, so the fill cannot
        // creep along a gradual change of colour.
        return px >= 0 && py >= 0 && px < img.width && py < img.height &&
               SameColour(img.At(px, py), from, kMarkTolerance);
    };
    // The depth limit bounds the stack; an area too large for it may be left partly painted.
    if (depth > 200 || !matches(x, y)) return 0;
    img.At(x, y) = to;
    int painted = 1;
    auto tryPaint = [&](int px, int py) {
        if (!matches(px, py)) return false;
        img.At(px, py) = to;
        ++painted;
        return true;
    };
    const bool left = tryPaint(x - 1, y);
    const bool right = tryPaint(x + 1, y);
    const bool up = tryPaint(x, y - 1);
    const bool down = tryPaint(x, y + 1);
    // A diagonal pixel is tried only if a painted pixel lies directly beside it, so the fill
    // cannot slip through a corner where two ring pixels touch diagonally.
    if (left || up) painted += Fill(img, x - 1, y - 1, from, to, depth + 1);
    if (right || down) painted += Fill(img, x + 1, y + 1, from, to, depth + 1);
    if (right || up) painted += Fill(img, x + 1, y - 1, from, to, depth + 1);
    if (left || down) painted += Fill(img, x - 1, y + 1, from, to, depth + 1);
    // The neighbour is already painted and would fail matches(), so the fill goes on from the
    // pixel after it.
    if (left) painted += Fill(img, x - 2, y, from, to, depth + 1);
    if (right) painted += Fill(img, x + 2, y, from, to, depth + 1);
    if (up) painted += Fill(img, x, y - 2, from, to, depth + 1);
    if (down) painted += Fill(img, x, y + 2, from, to, depth + 1);
    return painted;
}

}  // namespace

// Returns 0 when the start pixel does not match `from`. Started on an intact yellow disc it
// returns 37, as the dark ring stops it on all sides.
int FillMark(RgbImage& image, int x, int y, Rgb from, Rgb to) {
    return Fill(image, x, y, from, to, 1);
}

}  // namespace tourview::datagen
