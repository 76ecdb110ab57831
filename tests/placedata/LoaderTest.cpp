// Loading "BTab.dat" and "Coast.dat", rejecting bad files whole, the companion texts, and
// the name lookups over a writer-built table.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include <unistd.h>

#include "Startup.h"
#include "TableFixtures.h"
#include "TestShell.h"
#include "TestSupport.h"
#include "Texts.h"

namespace tourview {
namespace {

using test::BuildOrFail;
using test::LoadOrFail;
using test::MakePlace;
using test::Pano;
using test::ReadRecord;
using test::Still;
using test::WriteRecord;

// Seven places; names chosen so that the alphabetical and north-to-south orders differ.
PlaceTableWriter Towns() {
    // AddPlace order gives the description numbers 0 to 6 that the tests use. The built table
    // numbers places from north to south by y, so here aberdeen is place 0, York 1, Cambridge 2,
    // Westminster 3, Bristol 4, Bath 5 and Canterbury 6. Changing a coordinate, or adding a town,
    // shifts these numbers and the damage cases that rely on them.
    PlaceTableWriter w;
    w.AddPlace(MakePlace("York", 2100, 2500, {Still("The Minster."), Pano("From the walls.")}));
    w.AddPlace(MakePlace("Cambridge", 2600, 3500, {Still("King's College.")}));
    w.AddPlace(MakePlace("Bristol", 1300, 3900, {Still("The docks."), Still("The bridge.")}));
    w.AddPlace(MakePlace("Bath", 1450, 3950, {Pano("Royal Crescent.")}));
    w.AddPlace(MakePlace("aberdeen", 1700, 900, {Still("Granite city.")}));
    w.AddPlace(MakePlace("Westminster", 2370, 3890, {Still("Parliament.")}));
    // This marks whichever place was added last, so it has to stay directly below the Westminster
    // line.
    w.places.back().london = true;
    w.AddPlace(MakePlace("Canterbury", 2900, 4000, {Still("Cathedral.")}));
    return w;
}

// Builds the towns and parses them from memory, without a coast order. The built result is kept
// beside the table because only it can turn a description number into a place number.
class TownsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        writer = Towns();
        built = BuildOrFail(writer);
        // A fatal failure here makes the test framework skip the test body, so the tests below can
        // index the table without checking it again.
        ASSERT_EQ(table.ParsePlaceTable(built.btab, std::nullopt), LoadResult::Ok);
    }
    // Turns the position of an AddPlace call in Towns into the place number in the built table.
    // For example, PlaceOf(5) is Westminster, which is place 3 by its y of 3890.
    int PlaceOf(int description) const { return built.placeOfDescription[description]; }

    PlaceTableWriter writer;
    BuiltTable built;
    PlaceTable table;
};

