// The map frame: latitude and longitude (WGS 84) to the program's map units through the
// Ordnance Survey National Grid. One map unit is 220.4581 metres, so 73 units are ten
// miles; x grows eastwards from easting 6651, y southwards from northing 1038642.
#pragma once

#include <memory>

namespace tourview::datagen {

inline constexpr int kMapColumns = 3072;  // ColumnCount
inline constexpr int kMapRows = 4864;     // RowCount
inline constexpr double kMetresPerUnit = 220.4581;
inline constexpr double kFrameEasting = 6651.0;
inline constexpr double kFrameNorthing = 1038642.0;

// The central London rectangle of the map window and its inset.
inline constexpr int kLondonLeft = 2342;
inline constexpr int kLondonTop = 3870;
inline constexpr int kLondonWidth = 64;
inline constexpr int kLondonHeight = 46;

inline bool InCentralLondon(int x, int y) {
    return x >= kLondonLeft && x < kLondonLeft + kLondonWidth && y >= kLondonTop &&
           y < kLondonTop + kLondonHeight;
}

struct MapPoint {
    double x = 0;
    double y = 0;
};

struct GeoPoint {
    double lat = 0;
    double lon = 0;
};

// A PROJ transformation held open for many points. Not thread-safe; make one per thread.
class MapFrame {
  public:
    MapFrame();
    ~MapFrame();
    MapFrame(const MapFrame&) = delete;
    MapFrame& operator=(const MapFrame&) = delete;

    bool Ok() const;
    // False when PROJ cannot transform the point.
    bool ToMap(GeoPoint geo, MapPoint& map) const;
    bool ToGeo(MapPoint map, GeoPoint& geo) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tourview::datagen
