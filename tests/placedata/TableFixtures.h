// Small writer-built tables for the place data tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Datatables.h"
#include "PlaceTableWriter.h"
#include "TableFormat.h"

namespace tourview::test {

inline ViewDescription Still(std::string caption, int year = kPresentDayYear) {
    ViewDescription v;
    v.caption = std::move(caption);
    v.year = year;
    return v;
}

inline ViewDescription Pano(std::string caption, int year = kPresentDayYear) {
    ViewDescription v = Still(std::move(caption), year);
    v.panorama = true;
    return v;
}

// A call without views still gets one, the still "A view.", so tests that care only about position
// can leave the list out.
inline PlaceDescription MakePlace(std::string name, int x, int y,
                                  std::vector<ViewDescription> views = {},
                                  std::string region = "Somerset, England") {
    PlaceDescription p;
    p.name = std::move(name);
    p.region = std::move(region);
    p.x = x;
    p.y = y;
    p.views = views.empty() ? std::vector<ViewDescription>{Still("A view.")} : std::move(views);
    return p;
}

// Builds the writer's table and loads it from memory; fails the test on any error.
inline BuiltTable BuildOrFail(const PlaceTableWriter& writer) {
    BuiltTable built;
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns one. After a failure the caller still gets the result, whatever it
    // holds.
    EXPECT_TRUE(writer.Build(built, &error)) << error;
    return built;
}

// ASSERT leaves only this function; the caller carries on unless it checks for a fatal failure.
inline void LoadOrFail(PlaceTable& table, const PlaceTableWriter& writer) {
    const BuiltTable built = BuildOrFail(writer);
    // Stays unset when the writer makes no coast data, which differs from passing empty data. The
    // view points into built, which must live until parsing is done.
    std::optional<std::string_view> coast;
    if (writer.writeCoast) coast = built.coast;
    ASSERT_EQ(table.ParsePlaceTable(built.btab, coast), LoadResult::Ok);
}

// A record inside a built file, unscrambled for editing and scrambled back.
template <class Record>
Record ReadRecord(const std::string& btab, std::size_t offset) {
    // XOR with the same byte both scrambles and restores. Nothing checks the range: offset plus
    // the record size must lie within btab.
    Record r;
    auto* bytes = reinterpret_cast<unsigned char*>(&r);
    for (std::size_t i = 0; i < sizeof r; ++i) {
        bytes[i] = static_cast<unsigned char>(btab[offset + i]) ^ tableformat::kScrambleByte;
    }
    return r;
}

template <class Record>
void WriteRecord(std::string& btab, std::size_t offset, const Record& r) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
    for (std::size_t i = 0; i < sizeof r; ++i) {
        btab[offset + i] = static_cast<char>(bytes[i] ^ tableformat::kScrambleByte);
    }
}

}  // namespace tourview::test