// Checks the cross references in both directions. The sorted orders, the row index, the east list
// and the view groups must all agree with each other, since each of them holds numbers that point
// into another array.
TEST_F(TownsTest, WriterOutputHoldsEveryInvariant) {
    EXPECT_EQ(table.PlaceCount, 7);
    // York and Bristol have two views and the other five places one each: 2 + 2 + 5 = 9.
    EXPECT_EQ(table.ViewCount, 9);
    for (int p = 1; p < table.PlaceCount; ++p)
        EXPECT_LE(table.Place(p - 1).y, table.Place(p).y);
    // Each row entry must name the first place at or south of that row, or the last place if there
    // is none. For y = 3895 that is Bristol (3900), place 4, because Westminster (3890) lies just
    // north of the row.
    for (int y = 0; y < table.RowCount; ++y) {
        const int r = table.RowIndex[y];
        const bool atOrSouth = table.Place(r).y >= y;
        EXPECT_TRUE(atOrSouth || r == table.PlaceCount - 1) << y;
        // Being at or south of the row is not enough: the place before it must lie strictly north,
        // otherwise the entry would have skipped a place. Place 0 has no predecessor to compare.
        if (atOrSouth && r > 0) {
            EXPECT_LT(table.Place(r - 1).y, y) << y;
        }
    }
    // The east list is sorted by x and paired with the places: entry e names a place whose eastPos
    // is e again. Each entry also repeats the place's x, and the two copies must match.
    for (int e = 0; e < table.PlaceCount; ++e) {
        const EastEntry& entry = table.EastList[e];
        EXPECT_EQ(table.Place(entry.place).eastPos, e);
        EXPECT_EQ(table.Place(entry.place).x, entry.x);
        if (e > 0) {
            EXPECT_LE(table.EastList[e - 1].x, entry.x);
        }
    }
    for (int p = 0; p < table.PlaceCount; ++p) {
        // A place's views form a half-open range, from first up to but not including end. Each
        // view in the range must point back to its place.
        const ViewRange r = table.ViewsOfPlace(p);
        ASSERT_FALSE(r.empty());
        for (int v = r.first; v < r.end; ++v)
            EXPECT_EQ(table.View(v).place, p);
    }
    EXPECT_EQ(table.LondonPlaces, std::vector<std::int16_t>{static_cast<std::int16_t>(PlaceOf(5))});
    EXPECT_TRUE(table.IsLondonPlace(PlaceOf(5)));
    EXPECT_TRUE(table.HasPanorama(PlaceOf(0), false));
    EXPECT_FALSE(table.HasPanorama(PlaceOf(1), false));
    EXPECT_FALSE(table.HasPanorama(PlaceOf(0), true));  // nothing found yet
    // York was given a still first and a panorama second, so the panorama is one past its first
    // view.
    EXPECT_TRUE(table.IsPanoramaView(table.ViewsOfPlace(PlaceOf(0)).first + 1));
}

TEST_F(TownsTest, NameListFollowsTheAlphabeticalChain) {
    // The list starts with a stale entry to show that filling replaces the old contents instead of
    // appending to them. The lower-case "aberdeen" must still come first, where a plain byte
    // comparison would put it last, after "York".
    std::vector<std::string> names{"left over"};
    table.FillPlaceNameList(names);
    EXPECT_EQ(names, (std::vector<std::string>{"aberdeen", "Bath", "Bristol", "Cambridge",
                                               "Canterbury", "Westminster", "York"}));
}

// The lookup ignores case and takes the text as a prefix of a name. When several names match, the
// alphabetically first one wins: "ca" gives Cambridge and not Canterbury, and "b" gives Bath
// before Bristol. Text longer than the name, such as "Bathurst", does not match, and neither does
// empty text.
TEST_F(TownsTest, FindPlaceByName) {
    struct Case {
        const char* text;
        int description;  // -1: not found
    };
    const Case cases[] = {
        {"b", 3},       {"bath", 3},      {"BATH", 3},       {"bAtH", 3},     {"Bri", 2},
        {"Bristol", 2}, {"ca", 1},        {"Cant", 6},       {"Aberdeen", 4}, {"y", 0},
        {"w", 5},       {"Bathurst", -1}, {"Bristols", -1},  {"1bath", -1},   {"", -1},
        {"Zz", -1},     {"B1", -1},       {"Yorkshire", -1},
    };
    for (const Case& c : cases) {
        // The table holds description numbers, so a hit has to be converted to a place number,
        // while -1 stays as the result for not found.
        const int expected = c.description == -1 ? -1 : PlaceOf(c.description);
        EXPECT_EQ(table.FindPlaceByName(c.text), expected) << c.text;
    }
    // A single letter starts at the letter's "A" column of the name index.
    EXPECT_EQ(table.NameIndexAt('B' - 'A', 0), table.Place(PlaceOf(3)).firstView);
    // No town begins with Z, so the column holds -1 instead of a view number.
    EXPECT_EQ(table.NameIndexAt('Z' - 'A', 0), -1);
}

