/*
 * Moves the map's land grid and river lines between GMT exports, two compact text files and a
 * MapSource in memory. MapSourceCommand samples a byte grid through the projection, gathers the
 * river segments and writes both files with the Encode functions; ReadMapSource reads them back
 * with the matching Decode functions, so each pair has to change together. ReadMapSource also
 * loads three JSON-lines files, projecting their latitudes and longitudes on the way in. The text
 * readers share Lines and Words, which hand out views into the caller's buffer, so that buffer
 * must stay alive and unchanged while they are in use.
 */
#include "MapSource.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "Commands.h"
#include "Files.h"

namespace tourview::datagen {

namespace {

bool Fail(std::string& error, const std::string& file, int line, const std::string& what) {
    error = file + ":" + std::to_string(line) + ": " + what;
    return false;
}

char GroundLetter(Ground g) {
    switch (g) {
        case Ground::Sea:
            return 's';
        case Ground::Land:
            return 'l';
        case Ground::Lake:
            return 'w';
    }
    return 's';
}

// Walks text line by line without copying. The number counts skipped '#' lines too, so an error
// message gives the line's real position in the file.
struct Lines {
    std::string_view text;
    std::size_t at = 0;
    int number = 0;
    bool Next(std::string_view& line) {
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            // A last line without a newline is still returned; at then becomes size + 1, which
            // ends the loop on the next call.
            if (end == std::string_view::npos) end = text.size();
            line = text.substr(at, end - at);
            at = end + 1;
            ++number;
            // Only a '#' in the first column marks a comment. Blank lines are returned, and each
            // reader decides what they mean.
            if (!line.empty() && line[0] == '#') continue;
            return true;
        }
        return false;
    }
};

// Succeeds only if the whole of s is a number, so "", " 12" and "12x" all fail. On "12x" v has
// nevertheless been set to 12; with no leading digits or on overflow it keeps its old value.
bool ParseInt(std::string_view s, int& v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool ParseDouble(std::string_view s, double& v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// No returned word is ever empty, which lets DecodeLandMask look at the first letter without a
// length check.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t')
            ++j;
        if (j > i) words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

}  // namespace

// Runs stop at the row's end, so the lengths on a line add up to the width: the cells sea, sea,
// land, land, land become "s2 l3".
std::string EncodeLandMask(const LandMask& mask) {
    std::string out =
        "# Land (l), sea (s) and lakes (w) of the map frame, one map unit per cell:\n"
        "# one line per row, top row first, each a list of runs.\n";
    out += "size " + std::to_string(mask.width) + " " + std::to_string(mask.height) + "\n";
    for (int y = 0; y < mask.height; ++y) {
        int x = 0;
        bool first = true;
        while (x < mask.width) {
            const Ground g = mask.At(x, y);
            int run = 1;
            // The width test comes first because At answers Sea beyond the edge; without it a sea
            // run touching the right side would never end.
            while (x + run < mask.width && mask.At(x + run, y) == g)
                ++run;
            if (!first) out += ' ';
            out += GroundLetter(g);
            out += std::to_string(run);
            first = false;
            x += run;
        }
        out += '\n';
    }
    return out;
}

// Fills mask as it goes, so after a failure it may hold a new size and only some of the rows.
bool DecodeLandMask(std::string_view text, const std::string& file, LandMask& mask,
                    std::string& error) {
    Lines lines{text};
    std::string_view line;
    if (!lines.Next(line)) return Fail(error, file, 1, "empty");
    auto head = Words(line);
    // The word count is tested before the words are used, and the limits before the cells are
    // allocated; at most 32000 x 32000 cells are asked for.
    if (head.size() != 3 || head[0] != "size" || !ParseInt(head[1], mask.width) ||
        !ParseInt(head[2], mask.height) || mask.width <= 0 || mask.height <= 0 ||
        mask.width > 32000 || mask.height > 32000) {
        return Fail(error, file, lines.number, "expected \"size WIDTH HEIGHT\"");
    }
    mask.cells.assign(static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height),
                      Ground::Sea);
    for (int y = 0; y < mask.height; ++y) {
        // The missing row would have stood on the line after the last one read, hence the + 1.
        if (!lines.Next(line)) return Fail(error, file, lines.number + 1, "missing rows");
        int x = 0;
        for (std::string_view w : Words(line)) {
            Ground g;
            switch (w[0]) {
                case 's':
                    g = Ground::Sea;
                    break;
                case 'l':
                    g = Ground::Land;
                    break;
                case 'w':
                    g = Ground::Lake;
                    break;
                default:
                    return Fail(error, file, lines.number, "unknown ground letter");
            }
            int run = 0;
            // A bare letter fails here, since no digits follow it. Comparing with the space left
            // keeps the writes inside the row and avoids overflow in x + run: at x = 7 of 10, a
            // run of 3 fits and 4 is refused.
            if (!ParseInt(w.substr(1), run) || run <= 0 || run > mask.width - x) {
                return Fail(error, file, lines.number, "bad run length");
            }
            for (int i = 0; i < run; ++i)
                mask.cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(mask.width) +
                           static_cast<std::size_t>(x + i)] = g;
            x += run;
        }
        // Runs that are too long were refused above, so this catches short rows, including a blank
        // line standing where a row belongs.
        if (x != mask.width) return Fail(error, file, lines.number, "row is not the map's width");
    }
    return true;
}

