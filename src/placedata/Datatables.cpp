// Loading and releasing the place table, its companion files and coast order, the
// consistency checks that keep later queries inside the arrays, and the name lookups.
#include "Datatables.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "Files.h"
#include "Startup.h"
#include "TableFormat.h"
#include "Texts.h"

namespace tourview {

namespace fmt = tableformat;

namespace {

// Where the loader's bytes come from: the data file, or memory for the fuzzer and tools.
class TableSource {
  public:
    virtual ~TableSource() = default;
    // Returns the number of bytes delivered; fewer than n at the end of the data.
    virtual std::size_t Read(void* into, std::size_t n) = 0;
    virtual bool Seek(std::size_t offset) = 0;
};

// Reads bytes it does not own, so their storage must outlive the parse. at_ never passes the end,
// which keeps the subtraction in Read from wrapping.
class MemorySource : public TableSource {
  public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::size_t Read(void* into, std::size_t n) override {
        const std::size_t got = std::min(n, bytes_.size() - at_);
        // An empty view may have a null data pointer, which memcpy must not be given even for zero
        // bytes.
        if (got > 0) std::memcpy(into, bytes_.data() + at_, got);
        at_ += got;
        return got;
    }
    bool Seek(std::size_t offset) override {
        // An offset equal to the size is accepted; the next Read then delivers 0 bytes.
        if (offset > bytes_.size()) return false;
        at_ = offset;
        return true;
    }

  private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// Borrows the open file; the FilePtr in ReadPlaceTable closes it.
class FileSource : public TableSource {
  public:
    explicit FileSource(std::FILE* file) : file_(file) {}
    std::size_t Read(void* into, std::size_t n) override { return std::fread(into, 1, n, file_); }
    bool Seek(std::size_t offset) override {
        return std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0;
    }

