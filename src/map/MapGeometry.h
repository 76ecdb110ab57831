// The map's arithmetic without windows: where the map scrolls to keep a place in view,
// the mile scale of the map key, the points of the central London rectangle and its
// enlargement, and the sizes of the map key. All integer, multiply before divide.
#pragma once

#include <string>
#include <vector>

namespace tourview {

// ---- scrolling to a place ----

enum class MapScroll { None, Left, Right, Up, Down, Centre };

struct ScrollDecision {
    MapScroll direction = MapScroll::None;
    int sx = 0;  // the new scroll position (unchanged for None)
    int sy = 0;
};

// Keeps place (x, y) well inside the window of clientWidth x clientHeight at scroll
// position (sx, sy): a margin of clientHeight / 8, a quarter window step towards the place
// or a jump that centres it; positions snap to multiples of 16 and stay inside
// 0 .. range - window. rangeX, rangeY: the map's ColumnCount and RowCount.
ScrollDecision DecideMapScroll(int x, int y, int sx, int sy, int clientWidth, int clientHeight,
                               int rangeX, int rangeY);

// ---- mile scale ----

inline constexpr int kUnitsPerTenMiles = 73;

struct MileScaleLabel {
    int centreX = 0;
    std::string text;
};

struct MileScaleGeometry {
    int segments = 0;
    int offset = 0;
    // Segment i spans offset + 73 i .. offset + 73 i + 73 (0 .. 9 high); even ones outlined,
    // odd ones filled.
    std::vector<MileScaleLabel> labels;  // "0", "10", ... every 73 units, tops at y = 10
};

MileScaleGeometry MileScaleFor(int scaleWidth);

// ---- the map key ----

struct MapKeyGeometry {
    int left = 0, top = 0, width = 0, height = 0;  // the window on the stage
    int spacerHeight = 0;
    int titleTop = 0, titleHeight = 0;
    int fontHeight = 0;       // pixels, of the title and the place line
    int placeLineHeight = 0;  // the base height of the place line
    int scaleTop = 0, scaleWidth = 0, scaleHeight = 0;
};

MapKeyGeometry MapKeyLayoutFor(int screenWidth, int screenHeight);

// Height of the place line: the base height for two lines or more, two thirds of it for one.
inline int PlaceLineHeightFor(int baseHeight, int lines) {
    return lines >= 2 ? baseHeight : baseHeight * 2 / 3;
}

// ---- central London ----

inline constexpr int kLondonLeft = 2342;
inline constexpr int kLondonTop = 3870;
inline constexpr int kLondonWidth = 64;
inline constexpr int kLondonHeight = 46;
inline constexpr int kLondonScale = 6;
inline constexpr int kLondonInsetWidth = kLondonWidth * kLondonScale;    // 384
inline constexpr int kLondonInsetHeight = kLondonHeight * kLondonScale;  // 276

struct MapPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const MapPoint&, const MapPoint&) = default;
};

// Map point -> inset picture point, and back (integer division).
inline MapPoint LondonInsetPoint(MapPoint map) {
    return {(map.x - kLondonLeft) * kLondonScale, (map.y - kLondonTop) * kLondonScale};
}
inline MapPoint MapPointOfInset(MapPoint inset) {
    return {inset.x / kLondonScale + kLondonLeft, inset.y / kLondonScale + kLondonTop};
}
// The map window's click point for a press in the inset: the map handler adds the scroll
// position back, so it lands on the map point under the pointer.
inline MapPoint ClickPointOfInset(MapPoint inset, int sx, int sy) {
    return {inset.x / kLondonScale - sx + kLondonLeft, inset.y / kLondonScale - sy + kLondonTop};
}

// The whole central London rectangle lies in the window at scroll position (sx, sy).
inline bool LondonRectangleInView(int sx, int sy, int clientWidth, int clientHeight) {
    return sx <= kLondonLeft && sx >= kLondonLeft + kLondonWidth - clientWidth &&
           sy <= kLondonTop && sy >= kLondonTop + kLondonHeight - clientHeight;
}

// The map rectangle left..right, top..bottom (inclusive) meets the central London one.
inline bool MeetsLondonRectangle(int left, int top, int right, int bottom) {
    return left < kLondonLeft + kLondonWidth && right > kLondonLeft - 1 &&
           bottom > kLondonTop - 1 && top < kLondonTop + kLondonHeight;
}

}  // namespace tourview