// The path is the first letter, then the first two characters, then P and the last two digits
// padded to three. "KA17" gives K, KA and P017. "B003" shows that the second character may be a
// digit, giving B, B0 and P003.
TEST(PictureFileNameTest, BuildsTheFolderAndFileFromTheCode) {
    PlaceTableWriter w;
    PlaceDescription p = MakePlace("Kew", 100, 100, {Still("Gardens."), Still("Palm house.")});
    p.views[0].pictureCode = "KA17";
    p.views[1].pictureCode = "B003";
    w.AddPlace(p);
    PlaceTable t;
    LoadOrFail(t, w);
    EXPECT_EQ(t.PictureFileName(0), "K/KA/P017.JPG");
    EXPECT_EQ(t.PictureFileName(1), "B/B0/P003.JPG");
}

// With a single place there is nothing to step to, so none of the neighbour flags may be set.
TEST(PlaceTableTest, OnePlaceLoads) {
    PlaceTableWriter w;
    w.AddPlace(MakePlace("Tarnwick", 1500, 2000, {Still("The harbour."), Pano("The quay.")}));
    PlaceTable t;
    LoadOrFail(t, w);
    EXPECT_EQ(t.PlaceCount, 1);
    EXPECT_EQ(t.NeighbourFlags(0), 0);
    EXPECT_EQ(t.FindPlaceByName("tarn"), 0);
}

// A neighbour counts for the direction in which it lies furthest. From Centre, East is 100 across
// and 10 down, so it is east, while Far is 2000 across and 3000 down, so it is south. Nothing lies
// to the west, and that flag stays clear.
TEST(PlaceTableTest, NeighbourFlagsComeFromTheSteps) {
    PlaceTableWriter w;
    const int centre = w.AddPlace(MakePlace("Centre", 1000, 1000));
    w.AddPlace(MakePlace("North", 1000, 900));
    w.AddPlace(MakePlace("East", 1100, 1010));
    const int far = w.AddPlace(MakePlace("Far", 3000, 4000));
    PlaceTable t;
    LoadOrFail(t, w);
    // Built a second time only to get the mapping from description to place number. This relies on
    // the same writer giving the same order as in the load above.
    const BuiltTable built = BuildOrFail(w);
    EXPECT_EQ(t.NeighbourFlags(built.placeOfDescription[centre]),
              kPlaceNorth | kPlaceEast | kPlaceSouth);
    // Everything lies more north than west of Far.
    EXPECT_EQ(t.NeighbourFlags(built.placeOfDescription[far]), kPlaceNorth);
}

// --- Files that must be rejected whole -------------------------------------------------

struct Damage {
    const char* name;
    std::function<void(std::string& btab, const BuiltTable& b)> apply;
};

// Copies the bytes because the offset need not be aligned for an integer. There is no bounds
// check: all four bytes must already lie inside the string.
void PutInt32(std::string& s, std::size_t at, std::int32_t v) {
    std::memcpy(&s[at], &v, 4);
}
void PutInt16(std::string& s, std::size_t at, std::int16_t v) {
    std::memcpy(&s[at], &v, 2);
}

// Makes a damage function that reads one record, lets the edit change it and writes it back. The
// member pointer chooses the section, whose offset is looked up only when the function runs, so a
// case can be written down without a built file at hand.
template <class Record, class Edit>
std::function<void(std::string&, const BuiltTable&)> EditRecord(std::size_t BuiltTable::*section,
                                                                int index, Edit edit) {
    // Captures by value, because the returned function outlives the arguments of the call that
    // made it.
    return [=](std::string& s, const BuiltTable& b) {
        const std::size_t at = b.*section + sizeof(Record) * static_cast<std::size_t>(index);
        Record r = ReadRecord<Record>(s, at);
        edit(r);
        WriteRecord(s, at, r);
    };
}

// The index is a place number in north-to-south order, not a description number: 0 is aberdeen and
// 3 is Westminster in the towns table.
auto EditPlace(int index, std::function<void(PlaceRecord&)> edit) {
    return EditRecord<PlaceRecord>(&BuiltTable::placesOffset, index, edit);
}
auto EditView(int index, std::function<void(ViewRecord&)> edit) {
    return EditRecord<ViewRecord>(&BuiltTable::viewsOffset, index, edit);
}
// The index is a position in the list sorted by x, so entry 1 is Bath in the towns table.
auto EditEast(int index, std::function<void(EastEntry&)> edit) {
    return EditRecord<EastEntry>(&BuiltTable::eastListOffset, index, edit);
}

