/*
 * Converts points between longitude/latitude and map units with a PROJ transformation held in
 * State. The constructor builds it once, and both conversions check Ok() first and leave the
 * output untouched on failure. ToGeo undoes ToMap's scaling before running the same transformation
 * backwards.
 */
#include "MapFrame.h"

#include <proj.h>

#include <cmath>

namespace tourview::datagen {

struct MapFrame::State {
    PJ_CONTEXT* context = nullptr;
    PJ* transform = nullptr;  // lon/lat degrees -> easting/northing metres
};

MapFrame::MapFrame() : state_(std::make_unique<State>()) {
    state_->context = proj_context_create();
    // Only the grid and datum definitions are needed; never reach for the network.
    proj_context_set_enable_network(state_->context, 0);
    proj_log_level(state_->context, PJ_LOG_NONE);
    PJ* raw = proj_create_crs_to_crs(state_->context, "EPSG:4326", "EPSG:27700", nullptr);
    // The transform stays null here, which is what Ok() reports.
    if (raw == nullptr) return;
    // Longitude first, whatever the axis order of the definitions.
    state_->transform = proj_normalize_for_visualization(state_->context, raw);
    proj_destroy(raw);
}

MapFrame::~MapFrame() {
    // The transformation belongs to the context, so it is destroyed first.
    if (state_->transform != nullptr) proj_destroy(state_->transform);
    if (state_->context != nullptr) proj_context_destroy(state_->context);
}

bool MapFrame::Ok() const {
    return state_->transform != nullptr;
}

bool MapFrame::ToMap(GeoPoint geo, MapPoint& map) const {
    if (!Ok()) return false;
    PJ_COORD c = proj_coord(geo.lon, geo.lat, 0, 0);
    PJ_COORD r = proj_trans(state_->transform, PJ_FWD, c);
    // PROJ reports a failed point as infinite coordinates.
    if (!std::isfinite(r.xy.x) || !std::isfinite(r.xy.y)) return false;
    map.x = (r.xy.x - kFrameEasting) / kMetresPerUnit;
    // The subtraction is turned round because northing grows upwards and map y downwards: 22045.81
    // metres south of the frame's top gives y 100.
    map.y = (kFrameNorthing - r.xy.y) / kMetresPerUnit;
    return true;
}

bool MapFrame::ToGeo(MapPoint map, GeoPoint& geo) const {
    if (!Ok()) return false;
    PJ_COORD c = proj_coord(map.x * kMetresPerUnit + kFrameEasting,
                            kFrameNorthing - map.y * kMetresPerUnit, 0, 0);
    PJ_COORD r = proj_trans(state_->transform, PJ_INV, c);
    if (!std::isfinite(r.lp.lam) || !std::isfinite(r.lp.phi)) return false;
    geo.lon = r.lp.lam;
    geo.lat = r.lp.phi;
    return true;
}

}  // namespace tourview::datagen
