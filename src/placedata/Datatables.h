// The place table: every place and view the guide knows, read once from "BTab.dat" into
// flat arrays of fixed-size records addressed by 16-bit indices (-1 for none). On top of
// it sit the name lookup, the text search, the one found set, the slideshow's show list,
// the coast order and the nearest-place and compass-step queries. Nothing here allocates
// once the table is loaded, and nothing here knows about windows: errors reach the user
// through the shell's message-box service.
//
// The struct is the model; tests build fresh instances. The program uses the one
// process-wide instance through ThePlaceTable() and the free functions at the end.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tourview {

static_assert(std::endian::native == std::endian::little,
              "the table records are read straight from their little-endian file layout");

// PlaceRecord::placeFlags
enum PlaceFlag : std::uint8_t {
    kPlaceNorth = 0x01,  // a place exists to the north (enables the North button)
    kPlaceSouth = 0x02,
    kPlaceEast = 0x04,
    kPlaceWest = 0x08,
    kPlaceNeighbours = 0x0F,
    kPlaceInLondon = 0x10,       // lies in the central London inset
    kPlaceHasPanorama = 0x20,    // at least one view is a panorama
    kPlaceFoundPanorama = 0x40,  // run-time: a found view of the place is a panorama
};
// PlaceRecord::showFlags
inline constexpr std::uint8_t kShowFlagBeautifulBritain = 0x20;
// ViewRecord::topics2AndMarks
inline constexpr std::uint8_t kTopics2Mask = 0x3F;
inline constexpr std::uint8_t kViewPortrait = 0x40;
inline constexpr std::uint8_t kViewFound = 0x80;  // run-time "found" mark
// ViewRecord::viewFlags
inline constexpr std::uint8_t kViewPanorama = 0x20;

inline constexpr int kPresentDayYear = 3000;

// 24 bytes, the file's little-endian layout.
struct PlaceRecord {
    std::int16_t x = 0;  // map units, eastwards
    std::int16_t y = 0;  // map units, southwards
    std::uint8_t reserved4[4] = {};
    std::uint8_t showFlags = 0;
    std::uint8_t placeFlags = 0;
    std::uint8_t reserved10[2] = {};
    std::int16_t firstView = -1;
    std::uint8_t reserved14[2] = {};
    std::int16_t eastPos = -1;  // position in EastList
    std::uint8_t reserved18[6] = {};
};
static_assert(sizeof(PlaceRecord) == 24);
static_assert(offsetof(PlaceRecord, showFlags) == 8 && offsetof(PlaceRecord, placeFlags) == 9);
static_assert(offsetof(PlaceRecord, firstView) == 12 && offsetof(PlaceRecord, eastPos) == 16);

inline constexpr int kViewTextBytes = 220;

// 240 bytes, the file's little-endian layout. One per still picture or panorama.
struct ViewRecord {
    // name, 2 separator characters, region, a zero byte and one more, caption, a zero byte
    char text[kViewTextBytes] = {};
    char pictureCode[4] = {};
    std::uint32_t topics1 = 0;
    std::uint8_t topics2AndMarks = 0;  // bits 0..5 topics, 6 portrait, 7 found mark
    std::uint8_t viewFlags = 0;
    std::uint8_t reserved230[2] = {};
    std::int16_t place = -1;
    std::uint8_t regionStart = 0;
    std::uint8_t captionStart = 0;
    std::int16_t year = 0;            // negative is BC, 3000 present day
    std::int16_t nextPlaceView = -1;  // on a place's first view: the next place's first view