TEST(PlaceTableRejectTest, EveryDamagedFileIsNotUnderstoodAndLeavesNothing) {
    const PlaceTableWriter w = Towns();
    const BuiltTable good = BuildOrFail(w);
    // Each case breaks one rule and leaves the rest alone, so that one check cannot hide behind
    // another. Some values stay in range on purpose: Westminster is fifth from the west, so
    // flipping the low bit of its eastPos turns 4 into 5, Cambridge's slot. Only comparing it with
    // the east list can reveal that.
    const Damage damages[] = {
        {"header marker", [](std::string& s, const BuiltTable& b) { s[b.countsOffset - 2] = 'X'; }},
        {"header marker zero byte",
         [](std::string& s, const BuiltTable& b) { s[b.countsOffset - 1] = 'H'; }},
        {"name index marker",
         [](std::string& s, const BuiltTable& b) { s[b.nameIndexOffset - 2] = 'N'; }},
        {"row index marker",
         [](std::string& s, const BuiltTable& b) { s[b.rowIndexOffset - 2] = 'E'; }},
        {"east list marker",
         [](std::string& s, const BuiltTable& b) { s[b.eastListOffset - 2] = 'L'; }},
        {"places marker", [](std::string& s, const BuiltTable& b) { s[b.placesOffset - 2] = 'C'; }},
        {"views marker", [](std::string& s, const BuiltTable& b) { s[b.viewsOffset - 2] = 'N'; }},
        {"end marker", [](std::string& s, const BuiltTable& b) { s[b.endMarkerOffset + 2] = 'E'; }},
        {"no end marker", [](std::string& s, const BuiltTable& b) { s.resize(b.endMarkerOffset); }},
        {"header of 123 characters",
         [](std::string& s, const BuiltTable& b) {
             // Replaces just the header text and keeps the five bytes between it and the counts.
             // The marker is therefore intact, and only the length of the text, one over the limit
             // of 122, is wrong.
             s.replace(0, b.countsOffset - 5, std::string(123, 'x'));
         }},
        {"ViewCount 1", [](std::string& s, const BuiltTable& b) { PutInt32(s, b.countsOffset, 1); }},
        {"ViewCount 32001",
         [](std::string& s, const BuiltTable& b) { PutInt32(s, b.countsOffset, 32001); }},
        {"PlaceCount 0",
         [](std::string& s, const BuiltTable& b) { PutInt32(s, b.countsOffset + 4, 0); }},
        {"PlaceCount -7",
         [](std::string& s, const BuiltTable& b) { PutInt32(s, b.countsOffset + 4, -7); }},
        {"RowCount 999",
         [](std::string& s, const BuiltTable& b) { PutInt32(s, b.countsOffset + 8, 999); }},
        {"ColumnCount 32001",
         [](std::string& s, const BuiltTable& b) { PutInt32(s, b.countsOffset + 12, 32001); }},
        {"ViewCount one more than the records",
         [](std::string& s, const BuiltTable& b) { PutInt32(s, b.countsOffset, 10); }},
        // Right markers and counts, inconsistent contents.
        {"firstView out of range", EditPlace(0, [](PlaceRecord& p) { p.firstView = 9; })},
        {"firstView negative", EditPlace(2, [](PlaceRecord& p) { p.firstView = -1; })},
        {"firstView inside another group", EditPlace(0, [](PlaceRecord& p) { p.firstView += 1; })},
        {"eastPos out of range", EditPlace(3, [](PlaceRecord& p) { p.eastPos = 7; })},
        {"eastPos of another place", EditPlace(3, [](PlaceRecord& p) { p.eastPos ^= 1; })},
        {"east list place out of range", EditEast(1, [](EastEntry& e) { e.place = 300; })},
        {"nextPlaceView out of range", EditView(0, [](ViewRecord& v) { v.nextPlaceView = 9; })},
        {"nextPlaceView -2", EditView(0, [](ViewRecord& v) { v.nextPlaceView = -2; })},
        {"nextPlaceView loops back", EditView(2, [](ViewRecord& v) { v.nextPlaceView = 0; })},
        {"chain skips a place",
         [](std::string& s, const BuiltTable& b) {
             // Gives the first view the second one's link, so the chain steps over a place. The
             // link itself is a valid value, so a range check alone would accept it.
             const ViewRecord second = ReadRecord<ViewRecord>(s, b.viewsOffset + 240 * 1);
             EditView(0, [&](ViewRecord& v) { v.nextPlaceView = second.nextPlaceView; })(s, b);
         }},
        {"view place out of range", EditView(4, [](ViewRecord& v) { v.place = 7; })},
        {"view of another place", EditView(4, [](ViewRecord& v) { v.place ^= 1; })},
        {"caption runs off the end",
         EditView(3, [](ViewRecord& v) { std::memset(v.text + v.captionStart, 'x', 220 - v.captionStart); })},
        {"title runs off the end", EditView(1, [](ViewRecord& v) { std::memset(v.text, 'x', 220); })},
        {"regionStart 1", EditView(5, [](ViewRecord& v) { v.regionStart = 1; })},
        {"captionStart before region", EditView(5, [](ViewRecord& v) { v.captionStart = v.regionStart + 1; })},
        {"captionStart 220", EditView(6, [](ViewRecord& v) { v.captionStart = 220; })},
        {"captionStart 255", EditView(6, [](ViewRecord& v) { v.captionStart = 255; })},
        {"name index entry out of range",
         [](std::string& s, const BuiltTable& b) { PutInt16(s, b.nameIndexOffset + 2 * 40, 9); }},
        {"name index entry -2",
         [](std::string& s, const BuiltTable& b) { PutInt16(s, b.nameIndexOffset, -2); }},
        {"name index entry not a first view",
         [](std::string& s, const BuiltTable& b) { PutInt16(s, b.nameIndexOffset + 2 * 3, 3); }},
        {"row index entry out of range",
         [](std::string& s, const BuiltTable& b) { PutInt16(s, b.rowIndexOffset + 2 * 100, 7); }},
        {"row index entry negative",
         [](std::string& s, const BuiltTable& b) { PutInt16(s, b.rowIndexOffset, -1); }},
    };
    for (const Damage& d : damages) {
        // Starts again from the good bytes with a new table, so damage does not add up from case
        // to case.
        std::string bytes = good.btab;
        d.apply(bytes, good);
        PlaceTable t;
        EXPECT_EQ(t.ParsePlaceTable(bytes, std::nullopt), LoadResult::NotUnderstood) << d.name;
        EXPECT_EQ(t.PlaceCount, 0) << d.name;
        // A zero count is not enough. The arrays must be empty too, so that no half-loaded data
        // stays behind.
        EXPECT_TRUE(t.places.empty() && t.views.empty() && t.EastList.empty() &&
                    t.RowIndex.empty() && t.foundSet.links.empty())
            << d.name;
    }
}