  private:
    std::FILE* file_;
};

struct FileCloser {
    // unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
    // fclose.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Built byte by byte, so it needs no alignment and no particular host byte order: 01 02 00 00
// gives 1 + 2 * 256 = 513. The shifts are unsigned so that a top byte of 0x80 or more does not
// overflow.
std::int32_t LittleInt32(const unsigned char* p) {
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                     std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
}

// Both ends are included.
bool InRange(int value, int low, int high) {
    return value >= low && value <= high;
}

bool ReadExactly(TableSource& source, void* into, std::size_t n) {
    return source.Read(into, n) == n;
}

// A section: its marker, then its body. A short read counts as a wrong marker.
bool ReadSection(TableSource& source, const char (&marker)[4], void* body, std::size_t size,
                 bool scrambled) {
    char seen[4];
    if (!ReadExactly(source, seen, 4) || std::memcmp(seen, marker, 4) != 0) return false;
    if (!ReadExactly(source, body, size)) return false;
    if (scrambled) {
        auto* bytes = static_cast<unsigned char*>(body);
        // XOR in place, once the whole body has arrived.
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] ^= fmt::kScrambleByte;
    }
    return true;
}

// Reads the sections in their fixed file order into arrays sized from the header's counts. The
// records are filled as raw bytes, so their layout in memory must match the file's. A failure part
// way leaves the table half filled; both callers then release it.
LoadResult ParseSections(PlaceTable& t, TableSource& source) {
    // The header text and its marker lie within the first 127 bytes.
    char probe[fmt::kHeaderProbeBytes];
    // A short read is no error by itself; the test below decides whether enough arrived.
    const std::size_t got = source.Read(probe, sizeof probe);
    // The header text has no stored length, so its zero byte is searched for within the bytes
    // received. With 20 characters of text, the zero is at 20, the marker at 21 to 24 and the
    // counts start at 25, which is n + 5. If no zero is found, n equals got and the length test
    // fails before memcmp can read past the probe.
    const std::size_t n = ::strnlen(probe, got);
    if (n + 5 > got || std::memcmp(probe + n + 1, fmt::kHeaderMarker, 4) != 0) {
        return LoadResult::NotUnderstood;
    }

    unsigned char counts[16];
    // The probe has usually read beyond the marker already, so the position is set back to the
    // first count.
    if (!source.Seek(n + 5) || !ReadExactly(source, counts, sizeof counts)) {
        return LoadResult::NotUnderstood;
    }
    const std::int32_t viewCount = LittleInt32(counts);
    const std::int32_t placeCount = LittleInt32(counts + 4);
    const std::int32_t rowCount = LittleInt32(counts + 8);
    const std::int32_t columnCount = LittleInt32(counts + 12);
    // Checked while still signed and before the resizes: a negative count cast to a size would ask
    // for an enormous array.
    if (!InRange(viewCount, fmt::kMinViewCount, fmt::kMaxViewCount) ||
        !InRange(placeCount, fmt::kMinPlaceCount, fmt::kMaxPlaceCount) ||
        !InRange(rowCount, fmt::kMinMapSize, fmt::kMaxMapSize) ||
        !InRange(columnCount, fmt::kMinMapSize, fmt::kMaxMapSize)) {
        return LoadResult::NotUnderstood;
    }

    try {
        t.views.resize(static_cast<std::size_t>(viewCount));
        t.places.resize(static_cast<std::size_t>(placeCount));
        t.EastList.resize(static_cast<std::size_t>(placeCount));
        t.RowIndex.resize(static_cast<std::size_t>(rowCount));
    } catch (const std::bad_alloc&) {
        // Kept apart from NotUnderstood so that the user is told about memory and not about a bad
        // file.
        return LoadResult::OutOfMemory;
    }
    t.ViewCount = viewCount;
    t.PlaceCount = placeCount;
    t.RowCount = rowCount;
    t.ColumnCount = columnCount;

    // The && chain stops at the first bad section. The two indexes are stored plain, the three
    // record sections scrambled.
    const bool ok =
        ReadSection(source, fmt::kNameIndexMarker, t.NameIndex.data(), sizeof t.NameIndex, false) &&
        ReadSection(source, fmt::kRowIndexMarker, t.RowIndex.data(), t.RowIndex.size() * 2,
                    false) &&
        ReadSection(source, fmt::kEastListMarker, t.EastList.data(),
                    t.EastList.size() * sizeof(EastEntry), true) &&
        ReadSection(source, fmt::kPlacesMarker, t.places.data(),
                    t.places.size() * sizeof(PlaceRecord), true) &&
        ReadSection(source, fmt::kViewsMarker, t.views.data(), t.views.size() * sizeof(ViewRecord),
                    true);
    if (!ok) return LoadResult::NotUnderstood;

    char end[4];
    // Confirms that the sections ended where the counts said they would. Bytes after this marker
    // are not looked at.
    if (!ReadExactly(source, end, 4) || std::memcmp(end, fmt::kEndMarker, 4) != 0) {
        return LoadResult::NotUnderstood;
    }
    return LoadResult::Ok;
}

// "Coast.dat": int32 count, then that many int16 place indices, all distinct.
bool ParseCoastOrder(PlaceTable& t, std::string_view bytes) {
    // Needs PlaceCount, so the place table must have been parsed first. The size must match
    // exactly: a count of 3 takes 4 + 3 * 2 = 10 bytes, no more and no less. A count of 0 is valid
    // and leaves the order empty.
    if (bytes.size() < 4) return false;
    const std::int32_t count = LittleInt32(reinterpret_cast<const unsigned char*>(bytes.data()));
    if (count < 0 || count > t.PlaceCount) return false;
    if (bytes.size() != 4 + 2 * static_cast<std::size_t>(count)) return false;
    t.CoastOrder.resize(static_cast<std::size_t>(count));
    if (count > 0) {
        std::memcpy(t.CoastOrder.data(), bytes.data() + 4, 2 * static_cast<std::size_t>(count));
    }
    std::vector<bool> seen(static_cast<std::size_t>(t.PlaceCount), false);
    for (std::int16_t p : t.CoastOrder) {
        // The range tests come first because they guard the index into seen. A place listed twice
        // fails as well.
        if (p < 0 || p >= t.PlaceCount || seen[static_cast<std::size_t>(p)]) return false;
        seen[static_cast<std::size_t>(p)] = true;
    }
    return true;
}

// The first line of a text file, at most maxChars characters, or nullopt when the file
// is missing or the line is empty.
std::optional<std::string> ReadFirstLine(const std::string& path, int maxChars,
                                         bool keepLineBreak) {
    FilePtr file(std::fopen(path.c_str(), "r"));
    if (!file) return std::nullopt;
    // One more than maxChars, for the zero byte that fgets adds.
    std::string line(static_cast<std::size_t>(maxChars) + 1, '\0');
    if (std::fgets(line.data(), maxChars + 1, file.get()) == nullptr) return std::nullopt;
    // Cuts the buffer back to the text. A zero byte inside the line ends it there too.
    line.resize(::strnlen(line.data(), line.size()));
    // Text mode on the original platform turned CR LF into LF.
    if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') {
        // Removes only the CR: "abc\r\n" has 5 characters, so the one at index 3 goes and "abc\n"
        // is left.
        line.erase(line.size() - 2, 1);
    }
    if (!keepLineBreak) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
    }
    // With keepLineBreak false, a line holding only a break counts as empty; with true it is
    // returned as "\n".
    if (line.empty()) return std::nullopt;
    return line;
}

// Computes what the files do not store. Both loaders call it only after every check has passed,
// since it works through all places.
void FinishLoading(PlaceTable& t) {
    t.LondonPlaces.clear();
    for (int p = 0; p < t.PlaceCount; ++p) {
        if (t.IsLondonPlace(p)) t.LondonPlaces.push_back(static_cast<std::int16_t>(p));
    }
    t.CreateSelections();
    t.NowYear = t.ComputeNowYear();
}

}  // namespace