    bool IsPanorama() const { return (viewFlags & kViewPanorama) != 0; }
    bool IsPortrait() const { return (topics2AndMarks & kViewPortrait) != 0; }
    bool Found() const { return (topics2AndMarks & kViewFound) != 0; }
    void SetFound(bool found) {
        topics2AndMarks =
            static_cast<std::uint8_t>((topics2AndMarks & ~kViewFound) | (found ? kViewFound : 0));
    }
    // Bytes 228..231 as one value: the tour's second mask is tested against all of it.
    std::uint32_t Topics2Word() const {
        std::uint32_t word;
        std::memcpy(&word, &topics2AndMarks, sizeof word);
        return word;
    }
    std::string_view PictureCode() const { return {pictureCode, 4}; }
    // The one-line title: the text up to its first zero byte.
    std::string_view Title() const { return {text, ::strnlen(text, kViewTextBytes)}; }
    std::string_view PlaceName() const {
        return {text, regionStart >= 2 ? std::size_t(regionStart - 2) : 0};
    }
    std::string_view Region() const {
        return captionStart >= regionStart + 2
                   ? std::string_view(text + regionStart, captionStart - 2 - regionStart)
                   : std::string_view();
    }
    std::string_view Caption() const {
        if (captionStart >= kViewTextBytes) return {};
        return {text + captionStart, ::strnlen(text + captionStart, kViewTextBytes - captionStart)};
    }
};
static_assert(sizeof(ViewRecord) == 240);
static_assert(offsetof(ViewRecord, pictureCode) == 220 && offsetof(ViewRecord, topics1) == 224);
static_assert(offsetof(ViewRecord, topics2AndMarks) == 228 && offsetof(ViewRecord, place) == 232);
static_assert(offsetof(ViewRecord, regionStart) == 234 && offsetof(ViewRecord, year) == 236);
static_assert(offsetof(ViewRecord, nextPlaceView) == 238);

// One EastList entry: the places sorted west to east.
struct EastEntry {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t place = -1;
};
static_assert(sizeof(EastEntry) == 6);

// Half-open range of view indices.
struct ViewRange {
    int first = 0;
    int end = 0;
    bool empty() const { return first >= end; }
};

struct FoundSetLinks {
    std::int16_t prevNS = -1;  // north-to-south order = ascending place index
    std::int16_t nextNS = -1;
    std::int16_t nextWE = -1;  // west to east, or coast order after the coast re-link
    std::int16_t prevWE = -1;
};

// The latest selection of the Search, Timeline or Tour tab.
struct FoundSet {
    std::vector<FoundSetLinks> links;  // one per place
    int headNS = -1;
    int tailNS = -1;
    int FoundSetId = 0;  // bumped by every search, timeline and tour
    bool IsCoastTour = false;
    std::vector<std::uint8_t> placeHits;  // the rebuild's scratch, one per place
};

struct ShowLinks {
    std::int16_t prev = -1;
    std::int16_t next = -1;
};

enum ShowType : int {
    kShowNone = -1,
    kShowBeautifulBritain = 0,
    kShowRoundCoast = 1,
    kShowEverywhere = 2,
    kShowLastFoundSet = 3,
};

// The places a slideshow still has to visit.
struct ShowList {
    std::vector<ShowLinks> links;  // one per place; the coast show is circular
    int head = -1;
    int tail = -1;
    int count = 0;
    int showType = kShowNone;
    bool images = false;
    bool panoramas = false;
    int builtForGeneration = -1;  // FoundSetId for show type 3
    int startPlace = -1;          // set by the slideshow
};

// One search of the Search tab. Texts are trimmed and upper-cased as working copies;
// the request itself is not changed.
struct SearchRequest {
    std::string texts[4];  // text, alternative, must also be found, alternative extra
    bool caseSensitive = false;
    bool wholeWords = false;
    bool titlesOnly = false;
    bool imageCaptions = true;
    bool panoramaCaptions = true;
    bool onlyLastFoundSet = false;
};

struct TourMasks {
    std::uint32_t mask1 = 0;
    std::uint32_t mask2 = 0;
};
inline constexpr int kTourCount = 34;
inline constexpr int kCoastTourTag = 5;
// The masks of the Tour tab's panel `tag`; a tag outside 0..33 acts as tag 1.
TourMasks TourMasksForTag(int tag);

enum class LoadResult { Ok, CannotRead, NotUnderstood, OutOfMemory };
// The message the user sees for a failed load (empty for Ok).
const char* LoadResultText(LoadResult result);

struct PlaceTable {
    int ViewCount = 0;
    int PlaceCount = 0;
    int RowCount = 0;
    int ColumnCount = 0;
    std::vector<PlaceRecord> places;  // north to south
    std::vector<ViewRecord> views;    // grouped by place, groups in alphabetical order
    std::array<std::int16_t, 26 * 26> NameIndex{};  // [first letter * 26 + second letter]
    std::vector<std::int16_t> RowIndex;             // first place at or south of each row
    std::vector<EastEntry> EastList;                // west to east
    std::vector<std::int16_t> LondonPlaces;
    std::optional<std::string> ExtraText;
    std::optional<std::string> StartHere;
    std::vector<std::int16_t> CoastOrder;  // clockwise; empty without "Coast.dat"
    FoundSet foundSet;
    ShowList showList;
    int NowYear = 1997;