// Covers both sides of the length limit: 122 characters load, and for 123 the writer itself
// refuses to build.
TEST(PlaceTableRejectTest, HeaderOf122CharactersLoads) {
    PlaceTableWriter w = Towns();
    w.headerText = std::string(122, 'h');
    PlaceTable t;
    LoadOrFail(t, w);
    EXPECT_EQ(t.PlaceCount, 7);
    w.headerText = std::string(123, 'h');
    BuiltTable built;
    EXPECT_FALSE(w.Build(built));  // the writer never makes an unreadable file
}

TEST(PlaceTableRejectTest, EveryTruncationIsNotUnderstood) {
    const BuiltTable good = BuildOrFail(Towns());
    PlaceTable t;
    // Tries every proper prefix, from no bytes at all to all but the last one. The same table is
    // used throughout, so a rejected load must also leave it fit for the next.
    for (std::size_t length = 0; length < good.btab.size(); ++length) {
        ASSERT_EQ(t.ParsePlaceTable(std::string_view(good.btab).substr(0, length), std::nullopt),
                  LoadResult::NotUnderstood)
            << length;
        ASSERT_EQ(t.PlaceCount, 0);
    }
    EXPECT_EQ(t.ParsePlaceTable(good.btab, std::nullopt), LoadResult::Ok);
    // A loaded table is replaced whole by a failed load.
    EXPECT_EQ(t.ParsePlaceTable(std::string_view(good.btab).substr(0, good.placesOffset + 30),
                                std::nullopt),
              LoadResult::NotUnderstood);
    EXPECT_EQ(t.PlaceCount, 0);
}

