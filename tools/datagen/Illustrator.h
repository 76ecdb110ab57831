// Generated illustrations for the views: a still picture (768 x 512, or 400 x 600 when
// portrait) or a 360-degree panorama (3880 x 1125) of a kind of scene, drawn in software
// from a seed. Panoramas wrap: their left and right edges meet without a seam, and their
// landmark stands at the given heading: degrees to the right of the middle column, which
// is where the viewer opens a panorama facing. Stills carry the
// place's name small in the bottom-left corner, set in the shipped sans-serif font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Scenes.h"

namespace tourview::datagen {

inline constexpr int kStillWidth = 768;
inline constexpr int kStillHeight = 512;
inline constexpr int kPortraitWidth = 400;
inline constexpr int kPortraitHeight = 600;
inline constexpr int kPanoramaWidth = 3880;
inline constexpr int kPanoramaHeight = 1125;

struct IllustrationRequest {
    Scene scene = Scene::Hills;
    bool panorama = false;
    bool portrait = false;
    int heading = 0;       // panoramas: the landmark's bearing from the middle column
    bool coastal = false;  // the view carries the Coast topic: show the sea
    std::string label;     // the place name for the corner
    std::uint64_t seed = 0;       // this view's composition
    std::uint64_t placeSeed = 0;  // the place's land, sky and light; 0: the view's seed
    DayTime time = DayTime::Unset;
    Season season = Season::Unset;
    Weather weather = Weather::Unset;
    Standing ground = Standing::Unset;  // what the landmark stands on
    MonumentForm form = MonumentForm::Unset;  // a monument's shape
};

// Where a drawn thing stands on the ground, for checking that nothing stands in water.
struct Footing {
    int x = 0;
    int y = 0;
};

struct Illustration {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;     // 3 bytes a pixel, rows top to bottom
    std::vector<std::uint8_t> ground;  // a Canvas::Layer a pixel: water, land or neither
    Footing landmark;                  // the foot of the view's landmark
    std::vector<Footing> footings;     // trees, houses and landmarks that stand on land
    std::vector<Footing> afloat;       // points just under the waterline of floating hulls
};

Illustration Illustrate(const IllustrationRequest& request);

}  // namespace tourview::datagen
