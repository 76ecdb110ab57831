// The map window's composition at 768 x 512 (an 800 x 600 screen): tiles, the London
// picture and every mark in view, exploring everything (red panorama marks by flood fill)
// and within a found set (blots); one scroll step (a composition one step further on);
// one flash tick. Anchors: a memset of the same frame and the tiles alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "Datatables.h"
#include "MapPaint.h"
#include "MapTiles.h"
#include "PlaceTableWriter.h"

namespace tourview {
namespace {

// Times how long the painting of one synthetic map window takes. The first call of TheWorld builds
// a World: place descriptions go through PlaceTableWriter into a parsed PlaceTable, and the tiles
// get colour bands and a disc at each place. Compose then clears and paints a canvas per round.
// The benchmarks that paint share this World, so a found set made by one stays in its table for
// the next; the withinSet flag given to the painter tells the two cases apart.
constexpr int kW = 768, kH = 512;
constexpr int kSx = 1600, kSy = 3600;  // southern England and London: the busiest view

struct World {
    PlaceTable table;
    TileStore tiles;
    PixelImage mini;
    int places = 0;
    int inView = 0;

    World() {
        // Places every 40 units over the whole view and beyond, every other one with a
        // panorama, every third found: far denser than the real map.
        PlaceTableWriter writer;
        int n = 0;
        // Rows from y = 3520 to 4200, the view and a margin around it, get a place every 40 units
        // across, the others one every 400: 18 rows of 73 and 97 rows of 8, 2090 places.
        for (int y = 200; y < 4800; y += 40)
            for (int x = 100; x < 3000; x += (y > kSy - 100 && y < kSy + kH + 100) ? 40 : 400) {
                PlaceDescription p;
                p.name = "Place " + std::to_string(n);
                p.region = "Somerset, England";
                p.x = x + (y / 40 % 2) * 20;
                p.y = y;
                // The rectangle is 64 x 46 units, the size of the mini picture made below. On this
                // grid it holds two places, x = 2360 and x = 2400 at y = 3880.
                p.london = p.x >= 2342 && p.x < 2406 && p.y >= 3870 && p.y < 3916;
                ViewDescription v;
                v.caption = "A view.";
                v.panorama = n % 2 == 0;
                // 1200 lies within the 1100 to 1300 that Compose passes to RunTimeline, and 3000
                // lies outside it.
                v.year = n % 3 == 0 ? 1200 : 3000;
                p.views = {v};
                writer.AddPlace(p);
                ++n;
            }
        BuiltTable built;
        std::string error;
        if (!writer.Build(built, &error) ||
            table.ParsePlaceTable(built.btab, std::nullopt) != LoadResult::Ok)
            std::abort();
        places = table.PlaceCount;
        for (int p = 0; p < table.PlaceCount; ++p) {
            const PlaceRecord& r = table.Place(p);
            inView += r.x >= kSx && r.x < kSx + kW && r.y >= kSy && r.y < kSy + kH;
        }
        // Tiles: land and sea bands, with a yellow disc at every place.
        for (int c = 0; c < kTileColumns; ++c)
            for (int r = 0; r < kTileRows; ++r) {
                IndexedPicture& t = tiles.Tile(c, r);
                t.width = kTileWidth;
                t.height = kTileHeight;
                t.pixels.resize(static_cast<std::size_t>(kTileWidth) * kTileHeight);
                t.palette[0] = 0xFF466EAA;
                t.palette[1] = 0xFFC8D2A0;
                t.palette[2] = 0xFF000000u | kMarkYellow;
                // The bands follow map coordinates, so they run on across tile edges. On map row
                // 0, x = 0 to 96 is colour 0, 97 to 290 is colour 1, and 291 starts colour 0
                // again.
                for (int y = 0; y < kTileHeight; ++y)
                    for (int x = 0; x < kTileWidth; ++x)
                        t.Row(y)[x] =
                            ((c * kTileWidth + x) / 97 + (r * kTileHeight + y) / 61) % 3 ? 1 : 0;
            }
        for (int p = 0; p < table.PlaceCount; ++p) {
            const PlaceRecord& r = table.Place(p);
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx) {
                    const int x = r.x + dx, y = r.y + dy;
                    // The limit of 10 keeps (3, 1) and drops (3, 2), which gives 13, so the disc
                    // is rounded and 7 pixels wide. Negative positions must go before the division
                    // below, which rounds towards zero and would put x = -1 in column 0 at index
                    // -1.
                    if (dx * dx + dy * dy > 10 || x < 0 || y < 0) continue;
                    if (x >= kTileColumns * kTileWidth || y >= kTileRows * kTileHeight) continue;
                    tiles.Tile(x / kTileWidth, y / kTileHeight)
                        .Row(y % kTileHeight)[x % kTileWidth] = 2;
                }
        }
        mini.Resize(64, 46, kLondonGround);
    }
};

World& TheWorld() {
    static World world;
    return world;
}

void Compose(benchmark::State& state, bool withinSet, int step) {
    World& w = TheWorld();
    if (withinSet) w.table.RunTimeline(1100, 1300);
    PixelImage canvas;
    canvas.Resize(kW, kH);
    PixelCanvas c = canvas.Canvas();
    MapPaintInput in{&w.table, &w.tiles, &w.mini, kSx, kSy, withinSet};
    // Just its parity counts: with a step of 8, sx alternates between 1600 and 1608, so the view
    // never drifts off the busy area.
    int i = 0;
    for (auto _ : state) {
        // A scroll step composes the window one step (8 units) further on.
        in.sx = kSx + (step != 0 ? (i++ % 2) * step : 0);
        // The clear is inside the timed loop, so a frame's figure includes one memset of the
        // anchor's size.
        std::memset(canvas.pixels.data(), 0, canvas.pixels.size() * 4);
        PaintMapArea(c, in, {0, 0, kW, kH});
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
    state.SetLabel("vs=Anchor/Memset/768x512 vs=Anchor/TilesOnly/768x512 places=" +
                   std::to_string(w.places) + " inView=" + std::to_string(w.inView));
}

void BM_Full(benchmark::State& state) {
    Compose(state, false, 0);
}
void BM_FoundSet(benchmark::State& state) {
    Compose(state, true, 0);
}
void BM_ScrollStep(benchmark::State& state) {
    Compose(state, false, 8);
}

void BM_FlashTick(benchmark::State& state) {
    World& w = TheWorld();
    PixelImage canvas;
    canvas.Resize(kW, kH);
    PixelCanvas c = canvas.Canvas();
    MapPaintInput in{&w.table, &w.tiles, &w.mini, kSx, kSy, false};
    PaintMapArea(c, in, {0, 0, kW, kH});
    int place = -1;
    for (int p = 0; p < w.table.PlaceCount && place < 0; ++p) {
        const PlaceRecord& r = w.table.Place(p);
        if (r.x > kSx + 100 && r.y > kSy + 100 && !w.table.HasPanorama(p, false)) place = p;
    }
    const PlaceRecord& r = w.table.Place(place);
    bool dark = false;
    for (auto _ : state) {
        // The mark is placed in canvas coordinates, hence the subtraction. The colours swap each
        // round, so two rounds restore the first look.
        FillMark(c, r.x - kSx, r.y - kSy, dark ? kMarkDark : kMarkYellow,
                 dark ? kMarkYellow : kMarkDark);
        dark = !dark;
    }
    state.SetLabel("vs=Anchor/Memset/768x512");
}

void BM_Memset(benchmark::State& state) {
    PixelImage canvas;
    canvas.Resize(kW, kH);
    for (auto _ : state) {
        std::memset(canvas.pixels.data(), 0, canvas.pixels.size() * 4);
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
}

void BM_TilesOnly(benchmark::State& state) {
    World& w = TheWorld();
    PixelImage canvas;
    canvas.Resize(kW, kH);
    PixelCanvas c = canvas.Canvas();
    // With no table the painter has no places to mark. Unlike Compose, the loop below does not
    // clear the canvas.
    MapPaintInput in{nullptr, &w.tiles, &w.mini, kSx, kSy, false};
    for (auto _ : state) {
        PaintMapArea(c, in, {0, 0, kW, kH});
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
}

// The two anchor names must stay equal to the vs= strings in the labels above, which tie a result
// to its anchor.
BENCHMARK(BM_Memset)->Name("Anchor/Memset/768x512")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TilesOnly)->Name("Anchor/TilesOnly/768x512")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Full)->Name("MapPaint/Full/768x512")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FoundSet)->Name("MapPaint/FoundSet/768x512")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollStep)->Name("MapPaint/ScrollStep/768x512")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlashTick)->Name("MapPaint/FlashTick")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tourview

BENCHMARK_MAIN();
