// The bytes of the place table's data files that the viewer and tourtool must agree on:
// file names, section markers, count limits and the scrambling byte.
#pragma once

#include <cstdint>

namespace tourview::tableformat {

inline constexpr char kTableFile[] = "BTab.dat";
inline constexpr char kCoastFile[] = "Coast.dat";
inline constexpr char kExtraTextFile[] = "ExtraText.txt";
inline constexpr char kStartHereFile[] = "StartHere.txt";

// Every byte of the east list, the places and the views is stored XOR this value.
inline constexpr std::uint8_t kScrambleByte = 0x9B;

// Four bytes each: three characters and a zero byte.
inline constexpr char kHeaderMarker[4] = {'$', '$', 'H', '\0'};
inline constexpr char kNameIndexMarker[4] = {'$', '$', 'L', '\0'};
inline constexpr char kRowIndexMarker[4] = {'$', '$', 'L', '\0'};
inline constexpr char kEastListMarker[4] = {'$', '$', 'E', '\0'};
inline constexpr char kPlacesMarker[4] = {'$', '$', 'N', '\0'};
inline constexpr char kViewsMarker[4] = {'$', '$', 'C', '\0'};
inline constexpr char kEndMarker[4] = {'$', '$', '$', '\0'};

// The header text and its marker must lie within the first 127 bytes.
inline constexpr int kHeaderProbeBytes = 127;
inline constexpr int kMaxHeaderText = 122;

inline constexpr int kMinViewCount = 2;
inline constexpr int kMaxViewCount = 32000;
inline constexpr int kMinPlaceCount = 1;
inline constexpr int kMaxPlaceCount = 32000;
inline constexpr int kMinMapSize = 1000;  // RowCount and ColumnCount
inline constexpr int kMaxMapSize = 32000;

inline constexpr int kNameIndexEntries = 26 * 26;

}  // namespace tourview::tableformat