const char* LoadResultText(LoadResult result) {
    switch (result) {
        case LoadResult::Ok:
            return "";
        case LoadResult::CannotRead:
            return texts::kCannotReadData;
        case LoadResult::NotUnderstood:
            return texts::kDataNotUnderstood;
        case LoadResult::OutOfMemory:
            return texts::kOutOfMemory;
    }
    // Reached only by a value outside the enumeration.
    return texts::kDataNotUnderstood;
}

// Puts the table back to its empty state. Both loaders call it first, so nothing of an earlier
// table remains, and again on failure, so no caller sees a partly loaded one.
void PlaceTable::ReleasePlaceTable() {
    ViewCount = PlaceCount = RowCount = ColumnCount = 0;
    places = {};
    views = {};
    // A fixed-size array, so it is filled instead of emptied; -1 means no place to start from.
    NameIndex.fill(-1);
    RowIndex = {};
    EastList = {};
    LondonPlaces = {};
    ExtraText.reset();
    StartHere.reset();
    CoastOrder = {};
    foundSet = {};
    showList = {};
    NowYear = 1997;
}

// Clears the found set and the show list and gives each one entry per place, so that a place index
// can be used on them directly. Call it after PlaceCount is set.
void PlaceTable::CreateSelections() {
    // The id is the one part of the found set that survives the reset.
    const int id = foundSet.FoundSetId;
    foundSet = {};
    foundSet.FoundSetId = id;
    foundSet.links.assign(static_cast<std::size_t>(PlaceCount), FoundSetLinks{});
    foundSet.placeHits.assign(static_cast<std::size_t>(PlaceCount), 0);
    showList = {};
    showList.links.assign(static_cast<std::size_t>(PlaceCount), ShowLinks{});
}

// Checks ranges before the values are used as indexes, so the order of the blocks matters: the
// later ones look up places and views whose numbers the earlier ones have verified.
bool PlaceTable::Consistent() const {
    if (!Loaded() || ViewCount < 1) return false;
    // Texts: the title and the caption end inside the record; the name and the region
    // lie before the caption.
    for (const ViewRecord& v : views) {
        // The smallest offsets accepted are 2 for the region and, with that, 4 for the caption.
        // The upper limit on captionStart also keeps the length of the second memchr below above
        // zero.
        if (v.regionStart < 2 || v.captionStart < v.regionStart + 2 ||
            v.captionStart >= kViewTextBytes) {
            return false;
        }
        if (std::memchr(v.text, 0, kViewTextBytes) == nullptr ||
            std::memchr(v.text + v.captionStart, 0, kViewTextBytes - v.captionStart) == nullptr) {
            return false;
        }
    }
    for (const PlaceRecord& p : places) {
        if (!InRange(p.firstView, 0, ViewCount - 1) || !InRange(p.eastPos, 0, PlaceCount - 1)) {
            return false;
        }
    }
    // EastList holds each place once, at that place's eastPos.
    for (const EastEntry& e : EastList) {
        if (!InRange(e.place, 0, PlaceCount - 1)) return false;
    }
    for (int p = 0; p < PlaceCount; ++p) {
        // A slot names a single place, so two places cannot share one. As there are as many slots
        // as places, passing this for every place means that no slot is left over.
        if (EastList[static_cast<std::size_t>(Place(p).eastPos)].place != p) return false;
    }
    for (std::int16_t r : RowIndex) {
        if (!InRange(r, 0, PlaceCount - 1)) return false;
    }
    // The alphabetical chain from view 0 runs forwards through the first view of every
    // place, so that every walk along it ends and every place's views are one group.
    int chained = 0;
    // With 10 views and places starting at views 0, 4 and 7, the walk checks views 0 to 3, 4 to 6
    // and 7 to 9, then ends on -1 with chained at 3.
    for (int v = 0; v != -1;) {
        const ViewRecord& first = View(v);
        // The range test must come first, because Place is then called with that number.
        if (!InRange(first.place, 0, PlaceCount - 1) || Place(first.place).firstView != v) {
            return false;
        }
        const int next = first.nextPlaceView;
        // Each link must go at least one view forward, so a damaged file cannot make the walk
        // loop.
        if (next != -1 && !InRange(next, v + 1, ViewCount - 1)) return false;
        const int end = next == -1 ? ViewCount : next;
        // ViewsOfPlace depends on this: it returns a plain range without looking at the views
        // inside.
        for (int w = v; w < end; ++w) {
            if (View(w).place != first.place) return false;
        }
        ++chained;
        v = next;
    }
    // Every link reached a different place, since its view is that place's firstView. Equal counts
    // therefore mean that no place is off the chain.
    if (chained != PlaceCount) return false;
    // Name index entries start a walk along that chain.
    for (std::int16_t v : NameIndex) {
        if (v == -1) continue;
        // An entry in the middle of a place's group would start a search at a view that is not a
        // link of the chain.
        if (!InRange(v, 0, ViewCount - 1) || Place(View(v).place).firstView != v) return false;
    }
    return true;
}

