// The committed map source: land, sea and lakes at one map unit per pixel, and the
// rivers as lines in map units. Both are derived once from the GSHHG shorelines by
// scripts/regen-map, so that building the data needs no GIS tools.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "MapFrame.h"

namespace tourview::datagen {

enum class Ground : std::uint8_t { Sea = 0, Land = 1, Lake = 2 };

struct LandMask {
    int width = 0;
    int height = 0;
    std::vector<Ground> cells;  // row-major, top row first
    Ground At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return Ground::Sea;
        return cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)];
    }
};

struct RiverLine {
    int level = 1;  // 1 the largest rivers .. 4 the smallest drawn
    std::vector<MapPoint> points;
};

// "land.rle": a size line, then one line per row of runs such as "s120 l35 w4".
std::string EncodeLandMask(const LandMask& mask);
bool DecodeLandMask(std::string_view text, const std::string& file, LandMask& mask,
                    std::string& error);

// "rivers.txt": one line per river, "level x y x y ...", coordinates with one decimal.
std::string EncodeRivers(const std::vector<RiverLine>& rivers);
bool DecodeRivers(std::string_view text, const std::string& file, std::vector<RiverLine>& rivers,
                  std::string& error);

// A line or area drawn from the hand-written map sources (borders, London's river and parks).
struct MapLine {
    std::string name;
    double width = 0;  // metres, for the London river
    std::vector<MapPoint> points;
};

struct MapLabel {
    std::string text;
    MapPoint at;  // the middle of the text
};

struct MapSource {
    LandMask land;
    std::vector<RiverLine> rivers;
    std::vector<MapLine> borders;       // borders.jsonl
    std::vector<MapLine> londonRivers;  // london.jsonl, kind "river"
    std::vector<MapLine> londonParks;   // london.jsonl, kind "park"
    std::vector<MapLabel> labels;       // labels.jsonl
};
// Reads land.rle, rivers.txt, borders.jsonl, london.jsonl and labels.jsonl from a folder
// (data-src/common/map).
bool ReadMapSource(const std::string& folder, MapSource& source, std::string& error);

}  // namespace tourview::datagen