// Every query over every place of whatever a damaged file loads as; the sanitizer build
// turns any read outside the arrays into a failure.
void ExerciseEverything(PlaceTable& t) {
    std::vector<std::string> names;
    t.FillPlaceNameList(names);
    t.FindPlaceByName("Ca");
    t.FindPlaceByName("by");
    SearchRequest r;
    r.texts[0] = "a";
    t.RunSearch(r);
    r.wholeWords = true;
    t.RunSearch(r);
    t.RunTimeline(-5000, 5000);
    t.RunTourTag(kCoastTourTag);
    for (int type = 0; type < 4; ++type)
        t.BuildShowList(type, true, true);
    t.ComputeNowYear();
    for (int p = 0; p < t.PlaceCount; ++p) {
        t.ViewsOfPlace(p);
        t.PictureFileName(t.Place(p).firstView);
        t.NearestPlace(t.Place(p).x, t.Place(p).y, -1);
        t.NearestFoundPlace(t.Place(p).x, t.Place(p).y, -1);
        for (bool within : {false, true}) {
            t.StepNorth(p, within);
            t.StepSouth(p, within);
            t.StepEast(p, within);
            t.StepWest(p, within);
        }
        t.CoastNext(p);
        t.CoastPrevious(p);
        t.NextShowView(p, -1, true, true);
    }
    t.NextShowPlace(t.PlaceCount - 1);
}

// Damage may go unnoticed only if the table still satisfies its own consistency check and every
// query can run on it. Otherwise the load has to fail and leave nothing.
TEST(PlaceTableRejectTest, RandomDamageLoadsWholeOrNotAtAll) {
    PlaceTableWriter w = Towns();
    w.SetCoastOrder({4, 0, 6, 3, 2});
    const BuiltTable good = BuildOrFail(w);
    // The fixed seed repeats the same damage on each run, so a failing round can be reproduced.
    std::mt19937 random(20240611);
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = good.btab;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i) {
            // The new byte can equal the old one, and two changes can hit the same position, so a
            // round may change fewer bytes than drawn, or none.
            bytes[random() % bytes.size()] = static_cast<char>(random());
        }
        PlaceTable t;
        // Only the table bytes are damaged. The coast order is passed intact, but is still checked
        // against whatever the table now says.
        const LoadResult result = t.ParsePlaceTable(bytes, good.coast);
        ASSERT_TRUE(result == LoadResult::Ok || result == LoadResult::NotUnderstood);
        if (result == LoadResult::Ok) {
            ++loaded;
            ASSERT_TRUE(t.Consistent());
            ExerciseEverything(t);
        } else {
            ASSERT_EQ(t.PlaceCount, 0);
        }
    }
    // Without this the test could pass with every round rejected, and the queries would never have
    // run.
    EXPECT_GT(loaded, 0);  // damage to reserved bytes and free text still loads
    std::string noise(good.btab.size(), '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    PlaceTable t;
    EXPECT_EQ(t.ParsePlaceTable(noise, std::nullopt), LoadResult::NotUnderstood);
}