std::string EncodeRivers(const std::vector<RiverLine>& rivers) {
    std::string out = "# Rivers in map units: level (1 largest .. 4), then x y pairs.\n";
    char buffer[64];
    for (const RiverLine& r : rivers) {
        out += std::to_string(r.level);
        for (const MapPoint& p : r.points) {
            // Coordinates are rounded to a tenth of a map unit, so decoding gives back 12.3 for
            // 12.34.
            std::snprintf(buffer, sizeof buffer, " %.1f %.1f", p.x, p.y);
            out += buffer;
        }
        out += '\n';
    }
    return out;
}

// Replaces the contents of rivers; on failure it holds the lines before the bad one.
bool DecodeRivers(std::string_view text, const std::string& file, std::vector<RiverLine>& rivers,
                  std::string& error) {
    rivers.clear();
    Lines lines{text};
    std::string_view line;
    while (lines.Next(line)) {
        auto words = Words(line);
        if (words.empty()) continue;
        RiverLine r;
        // One level plus two words a point makes an odd count, and two points need five words: "2
        // 10.0 20.0 11.5 21.0" passes, while a sixth word would be half a point.
        if (!ParseInt(words[0], r.level) || r.level < 1 || r.level > 4 || words.size() % 2 != 1 ||
            words.size() < 5) {
            return Fail(error, file, lines.number, "expected a level and at least two points");
        }
        for (std::size_t i = 1; i + 1 < words.size(); i += 2) {
            MapPoint p;
            if (!ParseDouble(words[i], p.x) || !ParseDouble(words[i + 1], p.y)) {
                return Fail(error, file, lines.number, "bad coordinate");
            }
            r.points.push_back(p);
        }
        rivers.push_back(std::move(r));
    }
    return true;
}

namespace {

// One JSON object per line; '#' lines and blank lines are skipped.
template <class Handle>
bool ReadJsonLines(const std::string& path, std::string& error, Handle handle) {
    std::string text;
    if (ReadWholeFile(path, text) != FileRead::Ok) return Fail(error, path, 0, "cannot be read");
    Lines lines{text};
    std::string_view line;
    while (lines.Next(line)) {
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        // With exceptions switched off, bad JSON comes back as a discarded value, which is tested
        // next.
        nlohmann::json o = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
        if (o.is_discarded() || !o.is_object()) {
            return Fail(error, path, lines.number, "not a JSON object");
        }
        std::string what;
        // The handler only explains what is wrong; the path and line number are added here, where
        // they are known.
        if (!handle(o, what)) return Fail(error, path, lines.number, what);
    }
    return true;
}

// Pairs are latitude first, the reverse of the river file read by MapSourceCommand. Points are
// appended before later ones are checked, so callers pass a fresh line and drop it on failure.
bool ProjectPoints(const nlohmann::json& o, const MapFrame& frame, std::vector<MapPoint>& out,
                   std::string& what) {
    auto it = o.find("points");
    if (it == o.end() || !it->is_array() || it->size() < 2) {
        what = "needs \"points\", a list of at least two [latitude, longitude] pairs";
        return false;
    }
    for (const auto& p : *it) {
        if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number()) {
            what = "a point is not a [latitude, longitude] pair";
            return false;
        }
        MapPoint m;
        if (!frame.ToMap({p[0].get<double>(), p[1].get<double>()}, m)) {
            what = "a point cannot be projected";
            return false;
        }
        out.push_back(m);
    }
    return true;
}

}  // namespace