// Loads from memory. Without coast bytes the coast order stays empty, and the two optional text
// lines are not set here. Any failure leaves the table empty.
LoadResult PlaceTable::ParsePlaceTable(std::string_view btab,
                                       std::optional<std::string_view> coast) {
    ReleasePlaceTable();
    MemorySource source(btab);
    LoadResult result = ParseSections(*this, source);
    // Runs before the coast order is parsed and before FinishLoading, so neither works on
    // unchecked records.
    if (result == LoadResult::Ok && !Consistent()) result = LoadResult::NotUnderstood;
    if (result == LoadResult::Ok && coast && !ParseCoastOrder(*this, *coast)) {
        result = LoadResult::NotUnderstood;
    }
    if (result != LoadResult::Ok) {
        ReleasePlaceTable();
        return result;
    }
    FinishLoading(*this);
    return LoadResult::Ok;
}

// The folder and the file names are joined as they are, with nothing put between them. The table
// file is required, the others may be missing.
LoadResult PlaceTable::ReadPlaceTable(const std::string& dataFolder) {
    ReleasePlaceTable();
    LoadResult result;
    {
        FilePtr file(std::fopen((dataFolder + fmt::kTableFile).c_str(), "rb"));
        // The table was emptied above, so this early return needs no second release.
        if (!file) return LoadResult::CannotRead;
        FileSource source(file.get());
        result = ParseSections(*this, source);
    }
    if (result == LoadResult::Ok && !Consistent()) result = LoadResult::NotUnderstood;
    if (result == LoadResult::Ok) {
        std::string coast;
        switch (ReadWholeFile(dataFolder + fmt::kCoastFile, coast)) {
            case FileRead::Ok:
                if (!ParseCoastOrder(*this, coast)) result = LoadResult::NotUnderstood;
                break;
            // A missing coast file is accepted and leaves the order empty; one that exists but
            // cannot be read fails the whole load.
            case FileRead::Missing:
                break;
            case FileRead::Unreadable:
                result = LoadResult::NotUnderstood;
                break;
        }
    }
    if (result != LoadResult::Ok) {
        ReleasePlaceTable();
        return result;
    }
    FinishLoading(*this);
    // These two lines are optional: a missing or empty file leaves nullopt and the load still
    // succeeds. The first keeps its line break, the second loses it.
    ExtraText = ReadFirstLine(dataFolder + fmt::kExtraTextFile, 255, true);
    StartHere = ReadFirstLine(dataFolder + fmt::kStartHereFile, 199, false);
    return LoadResult::Ok;
}

bool LoadPlaceTable(PlaceTable& table) {
    const std::string tablePath = DataPath(fmt::kTableFile);
    // Cuts the file name's length off the end of the path, which leaves the folder in the form
    // ReadPlaceTable appends names to.
    const std::string folder = tablePath.substr(0, tablePath.size() - std::strlen(fmt::kTableFile));
    const LoadResult result = table.ReadPlaceTable(folder);
    if (result == LoadResult::Ok) return true;
    // The file is closed and the table empty before the box and the shutdown.
    Shell().FatalError(LoadResultText(result));
    return false;
}