TEST(CoastOrderTest, IsCheckedAgainstTheTable) {
    PlaceTableWriter w = Towns();
    const BuiltTable built = BuildOrFail(w);
    // The order holds place numbers, 0 to 6 here, with no repeats. Eight entries can therefore
    // never be right for seven places. An order with no entries is valid. The two-byte case gives
    // its length explicitly because its second byte is zero and would otherwise end the string.
    const struct {
        const char* name;
        std::string bytes;
        bool ok;
    } cases[] = {
        {"three places", CoastFileBytes({0, 3, 5}), true},
        {"empty order", CoastFileBytes({}), true},
        {"repeated place", CoastFileBytes({0, 3, 0}), false},
        {"place out of range", CoastFileBytes({0, 7}), false},
        {"negative place", CoastFileBytes({0, -1}), false},
        {"count beyond the data", CoastFileBytes({0, 3}).substr(0, 7), false},
        {"trailing bytes", CoastFileBytes({0, 3}) + "xx", false},
        {"shorter than a count", std::string("\x01\x00", 2), false},
        {"more places than the table", CoastFileBytes({0, 1, 2, 3, 4, 5, 6, 0}), false},
    };
    for (const auto& c : cases) {
        PlaceTable t;
        EXPECT_EQ(t.ParsePlaceTable(built.btab, c.bytes),
                  c.ok ? LoadResult::Ok : LoadResult::NotUnderstood)
            << c.name;
        if (!c.ok) {
            // The table bytes are good in every case, yet a bad coast order must reject them as
            // well.
            EXPECT_EQ(t.PlaceCount, 0) << c.name;
        }
    }
    PlaceTable t;
    ASSERT_EQ(t.ParsePlaceTable(built.btab, CoastFileBytes({0, 3, 5})), LoadResult::Ok);
    EXPECT_EQ(t.CoastOrder, (std::vector<std::int16_t>{0, 3, 5}));
}

// --- LoadPlaceTable through the shell ---------------------------------------------------

class LoadPlaceTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        shell = test::InstallTestShell(facts, registry, dir.File("tourview"));
        // Points the shell at the temporary folder, so LoadPlaceTable reads the files that the
        // test has written there.
        shell->DataFolder = dir.Path() + "/";
    }
    // Uninstalls the shell before the fixture's members are destroyed, so that no pointer to a
    // dead shell remains installed.
    void TearDown() override { InstallShell(nullptr); }

    void WriteTowns(bool withCoast = false) {
        PlaceTableWriter w = Towns();
        // Without this call the folder gets no coast order, which the tests use as the ordinary
        // case of an absent file.
        if (withCoast) w.SetCoastOrder({4, 0, 6});
        std::string error;
        // A failure here returns only from this helper. The test is marked as failed, but its body
        // carries on.
        ASSERT_TRUE(w.WriteFolder(dir.Path(), &error)) << error;
    }

    // Declaration order matters: the registry's paths come from dir, and the shell works with
    // facts and the registry. Members are destroyed in reverse, so the shell goes before the
    // things it uses.
    test::TempDir dir;
    test::FakeSystemFacts facts;
    Registry registry{dir.File("machine.ini"), dir.File("user.ini")};
    std::unique_ptr<AppShell> shell;
    test::MessageBoxRecorder boxes;
    PlaceTable table;
};

TEST_F(LoadPlaceTableTest, GoodFolderLoadsQuietly) {
    WriteTowns(true);
    EXPECT_TRUE(LoadPlaceTable(table));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_FALSE(shell->Quitting);
    EXPECT_EQ(table.PlaceCount, 7);
    EXPECT_EQ(table.CoastOrder.size(), 3u);
    EXPECT_FALSE(table.ExtraText.has_value());
    EXPECT_FALSE(table.StartHere.has_value());
    // Both sets get one link for each place as soon as the table loads, although nothing has been
    // found or shown yet.
    EXPECT_EQ(table.foundSet.links.size(), 7u);
    EXPECT_EQ(table.showList.links.size(), 7u);
    EXPECT_FALSE(table.FoundSetNonEmpty());
    EXPECT_EQ(table.showList.showType, kShowNone);
}

