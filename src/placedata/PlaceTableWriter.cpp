/*
 * Turns descriptions of places and views into the bytes of the place table and, on request, the
 * coast file. Build checks the descriptions first, then fills a PlaceTable in memory and
 * serialises it section by section into a BuiltTable; WriteFolder runs Build and puts the results
 * on disk. Two numberings run through the code: description numbers, in the order of AddPlace, and
 * place indices, from north to south, with placeOfDescription leading from the first to the
 * second. Later steps of Build read what earlier ones stored, so their order matters.
 */
#include "PlaceTableWriter.h"

#include <algorithm>
#include <numeric>

#include "Files.h"
#include "TableFormat.h"

namespace tourview {

namespace fmt = tableformat;

namespace {

// Returns false in every case, so a check can set the reason and leave in one statement. A null
// error drops the reason.
bool Fail(std::string* error, std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    return false;
}

std::string FoldedName(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) {
        // Only a..z change, the same rule as the text search uses; bytes of accented letters pass
        // through untouched.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return folded;
}

// Byte order of unsigned characters, as the loader's lookups compare.
bool NameLess(const std::string& a, const std::string& b) {
    // The casts put bytes from 0x80 up after the ASCII letters even where plain char is signed. A
    // name that is a prefix of another sorts before it.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

// Checked before the casts to int16_t in MakeView and Build, which would otherwise change the
// value without notice.
bool FitsInt16(int v) {
    return v >= -32768 && v <= 32767;
}

// Copies the elements as they lie in memory, so the layout and byte order of T become the file
// format; changing a record's fields changes the file. Scrambling is an XOR with one byte, so
// applying it again restores the data, and it starts at the old end of out, leaving earlier
// sections alone.
template <class T>
void AppendRaw(std::string& out, const T* data, std::size_t count, bool scrambled) {
    if (count == 0) return;
    const std::size_t at = out.size();
    out.append(reinterpret_cast<const char*>(data), count * sizeof(T));
    if (scrambled) {
        for (std::size_t i = at; i < out.size(); ++i) {
            out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) ^ fmt::kScrambleByte);
        }
    }
}

// Lowest byte first on any host: 4864 is 0x1300 and gives the bytes 00 13 00 00. Going through the
// unsigned type keeps the shifts well defined for negative values.
void AppendInt32(std::string& out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((u >> shift) & 0xFF);
}

// Build relies on these limits for its narrowing casts and its copy into the fixed text field, so
// relaxing one means looking at the code that uses it. The first failure ends the check.
bool CheckDescriptions(const PlaceTableWriter& w, std::string* error) {
    if (w.headerText.size() > fmt::kMaxHeaderText || w.headerText.find('\0') != std::string::npos) {
        return Fail(error, "header text longer than 122 characters or holding a zero byte");
    }
    if (w.rowCount < fmt::kMinMapSize || w.rowCount > fmt::kMaxMapSize ||
        w.columnCount < fmt::kMinMapSize || w.columnCount > fmt::kMaxMapSize) {
        return Fail(error, "map size outside 1000..32000");
    }
    const std::size_t placeCount = w.places.size();
    if (placeCount < fmt::kMinPlaceCount || placeCount > fmt::kMaxPlaceCount) {
        return Fail(error, "place count outside 1..32000");
    }
    std::size_t viewCount = 0;
    for (const PlaceDescription& p : w.places) {
        const std::string where = "place \"" + p.name + "\": ";
        if (p.views.empty()) return Fail(error, where + "no views");
        // MakeView sets regionStart to the name's length plus 2, which holds only for a separator
        // of this size.
        if (p.separator.size() != 2) return Fail(error, where + "separator is not two characters");
        if (!FitsInt16(p.x) || !FitsInt16(p.y)) return Fail(error, where + "position out of range");
        const std::string title = p.name + p.separator + p.region;
        if (title.find('\0') != std::string::npos) return Fail(error, where + "zero byte in title");
        for (const ViewDescription& v : p.views) {
            if (v.pictureCode.size() != 4) return Fail(error, where + "picture code not 4 chars");
            if (v.caption.find('\0') != std::string::npos) {
                return Fail(error, where + "zero byte in caption");
            }
            // Counts the title, two zero bytes, the caption and at least one closing zero. With
            // "Bath", ", " and "Avon" the title takes 10 bytes, so a caption may have 207: 10 + 2
            // + 207 + 1 = 220.
            if (title.size() + 2 + v.caption.size() + 1 > kViewTextBytes) {
                return Fail(error, where + "title and caption longer than 220 bytes");
            }
            if (!FitsInt16(v.year)) return Fail(error, where + "year out of range");
        }
        viewCount += p.views.size();
    }
    if (viewCount < fmt::kMinViewCount || viewCount > fmt::kMaxViewCount) {
        return Fail(error, "view count outside 2..32000");
    }
    std::vector<bool> seen(placeCount, false);
    for (int d : w.coastOrder) {
        // The range tests come first because seen is indexed with d. An empty order passes, and so
        // does one that leaves places out.
        if (d < 0 || static_cast<std::size_t>(d) >= placeCount ||
            seen[static_cast<std::size_t>(d)]) {
            return Fail(error, "coast order names a place twice or not at all");
        }
        seen[static_cast<std::size_t>(d)] = true;
    }
    return true;
}

// Expects descriptions that passed CheckDescriptions; place is the north-to-south index, not the
// description number. For "Bath", ", " and "Avon" regionStart is 6 and captionStart is 12.
ViewRecord MakeView(const PlaceDescription& p, const ViewDescription& v, int place) {
    ViewRecord r;
    std::string text = p.name + p.separator + p.region;
    r.regionStart = static_cast<std::uint8_t>(p.name.size() + 2);
    text += '\0';
    text += '\0';
    r.captionStart = static_cast<std::uint8_t>(text.size());
    text += v.caption;
    std::memcpy(r.text, text.data(), text.size());  // the rest stays zero
    std::memcpy(r.pictureCode, v.pictureCode.data(), 4);
    r.topics1 = v.topics1;
    // The mask keeps stray high bits of topics2 out of the marks that share this byte.
    r.topics2AndMarks =
        static_cast<std::uint8_t>((v.topics2 & kTopics2Mask) | (v.portrait ? kViewPortrait : 0));
    r.viewFlags = v.panorama ? kViewPanorama : 0;
    r.place = static_cast<std::int16_t>(place);
    r.year = static_cast<std::int16_t>(v.year);
    return r;
}

}  // namespace