PlaceTable& ThePlaceTable() {
    // Created on first use and empty until LoadPlaceTable or another loader fills it.
    static PlaceTable table;
    return table;
}

// The second number is one past the place's last view. With places starting at views 0, 4 and 7 of
// 10, the second place gives 4 and 7, and the last, whose link is -1, gives 7 and 10. This holds
// because Consistent has checked that a place's views lie together.
ViewRange PlaceTable::ViewsOfPlace(int p) const {
    const int first = Place(p).firstView;
    const int next = View(first).nextPlaceView;
    return {first, next == -1 ? ViewCount : next};
}

std::string PictureNameFromCode(std::string_view code) {
    char c[4] = {};
    // Copies at most four characters; a longer code is cut and a shorter one never read past its
    // end.
    for (std::size_t i = 0; i < 4 && i < code.size(); ++i)
        c[i] = code[i];
    std::string name;
    name.reserve(14);
    // The first character names the outer folder and the first two the inner one, so CK07 becomes
    // "C/CK/P007.JPG", 13 characters.
    name += c[0];
    name += '/';
    name += c[0];
    name += c[1];
    name += "/P0";
    name += c[2];
    name += c[3];
    name += ".JPG";
    return name;
}

std::string PlaceTable::PictureFileName(int view) const {
    return PictureNameFromCode(View(view).PictureCode());
}

// Follows the chain of first views, so each place appears once and in alphabetical order. A
// position in the list is thus a position in the chain, not a place index. An empty table gives an
// empty list.
void PlaceTable::FillPlaceNameList(std::vector<std::string>& list) const {
    list.clear();
    for (int v = 0; v >= 0 && v < ViewCount; v = View(v).nextPlaceView) {
        list.emplace_back(View(v).PlaceName());
    }
}

namespace {

unsigned char UpperAscii(unsigned char c) {
    // Only a to z change; bytes above 127, such as accented letters, are compared as they are.
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}

// Compares text with the start of a view's text over text's length, ignoring case, the
// way a C library's strnicmp does: the view's zero byte ends the comparison.
int CompareNoCase(std::string_view text, const char* viewText) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char a = UpperAscii(static_cast<unsigned char>(text[i]));
        const unsigned char b =
            i < kViewTextBytes ? UpperAscii(static_cast<unsigned char>(viewText[i])) : 0;
        // Negative means that text sorts before the view's name. The bytes are unsigned, so values
        // above 127 sort after the letters.
        if (a != b) return a < b ? -1 : 1;
        if (a == 0) return 0;
    }
    // All of text matched, so a beginning is enough: "do" against "Dover" gives 0.
    return 0;
}

}  // namespace

// Returns the first place in alphabetical order whose name begins with text, or -1. The name index
// gives a starting view for the first two letters, and the chain is followed from there.
int PlaceTable::FindPlaceByName(std::string_view text) const {
    if (text.empty() || ViewCount == 0) return -1;
    const unsigned char c1 = UpperAscii(static_cast<unsigned char>(text[0]));
    // A single letter starts from its pair with A, the earliest possible: "d" uses the entry for
    // DA.
    const unsigned char c2 =
        text.size() > 1 ? UpperAscii(static_cast<unsigned char>(text[1])) : 'A';
    // Keeps both index numbers within 0 to 25. Text whose first two characters are not plain
    // letters is therefore not found.
    if (c1 < 'A' || c1 > 'Z' || c2 < 'A' || c2 > 'Z') return -1;

    // "Do" reads entry 3, 14. An entry of -1 skips the loop and ends in not found.
    int v = NameIndexAt(c1 - 'A', c2 - 'A');
    int comparison = 1;
    while (v >= 0 && v < ViewCount) {
        comparison = CompareNoCase(text, View(v).text);
        // The names ascend, so the first result that is not positive settles it. "dov" is past
        // "Dorking" (1), then matches "Dover" (0). "doz" is past "Dover" too, but sorts before
        // "Dudley" (-1), so the search stops without a match.
        if (comparison <= 0) break;
        v = View(v).nextPlaceView;
    }
    // v is a view number; callers get the place it belongs to.
    if (v >= 0 && v < ViewCount && comparison == 0) return View(v).place;
    return -1;
}

}  // namespace tourview