TEST_F(LoadPlaceTableTest, MissingCoastFileMeansNoCoastOrder) {
    WriteTowns(false);
    EXPECT_TRUE(LoadPlaceTable(table));
    EXPECT_TRUE(table.CoastOrder.empty());
}

TEST_F(LoadPlaceTableTest, ErrorsShowTheirBoxAndShutDown) {
    struct Case {
        const char* name;
        // Three settings in one pointer: null writes the towns, an empty string writes no table
        // file, and other text becomes the file's contents.
        const char* table;         // nullptr: the towns
        const std::string* coast;  // nullptr: none
        const char* text;
    };
    const std::string badCoast = CoastFileBytes({1, 1});
    const Case cases[] = {
        {"no table", "", nullptr, texts::kCannotReadData},
        {"garbage table", "not a table", nullptr, texts::kDataNotUnderstood},
        {"bad coast", nullptr, &badCoast, texts::kDataNotUnderstood},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(dir.File("BTab.dat").c_str());
        ::unlink(dir.File("Coast.dat").c_str());
        if (c.table == nullptr) {
            WriteTowns(false);
        } else if (*c.table != 0) {
            dir.Write("BTab.dat", c.table);
        }
        if (c.coast != nullptr) dir.Write("Coast.dat", *c.coast);
        // A failed load sets Quitting and IntroDone, so each case needs a new shell for the checks
        // on them to mean anything.
        AppShell fresh(ShellServices{&facts, &registry, dir.File("tourview"), "", ""});
        fresh.DataFolder = dir.Path() + "/";
        bool released = false;
        fresh.Hooks.releasePlaceTable = [&] { released = true; };
        InstallShell(&fresh);
        boxes.boxes.clear();

        EXPECT_FALSE(LoadPlaceTable(table));
        EXPECT_EQ(boxes.Lines(),
                  std::vector<std::string>{std::string(texts::kErrorCaption) + ": " + c.text});
        EXPECT_TRUE(fresh.IntroDone);
        EXPECT_TRUE(fresh.Quitting);
        EXPECT_TRUE(released);
        EXPECT_EQ(table.PlaceCount, 0);
        EXPECT_TRUE(table.views.empty());
        // The local shell is destroyed at the end of this round, so the fixture's shell is
        // installed again first. The checks above do not return early on failure, so this line is
        // still reached.
        InstallShell(shell.get());
    }
}

// The two texts treat the line end differently. ExtraText keeps a newline but drops the carriage
// return before it, while StartHere loses the newline too.
TEST_F(LoadPlaceTableTest, CompanionTextsKeepTheirFirstLine) {
    WriteTowns();
    dir.Write("ExtraText.txt", "Now with 3,000 places!\r\nsecond line\n");
    dir.Write("StartHere.txt", "Bath\n");
    ASSERT_TRUE(LoadPlaceTable(table));
    EXPECT_EQ(table.ExtraText, std::optional<std::string>("Now with 3,000 places!\n"));
    EXPECT_EQ(table.StartHere, std::optional<std::string>("Bath"));

    // A line without a newline is cut at 255 characters, so 300 become 255 and no newline is
    // added. An empty StartHere file counts as no text at all and replaces the "Bath" from the
    // load before.
    dir.Write("ExtraText.txt", std::string(300, 'e'));
    dir.Write("StartHere.txt", "");
    ASSERT_TRUE(LoadPlaceTable(table));
    EXPECT_EQ(table.ExtraText, std::optional<std::string>(std::string(255, 'e')));
    EXPECT_FALSE(table.StartHere.has_value());
    EXPECT_TRUE(boxes.boxes.empty());

    // Releasing clears the companion texts along with the table, so nothing from the old folder
    // can linger.
    table.ReleasePlaceTable();
    EXPECT_EQ(table.PlaceCount, 0);
    EXPECT_FALSE(table.ExtraText.has_value());
    EXPECT_TRUE(table.views.empty() && table.CoastOrder.empty() && table.LondonPlaces.empty());
}

}  // namespace
}  // namespace tourview
