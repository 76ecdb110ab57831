/*
 * Checks a finished data folder from end to end and stops at the first fault, leaving one message
 * that starts with the path concerned. VerifyDataFolder loads the place table and has CheckTable
 * recompute its derived indexes and flags, since the later steps look up pictures and map
 * positions through that table. Next come the picture of each view, the two tunes, the mini maps,
 * the tiles and the London pictures. The map steps paint over marks in memory, so a place whose
 * mark was already taken by another shows up. The helpers report by returning false with the text
 * filled in.
 */
#include "Verify.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Bitmap.h"
#include "Bmp.h"
#include "Commands.h"
#include "Datatables.h"
#include "Files.h"
#include "Illustrator.h"
#include "Jpegc.h"
#include "KeyStream.h"
#include "MapFrame.h"
#include "MapRender.h"
#include "Midi.h"
#include "PanoPixels.h"
#include "Panorama.h"
#include "Pictures.h"
#include "SpherePicture.h"
#include "Texts.h"

namespace tourview::datagen {

namespace {

// The map window's message for a tile it cannot read.
constexpr char kCannotReadTiles[] =
    "Cannot read data files - is Rondavue Demo correctly installed?";

// Lets FilePtr close the stream on whichever return path VerifyPicture takes, including the early
// ones in the middle of decoding.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Always returns false, so a caller can fill in the message and fail in one return statement.
// Detail is added in brackets, and left out when empty.
bool Problem(std::string& problem, const std::string& where, const std::string& text,
             const std::string& detail = "") {
    problem = where + ": " + text;
    if (!detail.empty()) problem += " (" + detail + ")";
    return false;
}

// The invariants of the table beyond what the loader checks for its own safety.
bool CheckTable(const PlaceTable& t, std::string& detail) {
    // Folds ASCII a to z only and leaves other bytes alone, so the order does not depend on the
    // locale. The chain order and the name index are both tested with this same folding.
    auto upper = [](std::string_view s) {
        std::string u(s);
        for (char& c : u)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        return u;
    };
    // The failing returns here use the comma operator: detail is assigned first, then false is the
    // value returned. Equal y values are accepted.
    for (int p = 1; p < t.PlaceCount; ++p)
        if (t.Place(p).y < t.Place(p - 1).y)
            return (detail = "places not sorted north to south"), false;
    // A row's entry is the first place at or south of that row, or the last place when none is
    // left. With places at y 10 and 40, rows 0 to 10 expect place 0, and rows from 11 on expect
    // place 1, even those below 40.
    for (int y = 0; y < t.RowCount; ++y) {
        int expect = t.PlaceCount - 1;
        for (int p = 0; p < t.PlaceCount; ++p)
            if (t.Place(p).y >= y) {
                expect = p;
                break;
            }
        if (t.RowIndex[static_cast<std::size_t>(y)] != expect) {
            return (detail = "row index wrong at row " + std::to_string(y)), false;
        }
    }
    // Walks the chain of first views from view 0 through nextPlaceView until -1. Counting visits
    // makes a looping chain fail instead of running for ever.
    std::vector<int> visited(static_cast<std::size_t>(t.PlaceCount), 0);
    std::string previous;
    int v = 0, places = 0;
    while (v != -1) {
        // The range test has to come before View(v), because the link was read from the table and
        // may point anywhere.
        if (v < 0 || v >= t.ViewCount) return (detail = "place chain leaves the views"), false;
        const ViewRecord& first = t.View(v);
        const int p = first.place;
        if (p < 0 || p >= t.PlaceCount || t.Place(p).firstView != v) {
            return (detail = "view " + std::to_string(v) + " is not its place's first view"), false;
        }
        if (visited[static_cast<std::size_t>(p)]++ != 0)
            return (detail = "place chain visits a place twice"), false;
        // Equal names may follow one another; only a step backwards in the alphabet fails.
        const std::string name = upper(first.PlaceName());
        if (!previous.empty() && name < previous)
            return (detail = "places not in alphabetical order"), false;
        previous = name;
        const ViewRange r = t.ViewsOfPlace(p);
        if (r.empty()) return (detail = "a place without views"), false;
        for (int w = r.first; w < r.end; ++w) {
            const ViewRecord& view = t.View(w);
            if (view.place != p)
                return (detail = "view " + std::to_string(w) + " names another place"), false;
            // The tests run in this order on purpose: captionStart must be known to lie inside the
            // text before strnlen looks from it. When strnlen returns the full remaining length
            // there is no terminating zero, and Caption() is reached only after that has been
            // ruled out.
            if (view.regionStart < 2 || view.captionStart < view.regionStart + 2 ||
                view.captionStart >= kViewTextBytes || view.text[view.captionStart - 2] != '\0' ||
                ::strnlen(view.text + view.captionStart, kViewTextBytes - view.captionStart) ==
                    static_cast<std::size_t>(kViewTextBytes - view.captionStart) ||
                view.Caption().empty()) {
                return (detail = "view " + std::to_string(w) + " has a bad text layout"), false;
            }
            if (view.PlaceName() != first.PlaceName())
                return (detail = "views of one place disagree on its name"), false;
            // Found marks belong to a running session, so a stored table must have them clear; the
            // place's own found flag is tested below for the same reason.
            if ((view.topics2AndMarks & kViewFound) != 0)
                return (detail = "a found mark is stored set"), false;
        }
        if ((t.Place(p).placeFlags & kPlaceFoundPanorama) != 0)
            return (detail = "a run-time mark is stored set"), false;
        // The place's flag must equal the OR of its views: one panorama among them sets it, none
        // leaves it clear.
        bool pano = false;
        for (int w = r.first; w < r.end; ++w)
            pano = pano || t.View(w).IsPanorama();
        if (pano != t.HasPanorama(p, false))
            return (detail = "panorama flag of place " + std::to_string(p) + " is wrong"), false;
        // Membership is worked out afresh from the coordinates, so a place moved on the map
        // without its flag being updated is caught.
        const bool london = InCentralLondon(t.Place(p).x, t.Place(p).y);
        if (london != t.IsLondonPlace(p))
            return (detail = "London flag of place " + std::to_string(p) + " is wrong"), false;
        // A compass bit must be set exactly when the matching step finds a neighbour, that is,
        // returns something other than -1.
        const int flags = (t.StepNorth(p, false) != -1 ? kPlaceNorth : 0) |
                          (t.StepSouth(p, false) != -1 ? kPlaceSouth : 0) |
                          (t.StepEast(p, false) != -1 ? kPlaceEast : 0) |
                          (t.StepWest(p, false) != -1 ? kPlaceWest : 0);
        if (flags != t.NeighbourFlags(p))
            return (detail = "compass flags of place " + std::to_string(p) + " are wrong"), false;
        ++places;
        v = first.nextPlaceView;
    }
    // No place was visited twice, so an equal count means that each place was reached exactly
    // once.
    if (places != t.PlaceCount) return (detail = "the place chain misses places"), false;
    for (int a = 0; a < 26; ++a)
        for (int b = 0; b < 26; ++b) {
            // The entry for a letter pair is the first view of the first place, in chain order,
            // whose folded name is not before the pair, or -1 if there is none. For AB, a name
            // such as ABERDEEN qualifies, since a longer string sorts after its own prefix. The
            // walk is known to end, because the chain was checked above.
            const std::string key = {static_cast<char>('A' + a), static_cast<char>('A' + b)};
            int expect = -1;
            for (int w = 0; w != -1; w = t.View(w).nextPlaceView) {
                if (upper(t.View(w).PlaceName()) >= key) {
                    expect = w;
                    break;
                }
            }
            if (t.NameIndexAt(a, b) != expect)
                return (detail = "name index wrong at " + key), false;
        }
    // There are as many entries as places and no place may repeat, so the list must be a
    // reordering of all the places. Each entry's copied x and y and the place's eastPos must agree
    // in both directions.
    std::vector<int> seen(static_cast<std::size_t>(t.PlaceCount), 0);
    for (int i = 0; i < t.PlaceCount; ++i) {
        const EastEntry& e = t.EastList[static_cast<std::size_t>(i)];
        if (e.place < 0 || e.place >= t.PlaceCount || seen[static_cast<std::size_t>(e.place)]++) {
            return (detail = "east list entry " + std::to_string(i) + " is wrong"), false;
        }
        if (i > 0 && e.x < t.EastList[static_cast<std::size_t>(i - 1)].x)
            return (detail = "east list not sorted"), false;
        if (t.Place(e.place).eastPos != i || t.Place(e.place).x != e.x ||
            t.Place(e.place).y != e.y) {
            return (detail = "east list and place " + std::to_string(e.place) + " disagree"), false;
        }
    }
    // An empty coast order is accepted; one with entries must begin with place 0.
    if (!t.CoastOrder.empty() && t.CoastOrder[0] != 0)
        return (detail = "the coast order does not start at place 0"), false;
    return true;
}

// What an author needs to hear: what is wrong with the file. (The program's own boxes
// speak to people using an installed guide.)
std::string CannotOpen(int error) {
    return error == ENOENT ? "missing"
                           : std::string("cannot be opened (") + std::strerror(error) + ")";
}

// Decodes one view's picture completely, as damage further into the file would not show from its
// header. The keys are seeded with the name relative to the folder, not the full path, so the
// result does not depend on where the folder lies, but a renamed picture fails.
bool VerifyPicture(const std::string& folder, const PlaceTable& t, int view, std::string& problem) {
    const std::string relative = t.PictureFileName(view);
    const std::string path = folder + relative;
    errno = 0;
    FilePtr file(std::fopen(path.c_str(), "rb"));
    // Saved at once, because later library calls may change errno before the message is built.
    const int openError = errno;
    const ViewRecord& v = t.View(view);
    if (!file) return Problem(problem, path, CannotOpen(openError));
    if (v.IsPanorama()) {
        JpegReader reader;
        KeyRegister keys;
        keys.Seed(relative);
        if (!reader.BeginPanorama(file.get(), keys))
            return Problem(problem, path, "not a JPEG scrambled under this name");
        // Drawn panoramas have one size; people's own have any the engine takes, less than
        // half a turn high, or are full spheres (exactly 2:1) it can hold.
        const int w = reader.ImageWidth(), h = reader.ImageHeight();
        // A sphere is limited by greatest width and least height, a strip by the buffer's width
        // and height. A strip 4000 wide may be at most 1999 high, as 2 * 2000 is no longer less
        // than 4000.
        const bool shown =
            reader.IsSphere()
                ? w <= SpherePicture::kMaxWidth && h >= SpherePicture::kMinHeight
                : w <= PanoBuffer::kMaxWidth && h <= PanoBuffer::kMaxHeight && h >= 1 && 2 * h < w;
        if (!shown) {
            reader.End(false);
            return Problem(problem, path,
                           std::to_string(w) + " x " + std::to_string(h) +
                               " is not a panorama the viewer shows");
        }
        // One row of three bytes a pixel, reused for each row: the pixels are thrown away, and
        // only whether they decode matters.
        std::vector<std::uint8_t> row(static_cast<std::size_t>(reader.ImageWidth()) * 3);
        for (int y = 0; y < reader.ImageHeight(); ++y) {
            if (!reader.ReadRow(row.data())) {
                reader.End(false);
                return Problem(problem, path, "damaged or cut short",
                               "row " + std::to_string(y) + " does not decode");
            }
        }
        // End(true) closes a complete read and can still fail, so its result counts; the failing
        // paths above call End(false) and ignore it.
        if (!reader.End(true)) return Problem(problem, path, "damaged or cut short at its end");
        return true;
    }
    // Ordinary pictures must have exactly the size for their orientation, unlike panoramas, which
    // may vary within limits.
    const int width = v.IsPortrait() ? kPortraitWidth : kLandscapeWidth;
    const int height = v.IsPortrait() ? kPortraitHeight : kLandscapeHeight;
    Bitmap bitmap(width, height);
    JpegReader reader;
    KeyRegister keys;
    keys.Seed(relative);
    // The decoder takes a cancel flag; nothing sets it here, so the picture is decoded to its end
    // or to a fault.
    const std::atomic<bool> cancel{false};
    switch (DecodePictureStream(file.get(), bitmap, cancel, reader, keys)) {
        case kPictureOk:
            return true;
        case kPictureRejected:
            return Problem(problem, path,
                           "not a " + std::to_string(width) + " x " + std::to_string(height) +
                               " JPEG scrambled under this name");
        case kPictureNotOpened:
            return Problem(problem, path, CannotOpen(EIO));
        default:
            return Problem(problem, path, "damaged or cut short");
    }
}

// Reads an 8-bit BMP and, unless seed is empty, runs its pixels through ScrambleMapPixels with
// that seed. The caller supplies the message, so tiles and mini maps can fail with different
// texts; a decoding fault adds its reason.
bool ReadMapImage(const std::string& path, std::string_view seed, IndexedImage& image,
                  const char* message, std::string& problem) {
    std::string bytes, why;
    if (ReadWholeFile(path, bytes) != FileRead::Ok) return Problem(problem, path, message);
    if (!DecodeBmp8(bytes, image, why)) return Problem(problem, path, message, why);
    if (!seed.empty()) ScrambleMapPixels(image, seed);
    return true;
}

}  // namespace

// Resets the report first and fills it along the way, so after a failure its counts may be
// partial. An empty folder name is kept as it is, which makes the paths relative to the current
// directory; otherwise a missing final slash is added.
bool VerifyDataFolder(const std::string& folderIn, VerifyReport& report, std::string& problem) {
    report = VerifyReport{};
    const std::string folder =
        folderIn.empty() || folderIn.back() == '/' ? folderIn : folderIn + "/";
    PlaceTable t;
    const LoadResult r = t.ReadPlaceTable(folder);
    if (r != LoadResult::Ok) return Problem(problem, folder + "BTab.dat", LoadResultText(r));
    std::string detail;
    if (!CheckTable(t, detail))
        return Problem(problem, folder + "BTab.dat", texts::kDataNotUnderstood, detail);
    report.places = t.PlaceCount;
    report.views = t.ViewCount;
    report.londonPlaces = static_cast<int>(t.LondonPlaces.size());
    report.coastPlaces = static_cast<int>(t.CoastOrder.size());
    for (int v = 0; v < t.ViewCount; ++v) {
        report.panoramas += t.View(v).IsPanorama() ? 1 : 0;
        if (!VerifyPicture(folder, t, v, problem)) return false;
    }

    // Tunes.
    for (const char* name : {"000/J0.dat", "000/J1.dat"}) {
        std::string bytes, why;
        MidiSummary m;
        if (ReadWholeFile(folder + name, bytes) != FileRead::Ok) {
            return Problem(problem, folder + name, texts::kCannotReadData);
        }
        if (!ParseMidi(bytes, m, why))
            return Problem(problem, folder + name, texts::kDataNotUnderstood, why);
        // J0 must last 12 to 40 seconds and J1 60 to 400, so swapping the two files is noticed.
        // Both need at least one note, one tempo change and one program change.
        const bool jingle = std::strcmp(name, "000/J0.dat") == 0;
        if (m.notes == 0 || m.tempoChanges == 0 || m.programChanges == 0 ||
            m.seconds < (jingle ? 12 : 60) || m.seconds > (jingle ? 40 : 400)) {
            return Problem(problem, folder + name, texts::kDataNotUnderstood,
                           "not the expected tune");
        }
    }

    // With one place the map is never built: no tiles or mini maps are read.
    if (t.PlaceCount == 1) return true;

    IndexedImage mini;
    if (!ReadMapImage(folder + "mimimi.bmp", keystream::kMiniMapTag600, mini,
                      texts::kCannotReadData, problem))
        return false;
    if (mini.width != kMini600Width || mini.height != kMini600Height) {
        return Problem(problem, folder + "mimimi.bmp", texts::kCannotReadData, "not 384 x 600");
    }
    if (!ReadMapImage(folder + "mimi.bmp", keystream::kMiniMapTagLarge, mini,
                      texts::kCannotReadData, problem))
        return false;
    // Cross-multiplying compares the proportions without rounding: 768 x 1200 passes, as 768 * 600
    // and 1200 * 384 are both 460800. One pixel more in either direction fails.
    if (mini.width < kMini600Width || mini.width * kMini600Height != mini.height * kMini600Width) {
        return Problem(problem, folder + "mimi.bmp", texts::kCannotReadData,
                       "not a larger 384 x 600 picture");
    }

    // Tiles, put together into the whole map.
    RgbImage map;
    // The tiles are joined before any mark is tested, so a mark lying across a tile edge is filled
    // as one piece.
    map.width = kTileColumns * kTileWidth;
    map.height = kTileRows * kTileHeight;
    map.pixels.resize(static_cast<std::size_t>(map.width) * static_cast<std::size_t>(map.height));
    for (int c = 0; c < kTileColumns; ++c)
        for (int row = 0; row < kTileRows; ++row) {
            char name[32];
            // One digit for the column and two for the row: column 2, row 5 is 000/205.bmp. The
            // file name also serves as the seed, so a tile stored under another tile's name does
            // not come out right.
            std::snprintf(name, sizeof name, "000/%1d%02d.bmp", c, row);
            IndexedImage tile;
            if (!ReadMapImage(folder + name, FileNameOfPath(name), tile, kCannotReadTiles, problem))
                return false;
            if (tile.width != kTileWidth || tile.height != kTileHeight) {
                return Problem(problem, folder + name, kCannotReadTiles, "not 512 x 256");
            }
            // Colours are looked up in each tile's own palette before joining, because the same
            // index may mean different colours in two tiles.
            for (int y = 0; y < kTileHeight; ++y)
                for (int x = 0; x < kTileWidth; ++x)
                    map.At(c * kTileWidth + x, row * kTileHeight + y) = tile.palette[tile.At(x, y)];
        }
    // Every place outside central London has its own mark: the map's flood fill from the
    // place recolours a whole mark and never reaches another place.
    for (int p = 0; p < t.PlaceCount; ++p) {
        if (t.IsLondonPlace(p)) continue;
        const PlaceRecord& pr = t.Place(p);
        if (!(map.At(pr.x, pr.y) == kMarkYellow)) {
            return Problem(problem, folder + "000", kCannotReadTiles,
                           "no mark at place " + std::to_string(p));
        }
        // The fill turns the mark red in the shared map. If a later place lies in the same mark,
        // it finds red instead of yellow and fails the test above. Fewer than 9 painted pixels is
        // also a fault.
        const int painted = FillMark(map, pr.x, pr.y, kMarkYellow, kMarkRed);
        if (painted < 9)
            return Problem(problem, folder + "000", kCannotReadTiles,
                           "mark of place " + std::to_string(p) + " too small");
    }

    // London pictures: one mark a London place.
    IndexedImage small, inset;
    if (!ReadMapImage(folder + "MiniLon.bmp", "", small, texts::kCannotReadData, problem) ||
        !ReadMapImage(folder + "LonImage.bmp", "", inset, texts::kCannotReadData, problem)) {
        return false;
    }
    if (small.width != kLondonWidth || small.height != kLondonHeight ||
        inset.width != kLondonWidth * kLondonScale ||
        inset.height != kLondonHeight * kLondonScale) {
        return Problem(problem, folder + "MiniLon.bmp", texts::kCannotReadData,
                       "London pictures of the wrong size");
    }
    // Only the small picture is searched for marks; the inset is checked for its size alone.
    RgbImage lon = ToRgb(small);
    for (std::int16_t p : t.LondonPlaces) {
        // Map coordinates become picture coordinates by subtracting the rectangle's left and top
        // edges.
        const int x = t.Place(p).x - kLondonLeft, y = t.Place(p).y - kLondonTop;
        // The fill must paint exactly 9 pixels. Two touching marks of 9 would be filled together
        // as 18 and fail, so neighbouring London places need a gap between them.
        if (!(lon.At(x, y) == kMarkYellow) || FillMark(lon, x, y, kMarkYellow, kMarkRed) != 9) {
            return Problem(problem, folder + "MiniLon.bmp", texts::kCannotReadData,
                           "London place " + std::to_string(p) + " has no mark of its own");
        }
    }
    return true;
}

// Returns 2 for wrong arguments, 1 for a faulty folder and 0 for a good one. The fault goes to
// stderr and the summary to stdout, so scripts can tell them apart.
int VerifyCommand(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: verify DIR\n");
        return 2;
    }
    VerifyReport report;
    std::string problem;
    if (!VerifyDataFolder(argv[0], report, problem)) {
        std::fprintf(stderr, "verify: %s\n", problem.c_str());
        return 1;
    }
    std::printf(
        "verify: %s: %d places, %d views, %d panoramas, %d London places, %d coast places\n",
        argv[0], report.places, report.views, report.panoramas, report.londonPlaces,
        report.coastPlaces);
    return 0;
}

}  // namespace tourview::datagen