// The JSON files are read first, and the && chain stops at the first failure, keeping its message.
// Borders, London lines and labels are appended to source, while land and rivers are replaced, so
// a second call on the same source would double the former.
bool ReadMapSource(const std::string& folder, MapSource& source, std::string& error) {
    MapFrame frame;
    if (!frame.Ok()) return Fail(error, folder, 0, "the map projection is not available");
    const bool extrasRead =
        ReadJsonLines(folder + "/borders.jsonl", error,
                      [&](const nlohmann::json& o, std::string& what) {
                          MapLine line;
                          // The name is optional: if absent or not a string, it stays empty.
                          if (o.contains("name") && o["name"].is_string()) line.name = o["name"];
                          if (!ProjectPoints(o, frame, line.points, what)) return false;
                          source.borders.push_back(std::move(line));
                          return true;
                      }) &&
        ReadJsonLines(folder + "/london.jsonl", error,
                      [&](const nlohmann::json& o, std::string& what) {
                          MapLine line;
                          const auto kind = o.find("kind");
                          // The end test must come first, as the comparisons dereference kind.
                          if (kind == o.end() || !kind->is_string() ||
                              (*kind != "river" && *kind != "park")) {
                              what = "\"kind\" must be \"river\" or \"park\"";
                              return false;
                          }
                          if (o.contains("name") && o["name"].is_string()) line.name = o["name"];
                          if (*kind == "river") {
                              if (!o.contains("width") || !o["width"].is_number()) {
                                  what = "a river needs a \"width\" in metres";
                                  return false;
                              }
                              line.width = o["width"].get<double>();
                          }
                          if (!ProjectPoints(o, frame, line.points, what)) return false;
                          (*kind == "river" ? source.londonRivers : source.londonParks)
                              .push_back(std::move(line));
                          return true;
                      }) &&
        ReadJsonLines(
            folder + "/labels.jsonl", error, [&](const nlohmann::json& o, std::string& what) {
                MapLabel label;
                // Presence and type are settled before any value is taken: indexing a const object
                // needs an existing key, and converting the wrong type throws.
                if (!o.contains("text") || !o["text"].is_string() || !o.contains("lat") ||
                    !o["lat"].is_number() || !o.contains("lon") || !o["lon"].is_number()) {
                    what = "a label needs \"text\", \"lat\" and \"lon\"";
                    return false;
                }
                label.text = o["text"];
                if (!frame.ToMap({o["lat"].get<double>(), o["lon"].get<double>()}, label.at)) {
                    what = "the label cannot be projected";
                    return false;
                }
                source.labels.push_back(std::move(label));
                return true;
            });
    if (!extrasRead) return false;
    const std::string landPath = folder + "/land.rle";
    const std::string riverPath = folder + "/rivers.txt";
    std::string text;
    if (ReadWholeFile(landPath, text) != FileRead::Ok)
        return Fail(error, landPath, 0, "cannot be read");
    if (!DecodeLandMask(text, landPath, source.land, error)) return false;
    // The decoder accepts other sizes, but the map needs one cell per map unit, so changing
    // kMapColumns or kMapRows calls for a new land.rle.
    if (source.land.width != kMapColumns || source.land.height != kMapRows) {
        return Fail(error, landPath, 1, "not the size of the map frame");
    }
    if (ReadWholeFile(riverPath, text) != FileRead::Ok)
        return Fail(error, riverPath, 0, "cannot be read");
    return DecodeRivers(text, riverPath, source.rivers, error);
}