    bool Loaded() const { return PlaceCount > 0; }
    const PlaceRecord& Place(int p) const { return places[static_cast<std::size_t>(p)]; }
    const ViewRecord& View(int v) const { return views[static_cast<std::size_t>(v)]; }
    int NameIndexAt(int first, int second) const { return NameIndex[first * 26 + second]; }

    // Loading. ReadPlaceTable/ParsePlaceTable only report; LoadPlaceTable shows the box.
    LoadResult ReadPlaceTable(const std::string& dataFolder);  // folder ends in '/'
    // coast: the contents of "Coast.dat", or nullopt when there is none.
    LoadResult ParsePlaceTable(std::string_view btab, std::optional<std::string_view> coast);
    void ReleasePlaceTable();
    // Empty found set and show list sized for PlaceCount places.
    void CreateSelections();
    // The checks that keep every later query inside the arrays.
    bool Consistent() const;

    // Names and views.
    void FillPlaceNameList(std::vector<std::string>& list) const;
    int FindPlaceByName(std::string_view text) const;
    ViewRange ViewsOfPlace(int p) const;
    bool IsPanoramaView(int view) const { return View(view).IsPanorama(); }
    // "K/KA/P017.JPG" for the code KA17; the caller adds the picture folder.
    std::string PictureFileName(int view) const;
    bool IsLondonPlace(int p) const { return (Place(p).placeFlags & kPlaceInLondon) != 0; }
    int NeighbourFlags(int p) const { return Place(p).placeFlags & kPlaceNeighbours; }
    bool HasPanorama(int p, bool withinFoundSet) const {
        return (Place(p).placeFlags & (withinFoundSet ? kPlaceFoundPanorama : kPlaceHasPanorama)) !=
               0;
    }

    // Text search: places found, or -1 when the request cannot run (nothing changes).
    int RunSearch(const SearchRequest& request);

    // Found set.
    bool FoundSetNonEmpty() const { return foundSet.headNS != -1; }
    bool IsFoundPlace(int p) const {
        const FoundSetLinks& l = foundSet.links[static_cast<std::size_t>(p)];
        return l.prevNS != -1 || l.nextNS != -1 || p == foundSet.headNS;
    }
    int FoundSetId() const { return foundSet.FoundSetId; }
    bool IsCoastTour() const { return foundSet.IsCoastTour; }
    int RunTimeline(int fromYear, int toYear);
    int RunTour(std::uint32_t mask1, std::uint32_t mask2);
    // RunTour with the masks of a Tour tab panel, ordered along the coast for "Coast".
    int RunTourTag(int tag);
    void FinishFoundSet();
    void OrderFoundSetAlongCoast();
    int CoastNext(int p) const;
    int CoastPrevious(int p) const;

    // Show list.
    int BuildShowList(int showType, bool images, bool panoramas);
    int NextViewOfShowType(int p, int previousView) const;
    int NextShowView(int p, int previousView, bool images, bool panoramas) const;
    int NextShowPlace(int p);
    bool ShowListNotEmpty() const { return showList.count > 0 && showList.head != -1; }

    int ComputeNowYear() const;

    // Geometry. Distances are squared map units.
    int NearestPlace(int x, int y, int maxDistance) const;
    int NearestFoundPlace(int x, int y, int maxDistance) const;
    int NearestShowPlace(int x, int y) const;
    int StepNorth(int p, bool withinFoundSet) const;
    int StepSouth(int p, bool withinFoundSet) const;
    int StepWest(int p, bool withinFoundSet) const;
    int StepEast(int p, bool withinFoundSet) const;
};

// The program's one place table.
PlaceTable& ThePlaceTable();

// Loads the process-wide table from DataPath("BTab.dat"); on failure shows the error box
// through Shell().FatalError (which runs the shutdown) and returns false with the table
// empty. `table` defaults to the process-wide one.
bool LoadPlaceTable(PlaceTable& table);
inline bool LoadPlaceTable() {
    return LoadPlaceTable(ThePlaceTable());
}
inline void ReleasePlaceTable() {
    ThePlaceTable().ReleasePlaceTable();
}

