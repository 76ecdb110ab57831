// Writes a valid "BTab.dat" (and "Coast.dat") from plain descriptions of places and
// views: sorts the places north to south and the view groups alphabetically, builds the
// name index, the row index, the east list and the alphabetical chain, lays out each
// view's text and scrambles the three scrambled sections. The data builder and the tests
// use it; what it writes, the viewer's loader accepts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Datatables.h"

namespace tourview {

struct ViewDescription {
    std::string caption;
    std::string pictureCode = "AA00";  // exactly four characters
    std::uint32_t topics1 = 0;
    std::uint8_t topics2 = 0;  // bits 0..5
    bool panorama = false;
    bool portrait = false;
    int year = kPresentDayYear;
};

struct PlaceDescription {
    std::string name;
    std::string region;
    std::string separator = ", ";  // two characters between name and region
    int x = 0;
    int y = 0;
    bool beautifulBritain = false;  // a member of the "Beautiful Britain" slideshow
    bool london = false;            // lies in the central London inset
    std::vector<ViewDescription> views;
};

// What Build produces. Offsets are those of the sections' bodies in btab, for tests that
// damage a file on purpose.
struct BuiltTable {
    std::string btab;
    std::string coast;                        // empty unless a coast order was given
    std::vector<int> placeOfDescription;      // description number -> place index
    std::vector<int> firstViewOfDescription;  // description number -> first view index
    std::size_t countsOffset = 0;
    std::size_t nameIndexOffset = 0;
    std::size_t rowIndexOffset = 0;
    std::size_t eastListOffset = 0;
    std::size_t placesOffset = 0;
    std::size_t viewsOffset = 0;
    std::size_t endMarkerOffset = 0;
};

class PlaceTableWriter {
  public:
    std::string headerText = "Tarnwick place table";  // at most 122 characters
    int rowCount = 4864;
    int columnCount = 3072;
    std::vector<PlaceDescription> places;
    // Description numbers, clockwise round the coast; "Coast.dat" is written only when
    // writeCoast is set (an empty order then gives a file with count 0).
    std::vector<int> coastOrder;
    bool writeCoast = false;

    // Returns the description number.
    int AddPlace(PlaceDescription place);
    void SetCoastOrder(std::vector<int> order) {
        coastOrder = std::move(order);
        writeCoast = true;
    }

    // False with a reason when the descriptions cannot make a valid table.
    bool Build(BuiltTable& out, std::string* error = nullptr) const;
    // Writes "BTab.dat" and, with a coast order, "Coast.dat" into the folder.
    bool WriteFolder(const std::string& folder, std::string* error = nullptr) const;
};

// "Coast.dat" for place indices (not description numbers).
std::string CoastFileBytes(const std::vector<std::int16_t>& placeIndices);

}  // namespace tourview