// map-source GRID COLUMNS ROWS WEST EAST SOUTH NORTH RIVERS OUTDIR
//
// GRID is a GMT native byte grid (pixel registration, 0 sea, 1 land, 2 lake) and RIVERS a
// GMT multi-segment file of river lines in longitude and latitude, whose segment headers
// end in "Level N". Writes OUTDIR/land.rle and OUTDIR/rivers.txt.
int MapSourceCommand(int argc, char** argv) {
    // The arguments start at GRID in argv[0], without the command's name. Bad arguments return 2,
    // and failures after that return 1.
    if (argc != 9) {
        std::fprintf(stderr,
                     "usage: map-source GRID COLUMNS ROWS WEST EAST SOUTH NORTH RIVERS OUTDIR\n");
        return 2;
    }
    int columns = 0, rows = 0;
    double west = 0, east = 0, south = 0, north = 0;
    if (!ParseInt(argv[1], columns) || !ParseInt(argv[2], rows) || !ParseDouble(argv[3], west) ||
        !ParseDouble(argv[4], east) || !ParseDouble(argv[5], south) ||
        !ParseDouble(argv[6], north) || columns <= 0 || rows <= 0) {
        std::fprintf(stderr, "map-source: bad grid size or extent\n");
        return 2;
    }
    constexpr std::size_t kGmtHeader = 892;
    std::string grid;
    // The exact size match is what keeps the cell lookups below in bounds: a 100 x 50 grid must be
    // 892 + 5000 = 5892 bytes.
    if (ReadWholeFile(argv[0], grid) != FileRead::Ok ||
        grid.size() !=
            kGmtHeader + static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows)) {
        std::fprintf(stderr, "map-source: %s is not a %dx%d byte grid\n", argv[0], columns, rows);
        return 1;
    }
    const auto* cells = reinterpret_cast<const std::uint8_t*>(grid.data() + kGmtHeader);
    const double dx = (east - west) / columns;
    const double dy = (north - south) / rows;

    MapFrame frame;
    if (!frame.Ok()) {
        std::fprintf(stderr, "map-source: no projection\n");
        return 1;
    }
    LandMask mask;
    mask.width = kMapColumns;
    mask.height = kMapRows;
    mask.cells.resize(static_cast<std::size_t>(kMapColumns) * kMapRows);
    // Goes from map cells back to the grid, so every map cell gets a value and the projection
    // leaves no gaps.
    for (int y = 0; y < kMapRows; ++y) {
        for (int x = 0; x < kMapColumns; ++x) {
            GeoPoint g;
            Ground value = Ground::Sea;
            // Samples the centre of the map cell. Where this fails or the position lies off the
            // grid, the cell stays sea.
            if (frame.ToGeo({x + 0.5, y + 0.5}, g)) {
                // Floor matters just west of the grid: with west -10 and dx 0.1, longitude -10.05
                // gives -0.5 and so column -1, which is rejected; a plain cast would give column
                // 0.
                const int col = static_cast<int>(std::floor((g.lon - west) / dx));
                // Rows count down from the north edge.
                const int row = static_cast<int>(std::floor((north - g.lat) / dy));
                if (col >= 0 && col < columns && row >= 0 && row < rows) {
                    const std::uint8_t c =
                        cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                              static_cast<std::size_t>(col)];
                    value = c == 1 ? Ground::Land : c == 2 ? Ground::Lake : Ground::Sea;
                }
            }
            mask.cells[static_cast<std::size_t>(y) * kMapColumns + static_cast<std::size_t>(x)] =
                value;
        }
    }

    std::string riverText;
    if (ReadWholeFile(argv[7], riverText) != FileRead::Ok) {
        std::fprintf(stderr, "map-source: cannot read %s\n", argv[7]);
        return 1;
    }
    std::vector<RiverLine> rivers;
    Lines lines{riverText};
    std::string_view line;
    RiverLine current;
    // Keeps a segment only if it has two points, the fewest DecodeRivers accepts, and empties
    // current for the next one.
    auto flush = [&] {
        if (current.points.size() >= 2) rivers.push_back(current);
        current.points.clear();
    };
    while (lines.Next(line)) {
        if (!line.empty() && line[0] == '>') {
            // Has to run before the level is changed, or the finished segment would take the level
            // of the one now starting.
            flush();
            const std::size_t at = line.rfind("Level ");
            int level = 4;
            // The result is ignored on purpose of the default: without a number level stays 4. The
            // clamp then holds it in the range DecodeRivers accepts, so 7 becomes 4 and 0 becomes
            // 1.
            if (at != std::string_view::npos) ParseInt(line.substr(at + 6), level);
            current.level = std::clamp(level, 1, 4);
            continue;
        }
        auto words = Words(line);
        if (words.size() < 2) continue;
        GeoPoint g;
        MapPoint m;
        // Longitude comes first in this file. A point that cannot be read or projected is left
        // out, and its neighbours are joined directly.
        if (!ParseDouble(words[0], g.lon) || !ParseDouble(words[1], g.lat) || !frame.ToMap(g, m)) {
            continue;
        }
        current.points.push_back(m);
    }
    // The last segment has no header after it to trigger the flush.
    flush();

    const std::string out = argv[8];
    // The files are written in turn: if the first fails the second is not tried, and if the second
    // fails the new land.rle is already in place.
    if (!WriteFileAtomically(out + "/land.rle", EncodeLandMask(mask)) ||
        !WriteFileAtomically(out + "/rivers.txt", EncodeRivers(rivers))) {
        std::fprintf(stderr, "map-source: cannot write into %s\n", out.c_str());
        return 1;
    }
    std::printf("map-source: %zu river lines written to %s\n", rivers.size(), out.c_str());
    return 0;
}

}  // namespace tourview::datagen