inline void FillPlaceNameList(std::vector<std::string>& list) {
    ThePlaceTable().FillPlaceNameList(list);
}
inline int FindPlaceByName(std::string_view text) {
    return ThePlaceTable().FindPlaceByName(text);
}
inline ViewRange ViewsOfPlace(int p) {
    return ThePlaceTable().ViewsOfPlace(p);
}
inline bool IsPanoramaView(int view) {
    return ThePlaceTable().IsPanoramaView(view);
}
// "K/KA/P017.JPG" from the code "KA17"; a shorter code is padded with zero bytes.
std::string PictureNameFromCode(std::string_view code);

inline std::string PictureFileName(int view) {
    return ThePlaceTable().PictureFileName(view);
}
inline bool IsLondonPlace(int p) {
    return ThePlaceTable().IsLondonPlace(p);
}
inline int NeighbourFlags(int p) {
    return ThePlaceTable().NeighbourFlags(p);
}
inline bool HasPanorama(int p, bool withinFoundSet) {
    return ThePlaceTable().HasPanorama(p, withinFoundSet);
}
inline const std::vector<std::int16_t>& LondonPlaces() {
    return ThePlaceTable().LondonPlaces;
}

inline int RunSearch(const SearchRequest& request) {
    return ThePlaceTable().RunSearch(request);
}

inline bool FoundSetNonEmpty() {
    return ThePlaceTable().FoundSetNonEmpty();
}
inline bool IsFoundPlace(int p) {
    return ThePlaceTable().IsFoundPlace(p);
}
inline int FoundSetId() {
    return ThePlaceTable().FoundSetId();
}
inline bool IsCoastTour() {
    return ThePlaceTable().IsCoastTour();
}
inline int RunTimeline(int fromYear, int toYear) {
    return ThePlaceTable().RunTimeline(fromYear, toYear);
}
inline int RunTour(std::uint32_t mask1, std::uint32_t mask2) {
    return ThePlaceTable().RunTour(mask1, mask2);
}
inline int RunTourTag(int tag) {
    return ThePlaceTable().RunTourTag(tag);
}
inline void FinishFoundSet() {
    ThePlaceTable().FinishFoundSet();
}
inline void OrderFoundSetAlongCoast() {
    ThePlaceTable().OrderFoundSetAlongCoast();
}
inline int CoastNext(int p) {
    return ThePlaceTable().CoastNext(p);
}
inline int CoastPrevious(int p) {
    return ThePlaceTable().CoastPrevious(p);
}

inline int BuildShowList(int showType, bool images, bool panoramas) {
    return ThePlaceTable().BuildShowList(showType, images, panoramas);
}
inline int NextViewOfShowType(int p, int previousView) {
    return ThePlaceTable().NextViewOfShowType(p, previousView);
}
inline int NextShowView(int p, int previousView, bool images, bool panoramas) {
    return ThePlaceTable().NextShowView(p, previousView, images, panoramas);
}
inline int NextShowPlace(int p) {
    return ThePlaceTable().NextShowPlace(p);
}
inline bool ShowListNotEmpty() {
    return ThePlaceTable().ShowListNotEmpty();
}
inline int ComputeNowYear() {
    return ThePlaceTable().ComputeNowYear();
}

inline int NearestPlace(int x, int y, int maxDistance) {
    return ThePlaceTable().NearestPlace(x, y, maxDistance);
}
inline int NearestFoundPlace(int x, int y, int maxDistance) {
    return ThePlaceTable().NearestFoundPlace(x, y, maxDistance);
}
inline int NearestShowPlace(int x, int y) {
    return ThePlaceTable().NearestShowPlace(x, y);
}
inline int StepNorth(int p, bool withinFoundSet) {
    return ThePlaceTable().StepNorth(p, withinFoundSet);
}
inline int StepSouth(int p, bool withinFoundSet) {
    return ThePlaceTable().StepSouth(p, withinFoundSet);
}
inline int StepWest(int p, bool withinFoundSet) {
    return ThePlaceTable().StepWest(p, withinFoundSet);
}
inline int StepEast(int p, bool withinFoundSet) {
    return ThePlaceTable().StepEast(p, withinFoundSet);
}

}  // namespace tourview