int PlaceTableWriter::AddPlace(PlaceDescription place) {
    places.push_back(std::move(place));
    return static_cast<int>(places.size()) - 1;
}

bool PlaceTableWriter::Build(BuiltTable& out, std::string* error) const {
    // Nothing in out has been touched yet, so a failed check leaves it as it was.
    if (!CheckDescriptions(*this, error)) return false;
    const int placeCount = static_cast<int>(places.size());

    // Places north to south; equal rows keep the order of description.
    std::vector<int> byY(static_cast<std::size_t>(placeCount));
    std::iota(byY.begin(), byY.end(), 0);
    std::stable_sort(byY.begin(), byY.end(),
                     [&](int a, int b) { return places[a].y < places[b].y; });
    // The inverse of byY: rows 300, 100, 200 sort to byY = 1, 2, 0, which makes placeOfDescription
    // 2, 0, 1.
    out.placeOfDescription.assign(byY.size(), -1);
    for (int p = 0; p < placeCount; ++p)
        out.placeOfDescription[byY[p]] = p;

    // View groups in alphabetical order of the names, ignoring case.
    std::vector<std::string> folded(places.size());
    for (std::size_t d = 0; d < places.size(); ++d)
        folded[d] = FoldedName(places[d].name);
    std::vector<int> alpha(byY.size());
    std::iota(alpha.begin(), alpha.end(), 0);
    std::stable_sort(alpha.begin(), alpha.end(),
                     [&](int a, int b) { return NameLess(folded[a], folded[b]); });

    PlaceTable t;
    t.PlaceCount = placeCount;
    t.RowCount = rowCount;
    t.ColumnCount = columnCount;
    t.places.resize(byY.size());
    out.firstViewOfDescription.assign(byY.size(), -1);
    // Views are appended group by group, so each place's views are contiguous and keep their
    // described order. No group is empty, since a place without views was rejected.
    for (int d : alpha) {
        const int place = out.placeOfDescription[d];
        out.firstViewOfDescription[d] = static_cast<int>(t.views.size());
        for (const ViewDescription& v : places[d].views) {
            t.views.push_back(MakeView(places[d], v, place));
        }
    }
    t.ViewCount = static_cast<int>(t.views.size());
    // Every view of a group points to the first view of the next group, and the last group gets
    // -1. Groups of 2, 1 and 3 views start at 0, 2 and 3, so the six links are 2, 2, 3, -1, -1,
    // -1.
    for (std::size_t i = 0; i < alpha.size(); ++i) {
        const int first = out.firstViewOfDescription[alpha[i]];
        const int next = i + 1 < alpha.size() ? out.firstViewOfDescription[alpha[i + 1]] : -1;
        const int end = next == -1 ? t.ViewCount : next;
        for (int v = first; v < end; ++v)
            t.views[v].nextPlaceView = static_cast<std::int16_t>(next);
    }

    for (int d = 0; d < placeCount; ++d) {
        const PlaceDescription& desc = places[d];
        PlaceRecord& r = t.places[out.placeOfDescription[d]];
        r.x = static_cast<std::int16_t>(desc.x);
        r.y = static_cast<std::int16_t>(desc.y);
        r.showFlags = desc.beautifulBritain ? kShowFlagBeautifulBritain : 0;
        // This assigns the whole flag byte, so it has to run before the panorama and step flags
        // are added.
        r.placeFlags = desc.london ? kPlaceInLondon : 0;
        for (const ViewDescription& v : desc.views) {
            if (v.panorama) r.placeFlags |= kPlaceHasPanorama;
        }
        r.firstView = static_cast<std::int16_t>(out.firstViewOfDescription[d]);
    }

    // West to east; equal columns in north-to-south order.
    std::vector<int> byX(byY.size());
    std::iota(byX.begin(), byX.end(), 0);
    std::stable_sort(byX.begin(), byX.end(),
                     [&](int a, int b) { return t.places[a].x < t.places[b].x; });
    t.EastList.resize(byX.size());
    for (int e = 0; e < placeCount; ++e) {
        const int p = byX[e];
        // The entry repeats the coordinates so that the east and west steps can walk this list
        // alone; eastPos tells them where to start.
        t.EastList[e] = {t.places[p].x, t.places[p].y, static_cast<std::int16_t>(p)};
        t.places[p].eastPos = static_cast<std::int16_t>(e);
    }

    // Name index: for the two letters a, b the first place whose name is not below "ab".
    std::vector<std::string> sortedNames;
    for (int d : alpha)
        sortedNames.push_back(folded[d]);
    for (int a = 0; a < 26; ++a) {
        for (int b = 0; b < 26; ++b) {
            const std::string key{static_cast<char>('A' + a), static_cast<char>('A' + b)};
            const auto it = std::lower_bound(sortedNames.begin(), sortedNames.end(), key, NameLess);
            // The entry is a view index, the start of that place's group, or -1 when no name is
            // left. With only BATH and DOVER, "BB" leads to DOVER's first view and "DP" gives -1.
            t.NameIndex[a * 26 + b] =
                it == sortedNames.end()
                    ? std::int16_t{-1}
                    : static_cast<std::int16_t>(
                          out.firstViewOfDescription[alpha[it - sortedNames.begin()]]);
        }
    }

    // Row index: the first place at or south of each row, else the last place.
    t.RowIndex.resize(static_cast<std::size_t>(rowCount));
    int p = 0;
    for (int y = 0; y < rowCount; ++y) {
        // p only moves forward, as the places are sorted by row. Places at rows 10, 10 and 25 give
        // 0 for rows 0 to 10 and 2 for all later rows.
        while (p < placeCount && t.places[p].y < y)
            ++p;
        t.RowIndex[y] = static_cast<std::int16_t>(p < placeCount ? p : placeCount - 1);
    }

    // The explore screen's step buttons over all places come from the steps themselves.
    for (int q = 0; q < placeCount; ++q) {
        // The steps read PlaceCount, the places, EastList and eastPos, so all must be filled by
        // now. A lone neighbour 30 rows south and 20 columns east sets the south flag but not the
        // east one, since 400 is less than 900.
        std::uint8_t flags = 0;
        if (t.StepNorth(q, false) != -1) flags |= kPlaceNorth;
        if (t.StepSouth(q, false) != -1) flags |= kPlaceSouth;
        if (t.StepEast(q, false) != -1) flags |= kPlaceEast;
        if (t.StepWest(q, false) != -1) flags |= kPlaceWest;
        t.places[q].placeFlags |= flags;
    }

    std::string& b = out.btab;
    b.clear();
    b += headerText;
    b += '\0';
    b.append(fmt::kHeaderMarker, 4);
    // Body offsets are taken after the four-byte marker. A 20-character header text puts the
    // counts at 20 + 1 + 4 = 25 and the name index at 25 + 16 + 4 = 45.
    out.countsOffset = b.size();
    AppendInt32(b, t.ViewCount);
    AppendInt32(b, t.PlaceCount);
    AppendInt32(b, t.RowCount);
    AppendInt32(b, t.ColumnCount);
    b.append(fmt::kNameIndexMarker, 4);
    out.nameIndexOffset = b.size();
    AppendRaw(b, t.NameIndex.data(), t.NameIndex.size(), false);
    b.append(fmt::kRowIndexMarker, 4);
    out.rowIndexOffset = b.size();
    AppendRaw(b, t.RowIndex.data(), t.RowIndex.size(), false);
    b.append(fmt::kEastListMarker, 4);
    out.eastListOffset = b.size();
    AppendRaw(b, t.EastList.data(), t.EastList.size(), true);
    b.append(fmt::kPlacesMarker, 4);
    out.placesOffset = b.size();
    AppendRaw(b, t.places.data(), t.places.size(), true);
    b.append(fmt::kViewsMarker, 4);
    out.viewsOffset = b.size();
    AppendRaw(b, t.views.data(), t.views.size(), true);
    // Unlike the others, this offset is taken before its marker and points at the marker itself.
    out.endMarkerOffset = b.size();
    b.append(fmt::kEndMarker, 4);

    // Cleared even when no coast is wanted, so a reused BuiltTable does not keep an old one.
    out.coast.clear();
    if (writeCoast) {
        std::vector<std::int16_t> order;
        // The file holds place indices, so each description number is translated here.
        for (int d : coastOrder)
            order.push_back(static_cast<std::int16_t>(out.placeOfDescription[d]));
        out.coast = CoastFileBytes(order);
    }
    return true;
}

bool PlaceTableWriter::WriteFolder(const std::string& folder, std::string* error) const {
    BuiltTable built;
    // Both files are complete in memory before either is written, so bad descriptions leave the
    // folder unchanged.
    if (!Build(built, error)) return false;
    std::string base = folder;
    // An empty folder name stays empty; adding a slash would turn it into the root directory.
    if (!base.empty() && base.back() != '/') base += '/';
    if (!WriteFileAtomically(base + fmt::kTableFile, built.btab)) {
        return Fail(error, "cannot write " + base + fmt::kTableFile);
    }
    if (writeCoast && !WriteFileAtomically(base + fmt::kCoastFile, built.coast)) {
        return Fail(error, "cannot write " + base + fmt::kCoastFile);
    }
    return true;
}

// A 32-bit count followed by 16-bit indices, unscrambled: three places take 4 + 3 * 2 = 10 bytes,
// an empty list just 4.
std::string CoastFileBytes(const std::vector<std::int16_t>& placeIndices) {
    std::string bytes;
    AppendInt32(bytes, static_cast<std::int32_t>(placeIndices.size()));
    AppendRaw(bytes, placeIndices.data(), placeIndices.size(), false);
    return bytes;
}

}  // namespace tourview
