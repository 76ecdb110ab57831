/*
 * Paints one picture of a place, a still, a portrait or a wrapping panorama, out of noise,
 * gradients and filled shapes on a Canvas. The Painter's constructor settles the day, the
 * materials, the surroundings, the horizon, the landmark's column and the sun; Run() then paints
 * from back to front. Later steps read what earlier ones left: water mirrors the pixels above it,
 * ruined walls sample what lies behind their openings, and the canvas's layer marks tell water
 * from land. One random source belongs to the place and settles the day and materials, the view's
 * own places the rest, and since each draw moves a source on, the order of calls is part of the
 * picture. Ridge noise is read at world bearings, so a place's panorama and stills show the same
 * hills.
 */
#include "Illustrator.h"

#include <array>
#include <cmath>
#include <tuple>

#include "Canvas.h"
#include "Font.h"
#include "Lettering.h"

namespace tourview::datagen {

namespace {

constexpr float kPi = 3.14159265f;

// Eased ramp from 0 at a to 1 at b, flat outside them. The ends may be given in falling order,
// which turns the ramp round: SmoothStep(0.35, 0.05, x) is 0 at x = 0.35, 0.5 at 0.2 and 1 at
// 0.05, and many callers use it so to fade something out. a and b must differ, as their difference
// is the divisor.
float SmoothStep(float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.f, 1.f);
    return t * t * (3.f - 2.f * t);
}

// max(x, 0) with the corner rounded over +-k: a hard clamp of the light leaves a crease
// where a slope turns from the sun, which the eye sees as a line down the land.
float SoftPositive(float x, float k) {
    if (x >= k) return x;
    if (x <= -k) return 0.f;
    // A parabola that joins both straight parts without a kink: at x = k it gives (2k)^2 / 4k = k
    // with slope 1, at x = -k it gives 0 with slope 0. With k = 0.2 an x of 0 yields 0.04 / 0.8 =
    // 0.05, so a face that just turns from the sun still gets a trace of light.
    return (x + k) * (x + k) / (4.f * k);
}

// The light and colours of the day a picture shows. The sun stands at an azimuth of the
// place's world (degrees; a panorama's left edge looks at 0) and an elevation.
struct Mood {
    // Sky blends zenith into horizon down the picture, and picks between cloudLit and cloudShade
    // by how thick the cloud is. haze is the colour that Hazed mixes into far land. Water, glass
    // and ponds also take zenith and horizon, so a change here shows in their reflections as well.
    Colour zenith, horizon, sunGlow, cloudLit, cloudShade, haze;
    float light = 1.f;        // brightness of lit faces
    float cloudiness = 0.5f;  // 0 clear .. 1 overcast
    float direct = 1.f;       // share of the light that comes straight from the sun
    float hazeDepth = 0.6f;   // how far the farthest land fades into the haze
    // Whether Sky paints the glow and the disc. The land's light does not ask for it: Terrain
    // works from direct, sunAzimuth and sunElevation, which stay set under an overcast sky.
    bool sun = true;
    float sunAzimuth = 0.f;
    // Degrees above the horizon. It has to stay above zero, since GroundShadow divides by it; the
    // lowest that PickMood draws is 2.
    float sunElevation = 30.f;
    Season season = Season::Summer;
};

// Draws an enumerator with the given odds. The first weight belongs to the enumerator of value 1,
// the second to 2 and so on, so value 0 is not returned and the weights must follow the enum's
// order. With {2, 3, 3, 1, 1} the total is 10; a draw of 6 passes the first weight (4 left, i =
// 2), then the second (1 left, i = 3), and 1 < 3 returns 3. The weights must add up to more than
// zero.
template <class E>
E PickWeighted(Rng& rng, std::initializer_list<int> weights) {
    int total = 0;
    for (int w : weights) total += w;
    int r = rng.Int(0, total - 1), i = 1;
    for (int w : weights) {
        if (r < w) return static_cast<E>(i);
        r -= w;
        ++i;
    }
    // Not reached for a draw below the total, as one of the weights then takes it; it gives the
    // function a value on this path too.
    return static_cast<E>(1);
}

// The place's day comes from its own random source, so that every view of a place shares
// it; a view's own time, season or weather overrides the pick.
Mood PickMood(Rng& rng, DayTime time, Season season, Weather weather) {
    // The three picks are drawn even where the request overrides them, so that asking for a time
    // or a season does not shift the later draws of the place's source: the sun's azimuth, and
    // after this function the stone, the roof and the accent stay what they were.
    const auto t0 = PickWeighted<DayTime>(rng, {2, 3, 3, 1, 1});
    const auto s0 = PickWeighted<Season>(rng, {2, 5, 2, 1});
    const auto w0 = PickWeighted<Weather>(rng, {6, 2, 2});
    if (time == DayTime::Unset) time = t0;
    if (season == Season::Unset) season = s0;
    if (weather == Weather::Unset) weather = w0;
    Mood m;
    m.season = season;
    // Drawn before the time of day is looked at, so a place keeps its sun's bearing whatever hour
    // a view asks for.
    m.sunAzimuth = rng.Range(0.f, 360.f);
    // Sets the colours of the hour. Each case takes one elevation draw, no more and no less, so
    // the source stands at the same point after any of them. The lower the sun, the warmer the
    // horizon and the haze; light moves a little around 1 and hazeDepth lies between 0.55 and 0.7
    // until the weather is applied.
    switch (time) {
        case DayTime::Morning:
            m.zenith = Hex(0x4A82C4);
            m.horizon = Hex(0xD8E2EA);
            m.sunGlow = Hex(0xFFF0D0);
            m.cloudLit = Hex(0xFFF8F0);
            m.cloudShade = Hex(0xB4BCCC);
            m.haze = Hex(0xC4D2E0);
            m.sunElevation = rng.Range(16.f, 26.f);
            m.hazeDepth = 0.65f;
            break;
        case DayTime::Midday:
        case DayTime::Unset:
            m.zenith = Hex(0x3E78C0);
            m.horizon = Hex(0xBFD8EA);
            m.sunGlow = Hex(0xFFF6D8);
            m.cloudLit = Hex(0xFBFBFB);
            m.cloudShade = Hex(0xB9C3D0);
            m.haze = Hex(0xB8CCD8);
            m.sunElevation = rng.Range(40.f, 55.f);
            m.hazeDepth = 0.55f;
            break;
        case DayTime::Afternoon:
            m.zenith = Hex(0x4A78B0);
            m.horizon = Hex(0xE8DCC0);
            m.sunGlow = Hex(0xFFE6B0);
            m.cloudLit = Hex(0xFFF4E0);
            m.cloudShade = Hex(0xB8AEB0);
            m.haze = Hex(0xCCCCC0);
            m.light = 1.03f;
            m.sunElevation = rng.Range(26.f, 36.f);
            m.hazeDepth = 0.6f;
            break;
        case DayTime::Evening:
            m.zenith = Hex(0x3A5A96);
            m.horizon = Hex(0xF0C890);
            m.sunGlow = Hex(0xFFD490);
            m.cloudLit = Hex(0xFFE0B8);
            m.cloudShade = Hex(0x9A8090);
            m.haze = Hex(0xD8B898);
            m.light = 0.95f;
            m.sunElevation = rng.Range(9.f, 15.f);
            m.hazeDepth = 0.65f;
            break;
        case DayTime::Sunset:
            m.zenith = Hex(0x2E4A86);
            m.horizon = Hex(0xF4A86A);
            m.sunGlow = Hex(0xFFC070);
            m.cloudLit = Hex(0xF7B48C);
            m.cloudShade = Hex(0x7A6078);
            m.haze = Hex(0xD89C80);
            m.light = 0.88f;
            m.sunElevation = rng.Range(2.f, 6.f);
            m.hazeDepth = 0.7f;
            break;
    }
    m.cloudiness = rng.Range(0.2f, 0.5f);
    // Weather reworks the colours the hour has set. Haze pulls them together: the haze itself is
    // paled first, then the horizon and the zenith lean towards that new haze, so the order of
    // these lines matters. Overcast, further down, replaces the colours instead of blending them.
    if (weather == Weather::Hazy) {
        m.haze = Lerp(m.haze, Hex(0xD8DCDC), 0.4f);
        m.horizon = Lerp(m.horizon, m.haze, 0.5f);
        m.zenith = Lerp(m.zenith, m.haze, 0.3f);
        // Capped so that the farthest land keeps a trace of its own colour: a morning's 0.65 + 0.3
        // would be 0.95 and becomes 0.92, while midday's 0.55 gives 0.85 untouched.
        m.hazeDepth = std::min(0.92f, m.hazeDepth + 0.3f);
        m.direct = 0.7f;
        m.cloudiness = rng.Range(0.1f, 0.3f);
    } else if (weather == Weather::Overcast) {
        // How far the grey sky leans towards evening tones. At sunset it is 0.2, so the zenith is
        // a fifth of the way to the darker grey and the light is 0.98 - 0.2 = 0.78; at any earlier
        // hour but evening it is 0 and the greys stand as written.
        const float dusk = time == DayTime::Sunset ? 0.2f : time == DayTime::Evening ? 0.1f : 0.f;
        // A high, even grey: bright enough that the land keeps its colour, the clouds'
        // undersides only a little darker than the rest.
        m.zenith = Lerp(Hex(0x8C97A4), Hex(0x5A5868), dusk);
        m.horizon = Lerp(Hex(0xD2D6DA), Hex(0xC8A890), dusk);
        m.sunGlow = Hex(0xE8E8E8);
        m.cloudLit = Lerp(Hex(0xE2E5E8), Hex(0xD8C0B0), dusk);
        m.cloudShade = Hex(0x9CA3AC);
        m.haze = Hex(0xC0C6CC);
        m.light = 0.98f - dusk;
        m.cloudiness = 0.85f;
        // Below the 0.3 that GroundShadow asks for, so things cast no shadow on the ground under
        // an overcast sky, and the sunny and shaded sides drawn with this factor come close
        // together.
        m.direct = 0.15f;
        m.hazeDepth = 0.75f;
        // Takes the glow and the disc out of the sky. The sun's position is still worked out and
        // still decides which side of a building is the lit one.
        m.sun = false;
    }
    return m;
}

// Materials of the buildings in one picture.
struct Style {
    Colour stone, roof, window, trim, accent;
};

// Picks the materials from the place's source, so a place's views share stone, roof and accent.
// The window colour is fixed and the trim is the picked stone, paled. It must be called after
// PickMood and before the panorama's horizon is drawn, since the three share one source and each
// starts where the last one stopped.
Style PickStyle(Rng& rng, Scene scene) {
    static const std::array<std::uint32_t, 8> stones = {0xB7B1A2, 0xCDB48A, 0xA8655A, 0xA65A42,
                                                        0xE6E1D6, 0x9C9C98, 0xC9A878, 0xD8CFC0};
    static const std::array<std::uint32_t, 5> roofs = {0x4A5160, 0x9A4A36, 0x6F7780, 0x5E9E8C,
                                                       0x3E4450};
    Style s;
    s.stone = Hex(stones[static_cast<std::size_t>(rng.Int(0, 7))]);
    s.roof = Hex(roofs[static_cast<std::size_t>(rng.Int(0, 4))]);
    s.window = Hex(0x2E3440);
    s.trim = Lerp(s.stone, Hex(0xFFFFFF), 0.35f);
    static const std::array<std::uint32_t, 6> accents = {0xC0392B, 0x2E86C1, 0xF1C40F,
                                                         0x27AE60, 0x8E44AD, 0xE67E22};
    s.accent = Hex(accents[static_cast<std::size_t>(rng.Int(0, 5))]);
    // Industry and streets take one of two wall colours instead, the first with odds of 0.6. The
    // draw comes last, after the roof and the accent, so those two are the same as another scene
    // would get from this source.
    if (scene == Scene::Industry || scene == Scene::Street)
        s.stone = Hex(rng.Chance(0.6f) ? 0xA65A42 : 0xB59A7A);
    return s;
}

// What lies around the landmark. It is settled once, by SettingOf, and then steers Background,
// Ground, Scatter, Secondary and Foreground as well as the colour of the ground. A new value needs
// a look at each of their switches, since several of them have a default that would take it.
enum class Setting { Rural, Coast, Water, River, Urban, Mountain, Moor };

// Scenes whose subject belongs to water. Their surroundings are not replaced by a mountain or a
// town, a lake's shore is kept low for them, and Headland leaves out the near land. Floats is a
// different list: it lacks Lake, because a lake's landmark stands on the shore and so has a
// footing.
bool OnWaterScene(Scene scene) {
    return scene == Scene::Ship || scene == Scene::Ferry || scene == Scene::Boats ||
           scene == Scene::Lake ||
           scene == Scene::Island || scene == Scene::Pier || scene == Scene::Harbour ||
           scene == Scene::Beach;
}

// Decides the surroundings, first by where the view says the landmark stands, then by the scene,
// with coastal as the tie-breaker. A castle with Standing::Mountain gets Mountain even if it is
// coastal; a ferry with the same standing skips both overrides and gets Coast or Water.
Setting SettingOf(Scene scene, bool coastal, Standing ground) {
    // A landmark up in the mountains or in a town square takes its surroundings from there.
    if (ground == Standing::Mountain && !OnWaterScene(scene)) return Setting::Mountain;
    if (ground == Standing::Town && !OnWaterScene(scene)) return Setting::Urban;
    switch (scene) {
        case Scene::Cliffs:
        case Scene::Beach:
        case Scene::Harbour:
        case Scene::Lighthouse:
        case Scene::Pier:
        case Scene::Island:
            return Setting::Coast;
        case Scene::Ship:  // away from the coast, a boat on a lake
        case Scene::Ferry:
        case Scene::Boats:
            return coastal ? Setting::Coast : Setting::Water;
        case Scene::Lake:
            return Setting::Water;
        case Scene::River:
        case Scene::Bridge:
            return Setting::River;
        case Scene::Mountain:
            return Setting::Mountain;
        case Scene::Moor:
        case Scene::Cairn:
            return Setting::Moor;
        case Scene::City:
        case Scene::Street:
        case Scene::Market:
        case Scene::Museum:
        case Scene::Theatre:
        case Scene::Modern:
        case Scene::Wheel:
        case Scene::Hospital:
        case Scene::Stadium:
        case Scene::Industry:
        case Scene::Tram:
            // A town by the sea is drawn as a coast: sea and headlands in place of streets and a
            // skyline. Standing::Town, tested above, is the way to keep such a landmark among
            // buildings.
            return coastal ? Setting::Coast : Setting::Urban;
        default:
            // Scenes not named above, castles, churches and villages among them, take the open
            // country or, if coastal, the shore.
            return coastal ? Setting::Coast : Setting::Rural;
    }
}

// How a landform takes the light: how far down its flanks the ridge's own slope carries
// (larger: a shorter way), how strongly, and how deep the gullies and spurs that run down
// it are cut.
struct Relief {
    // Used as exp(-carry * depth) with the depth as a share of the slope: at 10 the ridge's own
    // slope has dropped to 37 percent a tenth of the way down, at 2.5 it still has 78 percent
    // there.
    float carry = 10.f;
    float flank = 0.14f;
    // Zero turns the gullies off altogether: Terrain then neither builds their lengths nor samples
    // GullySlope.
    float gullies = 0.f;
    bool shadows = true;  // whether ridges cast shadows along the land
};

// Holds one picture while it is being painted. The constructor computes the geometry that the
// methods rely on, and they change only the canvas, the view's random source, two lazily built
// grids and the lists of ground points. It is meant for a single Run(), which paints on the same
// canvas and moves those lists out.
class Painter {
  public:
    // A panorama takes precedence if a request asks for both panorama and portrait, here and in
    // each choice below. The canvas is told whether it is a panorama, so that it can wrap. Without
    // a place seed the view's seed stands in for it, so the place's source and the view's then
    // begin with the same numbers.
    explicit Painter(const IllustrationRequest& r)
        : req_(r),
          c_(r.panorama   ? kPanoramaWidth
             : r.portrait ? kPortraitWidth
                          : kStillWidth,
             r.panorama   ? kPanoramaHeight
             : r.portrait ? kPortraitHeight
                          : kStillHeight,
             r.panorama),
          rng_(r.seed),
          seed_(SeedOf(r.placeSeed != 0 ? r.placeSeed : r.seed)) {
        // The sizes as floats, since nearly all the geometry is written as shares of them; y grows
        // downwards, so a larger y is lower in the picture and nearer to the viewer.
        W_ = static_cast<float>(c_.Width());
        H_ = static_cast<float>(c_.Height());
        // The place's land, light and materials come from the place, the composition from
        // the view: a place's panorama and stills show one landscape on one day.
        Rng place(r.placeSeed != 0 ? r.placeSeed : r.seed);
        // These calls, and the panorama's horizon below, take from the place's source one after
        // another. A draw put between them would change the materials or the horizon of existing
        // seeds.
        mood_ = PickMood(place, r.time, r.season, r.weather);
        style_ = PickStyle(place, r.scene);
        // Needed before the horizon is shifted, before the season's ground colour is picked and
        // before the lake's shore is placed, all of which depend on it.
        setting_ = SettingOf(r.scene, r.coastal, r.ground);
        // A panorama's horizon is the place's, a still's is the view's, so two stills of one place
        // may be framed higher or lower while their land stays the same. Only the branch taken
        // draws a number.
        horizon_ = H_ * (r.panorama   ? place.Range(0.52f, 0.58f)
                         : r.portrait ? rng_.Range(0.55f, 0.62f)
                                      : rng_.Range(0.5f, 0.6f));
        // Lowers the horizon by four percent of the height, which leaves more room above it for
        // the peaks.
        if (setting_ == Setting::Mountain) horizon_ += H_ * 0.04f;
        // The landmark's height in pixels.
        unit_ = r.panorama ? H_ * 0.36f : r.portrait ? H_ * 0.52f : H_ * 0.54f;
        // A panorama opens facing its middle column: the heading turns from there.
        landmarkX_ = r.panorama ? W_ * std::fmod(0.5f + static_cast<float>(r.heading) / 360.f + 2.f, 1.f)
                                : W_ * rng_.Range(0.4f, 0.6f);
        // A still looks to one side of the sun or the other, now and then into it.
        const float off = rng_.Range(25.f, 150.f) * (rng_.Chance(0.5f) ? 1.f : -1.f);
        // Turns a still so that the sun stands off degrees from its middle. With the sun at 30 and
        // off = 50 the view looks at 30 - 50 + 720 = 700, which is 340, and Bearing(30 - 340) is
        // 50 again: the sun stands to the right. The 720 keeps fmod's argument positive. A
        // panorama starts at bearing 0, so its middle looks at 180.
        viewAzimuth_ = r.panorama ? 180.f : std::fmod(mood_.sunAzimuth - off + 720.f, 360.f);
        // A still spans as many degrees as its width covers at the panorama's scale, which is what
        // lets WorldX place the same hill at the same size in both.
        fov_ = r.panorama ? 360.f : W_ / kPixelsPerDegree;
        const float sunAt = Bearing(mood_.sunAzimuth - viewAzimuth_);
        // The sun's column need not lie inside a still: at up to 150 degrees from the middle it
        // can be well off to one side. Sky works with distances to this point, so its glow can
        // still reach in from the edge.
        sunX_ = r.panorama ? W_ * mood_.sunAzimuth / 360.f : W_ * (0.5f + sunAt / fov_);
        // The elevation is turned into rows at the same scale as the bearings, stretched by the
        // picture's height against a still's, and counted upwards from the horizon.
        sunY_ = horizon_ - mood_.sunElevation * kPixelsPerDegree * H_ / kStillHeight;
        // The side of the sun as seen from the landmark's column. Buildings, trees and boats use
        // this one flag across the whole picture, while Terrain works out the sun's direction
        // column by column. It needs landmarkX_, viewAzimuth_ and fov_, so it cannot move further
        // up.
        lightFromLeft_ = Bearing(mood_.sunAzimuth - AzimuthAt(landmarkX_)) < 0.f;
        ground_ = SeasonalGround();
        if (setting_ == Setting::Water) {
            // A boat needs open water in front of it: the near shore lies low.
            const bool boat = OnWaterScene(r.scene);
            // The near shore as a share of the way from the horizon to the bottom. With the
            // horizon at row 200 of 400, a water scene gets a shore between rows 360 and 380 and
            // other landmarks one between 290 and 320. ShoreLine then lets it wave around this
            // level.
            shoreAt_ = horizon_ + (H_ - horizon_) * (boat ? rng_.Range(0.8f, 0.9f)
                                                          : rng_.Range(0.45f, 0.6f));
        }
        // Applied after the height for the picture's shape has been chosen; what later reads
        // unit_, such as the clear space Scatter leaves, sees the reduced size.
        if (r.scene == Scene::Ship || r.scene == Scene::Ferry)
            unit_ *= 0.62f;  // a ship among its surroundings
    }

    // Paints the picture in an order that the steps depend on. Background must come before Ground,
    // because water mirrors the ridges; Ground before Scatter, because trees ask the layer marks
    // for water; the landmark after Scatter, so that it covers what stands behind it. The name
    // comes last, over the tall grass.
    Illustration Run() {
        Sky();
        Background();
        Ground();
        Scatter();
        // A pure function of what the constructor set, so that the headland and the valley,
        // painted before this point, could already ask for the same level.
        const float base = LandmarkBase();
        Landmark(req_.scene, landmarkX_, base, unit_);
        // Records where the landmark meets the ground. The level is the one before Raise lifts a
        // building onto a crag, and landmarks such as Tor or Column record a footing of their own
        // too, so the list may hold a point twice.
        if (!Floats(req_.scene)) Stand(landmarkX_, base);
        if (req_.panorama) Secondary();
        Foreground();
        // A panorama carries no name.
        if (!req_.panorama) Label();
        Illustration out;
        out.width = c_.Width();
        out.height = c_.Height();
        // The pixels and the layer marks are taken over as they stand now; the two point lists are
        // moved, which leaves the painter without them.
        out.rgb = c_.Pixels();
        out.ground = c_.Layers();
        out.landmark = {static_cast<int>(std::lround(landmarkX_)), static_cast<int>(std::lround(base))};
        out.footings = std::move(footings_);
        out.afloat = std::move(afloat_);
        return out;
    }

  private:
    // Stills and panoramas share a scale, about that of a panorama's columns.
    static constexpr float kPixelsPerDegree = kPanoramaWidth / 360.f;

    // Folds a 64-bit seed into 32 bits by mixing its upper half into the lower, so seeds that
    // differ in the upper half alone still give different noise. 0x0000000100000002 becomes 1 xor
    // 2 = 3.
    static std::uint32_t SeedOf(std::uint64_t s) { return static_cast<std::uint32_t>(s ^ (s >> 32)); }

    // An angle brought into -180..180.
    static float Bearing(float degrees) {
        // fmod keeps the sign of its argument, hence the correction for negative results. 350
        // becomes fmod(530, 360) - 180 = -10; -200 becomes -20, then 340, then 160. The result
        // includes -180 but not 180.
        float d = std::fmod(degrees + 180.f, 360.f);
        if (d < 0.f) d += 360.f;
        return d - 180.f;
    }
    // The bearing a column looks along. A still's may fall below 0 or above 360 near its edges;
    // callers bring it back with Bearing or, in WorldX, with fmod.
    float AzimuthAt(float x) const {
        return req_.panorama ? x / W_ * 360.f : viewAzimuth_ + (x / W_ - 0.5f) * fov_;
    }
    // A column's place in the world, in panorama columns: the same hills stand at the same
    // bearing in a place's panorama and in its stills.
    float WorldX(float x) const {
        // The 720 makes the value positive before it is wrapped: a bearing of -30 becomes 690 and
        // then 330. A still that looks across bearing 0 jumps here from the last panorama column
        // to the first, which does not show because the ridge noise has the same period.
        if (req_.panorama) return x;
        return std::fmod(AzimuthAt(x) + 720.f, 360.f) * kPixelsPerDegree;
    }

    // A ridge line: a wavelength given as a share of the picture's height is that share of
    // a panorama's height in the world, so that every picture of a place draws one ridge.
    // Periodic round the circle, so panoramas wrap.
    float Profile(float x, float wavelength, int octaves, std::uint32_t salt) const {
        // The wavelength is rescaled from this picture's height to a panorama's, then fitted so
        // that a whole number of waves goes round the circle. If the circle is 4.4 wavelengths
        // long, 4 waves are drawn, each a little longer than asked; at least one remains, however
        // long the wave. Because the position comes from WorldX and the seed from the place, the
        // same salt gives the same ridge in each view.
        const float world = wavelength / H_ * static_cast<float>(kPanoramaHeight);
        const int period = std::max(1, static_cast<int>(std::lround(kPanoramaWidth / world)));
        return Fbm1(WorldX(x) * static_cast<float>(period) / kPanoramaWidth, period, octaves,
                    seed_ + salt);
    }

    // Texture noise with a scale in pixels; periodic across a panorama's width.
    float Tex(float x, float y, float sx, float sy, std::uint32_t salt) const {
        // Unlike Profile this reads the picture's own columns, not world bearings, so a surface's
        // grain is not the same in a still and a panorama. In a panorama the horizontal scale is
        // fitted to a whole number of cells, or the last column would not meet the first. sx and
        // sy are divisors and must stay above zero, which is why callers that shrink them towards
        // the horizon add a small amount.
        if (req_.panorama) {
            const int period = std::max(1, static_cast<int>(std::lround(W_ / sx)));
            return Noise2(x * static_cast<float>(period) / W_, y / sy, period, seed_ + salt);
        }
        return Noise2(x / sx, y / sy, 0, seed_ + salt);
    }

    // The base colour of the ground, already tinted for the season. The constructor calls it once
    // setting_ and mood_ are known and keeps the result, so Fields and the lake shore must not
    // apply Seasonal to it again. Coast, lake, river and open country share the default green.
    Colour SeasonalGround() const {
        Colour g;
        switch (setting_) {
            case Setting::Moor: g = Hex(0x9C8A60); break;  // moor grass, heather in it
            case Setting::Urban: g = Hex(0x9A958C); break;
            case Setting::Mountain: g = Hex(0x6F7E50); break;
            default: g = Hex(0x6E9A4A); break;
        }
        return Seasonal(g);
    }
    // Greens as the season has them.
    Colour Seasonal(Colour green) const {
        // Summer leaves a colour as it is; the other seasons pull it by 35 to 50 percent towards
        // one tone, so differences between two greens survive, only smaller. Applying it twice
        // would pull twice.
        switch (mood_.season) {
            case Season::Spring: return Lerp(green, Hex(0x86B84A), 0.35f);
            case Season::Autumn: return Lerp(green, Hex(0x9A8A48), 0.4f);
            case Season::Winter: return Lerp(green, Hex(0x8A9078), 0.5f);
            default: return green;
        }
    }
    // As Seasonal, but for foliage, which turns further: 60 percent in autumn and 75 in winter.
    // Tree uses it for broadleaved trees and leaves conifers alone.
    Colour Leaves(Colour green) const {
        switch (mood_.season) {
            case Season::Spring: return Lerp(green, Hex(0x8CC850), 0.35f);
            case Season::Autumn: return Lerp(green, Hex(0xC07A30), 0.6f);
            case Season::Winter: return Lerp(green, Hex(0x6A5A4C), 0.75f);
            default: return green;
        }
    }

    // ---- light on the land -------------------------------------------------------------

    // Sideways slope of the fine relief at a pixel (a coarse grid, sampled bilinearly).
    float DetailSlope(int x, int y) {
        // Built on the first call and kept, since Terrain asks for it at each land pixel and the
        // noise is costly. A coarse grid of heights is sampled, turned into sideways slopes, and
        // read back smoothly between the grid points. Positions go through WorldX, so the bumps
        // stay with the hills from view to view.
        constexpr int kCell = 4;
        if (detail_.empty()) {
            detailW_ = c_.Width() / kCell + 2;
            detailH_ = c_.Height() / kCell + 2;
            // One column more on each side than the slopes need, so that the first and the last
            // slope have neighbours to differ from; grid column gx therefore sits at index gx + 1.
            std::vector<float> f(static_cast<std::size_t>((detailW_ + 2) * detailH_));
            for (int gy = 0; gy < detailH_; ++gy)
                for (int gx = -1; gx <= detailW_; ++gx) {
                    const float px = static_cast<float>(gx * kCell), py = static_cast<float>(gy * kCell);
                    const float wx = WorldX(px) / kPanoramaWidth;
                    // Two octaves whose lattice columns never meet: value noise is flat
                    // across each lattice column, and aligned octaves would share those
                    // flats, which shade as faint upright bands. Bumps on land seen from
                    // near its level are wider than they are high.
                    f[static_cast<std::size_t>(gy * (detailW_ + 2) + gx + 1)] =
                        (Noise2(wx * 40.f, py / (H_ * 0.045f), 40, seed_ + 4242) * 2.f +
                         Noise2(wx * 67.f + 0.5f, py / (H_ * 0.03f) + 0.37f, 67, seed_ + 4343)) /
                        3.f;
                }
            detail_.resize(static_cast<std::size_t>(detailW_ * detailH_));
            for (int gy = 0; gy < detailH_; ++gy)
                for (int gx = 0; gx < detailW_; ++gx) {
                    const float* row = &f[static_cast<std::size_t>(gy * (detailW_ + 2))];
                    // Height of the right neighbour minus that of the left: row[gx + 2] is column
                    // gx + 1 and row[gx] is column gx - 1. The factor only sets how strongly the
                    // relief shows.
                    detail_[static_cast<std::size_t>(gy * detailW_ + gx)] =
                        (row[gx + 2] - row[gx]) * 3.f;
                }
        }
        const float fx = static_cast<float>(x) / kCell, fy = static_cast<float>(y) / kCell;
        // Held two short of the size, because the blend below reads the next column and the next
        // row as well.
        const int gx = std::clamp(static_cast<int>(fx), 0, detailW_ - 2);
        const int gy = std::clamp(static_cast<int>(fy), 0, detailH_ - 2);
        const float tx = fx - static_cast<float>(gx), ty = fy - static_cast<float>(gy);
        const float* a = &detail_[static_cast<std::size_t>(gy * detailW_ + gx)];
        const float* b = a + detailW_;
        return (a[0] + (a[1] - a[0]) * tx) * (1 - ty) + (b[0] + (b[1] - b[0]) * tx) * ty;
    }

    // Sideways slope of spurs and gullies that run down a steep face: noise stretched
    // downwards, on a coarse grid of its own.
    float GullySlope(int x, int y) {
        // Works like DetailSlope, with a finer grid and noise that is much longer down the picture
        // than across it. A circle holds 120 noise cells, each seventh-octave-free and slightly
        // shifted by a slower noise, so the lines bend; all of it is periodic round the circle.
        constexpr int kCell = 3;
        if (gully_.empty()) {
            gullyW_ = c_.Width() / kCell + 2;
            gullyH_ = c_.Height() / kCell + 2;
            std::vector<float> f(static_cast<std::size_t>((gullyW_ + 2) * gullyH_));
            const int period = 120;
            for (int gy = 0; gy < gullyH_; ++gy)
                for (int gx = -1; gx <= gullyW_; ++gx) {
                    const float px = static_cast<float>(gx * kCell), py = static_cast<float>(gy * kCell);
                    const float wx = WorldX(px);
                    // The streaks wander a little sideways as they run down.
                    const float bend = Fbm2(wx * 24.f / kPanoramaWidth, py / (H_ * 0.08f), 24, 2,
                                            seed_ + 4300) - 0.5f;
                    f[static_cast<std::size_t>(gy * (gullyW_ + 2) + gx + 1)] =
                        Fbm2(wx * period / kPanoramaWidth + bend * 1.5f, py / (H_ * 0.11f), period,
                             3, seed_ + 4310);
                }
            gully_.resize(static_cast<std::size_t>(gullyW_ * gullyH_));
            for (int gy = 0; gy < gullyH_; ++gy)
                for (int gx = 0; gx < gullyW_; ++gx) {
                    const float* row = &f[static_cast<std::size_t>(gy * (gullyW_ + 2))];
                    // The same difference of neighbours as in DetailSlope, with the extra column
                    // on the left making up for the shift of one.
                    gully_[static_cast<std::size_t>(gy * gullyW_ + gx)] = (row[gx + 2] - row[gx]) * 4.f;
                }
        }
        // Terrain passes the column where a fall line starts on the crest, which can lie beyond a
        // panorama's edge; it is brought round to the other side here.
        if (req_.panorama) x = (x % c_.Width() + c_.Width()) % c_.Width();
        const float fx = static_cast<float>(x) / kCell, fy = static_cast<float>(y) / kCell;
        const int gx = std::clamp(static_cast<int>(fx), 0, gullyW_ - 2);
        const int gy = std::clamp(static_cast<int>(fy), 0, gullyH_ - 2);
        const float tx = fx - static_cast<float>(gx), ty = fy - static_cast<float>(gy);
        const float* a = &gully_[static_cast<std::size_t>(gy * gullyW_ + gx)];
        const float* b = a + gullyW_;
        return (a[0] + (a[1] - a[0]) * tx) * (1 - ty) + (b[0] + (b[1] - b[0]) * tx) * ty;
    }

    // Smooth texture of a few octaves, for rock and snow that must not show a grid.
    float Soft(float x, float y, float sx, float sy, std::uint32_t salt) const {
        // The counterpart of Tex with three octaves, and the same fitting of the scale to a whole
        // number of cells in a panorama. Being built of several octaves, it hides the lattice that
        // a single one can show on broad surfaces.
        if (req_.panorama) {
            const int period = std::max(1, static_cast<int>(std::lround(W_ / sx)));
            return Fbm2(x * static_cast<float>(period) / W_, y / sy, period, 3, seed_ + salt);
        }
        return Fbm2(x / sx, y / sy, 0, 3, seed_ + salt);
    }

    // Land seen from the viewer under the sun: a ridge top(x) with a slope of `amp` pixels
    // below it, lit by the sun's direction on the ridge's sideways slope and the fine relief,
    // soft shadows cast along the ridge, and the haze of `distance` (0 near .. 1 far).
    // material(x, y, below) gives the unlit colour, below being depth under the ridge in amp.
    template <class Top, class Material>
    void Terrain(Top top, float bottom, float amp, float distance, Material material,
                 const Relief& relief = {}) {
        // Prepares everything that depends on the column alone, the ridge's height, the sun's
        // direction, the cast shadow, the lean of the slope and the gullies' length, and then lets
        // Columns colour the pixels from it. amp is a divisor and the measure of depth, so it must
        // be above zero. A top that returns a row below bottom leaves its column unpainted.
        const int w = c_.Width();
        std::vector<float> ridge(static_cast<std::size_t>(w));
        for (int x = 0; x < w; ++x)
            ridge[static_cast<std::size_t>(x)] = top(static_cast<float>(x));
        // The ridge at any column: round the circle in a panorama, held at the edge column in a
        // still. Slopes taken across a still's edge therefore flatten out there instead of reading
        // outside the vector.
        auto at = [&](int x) {
            if (req_.panorama) x = (x % w + w) % w;
            return ridge[static_cast<std::size_t>(std::clamp(x, 0, w - 1))];
        };
        const float elev = mood_.sunElevation * kPi / 180.f;
        std::vector<float> sinB(static_cast<std::size_t>(w)), cosB(static_cast<std::size_t>(w));
        for (int x = 0; x < w; ++x) {
            // The sun's bearing as seen from this column: the sine is positive with the sun to the
            // right, the cosine with the sun ahead of the viewer, that is, behind the land. In a
            // panorama this turns through the full circle, so opposite parts are lit from opposite
            // sides.
            const float b = Bearing(mood_.sunAzimuth - AzimuthAt(static_cast<float>(x))) * kPi / 180.f;
            sinB[static_cast<std::size_t>(x)] = std::sin(b);
            cosB[static_cast<std::size_t>(x)] = std::cos(b);
        }
        // Shadow: how far a column's ridge lies below the line the sun grazes over the
        // ridges on its side; swept both ways (twice round a panorama).
        std::vector<float> shadow(static_cast<std::size_t>(w), 0.f);
        // How many pixels the grazing line falls for each column, for a sun exactly to the side.
        // The floor of 0.02 keeps it from becoming level, which would make shadows endless.
        const float tanE = std::tan(std::max(elev, 0.02f)) * 0.6f;
        for (int dir : {1, -1}) {
            if (!relief.shadows) break;
            // Low enough that the first ridge met sets the line and nothing is shaded before it.
            float level = -1e9f;
            // In a panorama the first lap only carries the line across the seam, so that a ridge
            // near one edge can shade the land at the other; shadows are written on the last lap.
            const int laps = req_.panorama ? 2 : 1;
            for (int i = 0; i < w * laps; ++i) {
                const int x = dir > 0 ? (w - 1 - i % w) : i % w;  // walk away from the sun
                const float s = sinB[static_cast<std::size_t>(x)];
                const float h = -ridge[static_cast<std::size_t>(x)];
                // The line either falls or is lifted by a higher ridge. With a fall of 0.6 a
                // column, a crest 30 pixels above level ground shades about 50 columns behind it.
                // Where the sun stands more ahead or behind, the sideways part of its direction is
                // small and the fall is steeper, so shadows shorten; 0.15 bounds the division.
                level = std::max(h, level - tanE / std::max(0.15f, std::fabs(s)));
                // Shadows thrown sideways fade out where the sun stands ahead or behind,
                // so the two sweeps meet without a step.
                if ((s > 0.f) == (dir > 0) && i >= w * (laps - 1))
                    shadow[static_cast<std::size_t>(x)] =
                        SmoothStep(0.f, amp * 0.12f + 2.f, level - h) *
                        SmoothStep(0.f, 0.35f, std::fabs(s));
            }
        }
        // Shadows are soft: a column's shade is spread over its neighbours, so a jagged
        // ridge does not cut the land below into stripes.
        if (relief.shadows) {
            // Half the width of the averaging window: a picture 1600 columns wide averages over 2
            // * 10 + 1 = 21. Neighbours are taken round the circle or held at the edge, so the
            // divisor can stay the same for each column.
            const int r = std::max(2, w / 160);
            std::vector<float> soft(static_cast<std::size_t>(w), 0.f);
            for (int x = 0; x < w; ++x) {
                float sum = 0.f;
                for (int k = -r; k <= r; ++k) {
                    int xi = x + k;
                    xi = req_.panorama ? (xi % w + w) % w : std::clamp(xi, 0, w - 1);
                    sum += shadow[static_cast<std::size_t>(xi)];
                }
                soft[static_cast<std::size_t>(x)] = sum / static_cast<float>(2 * r + 1);
            }
            shadow.swap(soft);
        }
        // The ridge's broad run: the lines that fall from it lean outwards down each flank,
        // to the right where the ridge falls to the right, as spurs off a summit do.
        std::vector<float> lean(static_cast<std::size_t>(w));
        // The distance on either side over which the broad slope is taken. As y grows downwards, a
        // positive lean means that the ridge falls to the right. With amp = 80 the run is 40; a
        // drop of 40 pixels across those 80 columns gives a lean of 0.5. The limit of 1.2 keeps
        // cliffs from throwing the fall lines too far aside.
        const int run = std::max(4, static_cast<int>(amp * 0.5f));
        for (int x = 0; x < w; ++x)
            lean[static_cast<std::size_t>(x)] =
                std::clamp((at(x + run) - at(x - run)) / static_cast<float>(2 * run), -1.2f, 1.2f);
        // How far down each column's gully runs, as a share of the slope.
        std::vector<float> gullyLength;
        if (relief.gullies > 0.f) {
            // Taken from a smooth noise along the ridge, so neighbouring gullies end at similar
            // but not equal depths, around 0.3 to 0.9 of the slope.
            gullyLength.resize(static_cast<std::size_t>(w));
            for (int x = 0; x < w; ++x)
                gullyLength[static_cast<std::size_t>(x)] =
                    0.3f + 0.6f * Soft(static_cast<float>(x), 0.f, amp * 0.12f, amp, 4410);
        }
        const float direct = mood_.direct;
        Columns(top, bottom, [&](int x, int y) {
            const std::size_t i = static_cast<std::size_t>(x < 0 ? x + w : x % w);
            // The first row of a column can lie a fraction of a pixel above the ridge, because
            // Columns starts at the whole row; such a depth counts as zero.
            const float depth = std::max(0.f, static_cast<float>(y) - ridge[i]);
            const float below = depth / amp;
            // Where on the crest the fall line through this pixel starts: spurs and gullies
            // follow it, so they slant down the flanks and bend, never run plumb.
            const float bend = (Soft(static_cast<float>(x), static_cast<float>(y), amp * 0.35f,
                                     amp * 0.25f, 4400) - 0.5f) * std::min(depth, amp * 0.5f) * 0.5f;
            // Follows the slope back up to the crest. With a lean of 0.5 and amp = 80, a pixel 30
            // below the ridge starts 0.5 * 30 * 0.6 = 9 columns to the left, before the bend.
            // Beyond 0.6 of amp the shift stops growing. The shadow, the gullies and the ridge's
            // slope are then read at this column instead of straight above.
            const int from = static_cast<int>(std::lround(
                static_cast<float>(x) - lean[i] * std::min(depth, amp * 0.6f) * 0.6f - bend));
            // The ridge's own slope carries down its flank and gives way to the fine relief.
            // Further down the flank the slope follows the ridge's broader shape, not each
            // notch of its crest.
            const int reach = 6 + static_cast<int>(amp * 0.06f + below * amp * 0.6f);
            // The wider the reach, the larger the difference across it, so dividing by reach keeps
            // a steady slope's value the same: a slope of 0.5 gives reach * 6 / reach = 6 at any
            // depth. With the default flank of 0.14 that is 0.84 at the crest, fading downwards by
            // carry. The fine relief is added at full strength throughout.
            float side = (at(from + reach) - at(from - reach)) * (6.f / static_cast<float>(reach)) *
                             relief.flank * std::exp(-relief.carry * below) +
                         DetailSlope(x, y);
            // Gullies are cut deepest below the ridge and fade out on the lower slopes, each
            // after its own length, so that they taper rather than end on one line.
            const std::size_t fi = static_cast<std::size_t>(
                req_.panorama ? (from % w + w) % w : std::clamp(from, 0, w - 1));
            if (relief.gullies > 0.f) {
                const float length = gullyLength[fi];
                // The first ramp starts the gullies a little under the crest, so they do not notch
                // the ridge line; the second lets each fade from 0.3 of its length to its end.
                side += relief.gullies * GullySlope(from, y) * SmoothStep(0.f, 0.1f, below) *
                        (1.f - SmoothStep(length * 0.3f, length, below));
            }
            // Normal in (right, up, towards the viewer): the ridge's top faces up, its
            // body faces the viewer.
            const float up = 0.9f - 0.4f * std::min(1.f, below);
            // At the crest up is 0.9 and the part towards the viewer 0.46; from a depth of amp
            // downwards they are 0.5 and 0.7. So a crest takes more of a high sun, while the body
            // of the slope depends more on whether the sun stands behind the viewer.
            float nr = side, nu = up, nv = 1.f - up * 0.6f;
            const float len = std::sqrt(nr * nr + nu * nu + nv * nv);
            nr /= len, nu /= len, nv /= len;
            // A low sun still models the land: its light is taken from a little higher.
            const float lightElev = std::max(elev, 0.2f);
            // 0.2 radians is about 11 degrees. Only the shading uses this raised sun; the cast
            // shadows above are measured with the real elevation, so they stay long at sunset.
            const float ce = std::cos(lightElev), se = std::sin(lightElev);
            const float lambert =
                SoftPositive(nr * ce * sinB[i] + nu * se - nv * ce * cosB[i], 0.2f);
            // A shadow thrown over a ridge lies on the slope behind it and is gone further
            // down, rather than running down the land in upright stripes.
            const float shade = shadow[fi] * (1.f - SmoothStep(0.f, 0.6f, below));
            // Under a grey sky the light comes from all of it: faces turned up take more.
            const float sky = (1.f - direct) * (0.1f * nu - 0.04f);
            // In full sun (direct = 1) a face with lambert = 0.6 gets 0.62 + 0.45 - 0.12 = 0.95,
            // and under a full shadow 0.62 + 0.135 - 0.12 = 0.635. As direct falls, the even part
            // rises and both the sun's share and the contrast of shadows shrink.
            const float lit = (0.62f + 0.3f * (1.f - direct)) + sky +
                              direct * (0.75f * lambert * (1.f - 0.7f * shade) - 0.12f);
            const Colour base = material(x, y, below);
            // Keeps the darkest land near 0.3 of its colour, with a rounded transition so that the
            // floor leaves no edge. Values well above it pass unchanged: 0.95 gives 0.3 + 0.65.
            Colour c = Scale(base, mood_.light * (0.3f + SoftPositive(lit - 0.3f, 0.08f)));
            return Hazed(c, distance * mood_.hazeDepth);
        });
    }

    // Fills every column from top(x) down to `bottom`, antialiasing the top edge.
    template <class Top, class Shade>
    void Columns(Top top, float bottom, Shade shade) {
        // Columns whose top reaches bottom are skipped; several callers return H_ + 1 to say that
        // there is no land at that column. The first row is blended by the part of it that is
        // covered: a top at 10.3 starts in row 10 with 0.7. A top above the picture is taken as
        // row 0, fully covered.
        const int yb = std::min(c_.Height(), static_cast<int>(std::ceil(bottom)));
        for (int x = 0; x < c_.Width(); ++x) {
            const float t = top(static_cast<float>(x));
            if (t >= bottom) continue;
            int y = static_cast<int>(std::floor(std::max(t, 0.f)));
            const float first = 1.f - (std::max(t, 0.f) - static_cast<float>(y));
            if (y < yb) c_.Blend(x, y, shade(x, y), first);
            for (++y; y < yb; ++y)
                c_.Blend(x, y, shade(x, y), 1.f);
        }
    }

    // A factor that varies from pixel to pixel, around 1 by half of amount each way: 0.1 gives
    // 0.95 to 1.05. It comes from a hash of the position and the place's seed, not from rng_, so
    // it takes no draw and a pixel gets the same grain wherever it is used.
    float Grain(int x, int y, float amount) const {
        return 1.f + amount * (static_cast<float>(Hash2(x, y, seed_) & 255) / 255.f - 0.5f);
    }

    // ---- sky -------------------------------------------------------------------------

    void Sky() {
        // Paints the gradient, the sun's glow and the clouds straight into the pixel rows, then
        // the disc and some birds on top. It covers rows down to a little below the horizon, so
        // that the softened upper edge of land or water has sky behind it.
        const int w = c_.Width();
        const int skyRows = std::min(c_.Height(), static_cast<int>(horizon_) + 3);
        // Cloud cover on a coarse grid, sampled bilinearly: clouds are soft anyway.
        constexpr int kCell = 4;
        // Two more cells than whole steps, so that the last pixel finds a right and a lower
        // neighbour: at a width of 100 there are 27 columns, and pixel 99 reads columns 24 and 25.
        const int gw = w / kCell + 2, gh = skyRows / kCell + 2;
        std::vector<float> cover(static_cast<std::size_t>(gw * gh));
        const float cloudScale = (req_.panorama ? H_ * 0.5f : std::max(W_, H_) * 0.35f);
        // In a panorama the clouds are fitted to a whole number of cells so that they close round
        // the circle; 0 asks for noise without a period.
        const int period =
            req_.panorama ? std::max(1, static_cast<int>(std::lround(W_ / cloudScale))) : 0;
        // The noise value at which cloud begins. A cloudiness of 0.2 puts it at 0.56 and 0.85 at
        // 0.365, so a cloudier day covers more of the same noise, and the clouds grow where they
        // already are.
        const float threshold = 0.62f - mood_.cloudiness * 0.3f;
        for (int gy = 0; gy < gh; ++gy)
            for (int gx = 0; gx < gw; ++gx) {
                const float x = static_cast<float>(gx * kCell), y = static_cast<float>(gy * kCell);
                const float u =
                    req_.panorama ? x * static_cast<float>(period) / W_ : x / cloudScale;
                const float n = Fbm2(u, y / (cloudScale * 0.35f), period, 5, seed_ + 77);
                // The ends are in falling order: 1 above 55 percent of the horizon's row, 0 at the
                // horizon. Clouds low in the sky are thereby thinned to 0.35 of their cover.
                const float fade = SmoothStep(horizon_, horizon_ * 0.55f, y);
                cover[static_cast<std::size_t>(gy * gw + gx)] =
                    SmoothStep(threshold, threshold + 0.22f, n) * (0.35f + 0.65f * fade);
            }
        const float sunX = sunX_, sunY = sunY_;
        const float glowR = H_ * 0.35f;
        for (int y = 0; y < skyRows; ++y) {
            // The power holds the zenith's colour longer: halfway down the mix is 0.33, not 0.5,
            // and most of the change happens near the horizon.
            const float t = std::pow(std::min(1.f, y / horizon_), 1.6f);
            const Colour base = Lerp(mood_.zenith, mood_.horizon, t);
            std::uint8_t* row = c_.Row(y);
            const float fy = static_cast<float>(y) / kCell;
            const int gy = static_cast<int>(fy);
            const float ty = fy - static_cast<float>(gy);
            for (int x = 0; x < w; ++x) {
                Colour col = base;
                if (mood_.sun) {
                    float dx = std::fabs(static_cast<float>(x) - sunX);
                    // Round a panorama the shorter way to the sun counts, or its glow would be cut
                    // off at the seam.
                    if (req_.panorama) dx = std::min(dx, W_ - dx);
                    const float dy = static_cast<float>(y) - sunY;
                    // Falls to one half at about 0.28 of glowR, which is a tenth of the picture's
                    // height, and then has a long faint tail. It does not reach zero, so there is
                    // no visible rim.
                    const float g = 1.f / (1.f + (dx * dx + dy * dy) / (glowR * glowR * 0.08f));
                    col = Lerp(col, mood_.sunGlow, g * 0.85f);
                }
                const float fx = static_cast<float>(x) / kCell;
                const int gx = static_cast<int>(fx);
                const float tx = fx - static_cast<float>(gx);
                const float* c0 = &cover[static_cast<std::size_t>(gy * gw + gx)];
                const float* c1 = c0 + gw;
                const float a =
                    (c0[0] + (c0[1] - c0[0]) * tx) * (1 - ty) + (c1[0] + (c1[1] - c1[0]) * tx) * ty;
                if (a > 0.002f) {
                    // Thick cloud is darker, and a little less so high up: full cover gives 0.3 at
                    // the horizon and 0.5 at the zenith, while thin cloud with a cover of 0.2 is
                    // at the limit of 1.
                    const float lit = std::clamp(1.2f - a * 0.9f + (1.f - t) * 0.2f, 0.f, 1.f);
                    col = Lerp(col, Lerp(mood_.cloudShade, mood_.cloudLit, lit),
                               std::min(1.f, a * 1.1f));
                }
                row[x * 3] = static_cast<std::uint8_t>(std::clamp(col.r, 0.f, 255.f));
                row[x * 3 + 1] = static_cast<std::uint8_t>(std::clamp(col.g, 0.f, 255.f));
                row[x * 3 + 2] = static_cast<std::uint8_t>(std::clamp(col.b, 0.f, 255.f));
            }
        }
        // The disc is left out when clouds are many; the glow painted above stays either way. Its
        // colour is the glow's own, paled, so it fits the hour.
        if (mood_.sun && mood_.cloudiness < 0.5f) {
            c_.FillEllipse(sunX, sunY, H_ * 0.03f, H_ * 0.03f,
                           Lerp(mood_.sunGlow, Hex(0xFFFFFF), 0.6f), 0.9f);
        }
        // A few birds.
        const int birds = rng_.Int(0, req_.panorama ? 10 : 4);
        for (int i = 0; i < birds; ++i) {
            const float bx = rng_.Range(0, W_), by = rng_.Range(horizon_ * 0.15f, horizon_ * 0.6f);
            const float s = H_ * rng_.Range(0.006f, 0.012f);
            const Colour ink = Hex(0x30343A);
            c_.Line(bx - s, by - s * 0.5f, bx, by, s * 0.25f, ink, 0.8f);
            c_.Line(bx, by, bx + s, by - s * 0.5f, s * 0.25f, ink, 0.8f);
        }
    }

    // ---- land and water --------------------------------------------------------------

    Colour Hazed(Colour c, float distance) const { return Lerp(c, mood_.haze, distance); }

    // `swell` sharpens the ridge line: 0 keeps the gentle noise, 1 makes distinct hills.
    void BackHills(int layers, float height, Colour land, float wavelength = 0.9f,
                   float swell = 0.f, const Relief& relief = {}) {
        // The ridges are tinted for the season here, so callers pass the plain colour. They are
        // drawn from the farthest to the nearest, each over the one before. With three of them and
        // full height h they rise 0.45, 0.63 and 0.82 of h, and their haze shares are 0.95, 0.78
        // and 0.62 before the day's haze depth is applied.
        land = Seasonal(land);
        for (int k = 0; k < layers; ++k) {
            const float depth =
                1.f - static_cast<float>(k) / static_cast<float>(std::max(1, layers));
            const float amp =
                height * (0.45f + 0.55f * static_cast<float>(k) / std::max(1, layers));
            const std::uint32_t salt = 300u + static_cast<std::uint32_t>(k) * 17u;
            const float wave = H_ * (wavelength + static_cast<float>(k) * 0.3f);
            // Marks what follows as land, and the call after the ridge sets the mark back to
            // paint. Each routine that draws land or water keeps this pairing, or later strokes
            // would be recorded as ground.
            c_.SetLayer(Canvas::kLand);
            Terrain(
                [&](float x) {
                    const float p = Profile(x, wave, 4, salt);
                    // Moves the noise towards a steeper curve of itself: values under 0.3 drop to
                    // 0 and those over 0.75 rise to 1 in proportion to swell, which leaves flat
                    // ground between hills. The final +1 with the bottom at horizon_ + 2 makes
                    // even the lowest ridge cover a row under the horizon, so no gap opens above
                    // the ground.
                    const float shaped = p + swell * (SmoothStep(0.3f, 0.75f, p) - p);
                    return horizon_ - amp * shaped + 1.f;
                },
                horizon_ + 2.f, amp, 0.45f + 0.5f * depth,
                [&](int x, int y, float below) {
                    const float n = Soft(static_cast<float>(x), static_cast<float>(y), H_ * 0.04f,
                                         H_ * 0.02f, salt + 5);
                    return Scale(land, 0.92f + 0.16f * n - 0.05f * std::min(1.f, below));
                },
                relief);
            c_.SetLayer(Canvas::kPaint);
        }
    }

    // Lays the distant land behind the ground, still without the ground itself. It has to follow
    // Sky, whose haze colour and horizon it meets, and come before Ground, because the lake and
    // the sea mirror whatever stands above the horizon by then.
    void Background() {
        switch (setting_) {
            case Setting::Coast:
                if (rng_.Chance(0.5f)) BackHills(1, H_ * 0.05f, Hex(0x7E9A72));
                break;
            case Setting::Mountain: {
                // A low, blue-grey range behind the peaks, so that gaps between them show land and
                // not bare sky.
                BackHills(1, H_ * 0.12f, Hex(0x6F7E8A), 0.9f, 0.5f, Relief{4.f, 0.2f, 0.4f});
                // High peaks with snow on their upper slopes, more of it in winter; spurs and
                // gullies run down their faces, one side of each ridge in the sun.
                const float peak = H_ * (req_.panorama ? 0.26f : 0.34f);
                // The share of the height that carries snow, counted from the top: in winter snow
                // begins about 0.4 of the way up, in summer at 0.88, in spring and autumn at 0.7.
                // The edge itself is roughened further down.
                const float snowLine = mood_.season == Season::Winter   ? 0.6f
                                       : mood_.season == Season::Summer ? 0.12f
                                                                        : 0.3f;
                // The first range is higher, hazier and snowier; the second stands a little lower
                // in the picture in front of it, 0.7 as high, with greener rock and shorter waves.
                for (int k = 0; k < 2; ++k) {
                    const std::uint32_t salt = 500u + static_cast<std::uint32_t>(k) * 31u;
                    const float amp = peak * (k == 0 ? 1.f : 0.7f);
                    const float base = horizon_ + H_ * 0.02f * static_cast<float>(k);
                    const Colour rock = Hex(k == 0 ? 0x7A7670 : 0x767E68);
                    const Colour scree = Hex(k == 0 ? 0x9A948A : 0x7E8462);
                    const float wave = H_ * (0.6f - 0.15f * static_cast<float>(k));
                    // Ridged: sharp summits and cols rather than rounded swells.
                    auto top = [&](float x) {
                        // Folds the noise at its middle: 0.5 becomes a crest of 1, and both 0 and
                        // 1 become 0, which turns smooth swells into sharp edges. A value of 0.3
                        // folds to 0.6 and gives a height of 0.2 + 1.25 * 0.49 = 0.81 of amp; the
                        // highest possible is 1.45.
                        const float n = Profile(x, wave, 5, salt);
                        const float ridged = 1.f - std::fabs(2.f * n - 1.f);
                        return base - amp * (0.2f + 1.25f * std::pow(ridged, 1.4f));
                    };
                    c_.SetLayer(Canvas::kLand);
                    Terrain(top, base + 3.f, amp, k == 0 ? 0.5f : 0.3f,
                            [&](int x, int y, float below) {
                                const float fx = static_cast<float>(x), fy = static_cast<float>(y);
                                // Height above the foot as a share of 1.3 amp, not of the local
                                // ridge: green, rock and snow thus change at the same level along
                                // the whole range, and a low ridge may carry no snow at all.
                                const float high = (base - fy) / (amp * 1.3f);  // 0..1 up
                                // Weathering of the rock in blotches: ribs and gullies come
                                // from the shading, which follows the fall of the slope.
                                const float streak = Soft(fx, fy, H_ * 0.022f, H_ * 0.018f, salt + 9);
                                const float patch = Soft(fx, fy, H_ * 0.05f, H_ * 0.03f, salt + 11);
                                // Grass and heather climb the lower slopes; the ribs are rock's
                                // own, and ribbed grass would read as rows of trees.
                                const float green = SmoothStep(0.35f, 0.05f, high + 0.15f * (patch - 0.5f));
                                // The streaks of the rock fade out where grass grows, and patches
                                // of scree are laid over it where the coarse texture is high.
                                Colour col = Lerp(Scale(rock, 1.f + (0.2f * streak - 0.1f) * (1.f - green)),
                                                  scree, SmoothStep(0.55f, 0.8f, patch) * 0.6f);
                                const Colour grass = Lerp(Seasonal(Hex(0x7A7E50)),
                                                          Seasonal(Hex(0x8E8A58)), patch);
                                col = Lerp(col, grass, green * 0.65f);
                                // The snow's edge from a rounder texture: drifts and bare
                                // patches, not drips.
                                const float drift = Soft(fx, fy, H_ * 0.03f, H_ * 0.022f, salt + 13);
                                // The edge is 0.08 wide, and the two textures shift it up and down
                                // by roughly a tenth of the height, so the snow line is not a
                                // level contour.
                                const float snow = SmoothStep(1.f - snowLine, 1.08f - snowLine,
                                                              high + 0.22f * (drift - 0.5f) +
                                                                  0.1f * (patch - 0.5f));
                                (void)below;
                                // The nearer range keeps a fifth of its own colour under the snow,
                                // which sets it off from the white range behind.
                                return Lerp(col, Hex(0xF4F6F8), snow * (k == 0 ? 1.f : 0.8f));
                            },
                            Relief{7.f, 0.35f, k == 0 ? 0.3f : 0.15f});
                    c_.SetLayer(Canvas::kPaint);
                }
                break;
            }
            case Setting::Urban:
                BackHills(1, H_ * 0.05f, Hex(0x889C84));
                // The base is slightly below the horizon, so that the streets, drawn afterwards,
                // cut off the buildings' feet cleanly.
                Skyline(horizon_ + H_ * 0.02f, H_ * 0.1f, 0.45f);
                break;
            case Setting::Water:  // fells round the lake
                BackHills(3, H_ * 0.3f, Hex(0x5E7E58), 0.45f, 0.4f, Relief{4.f, 0.25f, 0.25f});
                break;
            case Setting::Moor:  // long, broad swells of open moor
                BackHills(2, H_ * 0.12f, Hex(0x948A62), 1.3f, 0.3f, Relief{3.f, 0.2f, 0.15f});
                break;
            default:
                // Tells the scene that is about hills from other open country: more ridges, three
                // times as high, and a strong swell that separates them.
                if (req_.scene == Scene::Hills) {  // hills worth the name, one behind another
                    BackHills(3, H_ * 0.3f, Hex(0x6E8C62), 0.45f, 0.8f, Relief{3.f, 0.28f, 0.12f});
                } else {
                    BackHills(2, H_ * 0.1f, Hex(0x6E8C62));
                }
                break;
        }
    }

    // Distant buildings along the horizon.
    void Skyline(float base, float height, float haze) {
        const int count = static_cast<int>(W_ / (H_ * 0.05f));
        for (int i = 0; i < count; ++i) {
            const float x = rng_.Range(0, W_);
            const float w = H_ * rng_.Range(0.03f, 0.08f);
            // One in ten is stretched to 1.8 times its height, which breaks up the line of roofs.
            const float h = height * rng_.Range(0.3f, 1.f) * (rng_.Chance(0.1f) ? 1.8f : 1.f);
            const Colour col = Hazed(Lerp(style_.stone, Hex(0x8890A0), rng_.Unit()), haze);
            c_.FillRect(x, base - h, x + w, base, col);
            if (rng_.Chance(0.2f)) {
                const Pt roof[3] = {
                    {x, base - h}, {x + w * 0.5f, base - h - w * 0.6f}, {x + w, base - h}};
                c_.FillPolygon(roof, 3, [&](int, int) { return col; });
            }
        }
    }

    // Open water from `top` down: the sky and the land above mirrored in it, broken by
    // ripples that grow towards the viewer; `mirror` is how still the water is.
    void Sea(float top, float mirror) {
        // Reads the canvas for its reflections, so sky and ridges have to be painted already, and
        // what is drawn later is not in it; ships add theirs with ReflectDrawn. top must lie above
        // the bottom edge, as the distance between them is a divisor.
        const Colour far = Lerp(mood_.horizon, Hex(0x5C8FB8), 0.55f);
        const Colour near = Lerp(Hex(0x2F6688), Hex(0x4A5A60), 1.f - mood_.direct);
        const float depth = H_ - top;
        c_.SetLayer(Canvas::kWater);
        Columns([&](float) { return top; }, H_,
                [&](int x, int y) {
                    const float fy = static_cast<float>(y);
                    const float t = (fy - top) / depth;
                    Colour col = Lerp(far, near, std::pow(t, 0.7f));
                    // Waves: horizontal streaks that widen towards the viewer.
                    const float z = 0.02f + t;
                    const float n = Tex(static_cast<float>(x), fy, H_ * 0.12f * z,
                                        H_ * 0.006f * (0.3f + z), 900);
                    const float shift = (n - 0.5f) * H_ * 0.03f * z;
                    // The row as far above the waterline as this one lies below it: with top =
                    // 200, row 210 shows row 189, less a little for the ripple. It is above the
                    // waterline in each case, so the reflection reads painted land and sky and not
                    // the water being written. Where the mirrored row would lie above the picture,
                    // the water keeps its plain colour.
                    const float up = 2.f * top - fy - 1.f - std::fabs(shift) * 0.5f;
                    if (up >= 0.f) {
                        const Colour seen = c_.Get(static_cast<int>(static_cast<float>(x) + shift),
                                                   static_cast<int>(up));
                        // Water mirrors darker than what it shows, with its own blue in it.
                        col = Lerp(col, Lerp(Scale(seen, 0.85f), far, 0.2f),
                                   mirror * (1.f - 0.55f * t));
                    }
                    col = Scale(col, 0.95f + 0.1f * n);
                    // Glints on the highest ripples, growing towards the viewer and absent at the
                    // horizon.
                    if (n > 0.8f) col = Lerp(col, Hex(0xE8F0F4), (n - 0.8f) * 2.f * t);
                    return col;
                });
        c_.SetLayer(Canvas::kPaint);
    }

    // Flat ground from top to the bottom edge in perspective. Distances follow the logarithm of
    // the depth share t, so equal steps in the pattern shrink towards the horizon. What the ground
    // shows depends on the setting: hedged fields, open grass round a stone ring, heather on a
    // moor, or the joints of paving in a town.
    void Fields(float top, Colour base) {
        // Fields in perspective: narrower towards the horizon, with darker hedges between.
        const float depth = H_ - top;
        static const std::array<std::uint32_t, 5> tints = {0x6E9A4A, 0x83A552, 0x5E8C40, 0xA6A860,
                                                           0x7D9B45};
        c_.SetLayer(Canvas::kLand);
        Columns([&](float) { return top; }, H_,
                [&](int x, int y) {
                    // Kept above zero because its logarithm is taken below.
                    const float t = std::max(0.002f, (static_cast<float>(y) - top) / depth);
                    // Far ground fades into the haze; below mountains less, or it shows as a
                    // pale band along their foot.
                    const float far = setting_ == Setting::Mountain ? 0.2f : 0.45f;
                    Colour col = Hazed(base, std::max(0.f, far - t * 1.2f));
                    if ((setting_ == Setting::Rural || setting_ == Setting::River ||
                         setting_ == Setting::Water) &&
                        !StoneRing()) {
                        // A whole number of fields round a panorama, so that it wraps.
                        const float v = std::log(t) * 3.f;
                        // The row of fields a pixel belongs to. One row ends where t has grown by
                        // a factor of e^(1/3), about 1.4, so rows get taller towards the viewer.
                        // The values are negative, as t is below 1.
                        const float cv = std::floor(v);
                        // A still needs no wrapping; a period this large leaves the field numbers
                        // as they are. In a panorama the width is instead adjusted so that a whole
                        // number of fields goes round.
                        int period = 1 << 30;
                        float fw = H_ * 0.9f * t;
                        if (req_.panorama) {
                            period = std::max(1, static_cast<int>(std::lround(W_ / fw)));
                            fw = W_ / static_cast<float>(period);
                        }
                        // Moves each row by half a field against the next, like courses of brick.
                        // For t = 0.5, v is -2.08, the row -3 and the shift -1.5; a pixel 1.2
                        // fields from the left has u = 1.57, lies 0.07 into its field, and the
                        // field's number is 0 + 2 = 2.
                        const float shift = 0.5f * cv;
                        // Off the seam by a fraction, so no row's hedge falls on it.
                        const float u = static_cast<float>(x) / fw + 0.37f;
                        const float cu = std::floor(u + shift);
                        int cell = static_cast<int>(cu - std::floor(shift)) % period;
                        // The remainder of a negative number is negative in C++, and the field
                        // must have one number on both sides of the seam to get one colour.
                        if (cell < 0) cell += period;
                        // The tint hangs on the field and the place's seed alone, so the pixels of
                        // one field agree without anything being stored.
                        const std::uint32_t h = Hash2(cell, static_cast<int>(cv), seed_ + 41);
                        const Colour tint = Seasonal(Hex(tints[h % tints.size()]));
                        col = Lerp(col, Hazed(tint, std::max(0.f, 0.45f - t * 1.2f)), 0.55f);
                        const float fu = u + 0.5f * std::floor(v) - cu, fv = v - cv;
                        // A hedge is the first 2.5 percent of a field's width or the first 3.5
                        // percent of its depth, drawn by darkening the field's own colour.
                        if (fu < 0.025f || fv < 0.035f) col = Scale(col, 0.84f);
                    } else if (StoneRing()) {  // open, unfenced grass
                        const float n = Tex(static_cast<float>(x), std::log(t) * 6.f,
                                            H_ * 0.06f * t + 2.f, 1.f, 44);
                        col = Lerp(col, Hazed(Seasonal(Hex(0x9AAE64)), 0.45f - t), n * 0.35f);
                    } else if (setting_ == Setting::Moor) {
                        const float n = Tex(static_cast<float>(x), std::log(t) * 6.f,
                                            H_ * 0.08f * t + 2.f, 1.f, 43);
                        // Two opposite pulls on one noise: purple where it is high, dry grass
                        // where it is low, so the patches exclude each other softly.
                        col = Lerp(col, Hex(0x7A5878), n * 0.45f);
                        col = Lerp(col, Hex(0x9A8A50), (1 - n) * 0.25f);
                    } else if (setting_ == Setting::Urban) {
                        if (std::fmod(static_cast<float>(x) * 0.7f + static_cast<float>(y) * 1.3f,
                                      H_ * 0.05f * t + 3.f) < 1.f) {
                            col = Scale(col, 0.9f);
                        }
                    }
                    // Applied to each kind of ground, so large even areas do not look painted
                    // flat.
                    return Scale(col, Grain(x, y, 0.08f));
                });
        c_.SetLayer(Canvas::kPaint);
    }

    // A wooded island out on the lake, off to one side of the landmark (in a panorama,
    // within the view it opens on): a low hump of land under its trees, mirrored dimly.
    void WoodedIsland() {
        // Called after Sea and before the near shore is drawn, so its foot lies on water and the
        // shore can cover it. Its waterline is 30 percent of the way from the horizon to the
        // shore. The trees are drawn by Tree and so leave footings on the island.
        const float side = rng_.Chance(0.5f) ? 1.f : -1.f;
        const float x = req_.panorama ? landmarkX_ + side * W_ * rng_.Range(0.04f, 0.08f)
                                      : W_ * (0.5f + side * rng_.Range(0.12f, 0.28f));
        const float water = horizon_ + (shoreAt_ - horizon_) * 0.3f;
        const float w = unit_ * rng_.Range(0.7f, 1.f), h = w * 0.08f;
        auto hump = [&](float tx) {  // height of the land above the water at tx
            const float t = (tx - x) / (w / 2);
            // Half an ellipse: h in the middle, 0.8 h at 60 percent of the way to the end, 0 at
            // the ends and beyond. The early return also keeps the root from taking a negative
            // number.
            return t * t >= 1.f ? 0.f : h * std::sqrt(1.f - t * t);
        };
        std::vector<Pt> land;
        for (int i = 0; i <= 24; ++i) {
            const float tx = x - w / 2 + w * static_cast<float>(i) / 24.f;
            // The outline runs along the top from end to end; the polygon closes along the
            // waterline, where both ends lie.
            land.push_back({tx, water - hump(tx)});
        }
        const Colour green = Hazed(Seasonal(Hex(0x4A6A38)), 0.25f * mood_.hazeDepth);
        // Its reflection first, so that the island's own edge stays crisp above it.
        c_.FillEllipse(x, water + h * 0.4f, w * 0.4f, h * 1.3f, Scale(green, 0.6f), 0.22f);
        c_.SetLayer(Canvas::kLand);
        c_.FillPolygon(land, Scale(green, 0.85f));
        c_.SetLayer(Canvas::kPaint);
        const int trees = rng_.Int(9, 13);
        for (int i = 0; i < trees; ++i) {
            const float tx = x + w * rng_.Range(-0.34f, 0.34f);
            // Trees get smaller towards the ends of the island, to about two thirds at the
            // outermost place, and start a little inside the hump so that no trunk hangs in the
            // air.
            Tree(tx, water - hump(tx) * 0.45f, w * rng_.Range(0.2f, 0.34f) * (1.f - std::fabs(tx - x) / w),
                 rng_.Chance(0.5f));
        }
    }

    // A lake's near shore: the line the water ends at.
    float ShoreLine(float x) const { return shoreAt_ - H_ * 0.04f * Profile(x, H_ * 0.5f, 3, 71); }

    // Draws the ground or water under the horizon and marks it in the layers. Anything that asks
    // OnWater must run after it. Sea comes first in the coast and lake cases, because the land is
    // then laid over the water and the shoreline comes from the land's own edge.
    void Ground() {
        const Colour g = ground_;
        switch (setting_) {
            case Setting::Coast: {
                Sea(horizon_, 0.35f);
                // The 0.3 chance is drawn only when the scene does not already settle the matter,
                // so cliff scenes take one draw less from the view's source here.
                const bool cliff = req_.scene == Scene::Cliffs || req_.scene == Scene::Lighthouse ||
                                   req_.scene == Scene::Cave || rng_.Chance(0.3f);
                Headland(cliff);
                // Sand in front of the sea. A beach and a pier get no near land from Headland, so
                // this is what lies at the viewer's feet.
                if (req_.scene == Scene::Beach || req_.scene == Scene::Pier) Shore();
                break;
            }
            case Setting::Water: {
                Sea(horizon_, 0.7f);
                if (req_.scene == Scene::Lake) WoodedIsland();
                // The near shore: grass down to a pebbly margin at the water.
                c_.SetLayer(Canvas::kLand);
                const float amp = H_ - shoreAt_;
                Terrain([&](float x) { return ShoreLine(x); }, H_, amp, 0.f,
                        [&](int x, int y, float below) {
                            const Colour grass = Scale(Lerp(g, Hex(0x4E7A38), 0.4f),
                                                       Grain(x, y, 0.1f));
                            // Back from a share of the slope to pixels, so that the pebble margin
                            // keeps one width however deep the shore is. It fades into grass
                            // across that width.
                            const float edge = below * amp;
                            return edge < H_ * 0.008f
                                       ? Lerp(Hex(0xA89C88), grass, edge / (H_ * 0.008f))
                                       : grass;
                        });
                c_.SetLayer(Canvas::kPaint);
                break;
            }
            case Setting::River:
                Fields(horizon_, g);
                RiverBed();
                break;
            default:
                Fields(horizon_, g);
                // The valley is laid over the fields and replaces them from its rim down; the
                // landmark later stands its piers on it.
                if (req_.scene == Scene::Viaduct) Valley();
                break;
        }
        const Scene sc = req_.scene;
        // Adds slopes in the foreground for open landscapes. A mountain railway is left out
        // because its landmark brings a whole mountain of its own, and the slopes' colour follows
        // the setting, not the season, which NearHills adds.
        if (sc == Scene::Hills || sc == Scene::Moor || sc == Scene::Mountain ||
            StoneRing() || sc == Scene::Forest || sc == Scene::Cave ||
            (setting_ == Setting::Mountain && sc != Scene::Railway)) {
            NearHills(setting_ == Setting::Moor       ? Hex(0x958656)
                      : setting_ == Setting::Mountain ? Hex(0x66783E)
                                                      : Hex(0x5E8E3E),
                      sc == Scene::Hills ? 3 : 2);
        }
    }

    // Rolling slopes between the horizon and the viewer, each nearer one darker and richer.
    void NearHills(Colour land, int layers) {
        // Two layers sit at t = 0.2 and 0.53 of the foreground, three at 0.15, 0.4 and 0.65. Each
        // is filled down to the bottom edge and then covered by the next, so the order must run
        // from far to near. The haze, 0.3 - 0.5 t, is gone from t = 0.6 on.
        for (int k = 0; k < layers; ++k) {
            const float t = (static_cast<float>(k) + 0.6f) / static_cast<float>(layers + 1);
            const float baseY = horizon_ + (H_ - horizon_) * t * 0.7f;
            const float amp = (H_ - horizon_) * (0.12f + 0.1f * t) *
                              (req_.scene == Scene::Hills ? 1.5f : 1.f);
            const std::uint32_t salt = 1200u + static_cast<std::uint32_t>(k) * 13u;
            const Colour col = Seasonal(land);
            auto top = [&](float x) {
                return baseY - amp * Profile(x, H_ * (0.8f - 0.2f * t), 4, salt);
            };
            c_.SetLayer(Canvas::kLand);
            Terrain(top, H_, amp, std::max(0.f, 0.3f - t * 0.5f), [&](int x, int y, float below) {
                Colour c = Scale(col, 1.04f - 0.12f * std::min(1.f, below));
                if (setting_ == Setting::Moor) {
                    // Heather in patches, purple late in summer, bracken brown in autumn.
                    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
                    // Two scales of the same texture: the coarse one says where heather grows, the
                    // fine one makes it uneven. The heather's colour is given for each season
                    // directly and not passed through Seasonal, which is meant for greens.
                    const float n = Soft(fx, fy, H_ * 0.05f, H_ * 0.018f, salt);
                    const float fine = Soft(fx, fy, H_ * 0.012f, H_ * 0.006f, salt + 3);
                    const Colour heather = mood_.season == Season::Autumn   ? Hex(0xA0603A)
                                           : mood_.season == Season::Summer ? Hex(0x8A5E7E)
                                                                            : Hex(0x6E5A4E);
                    c = Lerp(c, heather, SmoothStep(0.45f, 0.7f, n) * 0.4f);
                    c = Scale(c, 0.9f + 0.2f * fine);
                } else if (below > 0.05f && std::fmod(static_cast<float>(x) + below * H_ * 0.3f,
                                                      H_ * 0.22f) < 1.6f) {
                    c = Scale(c, 0.8f);  // a stone wall running down the slope
                }
                return Scale(c, Grain(x, y, 0.1f));
            }, Relief{4.f, 0.24f, 0.f});
            c_.SetLayer(Canvas::kPaint);
        }
    }

    // Headlands across the water, and the land the viewer and the landmark stand on.
    void Headland(bool cliff) {
        // Three kinds of rock with odds of 0.4, 0.3 and 0.3: the second draw is made only if the
        // first fails. The far headlands and the near cliff use the same one, as one coast would.
        const Colour face = rng_.Chance(0.4f)   ? Hex(0xE8E4D6)
                            : rng_.Chance(0.5f) ? Hex(0xA8674E)
                                                : Hex(0x7D7468);
        const Colour grass = Hex(0x6A9446);
        const bool landmarkOnLand = !OnWaterScene(req_.scene);
        // Distant headlands: cliffs rising from the sea line on part of the horizon.
        const float foot = horizon_ + H_ * 0.012f;
        // Land stands where the noise is above one half; elsewhere H_ + 1 lies below the bottom
        // given to Terrain, so the column stays sea. The headland's height grows from nothing at
        // such a crossing, which slopes its ends down to the water.
        auto far = [&](float x) {
            const float land =
                Profile(x, req_.panorama ? W_ * 0.3f : W_ * 0.6f, 3, 601) * 2.2f - 1.1f;
            return land <= 0.f ? H_ + 1.f : horizon_ - H_ * 0.09f * std::min(1.f, land);
        };
        c_.SetLayer(Canvas::kLand);
        Terrain(far, foot, H_ * 0.09f, 0.45f, [&](int x, int y, float below) {
            if (below * H_ * 0.09f < H_ * 0.008f) return Seasonal(grass);
            const float n = Tex(static_cast<float>(x), static_cast<float>(y), H_ * 0.01f,
                                H_ * 0.03f, 613);
            return Scale(face, 0.8f + 0.3f * n);
        });
        c_.SetLayer(Canvas::kPaint);
        // For boats, beaches, harbours and the like the sea or the sand reaches the viewer, so the
        // near land is left out. The draws below are then not made either.
        if (!landmarkOnLand) return;
        // Near land: a grassy top that ends in a cliff edge or a green slope towards the sea.
        const float top0 = LandmarkBase() - unit_ * 0.12f;
        const bool fromLeft = rng_.Chance(0.5f);
        // The near land's edge. In a panorama it falls on both sides of the landmark, with an
        // uneven outline; in a still it is level on one side and falls on the other, chosen by
        // fromLeft. At d = 0.5 it has come 0.375 of the way to the bottom, at about 0.82 it gets
        // there, and the cap of 1.2 puts it just out of sight.
        auto near = [&](float x) {
            float d;
            if (req_.panorama) {
                d = std::fabs(x - landmarkX_);
                d = std::min(d, W_ - d) / (W_ * 0.18f);
                d = std::max(0.f, d - 0.4f * Profile(x, W_ * 0.25f, 2, 621));
            } else {
                d = std::max(0.f, (fromLeft ? x - landmarkX_ : landmarkX_ - x) / W_ * 1.6f);
            }
            return top0 + (H_ - top0) * std::min(1.2f, d * d * 1.5f);
        };
        const float edge = cliff ? H_ * 0.06f : H_ * 0.015f;
        const float amp = H_ - top0;
        c_.SetLayer(Canvas::kLand);
        Terrain(near, H_, amp, 0.f, [&](int x, int y, float depth) {
            const float below = depth * amp;
            Colour c =
                Scale(Seasonal(grass),
                      Grain(x, y, 0.15f) *
                          (0.98f + 0.12f * (static_cast<float>(y) - top0) / (H_ - top0)));
            if (below < edge) {
                const float n = Tex(static_cast<float>(x), static_cast<float>(y), H_ * 0.01f,
                                    H_ * 0.02f, 614);
                const Colour rock = Scale(cliff ? face : Scale(grass, 0.8f), 0.8f + 0.3f * n);
                // A thin strip of turf at the very edge, and rock, or on a gentle coast darker
                // grass, from there to the depth of edge. Below that the slope is grass again.
                c = below < H_ * 0.006f ? Scale(Seasonal(grass), 1.1f) : rock;
            }
            return c;
        });
        c_.SetLayer(Canvas::kPaint);
    }

    // Beach in front of the water, drawn flat with Columns because sand this near has no ridge to
    // shade. The first three percent of the height under the water's edge run from foam to wet
    // sand; the noise of the line has the place's seed, its level the view's.
    void Shore() {
        const Colour sand = Hex(0xE2CFA0);
        const float top = horizon_ + (H_ - horizon_) * rng_.Range(0.45f, 0.6f);
        auto line = [&](float x) { return top + H_ * 0.04f * Profile(x, H_ * 0.6f, 3, 701); };
        c_.SetLayer(Canvas::kLand);
        Columns(line, H_, [&](int x, int y) {
            const float below = static_cast<float>(y) - line(static_cast<float>(x));
            Colour col = below < H_ * 0.03f
                             ? Lerp(Hex(0xF4F4EE), Hex(0xB8A680), below / (H_ * 0.03f))
                             : sand;
            return Scale(col, Grain(x, y, 0.1f));
        });
        c_.SetLayer(Canvas::kPaint);
    }

    void RiverBed() {
        // A river winding from the foreground to the horizon.
        const float mid = req_.panorama ? landmarkX_ : W_ * rng_.Range(0.35f, 0.65f);
        // The banks are built as two lines from the horizon down, then joined into one outline by
        // going back up the right one. The winding grows with t, so the river leaves the horizon
        // at mid exactly; its half-width runs from 0.01 to 0.23 of the height.
        const int n = 40;
        std::vector<Pt> left, right;
        for (int i = 0; i <= n; ++i) {
            const float t = static_cast<float>(i) / n;  // 0 at the horizon, 1 at the bottom
            const float y = horizon_ + (H_ - horizon_) * t;
            const float wander = std::sin(t * 5.f + static_cast<float>(seed_ % 7)) * H_ * 0.25f * t;
            const float half = H_ * (0.01f + 0.22f * t * t);
            left.push_back({mid + wander - half, y});
            right.push_back({mid + wander + half, y});
        }
        std::vector<Pt> poly = left;
        poly.insert(poly.end(), right.rbegin(), right.rend());
        const Colour far = Lerp(mood_.horizon, Hex(0x6A9AC0), 0.4f), near = Hex(0x3C7296);
        // The sky above mirrored in the river, fainter towards the viewer.
        c_.SetLayer(Canvas::kWater);
        c_.FillPolygon(poly.data(), static_cast<int>(poly.size()), [&](int x, int y) {
            const float t = (static_cast<float>(y) - horizon_) / (H_ - horizon_);
            // Mirrors about the horizon and then halves the distance to it, as if seen at a low
            // angle: with the horizon at 200, row 260 first gives 139 and then samples row 169. It
            // stays above the horizon, so the river does not mirror itself.
            const float up = std::max(0.f, 2.f * horizon_ - static_cast<float>(y) - 1.f);
            const Colour seen = c_.Get(x, static_cast<int>(up * 0.5f + horizon_ * 0.5f));
            return Scale(Lerp(Lerp(far, near, t), seen, 0.5f * (1.f - 0.6f * t)),
                         Grain(x, y, 0.06f));
        });
        c_.SetLayer(Canvas::kPaint);
    }

    // The row on which the landmark stands. It takes no random draw and changes nothing, because
    // Headland, the valley and Run call it separately and must get the same answer. Scenes made of
    // landscape stand a little higher or lower than buildings, and a boat's row depends on whether
    // it is on a lake.
    float LandmarkBase() const {
        switch (req_.scene) {
            case Scene::Cliffs:
            case Scene::Beach:
            case Scene::Cave:
            case Scene::Mountain:
            case Scene::Moor:
            case Scene::Hills:
            case Scene::River:
            case Scene::Forest:
                return horizon_ + (H_ - horizon_) * 0.35f;
            case Scene::Lake:  // on the near shore, clear of the water's edge
                return std::max(ShoreLine(landmarkX_), shoreAt_) + H_ * 0.03f;
            case Scene::Ship:
            case Scene::Ferry:
            case Scene::Boats:
                // Halfway from the horizon to the shore, measured to whichever is higher in the
                // picture, the waving line or its level, so that the boat stays on open water. On
                // the sea the next line applies.
                if (setting_ == Setting::Water)  // afloat, short of the near shore
                    return horizon_ + (std::min(ShoreLine(landmarkX_), shoreAt_) - horizon_) * 0.5f;
                return horizon_ + (H_ - horizon_) * (req_.panorama ? 0.3f : 0.38f);
            case Scene::Bridge:
            case Scene::Viaduct:
                return horizon_ + (H_ - horizon_) * 0.45f;
            default:
                return horizon_ + (H_ - horizon_) * (req_.panorama ? 0.32f : 0.42f);
        }
    }

    // ---- small things ----------------------------------------------------------------

    bool StoneRing() const {
        return req_.scene == Scene::Stones || req_.scene == Scene::Trilithons;
    }

    // Landmarks that stand in the sea or on a quay over it.
    static bool Floats(Scene scene) {
        // Such landmarks get no footing from Run. The list matches OnWaterScene except for Lake,
        // and a new water scene has to be considered for both.
        return scene == Scene::Ship || scene == Scene::Ferry || scene == Scene::Boats ||
               scene == Scene::Pier ||
               scene == Scene::Harbour || scene == Scene::Island || scene == Scene::Beach;
    }

    // Whether the ground a thing would stand on, or just around it, is water.
    bool OnWater(float x, float base) const {
        // Looks at the layer marks, not at colours, at the point and six pixels to either side.
        // Places beyond the edge are taken round the circle in a panorama and passed over in a
        // still; the row is held inside the picture. It is meaningful only after Ground has set
        // the marks.
        const auto& layers = c_.Layers();
        const int y = std::clamp(static_cast<int>(base), 0, c_.Height() - 1);
        for (int dx : {-6, 0, 6}) {
            int xi = static_cast<int>(x) + dx;
            if (c_.Wraps()) xi = (xi % c_.Width() + c_.Width()) % c_.Width();
            if (xi < 0 || xi >= c_.Width()) continue;
            if (layers[static_cast<std::size_t>(y) * c_.Width() + xi] == Canvas::kWater)
                return true;
        }
        return false;
    }

    // Records a point where something meets the ground, in whole pixels, for the picture's result.
    // The drawing helpers call it themselves, so a caller of Tree or House need not.
    void Stand(float x, float base) {
        footings_.push_back({static_cast<int>(std::floor(x)), static_cast<int>(std::floor(base))});
    }

    // A soft shadow on the ground, thrown away from the sun.
    void GroundShadow(float x, float base, float w) {
        // Faint light throws no visible shadow. Otherwise it gets longer as the sun sinks: for w =
        // 20 and the sun at 16 degrees it reaches 20 * (0.3 + 0.5) = 16 pixels, at 4 degrees 46.
        // Callers draw it before the thing itself, which then covers the near end.
        if (mood_.direct < 0.3f) return;
        const float away = (lightFromLeft_ ? 1.f : -1.f) * w * (0.3f + 8.f / mood_.sunElevation);
        c_.FillEllipse(x + away * 0.5f, base, w * 0.5f + std::fabs(away) * 0.5f, w * 0.12f,
                       Hex(0x1A2418), 0.28f * mood_.direct);
    }

    // x is the trunk's middle and base its foot; h is a nominal height, and a conifer's tip
    // reaches 1.2 h. A broadleaved crown takes four draws for each of its five blobs and a conifer
    // none, so the kind of tree changes what the view's source gives next.
    void Tree(float x, float base, float h, bool conifer) {
        Stand(x, base);
        const Colour trunk = Hex(0x5A4030);
        Colour leaf =
            Lerp(Hex(conifer ? 0x2F5A35 : 0x3E7A32), Hex(0x7A9A40), rng_.Range(0.f, 0.35f));
        // The season changes broadleaved trees; conifers stay green through the year.
        if (!conifer) leaf = Leaves(leaf);
        GroundShadow(x, base, h * 0.5f);
        c_.FillRect(x - h * 0.04f, base - h * 0.4f, x + h * 0.04f, base, trunk);
        const float sun = lightFromLeft_ ? -1.f : 1.f;
        if (conifer) {
            for (int k = 0; k < 3; ++k) {
                // Three tiers from the bottom up, each narrower than the one below and overlapping
                // it, the upper ones a little brighter.
                const float y0 = base - h * (0.25f + 0.25f * k), w = h * (0.32f - 0.08f * k);
                const Pt p[3] = {{x - w, y0}, {x, y0 - h * 0.45f}, {x + w, y0}};
                c_.FillPolygon(p, 3, [&](int px, int) {
                    // The sunny side turns into the shaded one over a few columns, not at
                    // one: a hard split reads as a seam down the picture.
                    const float lit =
                        SmoothStep(-2.f, 2.f, (static_cast<float>(px) + 0.5f - x) * sun);
                    return Scale(leaf, (0.9f + 0.1f * k) * (1.f - 0.1f * mood_.direct +
                                                            0.35f * mood_.direct * lit));
                });
            }
        } else {
            for (int k = 0; k < 5; ++k) {
                // Blobs of different size and shade around the top of the trunk; each is followed
                // at once by its highlight on the sun's side, so a later blob may cover an earlier
                // highlight and the crown looks deep.
                const float ox = rng_.Range(-0.22f, 0.22f) * h, oy = rng_.Range(-0.75f, -0.5f) * h;
                const float r = h * rng_.Range(0.2f, 0.3f);
                const Colour c = Scale(leaf, rng_.Range(0.8f, 1.f));
                c_.FillEllipse(x + ox, base + oy, r, r * 0.9f, c);
                // The side towards the sun catches the light.
                c_.FillEllipse(x + ox + sun * r * 0.3f, base + oy - r * 0.25f, r * 0.6f, r * 0.5f,
                               Scale(c, 1.3f), 0.6f * mood_.direct);
            }
        }
    }

    // x is the middle, base the ground line and h the height of the wall; the roof adds 0.55 h.
    // The width is drawn here, 1.1 to 1.7 times h. The colours are used as given, without the
    // day's light, so callers choose them hazed or plain.
    void House(float x, float base, float h, Colour wall, Colour roof) {
        Stand(x, base);
        const float w = h * rng_.Range(1.1f, 1.7f);
        GroundShadow(x, base, w);
        c_.FillRect(x - w / 2, base - h, x + w / 2, base, wall);
        const Pt r[3] = {{x - w / 2 - h * 0.08f, base - h},
                         {x, base - h - h * 0.55f},
                         {x + w / 2 + h * 0.08f, base - h}};
        c_.FillPolygon(r, 3, [&](int, int) { return roof; });
        c_.FillRect(x - h * 0.1f, base - h * 0.45f, x + h * 0.1f, base, Hex(0x4A3A30));
        c_.FillRect(x - w * 0.38f, base - h * 0.8f, x - w * 0.22f, base - h * 0.55f, style_.window);
        c_.FillRect(x + w * 0.22f, base - h * 0.8f, x + w * 0.38f, base - h * 0.55f, style_.window);
    }

    // s is half the boat's length and y its waterline; the mast reaches 1.6 s above it. Half the
    // hulls are white and the rest take the place's accent colour, and six in ten carry a sail. No
    // reflection is added, which suits boats this small.
    void Boat(float x, float y, float s) {
        const Colour hull = rng_.Chance(0.5f) ? Hex(0xF0F0EA) : style_.accent;
        const Pt p[4] = {
            {x - s, y - s * 0.3f}, {x + s, y - s * 0.3f}, {x + s * 0.7f, y}, {x - s * 0.7f, y}};
        c_.FillPolygon(p, 4, [&](int, int) { return hull; });
        c_.Line(x, y - s * 0.3f, x, y - s * 1.6f, s * 0.06f, Hex(0x5A4A3A));
        if (rng_.Chance(0.6f)) {
            const Pt sail[3] = {{x + s * 0.05f, y - s * 1.5f},
                                {x + s * 0.75f, y - s * 0.4f},
                                {x + s * 0.05f, y - s * 0.4f}};
            c_.FillPolygon(sail, 3, [&](int, int) { return Hex(0xFAF8F0); });
        }
    }

    // Fills the surroundings with small things, keeping them away from the landmark by clear,
    // wider round a stone ring. Numbers grow with the picture: a still counts as two units, a
    // panorama as many as half its height fits into its width. It runs before the landmark, which
    // therefore stands in front of whatever comes near.
    void Scatter() {
        const float per = req_.panorama ? W_ / (H_ * 0.5f) : 2.f;
        const float clear = unit_ * (StoneRing() ? 1.7f : 0.9f);
        auto away = [&](float x) {
            float d = std::fabs(x - landmarkX_);
            // Distance the shorter way round, so a landmark near the seam is kept free on both
            // sides of it.
            if (req_.panorama) d = std::min(d, W_ - d);
            return d > clear;
        };
        switch (setting_) {
            case Setting::Water: {
                // Trees and a few houses along the near shore, never in the lake.
                const int trees = static_cast<int>(per * rng_.Range(2.f, 4.f));
                for (int i = 0; i < trees; ++i) {
                    const float x = rng_.Range(0, W_);
                    // The lowest of three points on the shoreline, so that a tree's foot is on
                    // land even where the shore curves under it. Adding a share of what is left
                    // below then spreads the trees up to a fifth of the way to the viewer.
                    const float shore = std::max(ShoreLine(x - H_ * 0.03f),
                                                 std::max(ShoreLine(x), ShoreLine(x + H_ * 0.03f)));
                    const float t = rng_.Range(0.02f, 0.2f);
                    const float base = shore + H_ * 0.015f + (H_ - shore) * t;
                    const bool conifer = rng_.Chance(0.4f);
                    if (away(x)) Tree(x, base, H_ * (0.08f + t * 0.4f), conifer);
                }
                break;
            }
            case Setting::Rural:
            case Setting::River: {
                const int trees = static_cast<int>(per * rng_.Range(2.f, 5.f));
                for (int i = 0; i < trees; ++i) {
                    const float x = rng_.Range(0, W_);
                    if (!away(x)) continue;
                    // One number gives both the depth and the size: at t = 0.02 a tree is 0.037 of
                    // the height tall, at 0.3 it is 0.135, so nearer trees are larger.
                    const float t = rng_.Range(0.02f, 0.3f);
                    const float base = horizon_ + (H_ - horizon_) * t;
                    const bool conifer = rng_.Chance(0.3f);
                    // The river winds through the ground at places not known here; the layer marks
                    // keep trees and, below, houses out of it.
                    if (!OnWater(x, base)) Tree(x, base, H_ * (0.03f + t * 0.35f), conifer);
                }
                // A village scene draws its houses itself, and a stone ring stands in empty
                // country. In both cases the draw for the number is skipped.
                const int houses = req_.scene == Scene::Village || StoneRing()
                                       ? 0
                                       : static_cast<int>(per * rng_.Range(0.f, 1.5f));
                for (int i = 0; i < houses; ++i) {
                    const float x = rng_.Range(0, W_);
                    const float base = horizon_ + (H_ - horizon_) * rng_.Range(0.03f, 0.1f);
                    if (!away(x) || OnWater(x, base)) continue;
                    House(x, base, H_ * 0.025f, Hazed(Hex(0xE8E0D0), 0.3f),
                          Hazed(style_.roof, 0.3f));
                }
                break;
            }
            case Setting::Coast: {
                const int boats = static_cast<int>(per * rng_.Range(0.5f, 2.f));
                for (int i = 0; i < boats; ++i) {
                    const float t = rng_.Range(0.03f, 0.25f);
                    const float x = rng_.Range(0, W_);
                    // Tells water by its colour: a place less blue than green is taken for land,
                    // such as a grassy headland or sand, and gets no boat. It is sampled at the
                    // point where the boat would float.
                    if (c_.Get(static_cast<int>(x),
                               static_cast<int>(horizon_ + (H_ - horizon_) * t))
                            .b < c_.Get(static_cast<int>(x),
                                        static_cast<int>(horizon_ + (H_ - horizon_) * t))
                                     .g) {
                        continue;  // not on the water
                    }
                    Boat(x, horizon_ + (H_ - horizon_) * t, H_ * (0.01f + t * 0.08f));
                }
                break;
            }
            case Setting::Urban: {
                const int trees = static_cast<int>(per * rng_.Range(1.f, 3.f));
                for (int i = 0; i < trees; ++i) {
                    const float x = rng_.Range(0, W_);
                    if (away(x))
                        Tree(x, horizon_ + (H_ - horizon_) * rng_.Range(0.05f, 0.2f), H_ * 0.08f,
                             false);
                }
                break;
            }
            default:
                break;
        }
    }

    // More of the place around a panorama's circle: smaller buildings and trees.
    void Secondary() {
        // Spreads two to four things over the half of the circle away from the landmark: with four
        // they start at 0.25, 0.375, 0.5 and 0.625 of the width from it, each moved by up to 50
        // pixels. The column may pass the right edge and relies on the canvas's wrapping.
        const int count = rng_.Int(2, 4);
        for (int i = 0; i < count; ++i) {
            const float x = landmarkX_ + W_ * (0.25f + 0.5f * static_cast<float>(i) / count) +
                            rng_.Range(-50.f, 50.f);
            float base = horizon_ + (H_ - horizon_) * rng_.Range(0.12f, 0.22f);
            // Keeps trees and houses on the near side of the lake's shore at their own column, not
            // on the water.
            if (setting_ == Setting::Water) base = std::max(base, ShoreLine(x) + H_ * 0.04f);
            switch (setting_) {
                case Setting::Coast:
                    if (rng_.Chance(0.5f)) Boat(x, horizon_ + (H_ - horizon_) * 0.2f, H_ * 0.03f);
                    break;
                case Setting::Urban:
                    Building(x, base, unit_ * 0.5f, 4);
                    break;
                case Setting::Mountain:
                case Setting::Moor:
                    Tree(x, base, H_ * 0.1f, true);
                    break;
                default:
                    // Rivers can reach this far round; a thing that would stand in water is
                    // dropped and not moved, so fewer than count may appear.
                    if (OnWater(x, base)) break;
                    if (rng_.Chance(0.5f)) {
                        House(x, base, H_ * 0.05f, Hex(0xEDE6D6), style_.roof);
                    } else {
                        Tree(x, base, H_ * 0.14f, rng_.Chance(0.3f));
                    }
                    break;
            }
        }
    }

    // A fringe of uneven blades, 0.02 to 0.07 of the height, over whatever lies along the bottom
    // edge. It is skipped where the foreground is sea, sand, cliff or paving. It comes after the
    // landmark so that it can cover the foot of near slopes.
    void Foreground() {
        if (setting_ == Setting::Coast || setting_ == Setting::Urban) return;
        // Tall grass along the bottom edge.
        const Colour g = setting_ == Setting::Moor ? Hex(0x6A4E58) : Hex(0x4C7A34);
        Columns([&](float x) { return H_ - H_ * (0.02f + 0.05f * Profile(x, H_ * 0.05f, 3, 801)); },
                H_, [&](int x, int y) { return Scale(g, Grain(x, y, 0.3f)); });
    }

    // The place name in the bottom-left corner: white lettering with a soft dark shadow
    // on a translucent band, so that it reads on any picture.
    void Label() {
        TextMask mask;
        // If the text cannot be set in the proper lettering, the name is drawn with the small
        // built-in font, so a still gets its label either way.
        if (!SetText(req_.label, 17, mask)) {
            BitmapLabel();
            return;
        }
        const int x0 = 9, y0 = c_.Height() - 9 - mask.height;
        c_.FillRect(static_cast<float>(x0 - 5), static_cast<float>(y0 - 2),
                    static_cast<float>(x0 + mask.width + 4),
                    static_cast<float>(y0 + mask.height + 2), Hex(0x101820), 0.4f);
        // Two passes over one mask: first black, moved by a pixel to the right and down at 0.55,
        // then white in place. The mask's coverage scales the strength, which keeps the edges of
        // the letters smooth.
        for (const auto& [dx, ink, strength] :
             {std::tuple{1, Hex(0x000000), 0.55f}, std::tuple{0, Hex(0xFFFFFF), 1.f}}) {
            for (int y = 0; y < mask.height; ++y)
                for (int x = 0; x < mask.width; ++x) {
                    const std::uint8_t a = mask.cover[static_cast<std::size_t>(y * mask.width + x)];
                    if (a != 0)
                        c_.Blend(x0 + x + dx, y0 + y + dx, ink,
                                 strength * static_cast<float>(a) / 255.f);
                }
        }
    }

    // The same band, shadow and white letters as Label, made of square font pixels at twice their
    // size: the glyphs are 2 * 8 = 16 pixels high and end eight above the bottom edge.
    void BitmapLabel() {
        const int scale = 2;
        const std::string& text = req_.label;
        const int w = TextWidth(text, scale);
        const int x0 = 8, y0 = c_.Height() - 8 - kGlyphHeight * scale;
        c_.FillRect(static_cast<float>(x0 - 4), static_cast<float>(y0 - 3),
                    static_cast<float>(x0 + w + 4),
                    static_cast<float>(y0 + kGlyphHeight * scale + 2), Hex(0x101820), 0.45f);
        DrawText(text, x0 + 1, y0 + 1, scale,
                 [&](int x, int y) { c_.Blend(x, y, Hex(0x000000), 0.6f); });
        DrawText(text, x0, y0, scale, [&](int x, int y) { c_.Blend(x, y, Hex(0xFFFFFF), 1.f); });
    }

    // ---- building blocks -------------------------------------------------------------

    Colour Lit(Colour c) const { return Scale(c, mood_.light); }
    // The side turned from the sun: 68 percent of what Lit gives. Both follow the day's brightness
    // but not direct, so buildings keep some modelling under a grey sky.
    Colour Shade(Colour c) const { return Scale(c, mood_.light * 0.68f); }

    // A box: a lit front and a narrow side face in shadow.
    void Box(float x0, float x1, float top, float base, Colour c) {
        // The side face is added outside x0..x1, on the side away from the sun: a box 100 wide
        // grows by 12 pixels there, its far edge raised by 4.8. Boxes set next to each other
        // therefore overlap, and the one drawn later covers the side of the one before.
        const float d = (x1 - x0) * 0.12f;
        const float dir = lightFromLeft_ ? 1.f : -1.f;
        const float sx = dir > 0 ? x1 : x0;
        const Pt side[4] = {
            {sx, base}, {sx, top}, {sx + dir * d, top - d * 0.4f}, {sx + dir * d, base - d * 0.4f}};
        c_.FillPolygon(side, 4, [&](int, int) { return Shade(c); });
        c_.FillPolygon(std::vector<Pt>{{x0, top}, {x1, top}, {x1, base}, {x0, base}}, Lit(c));
    }

    // Divides the rectangle into cols by rows cells and puts a window into the middle of each: in
    // a cell 20 wide it runs from 6 to 14, and it takes half the cell's height. An arched one
    // starts lower by half its width and gets a rounded head there, so the overall height is the
    // same. cols and rows must be at least 1.
    void Windows(float x0, float x1, float top, float base, int cols, int rows, bool arched,
                 Colour c) {
        const float cw = (x1 - x0) / static_cast<float>(cols),
                    rh = (base - top) / static_cast<float>(rows);
        for (int r = 0; r < rows; ++r)
            for (int k = 0; k < cols; ++k) {
                const float wx = x0 + cw * (k + 0.3f), wy = top + rh * (r + 0.25f);
                const float ww = cw * 0.4f, wh = rh * 0.5f;
                c_.FillRect(wx, wy + (arched ? ww * 0.5f : 0.f), wx + ww, wy + wh, c);
                if (arched) c_.FillEllipse(wx + ww / 2, wy + ww * 0.5f, ww / 2, ww * 0.5f, c);
            }
    }

    // Merlons and gaps of equal width, beginning and ending with a merlon, hence 2n - 1 parts. A
    // wall 30 wide with size 3 gets n = 5 and parts of 30 / 9 = 3.3. size guides the width and is
    // the exact height. The half pixel at the foot closes the seam to the wall.
    void Battlements(float x0, float x1, float top, float size, Colour c) {
        const int n = std::max(2, static_cast<int>((x1 - x0) / (size * 2.f)));
        const float step = (x1 - x0) / (n * 2 - 1);
        for (int i = 0; i < n; ++i)
            c_.FillRect(x0 + step * 2 * i, top - size, x0 + step * (2 * i + 1), top + 0.5f, Lit(c));
    }

    // A flat triangle in the colour given; callers apply Lit or Shade themselves if they want the
    // day's light. It dips half a pixel into the wall so that no line of background shows between
    // them.
    void Gable(float x0, float x1, float top, float height, Colour c) {
        const Pt p[3] = {{x0, top + 0.5f}, {(x0 + x1) / 2, top - height}, {x1, top + 0.5f}};
        c_.FillPolygon(p, 3, [&](int, int) { return c; });
    }

    // A pointed roof whose halves differ in light. The comparison is true on the left half when
    // the light comes from the left, and on the right half when it comes from the right, so one
    // expression serves both cases; the lighthouse and the sails use it too.
    void Spire(float cx, float top, float w, float h, Colour c) {
        const Pt p[3] = {{cx - w / 2, top + 0.5f}, {cx, top - h}, {cx + w / 2, top + 0.5f}};
        c_.FillPolygon(p, 3, [&](int x, int) {
            return (static_cast<float>(x) < cx) == lightFromLeft_ ? Lit(c) : Shade(c);
        });
    }

    void Flag(float x, float top, float s) {
        c_.Line(x, top, x, top - s, s * 0.05f, Hex(0x3A3A3A));
        const Pt f[3] = {{x, top - s}, {x + s * 0.55f, top - s * 0.85f}, {x, top - s * 0.7f}};
        c_.FillPolygon(f, 3, [&](int, int) { return style_.accent; });
    }

    // A shaft with arched windows, stacked about one for each width of height, that stop a fifth
    // above the ground to leave room for a door or a wall in front. cap 0 gives battlements, 1 a
    // spire of 0.6 of the height, any other value a low pointed roof measured by the width.
    void Tower(float cx, float base, float w, float h, Colour c, int cap) {
        Box(cx - w / 2, cx + w / 2, base - h, base, c);
        Windows(cx - w / 2, cx + w / 2, base - h, base - h * 0.2f, 1,
                std::max(1, static_cast<int>(h / w)), true, style_.window);
        switch (cap) {
            case 0:
                Battlements(cx - w / 2, cx + w / 2, base - h, w * 0.12f, c);
                break;
            case 1:
                Spire(cx, base - h, w * 1.05f, h * 0.6f, style_.roof);
                break;
            default:
                Spire(cx, base - h, w * 1.15f, w * 0.7f, style_.roof);
                break;
        }
    }

    // Samples what lies behind an opening before a wall covers it.
    Colour Behind(float x, float y) const {
        return c_.Get(static_cast<int>(x), static_cast<int>(y));
    }

    // A plain town building for the far side of a panorama. The number of window columns follows
    // from the height of a floor, so the windows stay about square in a wide or a narrow house;
    // floors must be above zero. Only half of the wall's colour, at most, departs from the place's
    // stone.
    void Building(float cx, float base, float h, int floors) {
        Stand(cx, base);
        const float w = h * rng_.Range(0.6f, 1.1f);
        const Colour wall = Lerp(style_.stone, Hex(0xC8C0B0), rng_.Unit() * 0.5f);
        Box(cx - w / 2, cx + w / 2, base - h, base, wall);
        Windows(cx - w / 2, cx + w / 2, base - h, base,
                std::max(2, static_cast<int>(w / (h / floors))), floors, false, style_.window);
    }

    // A knoll the landmark stands on: of rock with a grassy top (a crag), or all grass (a
    // hill), lit from the sun's side.
    void Crag(float cx, float base, float w, float h, bool rocky) {
        std::vector<Pt> outline;
        // The outline runs from the left foot over the top to the right foot and closes along the
        // ground. The feet lie 0.08 h under base, so that the knoll is bedded in the ground, and
        // the top is at base - h exactly, which Raise depends on.
        const int n = 28;
        for (int i = 0; i <= n; ++i) {
            const float t = static_cast<float>(i) / n;  // left foot to right foot
            const float x = cx - w / 2 + w * t;
            if (rocky) {
                // Grassy lower slopes, steep rock above, a flat top where the walls stand.
                const float rise = SmoothStep(0.f, 0.27f, std::min(t, 1.f - t));
                // Roughens the flanks and fades out as rise nears 1, so the top stays flat for the
                // walls. The two feet take no draw and no shift, or the crag would lift off the
                // ground at one side.
                const float jag = i == 0 || i == n ? 0.f : rng_.Range(-0.1f, 0.1f) * h;
                outline.push_back({x, base + h * 0.08f - h * 1.08f * std::pow(rise, 0.6f) +
                                          jag * (1.f - rise * rise)});
            } else {
                // A smooth swell with a broad top.
                const float rise = SmoothStep(0.f, 0.4f, std::min(t, 1.f - t));
                outline.push_back({x, base + h * 0.08f - h * 1.08f * rise});
            }
        }
        const Colour rock = Lerp(Hex(0x6E6660), style_.stone, 0.25f);
        const Colour grass = Seasonal(Hex(0x5E8E3E));
        const float sun = lightFromLeft_ ? -1.f : 1.f;
        c_.SetLayer(Canvas::kLand);
        c_.FillPolygon(outline.data(), static_cast<int>(outline.size()), [&](int x, int y) {
            const float fx = (static_cast<float>(x) - cx) / (w / 2);
            const float fy = (base - static_cast<float>(y)) / h;  // 0 foot .. 1 top
            const float n = Soft(static_cast<float>(x), static_cast<float>(y), h * 0.25f, h * 0.12f, 77);
            const float facing = fx * sun;  // towards the sun: positive
            if (!rocky) {
                // A grassy hill takes its light across its width, less so near the top, where the
                // ground is level and faces the sky.
                const float lit = 0.9f + 0.3f * mood_.direct * facing * SmoothStep(0.9f, 0.3f, fy) +
                                  0.12f * (n - 0.5f);
                return Scale(grass, mood_.light * lit * Grain(x, y, 0.1f));
            }
            float lit = 0.85f + 0.3f * mood_.direct * facing + 0.25f * (n - 0.5f);
            Colour c = Scale(rock, mood_.light * lit);
            if (fy > 0.9f) c = Lerp(c, grass, SmoothStep(0.9f, 1.f, fy));
            // Grass covers the lower part, up to somewhere between 0.25 and 0.55 of the height,
            // with noise breaking its edge; the strip added above it covers the last tenth under
            // the walls.
            const float slope = SmoothStep(0.55f, 0.25f, fy + 0.3f * (n - 0.5f));
            c = Lerp(c, Scale(grass, 0.9f + 0.2f * facing * mood_.direct), slope);
            return Scale(c, Grain(x, y, 0.12f));
        });
        c_.SetLayer(Canvas::kPaint);
    }

    // Lifts a building onto the crag or hill its view names; the new base.
    float Raise(float cx, float base, float u) {
        // Draws the knoll at once and returns its top, so it must be called before the building.
        // The number subtracted has to match the height given to Crag: 0.42 for both on a crag,
        // 0.32 on a hill. Other grounds draw nothing and keep the base.
        switch (req_.ground) {
            case Standing::Crag:
                Crag(cx, base, u * 3.4f, u * 0.42f, true);
                return base - u * 0.42f;
            case Standing::Hill:
                Crag(cx, base, u * 4.2f, u * 0.32f, false);
                return base - u * 0.32f;
            default:
                return base;
        }
    }

    void Mound(float cx, float base, float w) {
        c_.FillEllipse(cx, base + w * 0.05f, w * 0.7f, w * 0.12f, Scale(ground_, 0.85f));
    }

    // ---- landmarks -------------------------------------------------------------------

    void Landmark(Scene scene, float cx, float base, float u) {
        // Draws the subject around column cx on row base, with u as the measure for its parts. The
        // first switch lifts buildings onto their crag or hill; the second draws. Parts are
        // painted from back to front, and the random choices in them come from the view's source,
        // so two views of one castle may differ in its towers.
        const Colour stone = style_.stone;
        switch (scene) {  // buildings that may stand on a crag or a hill
            case Scene::Castle:
            case Scene::Ruin:
            case Scene::Abbey:
            case Scene::Cathedral:
            case Scene::Church:
            case Scene::Monument:
            case Scene::Column:
            case Scene::Tower:
            case Scene::Palace:
            case Scene::Village:
                base = Raise(cx, base, u);
                break;
            default:
                break;
        }
        switch (scene) {
            case Scene::Castle: {
                const float kw = u * 0.45f;
                // The long wall first, then the corner towers over its ends, then the keep in
                // front of all; the gate and its rounded head are painted into the keep.
                Box(cx - u * 0.75f, cx + u * 0.75f, base - u * 0.35f, base, Scale(stone, 0.95f));
                Battlements(cx - u * 0.75f, cx + u * 0.75f, base - u * 0.35f, u * 0.04f,
                            Scale(stone, 0.95f));
                for (float s : {-1.f, 1.f})
                    Tower(cx + s * u * 0.75f, base, u * 0.22f, u * 0.55f, stone,
                          rng_.Chance(0.7f) ? 0 : 2);
                Box(cx - kw / 2, cx + kw / 2, base - u * 0.75f, base, stone);
                Battlements(cx - kw / 2, cx + kw / 2, base - u * 0.75f, u * 0.05f, stone);
                Windows(cx - kw / 2, cx + kw / 2, base - u * 0.7f, base - u * 0.25f, 3, 3, true,
                        style_.window);
                c_.FillRect(cx - u * 0.06f, base - u * 0.16f, cx + u * 0.06f, base, Hex(0x2A2420));
                c_.FillEllipse(cx, base - u * 0.16f, u * 0.06f, u * 0.06f, Hex(0x2A2420));
                Flag(cx, base - u * 0.75f - u * 0.05f, u * 0.22f);
                break;
            }
            case Scene::Ruin:
            case Scene::Abbey: {
                const bool abbey = scene == Scene::Abbey;
                const float w = u * (abbey ? 1.6f : 1.2f);
                std::vector<Pt> wall;
                const int n = 14;
                for (int i = 0; i <= n; ++i) {
                    const float x = cx - w / 2 + w * i / n;
                    // In an abbey the wall is highest in the middle and falls to 0.7 of that at
                    // the ends; the broken edge is a random 0.45 to 0.85 of this height at each of
                    // the 15 points.
                    const float gable =
                        abbey ? (1.f - std::fabs(static_cast<float>(i) / n - 0.5f) * 0.6f) : 1.f;
                    wall.push_back({x, base - u * gable * rng_.Range(0.45f, 0.85f)});
                }
                wall.push_back({cx + w / 2, base});
                wall.push_back({cx - w / 2, base});
                // The colours seen through the windows have to be taken now, while the background
                // is still there; the wall is painted next and would hide it. Each opening is then
                // filled with its one sampled colour, which reads as a hole.
                std::vector<std::pair<Pt, Colour>> holes;
                const int openings = abbey ? 5 : 3;
                for (int i = 0; i < openings; ++i) {
                    const float hx = cx - w / 2 + w * (i + 0.5f) / openings;
                    const float hy = base - u * (abbey ? 0.32f : 0.25f);
                    holes.push_back({{hx, hy}, Behind(hx, hy - u * 0.1f)});
                }
                c_.FillPolygon(wall.data(), static_cast<int>(wall.size()), [&](int x, int y) {
                    return Scale(Lit(Scale(stone, 0.9f)), Grain(x, y, 0.18f));
                });
                for (auto& [p, col] : holes) {
                    const float hw = u * (abbey ? 0.08f : 0.07f), hh = u * (abbey ? 0.3f : 0.18f);
                    c_.FillRect(p.x - hw, p.y - hh * 0.5f, p.x + hw, p.y + hh * 0.5f, col);
                    const Pt arch[3] = {{p.x - hw, p.y - hh * 0.5f + 0.5f},
                                        {p.x, p.y - hh * 0.5f - hw * 1.6f},
                                        {p.x + hw, p.y - hh * 0.5f + 0.5f}};
                    if (abbey) {
                        c_.FillPolygon(arch, 3, [&](int, int) { return col; });
                    } else {
                        c_.FillEllipse(p.x, p.y - hh * 0.5f, hw, hw, col);
                    }
                }
                if (!abbey)
                    Tower(cx + w * 0.45f, base, u * 0.25f, u * 0.9f, Scale(stone, 0.85f), 0);
                break;
            }
            case Scene::Cathedral:
            case Scene::Church: {
                const bool big = scene == Scene::Cathedral;
                const float len = u * (big ? 1.7f : 1.0f), hh = u * (big ? 0.42f : 0.3f);
                // The nave reaches 0.35 of its length to the left of cx and 0.65 to the right,
                // since the main tower stands at its left end and balances it.
                const float nx0 = cx - len * 0.35f;
                Box(nx0, nx0 + len, base - hh, base, stone);
                const Pt roof[4] = {{nx0 - 1, base - hh},
                                    {nx0 + len * 0.06f, base - hh - hh * 0.45f},
                                    {nx0 + len * 0.94f, base - hh - hh * 0.45f},
                                    {nx0 + len + 1, base - hh}};
                c_.FillPolygon(roof, 4, [&](int, int) { return style_.roof; });
                // The bays of the nave; the end bay holds the round window instead.
                Windows(nx0, nx0 + len * 0.8f, base - hh * 0.85f, base - hh * 0.15f, big ? 7 : 3, 1,
                        true, style_.window);
                // Half of the cathedrals get a pair of towers at the front and one over the
                // middle; the others, and each parish church, a single one with a spire. The
                // chance is drawn for cathedrals alone, as the test stops at big.
                if (big && rng_.Chance(0.5f)) {
                    for (float s : {-0.1f, 0.1f})
                        Tower(nx0 + s * u, base, u * 0.2f, u * 0.75f, stone, 0);
                    Tower(nx0 + len * 0.6f, base - hh * 0.5f, u * 0.26f, u * 0.55f, stone,
                          rng_.Chance(0.5f) ? 1 : 0);
                } else {
                    Tower(nx0, base, u * (big ? 0.26f : 0.2f), u * (big ? 0.6f : 0.45f), stone, 1);
                }
                // The middle of the last fifth of the nave, which the row of windows above leaves
                // free: 0.9 of the length. The door is set below it on the same axis.
                const float rx = nx0 + len * 0.9f, ry = base - hh * 0.55f, rr = hh * 0.2f;
                c_.FillEllipse(rx, ry, rr * 1.12f, rr * 1.12f, Scale(stone, 0.85f));
                c_.FillEllipse(rx, ry, rr, rr, Hex(0x6A3040));
                for (int k = 0; k < 8; ++k) {  // its tracery
                    const float a = static_cast<float>(k) * kPi / 4.f;
                    c_.Line(rx, ry, rx + std::cos(a) * rr, ry + std::sin(a) * rr,
                            std::max(1.f, rr * 0.08f), Scale(stone, 0.85f));
                }
                c_.FillRect(rx - hh * 0.07f, base - hh * 0.22f, rx + hh * 0.07f, base, Hex(0x2A2420));
                break;
            }
            case Scene::Palace:
            case Scene::Hospital: {
                const float w = u * 2.0f, h = u * 0.45f;
                Box(cx - w / 2, cx + w / 2, base - h, base, stone);
                Windows(cx - w / 2, cx + w / 2, base - h, base, 14, 3, scene == Scene::Hospital,
                        style_.window);
                c_.FillRect(cx - w / 2, base - h - u * 0.03f, cx + w / 2, base - h, style_.trim);
                Portico(cx, base, u * 0.55f, u * 0.6f, 6);
                // A hospital has the dome in any case. The chance stands first so that it is drawn
                // for both scenes and the source moves on equally.
                if (rng_.Chance(0.5f) || scene == Scene::Hospital) {
                    c_.FillRect(cx - u * 0.08f, base - u * 0.95f, cx + u * 0.08f, base - u * 0.7f,
                                style_.trim);
                    c_.FillEllipse(cx, base - u * 0.95f, u * 0.1f, u * 0.12f, style_.roof);
                }
                for (int i = 0; i < 10; ++i)
                    c_.FillEllipse(cx - w * 0.6f + w * 1.2f * i / 9, base + u * 0.06f, u * 0.05f,
                                   u * 0.03f, Hex(0x3F6A30));
                break;
            }
            case Scene::Museum:
                Box(cx - u * 1.0f, cx + u * 1.0f, base - u * 0.45f, base, stone);
                Windows(cx - u, cx + u, base - u * 0.45f, base, 10, 2, true, style_.window);
                Portico(cx, base, u * 0.9f, u * 0.62f, 8);
                break;
            case Scene::Theatre: {
                Box(cx - u * 0.7f, cx + u * 0.7f, base - u * 0.6f, base, stone);
                Windows(cx - u * 0.7f, cx + u * 0.7f, base - u * 0.55f, base - u * 0.2f, 5, 2, true,
                        style_.window);
                c_.FillRect(cx - u * 0.6f, base - u * 0.2f, cx + u * 0.6f, base - u * 0.15f,
                            style_.accent);
                Gable(cx - u * 0.7f, cx + u * 0.7f, base - u * 0.6f, u * 0.2f, style_.roof);
                c_.FillEllipse(cx, base - u * 0.66f, u * 0.07f, u * 0.07f, style_.trim);
                break;
            }
            case Scene::Tower:
                TallTower(cx, base, u);
                break;
            case Scene::Monument:
                Monument(cx, base, u);
                break;
            case Scene::Lighthouse: {
                const float h = u * 1.05f, bw = u * 0.2f, tw = u * 0.13f;
                const bool striped = rng_.Chance(0.5f);
                const int bands = 6;
                for (int i = 0; i < bands; ++i) {
                    const float y0 = base - h * i / bands, y1 = base - h * (i + 1) / bands;
                    // The tower narrows in straight lines: with u = 100 it is 20 wide at the foot
                    // and 13 at the top, and the fourth of the six bands goes from 16.5 to 15.3.
                    // Neighbouring bands share their edge, so no step appears where the stripes
                    // change.
                    const float w0 = bw + (tw - bw) * i / bands,
                                w1 = bw + (tw - bw) * (i + 1) / bands;
                    const Colour c = striped && (i % 2 == 1) ? Hex(0xC0392B) : Hex(0xF4F2EC);
                    const Pt p[4] = {
                        {cx - w0 / 2, y0}, {cx + w0 / 2, y0}, {cx + w1 / 2, y1}, {cx - w1 / 2, y1}};
                    c_.FillPolygon(p, 4, [&](int x, int) {
                        return (static_cast<float>(x) < cx) == lightFromLeft_ ? Lit(c)
                                                                                   : Shade(c);
                    });
                }
                c_.FillRect(cx - tw * 0.7f, base - h - u * 0.02f, cx + tw * 0.7f,
                            base - h + u * 0.01f, Hex(0x2E2E2E));
                c_.FillRect(cx - tw * 0.45f, base - h - u * 0.12f, cx + tw * 0.45f,
                            base - h - u * 0.02f, Hex(0xFFF1A8));
                Spire(cx, base - h - u * 0.12f, tw * 1.1f, u * 0.08f, Hex(0x2E2E2E));
                c_.FillEllipse(cx, base - h - u * 0.07f, u * 0.25f, u * 0.06f, Hex(0xFFF6C8),
                               0.35f);
                c_.FillRect(cx - u * 0.22f, base - u * 0.1f, cx + u * 0.1f, base, Hex(0xF4F2EC));
                break;
            }
            case Scene::Bridge:
                BridgeOver(cx, base, u);
                break;
            case Scene::Viaduct:
                ViaductOverValley(cx, base, u, stone);
                break;
            case Scene::Railway:
                // The mountain line brings its own mountain and climbs it; elsewhere a train runs
                // on level track.
                if (req_.ground == Standing::Mountain) {
                    MountainRailway(cx, base, u);
                } else {
                    Train(cx, base, u);
                }
                break;
            case Scene::Funicular:
                Funicular(cx, base, u);
                break;
            case Scene::Tram:
                Tram(cx, base, u);
                break;
            case Scene::Cairn:
                Cairn(cx, base, u * 1.1f);
                break;
            case Scene::Ship:
            case Scene::Ferry:
                SailingShip(cx, base, u, scene == Scene::Ferry);
                break;
            case Scene::Boats:
                Launches(cx, base, u);
                break;
            case Scene::Column:
                Column(cx, base, u);
                break;
            case Scene::Glasshouse:
                Biomes(cx, base, u);
                break;
            case Scene::Pier: {
                const float deckY = base - u * 0.12f;
                const float x0 = cx - u * 1.4f, x1 = cx + u * 1.2f;
                // The piles go a little below the waterline given by base, so the deck appears to
                // stand in the sea. The pavilion is put at the right-hand, seaward end.
                for (float x = x0; x <= x1; x += u * 0.12f)
                    c_.Line(x, deckY, x, base + u * 0.08f, u * 0.02f, Hex(0x4A3A30));
                c_.FillRect(x0, deckY - u * 0.03f, x1, deckY, Hex(0x6A5040));
                Box(x1 - u * 0.5f, x1, deckY - u * 0.25f, deckY, Hex(0xF2EEE4));
                c_.FillEllipse(x1 - u * 0.25f, deckY - u * 0.25f, u * 0.12f, u * 0.12f,
                               style_.roof);
                Flag(x1 - u * 0.25f, deckY - u * 0.37f, u * 0.12f);
                break;
            }
            case Scene::Stones:
            case Scene::Trilithons:
                Stones(cx, base, u, scene == Scene::Trilithons);
                break;
            case Scene::Modern:
                Modern(cx, base, u);
                break;
            case Scene::Wheel:
                GreatWheel(cx, base, u);
                break;
            case Scene::Stadium: {
                // Painted in the order in which the parts cover each other: the bowl, the pitch
                // inside it, the markings, then the roof over the far stand, and the floodlights
                // last.
                c_.FillEllipse(cx, base, u * 1.3f, u * 0.28f, Hex(0xB8B8C0));
                c_.FillEllipse(cx, base + u * 0.02f, u * 1.0f, u * 0.17f, Hex(0x4E9A3A));
                for (int i = 0; i < 8; ++i)
                    c_.FillRect(cx - u * 0.8f + u * 0.22f * i, base + u * 0.0f,
                                cx - u * 0.8f + u * 0.22f * i + 1.5f, base + u * 0.04f,
                                Hex(0xF0F0F0));
                c_.FillEllipse(cx, base - u * 0.18f, u * 1.3f, u * 0.12f, Lit(Hex(0xD8D8DC)));
                for (float s : {-1.f, 1.f}) {
                    c_.Line(cx + s * u * 1.2f, base, cx + s * u * 1.25f, base - u * 0.6f,
                            u * 0.025f, Hex(0x707078));
                    c_.FillRect(cx + s * u * 1.25f - u * 0.07f, base - u * 0.66f,
                                cx + s * u * 1.25f + u * 0.07f, base - u * 0.6f, Hex(0xFFFBE0));
                }
                break;
            }
            case Scene::Industry: {
                Box(cx - u * 0.9f, cx + u * 0.9f, base - u * 0.45f, base, Hex(0xA65A42));
                Windows(cx - u * 0.9f, cx + u * 0.9f, base - u * 0.45f, base, 12, 4, false,
                        style_.window);
                for (float s : {-0.5f, 0.6f}) {
                    const float x = cx + s * u;
                    const Pt ch[4] = {{x - u * 0.06f, base - u * 0.4f},
                                      {x + u * 0.06f, base - u * 0.4f},
                                      {x + u * 0.04f, base - u * 1.05f},
                                      {x - u * 0.04f, base - u * 1.05f}};
                    c_.FillPolygon(ch, 4, [&](int, int) { return Lit(Hex(0x8E4A36)); });
                    // Each puff is further along, higher and larger than the last, at half
                    // strength, so they merge into one drifting plume.
                    for (int k = 0; k < 5; ++k)
                        c_.FillEllipse(x + u * 0.08f * k, base - u * (1.1f + 0.08f * k),
                                       u * (0.05f + 0.02f * k), u * (0.04f + 0.015f * k),
                                       Hex(0xDADADA), 0.5f);
                }
                break;
            }
            case Scene::Market: {
                // Houses close behind the stalls, drawn with the skyline's blocks at six times the
                // usual scale against u and hardly any haze.
                Skyline(base - u * 0.1f, u * 0.6f, 0.1f);
                for (int i = -3; i <= 3; ++i) {
                    const float x = cx + i * u * 0.32f;
                    c_.FillRect(x - u * 0.14f, base - u * 0.22f, x + u * 0.14f, base,
                                Hex(0x8A6A4A));
                    for (int k = 0; k < 4; ++k)
                        c_.FillRect(x - u * 0.16f + u * 0.08f * k, base - u * 0.32f,
                                    x - u * 0.16f + u * 0.08f * (k + 1), base - u * 0.22f,
                                    k % 2 ? Hex(0xF4F0E8) : style_.accent);
                    for (int k = 0; k < 3; ++k)
                        c_.FillEllipse(x - u * 0.08f + u * 0.08f * k, base - u * 0.18f, u * 0.03f,
                                       u * 0.03f, Hex(k == 1 ? 0xE67E22 : 0x7DAA3C));
                }
                break;
            }
            case Scene::Street:
            case Scene::City: {
                const bool city = scene == Scene::City;
                if (city) Skyline(base - u * 0.2f, u * 1.0f, 0.2f);
                const int n = city ? 8 : 7;
                // The row starts 1.6 u left of the landmark and grows to the right by each
                // building's random width. The widths average 0.375 u plus a small gap, so eight
                // buildings end near 1.6 u on the other side and seven somewhat earlier.
                float x = cx - u * 1.6f;
                for (int i = 0; i < n; ++i) {
                    const float w = u * rng_.Range(0.3f, 0.45f),
                                h = u * rng_.Range(0.5f, 0.8f) *
                                    (city && rng_.Chance(0.3f) ? 1.6f : 1.f);
                    const Colour wall =
                        Lerp(Hex(i % 2 ? 0xE6DCC8 : 0xD2B48C), style_.stone, rng_.Unit() * 0.6f);
                    Box(x, x + w, base - h, base, wall);
                    Windows(x, x + w, base - h, base, 2,
                            std::max(2, static_cast<int>(h / (u * 0.18f))), false, style_.window);
                    if (!city && rng_.Chance(0.5f))
                        Gable(x - 1, x + w + 1, base - h, u * 0.18f, style_.roof);
                    if (!city && rng_.Chance(0.3f)) {  // timber framing
                        for (float tx = x; tx < x + w; tx += w / 4)
                            c_.Line(tx, base - h, tx, base - h * 0.55f, 1.5f, Hex(0x3A2A20));
                    }
                    x += w + u * 0.02f;
                }
                break;
            }
            case Scene::Village:
                for (int i = 0; i < 5; ++i) {
                    const float x = cx + (i - 2) * u * 0.45f;
                    const bool thatch = rng_.Chance(0.5f);
                    House(x, base + (i % 2) * u * 0.05f, u * 0.22f,
                          i % 2 ? Hex(0xF2EEE2) : Hex(0xD9C7A0),
                          thatch ? Hex(0xB89A58) : style_.roof);
                }
                Tower(cx + u * 1.2f, base - u * 0.05f, u * 0.14f, u * 0.5f, Hex(0xB0A898), 1);
                break;
            case Scene::Garden: {
                House(cx, base - u * 0.25f, u * 0.35f, style_.stone, style_.roof);
                for (int row = 0; row < 3; ++row) {
                    const float y = base + u * (0.05f + row * 0.12f);
                    for (int i = -6; i <= 6; ++i) {
                        const float x = cx + i * u * (0.16f + row * 0.05f);
                        static const std::array<std::uint32_t, 5> flowers = {
                            0xE74C3C, 0xF4D03F, 0xAF7AC5, 0xF5B7B1, 0xFFFFFF};
                        // The flowers get larger and further apart from row to row, which brings
                        // the front row nearer. Adding 7 keeps the index from going negative: the
                        // leftmost flower, i = -6 in row 0, takes colour 1.
                        c_.FillEllipse(x, y, u * (0.04f + row * 0.015f), u * (0.02f + row * 0.01f),
                                       Hex(flowers[static_cast<std::size_t>((i + 7 + row) % 5)]));
                    }
                }
                for (float s : {-1.f, 1.f}) {
                    const Pt cone[3] = {{cx + s * u * 0.6f - u * 0.06f, base},
                                        {cx + s * u * 0.6f, base - u * 0.3f},
                                        {cx + s * u * 0.6f + u * 0.06f, base}};
                    c_.FillPolygon(cone, 3, [&](int, int) { return Hex(0x2F5A2F); });
                }
                c_.FillEllipse(cx, base + u * 0.1f, u * 0.12f, u * 0.03f, Hex(0x8FB8D8));
                c_.Line(cx, base + u * 0.09f, cx, base - u * 0.08f, u * 0.015f, Hex(0xDDEEFF),
                        0.8f);
                break;
            }
            case Scene::Park:
                for (int i = 0; i < 6; ++i)
                    Tree(cx + (i - 2.5f) * u * 0.45f, base + (i % 2) * u * 0.1f, u * 0.5f, false);
                // After the trees, because the pond mirrors what is already painted behind it.
                Pond(cx, base + u * 0.3f, u * 0.95f, u * 0.11f);
                break;
            case Scene::Zoo: {
                for (float x = cx - u * 1.2f; x < cx + u * 1.2f; x += u * 0.1f)
                    c_.Line(x, base + u * 0.15f, x, base + u * 0.02f, 1.5f, Hex(0x6A5A4A));
                c_.FillRect(cx - u * 1.2f, base + u * 0.04f, cx + u * 1.2f, base + u * 0.05f,
                            Hex(0x6A5A4A));
                // The surroundings pick the animals: those for the mountains have deer, bear and a
                // conifer, the others giraffe, elephant and a broadleaved tree. The fence is drawn
                // before them.
                if (setting_ == Setting::Mountain) {  // animals of the north
                    Deer(cx - u * 0.45f, base, u * 0.42f);
                    Bear(cx + u * 0.35f, base + u * 0.02f, u * 0.34f);
                    Tree(cx + u * 1.0f, base, u * 0.6f, true);
                } else {
                    Giraffe(cx - u * 0.4f, base, u * 0.8f);
                    Elephant(cx + u * 0.4f, base + u * 0.02f, u * 0.4f);
                    Tree(cx + u * 1.0f, base, u * 0.6f, false);
                }
                break;
            }
            case Scene::Cave: {
                std::vector<Pt> rock;
                for (int i = 0; i <= 16; ++i) {
                    const float t = static_cast<float>(i) / 16;
                    // The rock is highest in the middle and rough along its top; two more points
                    // below close it wider than it is above. The mouth is two dark ellipses, the
                    // inner one darker, so it seems to go deep.
                    rock.push_back(
                        {cx - u * 1.2f + u * 2.4f * t,
                         base - u * (0.55f + 0.35f * std::sin(t * kPi)) * rng_.Range(0.85f, 1.1f)});
                }
                rock.push_back({cx + u * 1.3f, base + u * 0.1f});
                rock.push_back({cx - u * 1.3f, base + u * 0.1f});
                c_.FillPolygon(rock.data(), static_cast<int>(rock.size()), [&](int x, int y) {
                    const float n = Noise2(static_cast<float>(x) / (u * 0.12f),
                                           static_cast<float>(y) / (u * 0.06f), 0, seed_ + 5);
                    return Scale(Lit(Hex(0x8A8074)), (0.75f + 0.4f * n) * Grain(x, y, 0.15f));
                });
                c_.FillEllipse(cx, base - u * 0.1f, u * 0.35f, u * 0.45f, Hex(0x1C1A18));
                c_.FillEllipse(cx, base - u * 0.05f, u * 0.22f, u * 0.35f, Hex(0x0C0A08));
                break;
            }
            case Scene::Harbour: {
                const float quay = base - u * 0.05f;
                c_.FillRect(cx - u * 1.8f, quay, cx + u * 1.8f, quay + u * 0.08f, Hex(0x8E8678));
                // Houses stand wall to wall along the quay, each with a colour of its own from a
                // fixed set. The boats come last and lie below the quay's edge, in front of it.
                float x = cx - u * 1.7f;
                for (int i = 0; i < 9; ++i) {
                    const float w = u * rng_.Range(0.25f, 0.4f), h = u * rng_.Range(0.3f, 0.5f);
                    static const std::array<std::uint32_t, 6> paints = {
                        0xF4F0E6, 0xF6D8A8, 0xBFD8E6, 0xF2C4C4, 0xD8E8C8, 0xE8E0D0};
                    Box(x, x + w, quay - h, quay,
                        Hex(paints[static_cast<std::size_t>(rng_.Int(0, 5))]));
                    Gable(x - 1, x + w + 1, quay - h, u * 0.1f, style_.roof);
                    Windows(x, x + w, quay - h, quay, 2, 2, false, style_.window);
                    x += w + u * 0.03f;
                }
                for (int i = 0; i < 5; ++i)
                    Boat(cx + (i - 2) * u * 0.5f, quay + u * 0.2f + (i % 2) * u * 0.1f, u * 0.12f);
                break;
            }
            case Scene::Island: {
                const Pt rock[6] = {
                    {cx - u * 1.0f, base - u * 0.05f}, {cx - u * 0.6f, base - u * 0.45f},
                    {cx - u * 0.1f, base - u * 0.6f},  {cx + u * 0.5f, base - u * 0.4f},
                    {cx + u * 0.9f, base - u * 0.05f}, {cx, base + u * 0.02f}};
                c_.FillPolygon(rock, 6, [&](int x, int y) {
                    return Scale(Lit(Hex(0x8A8276)), Grain(x, y, 0.2f));
                });
                c_.FillEllipse(cx - u * 0.1f, base - u * 0.55f, u * 0.45f, u * 0.08f, Hex(0xF2F0EA),
                               0.7f);
                break;
            }
            case Scene::Forest:
                for (int i = 0; i < 14; ++i)
                    Tree(cx + rng_.Range(-1.5f, 1.5f) * u, base + rng_.Range(-0.1f, 0.25f) * u,
                         u * rng_.Range(0.5f, 0.8f), rng_.Chance(0.6f));
                break;
            case Scene::Mountain:
            case Scene::Moor:
            case Scene::Hills:
            case Scene::Lake:
            case Scene::River:
                // The landscape itself is the subject: a cairn or a lone tree marks the heading.
                if (scene == Scene::Moor) {
                    Tor(cx, base, u);
                } else if (scene == Scene::Mountain) {
                    Cairn(cx, base, u * 0.5f);
                } else {
                    Tree(cx, base, u * 0.5f, false);
                }
                break;
            case Scene::Beach:
                for (int i = 0; i < 5; ++i) {
                    const float x = cx + (i - 2) * u * 0.22f;
                    Box(x - u * 0.08f, x + u * 0.08f, base - u * 0.2f, base,
                        i % 2 ? Hex(0xF4F0E6) : style_.accent);
                    Gable(x - u * 0.09f, x + u * 0.09f, base - u * 0.2f, u * 0.06f, Hex(0xE8E4DA));
                }
                break;
            case Scene::Cliffs:
                // The cliffs are drawn by the ground; a small white cottage stands on top.
                House(cx, base - u * 0.02f, u * 0.12f, Hex(0xF4F2EC), style_.roof);
                break;
        }
    }

    // A rough block of weathered granite, lit from the sun's side.
    void Block(float x0, float x1, float top, float bottom, float round, Colour stone) {
        // The top edge is an arch: in the middle it touches top, at the corners it sinks by round
        // times the height, so a block 10 high with round = 0.4 has corners 4 lower. Small random
        // shifts roughen it. It takes eleven draws from the view's source, and the light falls off
        // from the sun's side and towards the foot.
        const float w = x1 - x0, h = bottom - top;
        std::vector<Pt> p;
        for (int i = 0; i <= 10; ++i) {  // a rounded top edge
            const float t = static_cast<float>(i) / 10;
            const float sag = round * h * (1.f - std::sin(t * kPi)) + rng_.Range(-0.04f, 0.04f) * h;
            p.push_back({x0 + w * t, top + sag});
        }
        p.push_back({x1 - w * 0.03f, bottom});
        p.push_back({x0 + w * 0.03f, bottom});
        const float sun = lightFromLeft_ ? -1.f : 1.f;
        const float cx = (x0 + x1) / 2;
        c_.FillPolygon(p.data(), static_cast<int>(p.size()), [&](int px, int py) {
            const float fx = (static_cast<float>(px) - cx) / (w / 2) * sun;
            const float fy = (static_cast<float>(py) - top) / h;
            const float n = Soft(static_cast<float>(px), static_cast<float>(py), w * 0.2f, h * 0.3f, 1810);
            const float lit = 0.85f + 0.3f * mood_.direct * fx - 0.2f * fy + 0.25f * (n - 0.5f);
            return Scale(stone, mood_.light * lit * Grain(px, py, 0.08f));
        });
    }

    // A tor: stacks of granite blocks breaking through the top of the moor.
    void Tor(float cx, float base, float u) {
        Stand(cx, base);
        const Colour stone = Hex(0x9A968C);
        GroundShadow(cx, base, u * 0.35f);
        const int stacks = rng_.Int(2, 4);
        for (int s = 0; s < stacks; ++s) {
            const float x = cx + (static_cast<float>(s) - (stacks - 1) * 0.5f) * u * 0.32f +
                            rng_.Range(-0.05f, 0.05f) * u;
            // Each stack is built upwards from just under the ground. A block takes 0.92 of its
            // height from the level for the next, so they overlap and no light shows through the
            // joints, and each is a little narrower than the one it rests on.
            float y = base + u * 0.02f;
            const int layers = rng_.Int(2, 4);
            float w = u * rng_.Range(0.3f, 0.42f);
            for (int l = 0; l < layers; ++l) {
                const float h = u * rng_.Range(0.08f, 0.13f);
                const float off = rng_.Range(-0.05f, 0.05f) * u;
                Block(x - w / 2 + off, x + w / 2 + off, y - h, y, 0.45f,
                      Lerp(stone, Hex(0x7E7A72), rng_.Unit() * 0.6f));
                y -= h * 0.92f;
                w *= rng_.Range(0.75f, 0.95f);
            }
        }
    }

    // A cairn: a pile of loose stones of all sizes, wider at the foot.
    void Cairn(float cx, float base, float u) {
        Stand(cx, base);
        GroundShadow(cx, base, u * 0.5f);
        const Colour stone = Hex(0x8E8A82);
        const int count = 22;
        for (int i = 0; i < count; ++i) {
            // From the foot to the top, so that upper stones lie over lower ones. The pile is 0.48
            // u wide at the foot, narrows almost to a point, and its stones shrink to about 0.6 of
            // their size on the way.
            const float t = static_cast<float>(i) / count;  // foot to top
            const float half = u * 0.24f * (1.f - t * 0.85f);
            const float x = cx + rng_.Range(-1.f, 1.f) * half;
            const float y = base - u * 0.55f * t + rng_.Range(-0.02f, 0.02f) * u;
            const float s = u * rng_.Range(0.07f, 0.12f) * (1.f - t * 0.4f);
            Block(x - s, x + s, y - s * rng_.Range(1.f, 1.4f), y, 0.4f,
                  Lerp(stone, Hex(0x74706A), rng_.Unit()));
        }
    }

    // A temple front set before a building, measured in shares of h from the ground: steps up to
    // 0.06, columns to 0.82, the beam to 0.92, and the gable another 0.25 above that. Because it
    // is painted over the wall, it has to follow the building's box and windows.
    void Portico(float cx, float base, float w, float h, int columns) {
        const Colour white = Lerp(style_.stone, Hex(0xF4F2EC), 0.6f);
        c_.FillRect(cx - w / 2 - w * 0.05f, base - h * 0.06f, cx + w / 2 + w * 0.05f, base,
                    Shade(white));
        for (int i = 0; i < columns; ++i) {
            const float x = cx - w / 2 + w * (i + 0.5f) / columns;
            c_.FillRect(x - w * 0.03f, base - h * 0.82f, x + w * 0.03f, base - h * 0.06f,
                        Lit(white));
        }
        c_.FillRect(cx - w / 2 - w * 0.04f, base - h * 0.92f, cx + w / 2 + w * 0.04f,
                    base - h * 0.82f, Lit(white));
        Gable(cx - w / 2 - w * 0.05f, cx + w / 2 + w * 0.05f, base - h * 0.92f, h * 0.25f,
              Lit(white));
    }

    // One of three towers, chosen by the view: a clock tower, an iron lattice tower or a round
    // stone one. They share only the base line and the rough height, between 0.95 and 1.25 of u
    // without their roofs.
    void TallTower(float cx, float base, float u) {
        const int kind = rng_.Int(0, 2);
        if (kind == 0) {  // a clock tower
            const float w = u * 0.2f, h = u * 1.1f;
            Box(cx - w / 2, cx + w / 2, base - h, base, style_.stone);
            Windows(cx - w / 2, cx + w / 2, base - h * 0.75f, base, 2, 6, true, style_.window);
            c_.FillEllipse(cx, base - h * 0.85f, w * 0.38f, w * 0.38f, Hex(0xF8F4E0));
            c_.Line(cx, base - h * 0.85f, cx, base - h * 0.85f - w * 0.3f, 1.5f, Hex(0x202020));
            c_.Line(cx, base - h * 0.85f, cx + w * 0.2f, base - h * 0.85f, 1.5f, Hex(0x202020));
            Spire(cx, base - h, w * 1.1f, u * 0.3f, style_.roof);
        } else if (kind == 1) {  // an iron lattice tower
            const float h = u * 1.25f, bw = u * 0.45f;
            const Colour iron = Hex(0x7A3A2A);
            for (float s : {-1.f, 1.f})
                c_.Line(cx + s * bw / 2, base, cx + s * bw * 0.08f, base - h, u * 0.03f, iron);
            // Each step draws a cross-strut and the two diagonals to the next level. The
            // half-width shrinks evenly with the height, following the legs drawn before the loop.
            for (int i = 1; i < 12; ++i) {
                const float t = static_cast<float>(i) / 12;
                const float y = base - h * t, hw = bw / 2 * (1 - t) + bw * 0.04f * t;
                c_.Line(cx - hw, y, cx + hw, y, 1.5f, iron);
                const float y2 = base - h * (t + 1.f / 12),
                            hw2 = bw / 2 * (1 - t - 1.f / 12) + bw * 0.04f;
                c_.Line(cx - hw, y, cx + hw2, y2, 1.f, iron);
                c_.Line(cx + hw, y, cx - hw2, y2, 1.f, iron);
            }
            c_.FillRect(cx - u * 0.06f, base - h - u * 0.06f, cx + u * 0.06f, base - h,
                        style_.accent);
            Box(cx - u * 0.45f, cx + u * 0.45f, base - u * 0.2f, base, Hex(0xE8D8B8));
        } else {  // a round stone tower
            const float w = u * 0.26f, h = u * 0.95f;
            c_.FillRect(cx - w / 2, base - h, cx + w / 2, base, Lit(style_.stone));
            // A round wall is suggested by darkening the half away from the sun at 0.6 strength;
            // the battlements and windows go on top of that.
            c_.FillRect(lightFromLeft_ ? cx : cx - w / 2, base - h,
                        lightFromLeft_ ? cx + w / 2 : cx, base, Shade(style_.stone), 0.6f);
            Battlements(cx - w / 2, cx + w / 2, base - h, w * 0.12f, style_.stone);
            Windows(cx - w / 2, cx + w / 2, base - h, base, 1, 5, true, style_.window);
        }
    }

    void Monument(float cx, float base, float u) {
        // The seed's pick is made whatever the view asks for, so that the rest of the scene
        // is drawn as it would be without a form.
        constexpr MonumentForm kPicks[4] = {MonumentForm::Column, MonumentForm::Obelisk,
                                            MonumentForm::Statue, MonumentForm::Cairn};
        const MonumentForm picked = kPicks[rng_.Int(0, 3)];
        // A form that is asked for wins. Temple and Signpost are not among the random picks, so
        // they appear only on request; both, like the cairn, return before the plinth that the
        // other forms stand on.
        const MonumentForm form = req_.form == MonumentForm::Unset ? picked : req_.form;
        if (form == MonumentForm::Cairn) {  // a memorial cairn of built stones, straight on the ground
            Cairn(cx, base, u * 1.1f);
            return;
        }
        const Colour stone = Lerp(style_.stone, Hex(0xE0DCD0), 0.5f);
        if (form == MonumentForm::Temple) {
            Temple(cx, base, u, stone);
            return;
        }
        if (form == MonumentForm::Signpost) {
            Signpost(cx, base, u);
            return;
        }
        c_.FillRect(cx - u * 0.18f, base - u * 0.15f, cx + u * 0.18f, base, Lit(stone));
        c_.FillRect(cx - u * 0.24f, base - u * 0.03f, cx + u * 0.24f, base, Shade(stone));
        if (form == MonumentForm::Column) {  // a column with a figure on top
            c_.FillRect(cx - u * 0.05f, base - u * 1.0f, cx + u * 0.05f, base - u * 0.15f,
                        Lit(stone));
            c_.FillRect(cx - u * 0.08f, base - u * 1.04f, cx + u * 0.08f, base - u * 0.98f,
                        Lit(stone));
            Figure(cx, base - u * 1.04f, u * 0.14f, Hex(0x4A4A48));
        } else if (form == MonumentForm::Obelisk) {
            const Pt p[5] = {{cx - u * 0.08f, base - u * 0.15f},
                             {cx + u * 0.08f, base - u * 0.15f},
                             {cx + u * 0.05f, base - u * 0.9f},
                             {cx, base - u * 0.98f},
                             {cx - u * 0.05f, base - u * 0.9f}};
            c_.FillPolygon(p, 5, [&](int x, int) {
                return static_cast<float>(x) < cx ? Lit(stone) : Shade(stone);
            });
        } else {  // a statue on its plinth
            Figure(cx, base - u * 0.15f, u * 0.45f, Hex(0x56605A));
        }
    }

    // A small classical temple in a park: a stepped base, a row of columns, the beam over
    // them and a low pediment.
    void Temple(float cx, float base, float u, Colour stone) {
        GroundShadow(cx, base, u * 0.55f);
        const float half = u * 0.42f;
        // Three steps from the widest at the ground to the narrowest, each 0.035 u high, which
        // puts the floor at 0.105 u, where the columns begin. Shade alternates so that the edges
        // can be told apart.
        for (int step = 0; step < 3; ++step) {
            const float w = half + u * 0.03f * static_cast<float>(3 - step);
            const float y = base - u * 0.035f * static_cast<float>(step);
            c_.FillRect(cx - w, y - u * 0.035f, cx + w, y, step % 2 == 0 ? Shade(stone) : Lit(stone));
        }
        const float floor = base - u * 0.105f, beam = floor - u * 0.4f;
        // The shadowed cella wall behind the columns.
        c_.FillRect(cx - half * 0.8f, beam, cx + half * 0.8f, floor, Scale(Shade(stone), 0.8f));
        const int columns = 6;
        for (int i = 0; i < columns; ++i) {
            const float x = cx - half * 0.9f + half * 1.8f * static_cast<float>(i) / (columns - 1);
            const float r = u * 0.028f;
            c_.FillRect(x - r, beam, x + r, floor, Lit(stone));
            // A strip of shade on the side away from the sun makes the flat column look round. The
            // small blocks at its foot and head are drawn after it and stay bright.
            c_.FillRect(x + (lightFromLeft_ ? r * 0.3f : -r), beam, x + (lightFromLeft_ ? r : -r * 0.3f),
                        floor, Shade(stone));
            c_.FillRect(x - r * 1.4f, floor - u * 0.015f, x + r * 1.4f, floor, Lit(stone));
            c_.FillRect(x - r * 1.4f, beam, x + r * 1.4f, beam + u * 0.015f, Lit(stone));
        }
        c_.FillRect(cx - half, beam - u * 0.07f, cx + half, beam, Lit(stone));
        c_.FillRect(cx - half, beam - u * 0.015f, cx + half, beam, Shade(stone));
        // Two triangles, a shaded one and a slightly smaller lit one over it; what remains of the
        // first is the rim of the pediment.
        Gable(cx - half * 1.02f, cx + half * 1.02f, beam - u * 0.07f, u * 0.15f, Shade(stone));
        Gable(cx - half * 0.9f, cx + half * 0.9f, beam - u * 0.08f, u * 0.11f, Lit(stone));
    }

    // A white signpost: a tall post with arms pointing both ways at different heights, the
    // kind that stands at the ends of the country.
    void Signpost(float cx, float base, float u) {
        GroundShadow(cx, base, u * 0.25f);
        const Colour white = Hex(0xF0EEE6), edge = Hex(0x2E2E2C);
        c_.FillRect(cx - u * 0.1f, base - u * 0.04f, cx + u * 0.1f, base, Shade(Hex(0x8A8680)));
        c_.FillRect(cx - u * 0.025f, base - u * 0.85f, cx + u * 0.025f, base - u * 0.04f, Lit(white));
        c_.FillRect(cx + (lightFromLeft_ ? u * 0.01f : -u * 0.025f), base - u * 0.85f,
                    cx + (lightFromLeft_ ? u * 0.025f : -u * 0.01f), base - u * 0.04f, Shade(white));
        c_.FillEllipse(cx, base - u * 0.86f, u * 0.035f, u * 0.025f, Lit(white));
        // Heights above the ground and lengths as shares of u, and the side an arm points to. They
        // alternate and differ in length, from the top arm down.
        struct Arm {
            float y, length;
            int dir;
        } arms[] = {{0.78f, 0.42f, 1}, {0.66f, 0.36f, -1}, {0.54f, 0.46f, 1}, {0.42f, 0.3f, -1}};
        for (const Arm& a : arms) {
            const float y0 = base - u * a.y, y1 = y0 + u * 0.08f;
            const float x0 = cx + static_cast<float>(a.dir) * u * 0.02f;
            const float x1 = cx + static_cast<float>(a.dir) * u * a.length;
            const float tip = x1 + static_cast<float>(a.dir) * u * 0.05f;
            const Pt board[5] = {{x0, y0}, {x1, y0}, {tip, (y0 + y1) / 2}, {x1, y1}, {x0, y1}};
            // The board is drawn twice, dark at full size and white a little smaller, which leaves
            // a thin dark outline. The same five corners are used, so the outline follows the
            // point as well.
            c_.FillPolygon(board, 5, [&](int, int) { return edge; });
            const float b = u * 0.008f;
            const Pt face[5] = {{x0, y0 + b},
                                {x1, y0 + b},
                                {tip - static_cast<float>(a.dir) * b * 1.5f, (y0 + y1) / 2},
                                {x1, y1 - b},
                                {x0, y1 - b}};
            c_.FillPolygon(face, 5, [&](int, int) { return Lit(white); });
            // The lettering: a dark line of words along the board.
            c_.FillRect(std::min(x0, x1) + u * 0.05f, y0 + u * 0.035f,
                        std::max(x0, x1) - u * 0.04f, y0 + u * 0.045f, Scale(edge, 1.4f));
        }
    }

    // A standing figure with one arm raised, for monuments. feet is the row it stands on and h its
    // height; the callers pass the top of a plinth or a drum. The colour is used as it is, so a
    // caller that wants the day's light applies it before.
    void Figure(float cx, float feet, float h, Colour c) {
        c_.FillEllipse(cx, feet - h * 0.88f, h * 0.09f, h * 0.1f, c);
        const Pt body[4] = {{cx - h * 0.14f, feet - h * 0.76f},
                            {cx + h * 0.14f, feet - h * 0.76f},
                            {cx + h * 0.1f, feet},
                            {cx - h * 0.1f, feet}};
        c_.FillPolygon(body, 4, [&](int, int) { return c; });
        c_.Line(cx + h * 0.12f, feet - h * 0.7f, cx + h * 0.3f, feet - h * 0.95f, h * 0.05f, c);
    }

    // A wall with arched openings for a stone bridge. As with the abbey, one colour is sampled
    // behind each opening before the wall covers it and is then painted back in. That suits small
    // openings; the tall viaduct leaves real gaps instead.
    void Arches(float x0, float x1, float base, float h, int count, Colour stone) {
        const float span = (x1 - x0) / count;
        const float deck = base - h;
        std::vector<std::pair<Pt, Colour>> openings;
        for (int i = 0; i < count; ++i) {
            const float ax = x0 + span * (i + 0.5f);
            openings.push_back({{ax, base - h * 0.4f}, Behind(ax, base - h * 0.45f)});
        }
        c_.FillRect(x0, deck, x1, base + h * 0.05f, Lit(stone));
        for (int i = 0; i < count; ++i) {
            const float ax = x0 + span * (i + 0.5f);
            const float r = span * 0.36f;
            // The opening starts a quarter of the height below the deck plus its own radius, and
            // the ellipse around that level rounds its head. It ends slightly below the wall's
            // foot, so that no strip of stone remains under it.
            c_.FillRect(ax - r, deck + h * 0.25f + r, ax + r, base + h * 0.06f,
                        openings[static_cast<std::size_t>(i)].second);
            c_.FillEllipse(ax, deck + h * 0.25f + r, r, r,
                           openings[static_cast<std::size_t>(i)].second);
        }
        c_.FillRect(x0, deck - h * 0.04f, x1, deck + h * 0.02f, Shade(stone));
    }

    // A pond with an uneven bank: the sky and what stands behind it mirrored in the water,
    // darker towards its far bank, a few ripples.
    void Pond(float cx, float cy, float rx, float ry) {
        std::vector<Pt> edge;
        const int n = 36;
        for (int i = 0; i < n; ++i) {
            // The bank departs from an ellipse by a slow wave of 12 percent, whose phase hangs on
            // the place's seed, and by a small random amount at each of the 36 points.
            const float a = 2 * kPi * static_cast<float>(i) / n;
            const float wob = 1.f + 0.12f * std::sin(a * 3.f + static_cast<float>(seed_ % 5)) +
                              rng_.Range(-0.04f, 0.04f);
            edge.push_back({cx + rx * wob * std::cos(a), cy + ry * wob * std::sin(a)});
        }
        // The bank: a rim of darker earth and grass just outside the water.
        std::vector<Pt> bank;
        // The bank is the same outline enlarged, more downwards than sideways, and painted first;
        // the water then leaves a rim of it showing.
        for (const Pt& p : edge)
            bank.push_back({cx + (p.x - cx) * 1.04f, cy + (p.y - cy) * 1.18f + ry * 0.05f});
        c_.FillPolygon(bank, Scale(Seasonal(Hex(0x4A6A30)), 0.85f));
        const float top = cy - ry * 1.15f;
        const Colour deep = Lerp(Hex(0x3A6478), mood_.zenith, 0.3f);
        c_.SetLayer(Canvas::kWater);
        c_.FillPolygon(edge.data(), n, [&](int x, int y) {
            const float fy = static_cast<float>(y);
            const float t = std::clamp((fy - top) / (ry * 2.3f), 0.f, 1.f);  // far .. near
            const float n2 = Tex(static_cast<float>(x), fy, rx * 0.15f, ry * 0.08f, 1900);
            // Mirror about the far bank, squeezed: a pond seen at a low angle.
            const int sy = static_cast<int>(top - (fy - top) * 2.5f);
            const Colour seen = c_.Get(x + static_cast<int>((n2 - 0.5f) * 3.f), std::max(0, sy));
            Colour c = Lerp(Lerp(Scale(seen, 0.8f), deep, 0.3f), Lerp(deep, mood_.horizon, 0.35f),
                            t * 0.6f);
            if (n2 > 0.78f) c = Lerp(c, Hex(0xEEF4F6), (n2 - 0.78f) * 1.5f);
            return Scale(c, 0.95f + 0.1f * n2);
        });
        c_.SetLayer(Canvas::kPaint);
        // Reeds at one end, a pair of ducks.
        const float side = rng_.Chance(0.5f) ? -1.f : 1.f;
        for (int i = 0; i < 9; ++i) {
            const float x = cx + side * rx * rng_.Range(0.75f, 1.f);
            const float y = cy + ry * rng_.Range(-0.3f, 0.6f);
            c_.Line(x, y, x + rng_.Range(-2.f, 2.f), y - ry * rng_.Range(0.6f, 1.1f), 1.2f,
                    Seasonal(Hex(0x4E6A2A)));
        }
        for (int i = 0; i < 2; ++i) {
            const float x = cx + rx * rng_.Range(-0.4f, 0.4f), y = cy + ry * rng_.Range(-0.2f, 0.3f);
            c_.FillEllipse(x, y, ry * 0.18f, ry * 0.08f, Hex(0x5A4A38));
            c_.FillEllipse(x + ry * 0.14f, y - ry * 0.1f, ry * 0.06f, ry * 0.06f, Hex(0x2E5A3A));
        }
    }

    // A viaduct's valley: its sides fall from the deck's level at either end of the
    // viaduct to a river at its floor; round a panorama they sink back to the plain.
    float ValleyHalf() const { return req_.panorama ? W_ * 0.17f : W_ * 0.62f; }
    float ValleyDeck() const { return LandmarkBase() - unit_ * 0.78f; }
    float ValleyGround(float x) const {
        // The shape of the valley as one function, used both to paint it and to find how deep the
        // piers go, so the two cannot drift apart. The rim lies 0.08 u under the deck and the
        // floor 0.82 u below the rim.
        const float u = unit_, deck = ValleyDeck(), floor = LandmarkBase() + u * 0.12f;
        float off = x - landmarkX_;
        // Brings the distance from the landmark into half a circle either way. The 1.5 widths
        // added keep fmod's argument positive for any column near the picture.
        if (req_.panorama) off = std::fmod(off + W_ * 1.5f, W_) - W_ * 0.5f;
        const float d = std::fabs(off) / ValleyHalf();
        const float rim = deck + u * 0.08f;
        if (d < 1.f) {
            // 1 in the middle of the valley and 0 at the viaduct's ends, with level ground at
            // both. Halfway out it is 0.5, and the power makes that 0.57 of the depth, a slightly
            // broader floor.
            const float valley = 0.5f + 0.5f * std::cos(d * kPi);
            return rim + (floor - rim) * std::pow(valley, 0.8f);
        }
        return rim + (horizon_ + 2.f - rim) * SmoothStep(1.15f, 2.2f, d);
    }

    // Painted by Ground long before the viaduct, which needs the finished valley behind its
    // arches. The ridge casts no shadows here, because the two sides of a valley would darken its
    // whole floor. The depth given to Terrain is measured from the deck, 0.9 u.
    void Valley() {
        const float u = unit_, cx = landmarkX_;
        const float floor = LandmarkBase() + u * 0.12f;
        c_.SetLayer(Canvas::kLand);
        Terrain([&](float x) { return ValleyGround(x); }, H_, floor - ValleyDeck(), 0.f,
                [&](int x, int y, float below) {
                    const float n = Soft(static_cast<float>(x), static_cast<float>(y), H_ * 0.05f,
                                         H_ * 0.02f, 2010);
                    Colour c = Lerp(Seasonal(Hex(0x6A8E44)), Seasonal(Hex(0x8A8A50)), n * 0.5f);
                    return Scale(c, (1.f - 0.08f * std::min(1.f, below)) * Grain(x, y, 0.08f));
                },
                Relief{1.5f, 0.45f, 0.1f, false});
        c_.SetLayer(Canvas::kPaint);
        // The river: from the far end of the valley down its floor towards the viewer.
        {
            const float wander = u * 0.25f;
            std::vector<Pt> left, right;
            for (int i = 0; i <= 30; ++i) {
                const float t = static_cast<float>(i) / 30;
                // The river begins a little above the floor's level in the distance and widens
                // with the square of t towards the viewer. Its phase comes from the place's seed,
                // so it winds the same way in each view of the place.
                const float y = floor - u * 0.06f + (H_ - floor + u * 0.06f) * t;
                const float mid = cx + std::sin(t * 4.f + static_cast<float>(seed_ % 7)) * wander * t;
                const float w = u * (0.05f + 0.35f * t * t);
                left.push_back({mid - w, y});
                right.push_back({mid + w, y});
            }
            std::vector<Pt> poly = left;
            poly.insert(poly.end(), right.rbegin(), right.rend());
            const Colour far = Lerp(mood_.horizon, Hex(0x5A8AB0), 0.4f), near = Hex(0x3A6A8A);
            c_.SetLayer(Canvas::kWater);
            c_.FillPolygon(poly.data(), static_cast<int>(poly.size()), [&](int x, int y) {
                const float t = (static_cast<float>(y) - floor) / (H_ - floor);
                const float n = Tex(static_cast<float>(x), static_cast<float>(y), u * 0.1f,
                                    u * 0.01f, 2020);
                Colour c = Lerp(far, near, std::clamp(t, 0.f, 1.f));
                if (n > 0.75f) c = Lerp(c, Hex(0xE8F0F4), (n - 0.75f) * 1.6f);
                return c;
            });
            c_.SetLayer(Canvas::kPaint);
        }
    }

    // The viaduct itself, striding across its valley on tall piers.
    void ViaductOverValley(float cx, float base, float u, Colour stone) {
        // The valley's half-width is stretched by 6 percent, so that the ends of the viaduct run
        // into the hillsides and do not stop at their edge. In a still the valley is wider than
        // the picture, and the viaduct crosses all of it.
        const float half = ValleyHalf();
        const float deck = ValleyDeck();
        (void)base;
        auto ground = [&](float x) { return ValleyGround(x); };
        // Piers and arches. The openings are left alone: the valley shows through them.
        const int spans = req_.panorama ? 14 : 11;
        const float span = 2 * half * 1.06f / spans;
        const float x0 = cx - half * 1.06f;
        const float pier = span * 0.24f;
        const float spring = deck + u * 0.14f;  // where the arches spring from the piers
        const Colour lit = Lit(stone), shade = Shade(stone);
        const float sun = lightFromLeft_ ? -1.f : 1.f;
        // Returns a shading function for one colour. The colour is copied into it because the
        // caller passes temporaries; deck and the rest are held by reference, so the result must
        // not be kept beyond this method.
        auto masonry = [&](Colour c) {
            return [&, c](int x, int y) {
                // Courses of stone, a little uneven.
                const float course = u * 0.035f;
                Colour k = c;
                if (std::fmod(static_cast<float>(y) - deck, course) < 1.f) k = Scale(k, 0.88f);
                return Scale(k, Grain(x, y, 0.1f));
            };
        };
        for (int i = 0; i <= spans; ++i) {
            const float px = x0 + span * static_cast<float>(i);
            // The foot is taken from the ground at both edges and the middle and then sunk a
            // little, so the pier is bedded in the slope.
            const float foot = std::min(ground(px - pier * 0.5f), ground(px + pier * 0.5f)) + u * 0.02f;
            const float reach = std::max(foot, ground(px) + u * 0.02f);
            // Where the hillside already reaches the springing of the arches there is nothing of
            // the pier to see.
            if (reach <= spring) continue;
            const Pt p[4] = {{px - pier / 2, spring}, {px + pier / 2, spring},
                             {px + pier / 2, reach}, {px - pier / 2, reach}};
            c_.FillPolygon(p, 4, masonry(lit));
            // The side of the pier away from the sun.
            const float sx = px - sun * pier * 0.5f;
            const Pt side[4] = {{sx, spring}, {sx - sun * pier * 0.18f, spring},
                                {sx - sun * pier * 0.18f, reach}, {sx, reach}};
            c_.FillPolygon(side, 4, masonry(shade));
        }
        for (int i = 0; i < spans; ++i) {
            const float l = x0 + span * static_cast<float>(i) + pier / 2;
            const float r = l + span - pier;
            const float rad = (r - l) / 2, mid = (l + r) / 2;
            // The wall over one arch as a single outline: along the deck, down to the springing on
            // the right, back along the arch from right to left, and up again. What lies under the
            // arch is not part of it, so the valley stays visible. k runs from 1 to 15, because
            // both ends of the arch are given as points of their own.
            std::vector<Pt> face = {{l - pier / 2, deck}, {r + pier / 2, deck}, {r + pier / 2, spring},
                                    {r, spring}};
            for (int k = 1; k < 16; ++k) {
                const float a = kPi * static_cast<float>(k) / 16;
                face.push_back({mid + rad * std::cos(a), spring - rad * std::sin(a) * 0.9f});
            }
            face.push_back({l, spring});
            face.push_back({l - pier / 2, spring});
            c_.FillPolygon(face.data(), static_cast<int>(face.size()), masonry(lit));
            // The underside of the arch, in shade.
            for (int k = 0; k < 16; ++k) {
                const float a0 = kPi * static_cast<float>(k) / 16, a1 = kPi * static_cast<float>(k + 1) / 16;
                // Short strokes follow the curve one pixel below it and darken its inner edge,
                // which gives the arch some thickness.
                c_.Line(mid + rad * std::cos(a0), spring - rad * std::sin(a0) * 0.9f + 1.f,
                        mid + rad * std::cos(a1), spring - rad * std::sin(a1) * 0.9f + 1.f,
                        std::max(1.5f, rad * 0.12f), shade, 0.8f);
            }
        }
        // Parapet and cornice along the deck.
        const float xl = x0 - pier / 2, xr = x0 + span * spans + pier / 2;
        c_.FillRect(xl, deck - u * 0.06f, xr, deck, Scale(lit, 1.05f));
        c_.FillRect(xl, deck, xr, deck + u * 0.015f, shade);
    }

    // One of three bridges: stone arches, a suspension bridge or a steel cantilever. In a still it
    // is 1.2 times as wide as the picture, so its ends lie outside; in a panorama it has to end
    // somewhere and spans 4.4 u.
    void BridgeOver(float cx, float base, float u) {
        const int kind = rng_.Int(0, 2);
        const float half = req_.panorama ? u * 2.2f : W_ * 0.6f;
        if (kind == 0) {
            Arches(cx - half, cx + half, base, u * 0.45f, 5, style_.stone);
        } else if (kind == 1) {  // a suspension bridge
            const float deck = base - u * 0.25f;
            const Colour steel = Hex(0x8A9098);
            c_.FillRect(cx - half, deck, cx + half, deck + u * 0.05f, Shade(steel));
            for (float s : {-1.f, 1.f}) {
                const float tx = cx + s * half * 0.55f;
                Box(tx - u * 0.05f, tx + u * 0.05f, deck - u * 0.75f, base + u * 0.1f,
                    Hex(0xB0A898));
            }
            const float l = cx - half * 0.55f, r = cx + half * 0.55f, top = deck - u * 0.72f;
            Pt prev{l, top};
            for (int i = 1; i <= 30; ++i) {
                const float t = static_cast<float>(i) / 30;
                // A parabola hung between the tower tops: the factor is 0 at both ends, 0.75 a
                // quarter of the way across and 1 in the middle, where the cable comes to 0.05 u
                // above the deck. A hanger drops from every second point.
                const Pt p{l + (r - l) * t,
                           top + (deck - u * 0.05f - top) * (1 - (2 * t - 1) * (2 * t - 1))};
                c_.Line(prev.x, prev.y, p.x, p.y, 2.f, Hex(0x505860));
                if (i % 2 == 0) c_.Line(p.x, p.y, p.x, deck, 1.f, Hex(0x505860));
                prev = p;
            }
        } else {  // a cantilever bridge of red steel
            const float deck = base - u * 0.2f;
            const Colour red = Hex(0xB2442E);
            c_.FillRect(cx - half, deck, cx + half, deck + u * 0.04f, Shade(red));
            // Three diamonds of struts, each 1.1 u wide and set 1.2 u apart, so that a short gap
            // remains between neighbours for the deck alone to cross.
            for (int k = -1; k <= 1; ++k) {
                const float mx = cx + k * u * 1.2f;
                const Pt p[4] = {{mx - u * 0.55f, deck},
                                 {mx, deck - u * 0.6f},
                                 {mx + u * 0.55f, deck},
                                 {mx, deck + u * 0.05f}};
                for (int i = 0; i < 4; ++i)
                    c_.Line(p[i].x, p[i].y, p[(i + 1) % 4].x, p[(i + 1) % 4].y, u * 0.04f, red);
                c_.Line(mx, deck - u * 0.6f, mx, deck, u * 0.03f, red);
                c_.Line(mx - u * 0.27f, deck - u * 0.3f, mx + u * 0.27f, deck - u * 0.3f, u * 0.02f,
                        red);
            }
        }
    }

    // An engine with three carriages on level track, the carriages to its right and the smoke
    // trailing to the left as it rises. The track is drawn one picture width to both sides, so it
    // passes the edges wherever the landmark stands.
    void Train(float cx, float base, float u) {
        c_.FillRect(cx - W_, base, cx + W_, base + u * 0.03f, Hex(0x5A5048));
        const Colour engine = rng_.Chance(0.5f) ? Hex(0x1E5E3A) : Hex(0x2A2A2E);
        const float l = u * 0.75f;
        Box(cx - l / 2, cx + l / 2, base - u * 0.28f, base - u * 0.06f, engine);
        c_.FillRect(cx + l * 0.25f, base - u * 0.45f, cx + l / 2, base - u * 0.06f, engine);
        c_.FillRect(cx - l * 0.4f, base - u * 0.4f, cx - l * 0.3f, base - u * 0.28f, Hex(0x1A1A1A));
        for (int k = 0; k < 6; ++k)
            c_.FillEllipse(cx - l * 0.35f - u * 0.1f * k, base - u * (0.45f + 0.06f * k),
                           u * (0.06f + 0.025f * k), u * (0.05f + 0.02f * k), Hex(0xEEEEEE), 0.6f);
        for (int i = 0; i < 3; ++i)
            c_.FillEllipse(cx - l * 0.3f + l * 0.3f * i, base - u * 0.06f, u * 0.07f, u * 0.07f,
                           Hex(0x8A1A1A));
        for (int car = 1; car <= 3; ++car) {
            const float x = cx + l / 2 + u * 0.05f + (car - 1) * u * 0.75f;
            Box(x, x + u * 0.7f, base - u * 0.3f, base - u * 0.06f, Hex(0x7A2E24));
            Windows(x, x + u * 0.7f, base - u * 0.28f, base - u * 0.12f, 5, 1, false,
                    Hex(0xE8E0C8));
        }
    }

    // The pixels of a box, to find afterwards what was drawn over them.
    std::vector<std::uint8_t> Snapshot(int x0, int x1, int y0, int y1) const {
        // Three bytes a pixel, row by row from the top left, both ends included. ReflectDrawn
        // computes its index from the same corner and width, so both must be given the same box.
        std::vector<std::uint8_t> out;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const Colour c = c_.Get(x, y);
                out.push_back(static_cast<std::uint8_t>(c.r));
                out.push_back(static_cast<std::uint8_t>(c.g));
                out.push_back(static_cast<std::uint8_t>(c.b));
            }
        return out;
    }

    // What was drawn in the box since the snapshot, mirrored in the water below `line`
    // and broken by ripples; only water pixels take it.
    void ReflectDrawn(const std::vector<std::uint8_t>& before, int x0, int x1, int y0,
                      float line) {
        const int w = x1 - x0 + 1;
        const int y1 = static_cast<int>(line);
        // The reflection reaches 0.9 of the height above the water, or the bottom of the picture
        // if that comes first. fade runs from nearly 1 at the waterline to almost 0 there.
        const int reach = static_cast<int>((line - static_cast<float>(y0)) * 0.9f);
        const auto& layers = c_.Layers();
        for (int y = y1 + 1; y <= std::min(c_.Height() - 1, y1 + reach); ++y) {
            const float d = static_cast<float>(y) - line;
            const float fade = 1.f - d / static_cast<float>(reach + 1);
            for (int x = x0; x <= x1; ++x) {
                const int wx = c_.Wraps() ? (x % c_.Width() + c_.Width()) % c_.Width() : x;
                if (wx < 0 || wx >= c_.Width()) continue;
                // Spares quays, shores and other land that lie in front of the ship, going by the
                // layer marks.
                if (layers[static_cast<std::size_t>(y) * c_.Width() + wx] != Canvas::kWater)
                    continue;
                const float n = Tex(static_cast<float>(x), static_cast<float>(y), H_ * 0.03f,
                                    H_ * 0.004f, 950);
                // Held inside the box, since beyond it there is nothing to compare with. The
                // ripple moves the sample further sideways the deeper the reflection is.
                const int sx = std::clamp(x + static_cast<int>((n - 0.5f) * (2.f + d * 0.12f)),
                                          x0, x1);
                // The mirrored row: with the waterline at 100, row 110 shows row 90. It is above
                // the line, so the reflection reads the ship and not its own earlier rows. Rows
                // above the snapshot have no record and are passed over.
                const int sy = static_cast<int>(2.f * line - static_cast<float>(y));
                if (sy < y0) continue;
                const std::size_t i = (static_cast<std::size_t>(sy - y0) * w + (sx - x0)) * 3;
                const Colour now = c_.Get(sx, sy);
                const float changed = std::fabs(now.r - before[i]) +
                                      std::fabs(now.g - before[i + 1]) +
                                      std::fabs(now.b - before[i + 2]);
                // A pixel that hardly differs from the snapshot belongs to the background, whose
                // reflection Sea has already painted; without this the sky would be mirrored
                // twice, as a visible box.
                if (changed < 6.f) continue;
                // Broken into streaks towards the bottom of the reflection.
                const float streak = SmoothStep(0.25f, 0.6f, n + fade * 0.5f);
                c_.Blend(x, y, Lerp(Scale(now, 0.75f), Hex(0x2A4A60), 0.25f),
                         0.7f * fade * streak);
            }
        }
    }

    // A sailing ship, or a steamer with a white superstructure and a funnel; a ferry is
    // always a steamer, its hull white above a dark boot-topping.
    void SailingShip(float cx, float base, float u, bool ferry) {
        // The chance is drawn for a ferry too, although it is a steamer anyway, so the source
        // moves on alike for both.
        const bool steam = rng_.Chance(0.35f) || ferry;
        // Large enough for masts, rigging and bow: the masts end 1.22 u above the waterline, the
        // box at 1.35. The snapshot has to be taken before the first stroke of the ship.
        const int bx0 = static_cast<int>(cx - u * 1.15f), bx1 = static_cast<int>(cx + u * 1.15f);
        const int by0 = std::max(0, static_cast<int>(base - u * 1.35f));
        const auto before = Snapshot(bx0, bx1, by0, static_cast<int>(base));
        // The hull above the waterline, its sheer rising to bow and stern; the rest is under
        // the water.
        const float deck = base - u * 0.17f;
        const Pt hull[6] = {{cx - u * 0.98f, deck - u * 0.06f}, {cx - u * 0.45f, deck},
                            {cx + u * 0.45f, deck},             {cx + u * 1.05f, deck - u * 0.08f},
                            {cx + u * 0.82f, base},             {cx - u * 0.85f, base}};
        const Colour hullColour =
            ferry ? Hex(0xE8E8E4) : rng_.Chance(0.6f) ? Hex(0x24262C) : Hex(0x3A4E3C);
        // The hull is lighter along its upper edge and darkens towards the water, whichever side
        // the sun is on.
        c_.FillPolygon(hull, 6, [&](int, int y) {
            const float t = (static_cast<float>(y) - (deck - u * 0.08f)) / (u * 0.25f);
            return Scale(Lit(hullColour), 1.25f - 0.45f * std::clamp(t, 0.f, 1.f));
        });
        c_.Line(cx - u * 0.96f, deck - u * 0.045f, cx - u * 0.45f, deck + u * 0.012f, u * 0.02f,
                Hex(0xC8A860));
        c_.Line(cx - u * 0.45f, deck + u * 0.012f, cx + u * 0.45f, deck + u * 0.012f, u * 0.02f,
                Hex(0xC8A860));
        c_.Line(cx + u * 0.45f, deck + u * 0.012f, cx + u * 1.03f, deck - u * 0.065f, u * 0.02f,
                Hex(0xC8A860));
        // Boot-topping along the waterline.
        c_.FillRect(cx - u * 0.85f, base - u * 0.025f, cx + u * 0.83f, base, Hex(0x8A2E26));
        if (ferry) {  // decks of cabins over the car deck, a broad funnel aft
            const Colour white = Hex(0xF2F2EE);
            Box(cx - u * 0.7f, cx + u * 0.55f, deck - u * 0.16f, deck, white);
            Windows(cx - u * 0.7f, cx + u * 0.55f, deck - u * 0.14f, deck - u * 0.04f, 14, 1,
                    false, style_.window);
            Box(cx - u * 0.5f, cx + u * 0.35f, deck - u * 0.3f, deck - u * 0.16f, white);
            Windows(cx - u * 0.5f, cx + u * 0.35f, deck - u * 0.28f, deck - u * 0.19f, 10, 1,
                    false, style_.window);
            c_.FillRect(cx + u * 0.18f, deck - u * 0.29f, cx + u * 0.35f, deck - u * 0.24f,
                        Hex(0x1E2A36));  // the bridge's windows
            const Pt funnel[4] = {{cx - u * 0.42f, deck - u * 0.3f}, {cx - u * 0.22f, deck - u * 0.3f},
                                  {cx - u * 0.25f, deck - u * 0.48f}, {cx - u * 0.43f, deck - u * 0.48f}};
            c_.FillPolygon(funnel, 4, [&](int, int) { return Lit(style_.accent); });
        } else if (steam) {
            Box(cx - u * 0.4f, cx + u * 0.4f, deck - u * 0.2f, deck, Hex(0xF0EEE8));
            Windows(cx - u * 0.4f, cx + u * 0.4f, deck - u * 0.18f, deck - u * 0.04f, 8, 1, false,
                    style_.window);
            c_.FillRect(cx - u * 0.08f, deck - u * 0.45f, cx + u * 0.08f, deck - u * 0.2f,
                        Lit(Hex(0xB03020)));
            c_.FillRect(cx - u * 0.08f, deck - u * 0.45f, cx + u * 0.08f, deck - u * 0.4f,
                        Hex(0x202020));
        } else {
            for (int m = -1; m <= 1; ++m) {
                // Each mast carries three sails that widen downwards. Their halves are lit by the
                // same comparison as a spire's, so the shading turns with the sun.
                const float mx = cx + m * u * 0.5f;
                c_.Line(mx, deck, mx, deck - u * 1.05f, u * 0.025f, Hex(0x4A3828));
                for (int k = 0; k < 3; ++k) {
                    const float y0 = deck - u * (0.95f - 0.3f * k), y1 = y0 + u * 0.24f,
                                w = u * (0.18f + 0.05f * k);
                    const Pt sail[4] = {
                        {mx - w, y0}, {mx + w, y0}, {mx + w * 1.05f, y1}, {mx - w * 1.05f, y1}};
                    c_.FillPolygon(sail, 4, [&](int px, int) {
                        const bool lit = (static_cast<float>(px) < mx) == lightFromLeft_;
                        return Scale(Lit(Hex(0xF2EEE0)), lit ? 1.f : 0.85f);
                    });
                }
            }
            c_.Line(cx - u * 0.5f, deck - u * 1.05f, cx + u * 1.05f, deck - u * 0.08f, 1.f,
                    Hex(0x4A3828), 0.7f);
        }
        // Once all that stands above the waterline is drawn. The dark line and the foam follow, so
        // that they lie over the reflection and are not mirrored.
        ReflectDrawn(before, bx0, bx1, by0, base);
        // Where the hull meets the water: a dark line, a little foam at the bow.
        c_.Line(cx - u * 0.85f, base + 0.5f, cx + u * 0.82f, base + 0.5f, u * 0.012f + 0.8f,
                Hex(0x1A2228), 0.6f);
        c_.FillEllipse(cx + u * 0.85f, base, u * 0.12f, u * 0.02f, Hex(0xF2F4F4), 0.55f);
        // Points on the water just under the hull, ahead, amidships and astern. They are reported
        // in afloat, apart from the footings, since a ship has no ground under it.
        for (float t : {-0.7f, 0.f, 0.7f})
            afloat_.push_back({static_cast<int>(cx + t * u), static_cast<int>(base) + 2});
    }

    // One standing stone: a broad, weathered slab with a rough outline, lit on the sun's
    // side, lichen on its face. `lean` tilts it a little.
    void StandingStone(float x, float y, float w, float h, float lean) {
        Stand(x, y);
        GroundShadow(x, y, w * 1.2f);
        constexpr int kSides = 12;
        Pt outline[kSides];
        for (int i = 0; i < kSides; ++i) {
            // Up the left side, over a rounded, uneven top, down the right side.
            const float t = static_cast<float>(i) / (kSides - 1);
            float px, py;
            if (t < 0.35f) {
                // In units of width and height, with y negative upwards: the left side leans in
                // from -0.5 to -0.44 while it rises to 0.8, the top arches to 1.0 in the middle,
                // and the right side comes down to 0.5. The three pieces meet at their ends, so
                // the outline has no jump.
                const float k = t / 0.35f;
                px = -0.5f + 0.06f * k;
                py = -0.8f * k;
            } else if (t < 0.65f) {
                const float k = (t - 0.35f) / 0.3f;
                px = -0.44f + 0.86f * k;
                py = -0.8f - 0.2f * std::sin(k * kPi);
            } else {
                const float k = (t - 0.65f) / 0.35f;
                px = 0.42f + 0.08f * k;
                py = -0.8f * (1.f - k);
            }
            const float jag = i == 0 || i == kSides - 1 ? 0.f : rng_.Range(-0.06f, 0.06f);
            // The lean shifts a point in proportion to its height: at 0.06 the top of a stone 50
            // high moves 3 pixels and its foot stays. The two feet are not roughened either, so
            // the stone stands flat on the ground.
            outline[i] = {x + (px + jag) * w + lean * (-py) * h, y + (py + jag * 0.5f) * h};
        }
        const Colour stone = Lerp(Hex(0x9C988E), Hex(0x8A8A84), rng_.Unit());
        const float sun = lightFromLeft_ ? -1.f : 1.f;
        c_.FillPolygon(outline, kSides, [&](int px, int py) {
            const float fx = (static_cast<float>(px) - x) / (w * 0.5f);  // -1 .. 1 across
            const float n = Tex(static_cast<float>(px), static_cast<float>(py), w * 0.18f,
                                h * 0.08f, 1700);
            // A rounded face: the sun's side bright, the other side in shade.
            const float facing = std::clamp(fx * sun, -1.f, 1.f);
            float lit = 0.9f + 0.35f * mood_.direct * facing + 0.3f * (n - 0.5f);
            Colour c = Scale(stone, mood_.light * lit);
            const float lichen = Tex(static_cast<float>(px), static_cast<float>(py), w * 0.1f,
                                     w * 0.1f, 1703);
            if (lichen > 0.72f) c = Lerp(c, Hex(0xB8B890), (lichen - 0.72f) * 2.f);
            return Scale(c, Grain(px, py, 0.07f));
        });
    }

    void Stones(float cx, float base, float u, bool lintels) {
        const int n = rng_.Int(10, 14);
        const float rx = u * 1.35f, ry = u * 0.2f;
        struct Placed {
            float x, y, w, h;
            bool front;
            int index;
        };
        std::vector<Placed> stones;
        for (int i = 0; i < n; ++i) {
            // Evenly spaced round an ellipse, each moved by up to 0.15 of a step. As y grows
            // downwards, a positive sine is the near side; depth makes stones there up to twice as
            // large as at the far side.
            const float a = 2 * kPi * (static_cast<float>(i) + rng_.Range(-0.15f, 0.15f)) / n;
            const float depth = 0.75f + 0.25f * std::sin(a);  // nearer stones look bigger
            // Some have fallen or gone: a gap, or a stone lying in the grass.
            const float fate = rng_.Unit();
            // One in ten is missing. The number is used again below: from 0.1 to 0.22 the stone
            // lies fallen and is marked with the index -1, which also keeps it from carrying a
            // lintel.
            if (fate < 0.1f) continue;
            const float h = u * rng_.Range(0.3f, 0.62f) * depth;
            const float w = u * rng_.Range(0.18f, 0.3f) * depth;
            stones.push_back({cx + rx * std::cos(a), base + ry * std::sin(a), w, h,
                              std::sin(a) > 0, fate < 0.22f ? -1 : i});
        }
        // Far side first, so that the near stones cover it.
        std::stable_sort(stones.begin(), stones.end(),
                         [](const Placed& a, const Placed& b) { return a.y < b.y; });
        for (std::size_t k = 0; k < stones.size(); ++k) {
            const Placed& s = stones[k];
            if (s.index < 0) {  // fallen: a long low slab
                const Pt slab[6] = {{s.x - s.h * 0.5f, s.y + s.w * 0.05f},
                                    {s.x - s.h * 0.55f, s.y - s.w * 0.3f},
                                    {s.x - s.h * 0.2f, s.y - s.w * 0.55f},
                                    {s.x + s.h * 0.45f, s.y - s.w * 0.5f},
                                    {s.x + s.h * 0.55f, s.y - s.w * 0.15f},
                                    {s.x + s.h * 0.45f, s.y + s.w * 0.08f}};
                GroundShadow(s.x, s.y + s.w * 0.05f, s.h);
                c_.FillPolygon(slab, 6, [&](int px, int py) {
                    const float t = (s.y - static_cast<float>(py)) / (s.w * 0.55f);
                    return Scale(Lit(Hex(0x8C8880)), (0.7f + 0.45f * t) * Grain(px, py, 0.07f));
                });
                continue;
            }
            StandingStone(s.x, s.y, s.w, s.h, rng_.Range(-0.06f, 0.06f));
            // A lintel across this stone and the next one round the ring, where they stand
            // near enough and of a height.
            if (!lintels || s.index % 2 != 0) continue;
            // Looks for the right-hand partner by its place in the ring, since sorting has changed
            // the order and gaps may have removed it. Starting from even places alone means no
            // stone carries two lintels. Partners that stand at different depths, or too far
            // apart, stay single.
            for (std::size_t j = 0; j < stones.size(); ++j) {
                const Placed& o = stones[j];
                if (o.index != s.index + 1 || std::fabs(o.y - s.y) > u * 0.08f) continue;
                const float top = std::min(s.y - s.h, o.y - o.h) + u * 0.02f;
                const float x0 = std::min(s.x, o.x) - s.w * 0.45f, x1 = std::max(s.x, o.x) + o.w * 0.45f;
                if (x1 - x0 > u * 1.f) break;
                // Both stones are drawn again, upright and up to a common top, because their first
                // heights and leans differ and a level lintel would float over one of them. The
                // lintel follows and rests on both.
                StandingStone(o.x, o.y, o.w, o.y - top, 0.f);
                StandingStone(s.x, s.y, s.w, s.y - top, 0.f);
                const Pt lintel[4] = {{x0, top + u * 0.01f},
                                      {x0 + u * 0.01f, top - u * 0.08f},
                                      {x1 - u * 0.01f, top - u * 0.085f},
                                      {x1, top + u * 0.01f}};
                c_.FillPolygon(lintel, 4, [&](int px, int py) {
                    const float t = (top - static_cast<float>(py)) / (u * 0.09f);
                    return Scale(Lit(Hex(0x98948A)), (0.8f + 0.3f * t) * Grain(px, py, 0.2f));
                });
                break;
            }
        }
    }

    // A great wheel on its A-frame legs, capsules round its rim.
    void GreatWheel(float cx, float base, float u) {
        Stand(cx, base);
        // The hub is set so that the rim clears the ground by 0.1 u.
        const float r = u * 0.6f, hy = base - r - u * 0.1f;
        for (int i = 0; i < 16; ++i) {
            const float a = 2 * kPi * i / 16;
            c_.Line(cx, hy, cx + r * std::cos(a), hy + r * std::sin(a), 1.2f, Hex(0xD8DCE0));
            c_.FillEllipse(cx + r * std::cos(a), hy + r * std::sin(a), u * 0.035f, u * 0.03f,
                           Lit(Hex(0xE8F0F8)));
        }
        // The rim as 64 short chords, drawn over the spokes and capsules; the legs come last and
        // so stand in front of the wheel.
        for (int i = 0; i < 64; ++i) {
            const float a0 = 2 * kPi * i / 64, a1 = 2 * kPi * (i + 1) / 64;
            c_.Line(cx + r * std::cos(a0), hy + r * std::sin(a0), cx + r * std::cos(a1),
                    hy + r * std::sin(a1), u * 0.02f, Hex(0xC8CCD0));
        }
        c_.FillEllipse(cx, hy, u * 0.04f, u * 0.04f, Hex(0x9098A0));
        c_.Line(cx, hy, cx - u * 0.22f, base, u * 0.03f, Hex(0xB0B4B8));
        c_.Line(cx, hy, cx + u * 0.22f, base, u * 0.03f, Hex(0xB0B4B8));
    }

    // A building of today: a long curved shell of glass, or a block of glass and steel
    // with a jutting roof.
    void Modern(float cx, float base, float u) {
        Stand(cx, base);
        // The block returns early, and the shell below is drawn in the other 55 percent. The sizes
        // come from the view's source, so stills of one building may differ.
        if (rng_.Chance(0.45f)) {
            const float w = u * rng_.Range(0.8f, 1.1f), h = u * rng_.Range(0.45f, 0.65f);
            const int floors = std::max(3, static_cast<int>(h / (u * 0.09f)));
            Box(cx - w, cx + w, base - h, base, Hex(0x9AA4AC));
            // Glass that mirrors the sky, brighter up high, in a grid of steel.
            const float x0 = cx - w * 0.96f, x1 = cx + w * 0.96f;
            const float y0 = base - h * 0.96f, y1 = base - h * 0.04f;
            // The pane leaves four percent of the front free on each side as a frame. Its colour
            // is taken from the day's sky, so the glass agrees with the picture around it.
            const Pt pane[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            c_.FillPolygon(pane, 4, [&](int x, int y) {
                const float t = (static_cast<float>(y) - y0) / (y1 - y0);
                const float n = Soft(static_cast<float>(x), static_cast<float>(y), u * 0.3f, u * 0.2f, 1601);
                Colour c = Lerp(Lerp(mood_.zenith, mood_.horizon, 0.4f), Scale(mood_.horizon, 0.8f), t);
                return Scale(c, 0.85f + 0.25f * n);
            });
            const Colour steel = Hex(0x5A626A);
            for (int f = 1; f < floors; ++f) {
                const float y = y0 + (y1 - y0) * f / floors;
                c_.Line(x0, y, x1, y, std::max(1.f, u * 0.008f), steel);
            }
            const int bays = std::max(4, static_cast<int>(w / (u * 0.08f)));
            for (int b = 1; b < bays; ++b) {
                const float x = x0 + (x1 - x0) * b / bays;
                c_.Line(x, y0, x, y1, std::max(1.f, u * 0.006f), steel);
            }
            // The roof's upper edge is pushed to one side by a quarter of u, which makes it seem
            // to jut forward there.
            const float jut = rng_.Chance(0.5f) ? 1.f : -1.f;
            const Pt roof[4] = {{cx - w * 1.05f, base - h}, {cx + w * 1.05f, base - h},
                                {cx + w * 1.05f + jut * u * 0.25f, base - h - u * 0.05f},
                                {cx - w * 1.05f + jut * u * 0.25f, base - h - u * 0.05f}};
            c_.FillPolygon(roof, 4, [&](int, int) { return Lit(Hex(0xE4E6E8)); });
            return;
        }
        // A curved shell of glass on a dark footing: ribs of light steel run over it, the
        // glass mirrors the sky, paler low down, and catches the sun on its shoulder.
        auto height = [&](float t) { return u * 0.62f * std::sin(t * kPi) * (0.7f + 0.3f * t); };
        c_.FillRect(cx - u * 1.02f, base - u * 0.04f, cx + u * 1.02f, base + u * 0.01f,
                    Hex(0x3A3A38));
        std::vector<Pt> shell;
        for (int i = 0; i <= 40; ++i) {
            const float t = static_cast<float>(i) / 40;
            shell.push_back({cx - u + 2 * u * t, base - u * 0.04f - height(t)});
        }
        shell.push_back({cx + u, base - u * 0.04f});
        const float sun = lightFromLeft_ ? -1.f : 1.f;
        c_.FillPolygon(shell.data(), static_cast<int>(shell.size()), [&](int x, int y) {
            const float t = (static_cast<float>(x) + 0.5f - (cx - u)) / (2 * u);
            const float top = base - u * 0.04f - height(std::clamp(t, 0.f, 1.f));
            // Height as a share of the shell at this very column, so the sky's gradient follows
            // the curve. The divisor is at least 1, since the shell has no height at its two ends.
            const float up = std::clamp((base - static_cast<float>(y)) / std::max(1.f, base - top), 0.f, 1.f);
            Colour c = Lerp(Scale(mood_.horizon, 0.8f), mood_.zenith, up);
            const float side = (t - 0.5f) * 2.f * sun;
            c = Lerp(c, Hex(0xFFFFFF), 0.3f * mood_.direct * SmoothStep(0.2f, 0.9f, side) * up);
            return Scale(c, 0.92f + 0.08f * up);
        });
        const Colour rib = Lerp(Hex(0xEEF0F2), mood_.horizon, 0.25f);
        for (int k = 1; k < 16; ++k) {  // ribs over the shell
            const float t = static_cast<float>(k) / 16;
            const float x = cx - u + 2 * u * t;
            c_.Line(x, base - u * 0.04f, x, base - u * 0.04f - height(t), std::max(1.f, u * 0.008f),
                    rib, 0.8f);
        }
        for (int k = 1; k < 5; ++k) {  // and the bands across them
            const float f = static_cast<float>(k) / 5;
            for (int i = 0; i < 40; ++i) {
                const float t0 = static_cast<float>(i) / 40, t1 = static_cast<float>(i + 1) / 40;
                // Each band is the outline scaled down by f, from a fifth to four fifths, so the
                // bands run together at the ends as lines on a curved surface do.
                c_.Line(cx - u + 2 * u * t0, base - u * 0.04f - height(t0) * f,
                        cx - u + 2 * u * t1, base - u * 0.04f - height(t1) * f,
                        std::max(1.f, u * 0.006f), rib, 0.6f);
            }
        }
    }

    // A piece of a picture drawn turned: a box `len` long and `tall` high whose bottom edge
    // runs from `at` along the angle `a` (radians, the picture's y down).
    void TurnedBox(Pt at, float len, float tall, float a, Colour c) {
        // At a = 0 with len = 10 and tall = 4 the corners lie at (0, 0), (10, 0), (10, -4) and (0,
        // -4) from the given point. Turning moves all of them about that point, so parts of a
        // vehicle fit together if their starting points are turned by the same angle.
        const float ca = std::cos(a), sa = std::sin(a);
        const Pt p[4] = {{at.x, at.y},
                         {at.x + ca * len, at.y + sa * len},
                         {at.x + ca * len + sa * tall, at.y + sa * len - ca * tall},
                         {at.x + sa * tall, at.y - ca * tall}};
        c_.FillPolygon(p, 4, [&](int, int) { return c; });
    }

    // A mountain railway: the mountain fills one side of the picture, the line climbs its
    // face from the foreground to a station under the summit, and a small engine pushes
    // its one carriage up it.
    void MountainRailway(float cx, float base, float u) {
        // dir mirrors the whole scene, so the formulas are written once and multiplied by it.
        // Because it is drawn first, the side changes nothing in the draws that follow.
        const float dir = rng_.Chance(0.5f) ? 1.f : -1.f;  // the side the summit is on
        const float summitX = cx + dir * u * 0.75f;
        const float height = u * 1.1f, foot = base + u * 0.05f;
        auto wrapped = [&](float x) {
            float d = x - summitX;
            // The nearest way round the circle, so that the mountain can lie across the panorama's
            // seam.
            if (req_.panorama) d = d - W_ * std::round(d / W_);
            return d;
        };
        auto top = [&](float x) {
            const float d = wrapped(x);
            // A long slope on the line's side, a steeper fall beyond the summit.
            const float reach = u * ((d * dir < 0.f) ? 2.3f : 1.3f);
            const float t = std::fabs(d) / reach;
            // Beyond its foot the mountain has no column; the value lies below the bottom edge and
            // Terrain skips it. Inside, halfway down the long side, the rise is 1 - 0.5^1.25 =
            // 0.58 of the height. The roughness fades with the rise, so the mountain meets the
            // ground smoothly.
            if (t >= 1.f) return H_ + 1.f;
            const float rise = 1.f - std::pow(t, 1.25f);
            const float rough = (Profile(x, H_ * 0.18f, 3, 1401) - 0.5f) * u * 0.12f;
            return foot - height * rise + rough * std::sqrt(rise);
        };
        // Snow lies in winter alone, over the upper part of the slope from about 0.55 of the
        // height. At 0 the material leaves the snow out completely.
        const float snowLine = mood_.season == Season::Winter ? 0.45f : 0.f;
        c_.SetLayer(Canvas::kLand);
        Terrain(top, H_, height, 0.08f,
                [&](int x, int y, float) {
                    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
                    const float high = (foot - fy) / height;  // 0 at the foot .. 1 summit
                    const float patch = Soft(fx, fy, H_ * 0.05f, H_ * 0.03f, 1411);
                    const float fine = Soft(fx, fy, H_ * 0.012f, H_ * 0.02f, 1413);
                    const Colour grass = Lerp(Seasonal(Hex(0x68804A)), Seasonal(Hex(0x86845A)), patch);
                    const Colour rock = Scale(Hex(0x7E7A74), 0.85f + 0.3f * fine);
                    // Rock breaks through in crags and scree, more of it higher up.
                    const float bare = SmoothStep(0.5f, 0.85f, high + 0.45f * (patch - 0.5f) +
                                                                  0.25f * (fine - 0.5f));
                    Colour c = Lerp(grass, rock, bare);
                    if (snowLine > 0.f)
                        c = Lerp(c, Hex(0xF2F4F6),
                                 SmoothStep(1.f - snowLine, 1.1f - snowLine, high + 0.2f * (fine - 0.5f)));
                    return Scale(c, Grain(x, y, 0.08f));
                },
                Relief{2.5f, 0.3f, 0.2f});
        c_.SetLayer(Canvas::kPaint);
        // The line, from the foreground to just under the summit, on the face.
        const float summitY = top(summitX);
        // The line starts in the foreground, no lower than two rows above the bottom edge. It lies
        // 1.8 u from the summit and so within the 2.3 u of the long slope, where top gives a real
        // height.
        const Pt start{cx - dir * u * 1.05f, std::min(H_ - 2.f, base + (H_ - base) * 0.75f)};
        const Pt end{summitX - dir * u * 0.12f, summitY + u * 0.1f};
        const int steps = 60;
        std::vector<Pt> line;
        for (int i = 0; i <= steps; ++i) {
            const float t = static_cast<float>(i) / steps;
            const float x = start.x + (end.x - start.x) * t;
            // It winds a little as it climbs, and keeps below the mountain's outline.
            float y = start.y + (end.y - start.y) * std::pow(t, 0.85f) +
                      std::sin(t * kPi * 3.f) * u * 0.03f * (1.f - t);
            // Where the straight climb would leave the mountain it is pressed down to just under
            // the outline; otherwise the track would run through the sky.
            y = std::max(y, top(x) + u * 0.04f);
            line.push_back({x, y});
        }
        for (int i = 0; i < steps; ++i) {
            const float t = static_cast<float>(i) / steps;
            // From 0.055 u at the viewer to 0.01 u at the summit. The rails use the same formula
            // for their offset and width and so shrink with the ballast.
            const float w = u * (0.055f - 0.045f * t);  // nearer is wider
            c_.Line(line[i].x, line[i].y, line[i + 1].x, line[i + 1].y, w, Hex(0x8A8070));
        }
        for (int i = 0; i < steps; ++i) {  // the rails over the ballast
            const float t = static_cast<float>(i) / steps;
            const float w = u * (0.055f - 0.045f * t);
            c_.Line(line[i].x, line[i].y - w * 0.15f, line[i + 1].x, line[i + 1].y - w * 0.15f,
                    std::max(1.f, w * 0.3f), Hex(0x3A3430));
        }
        // The summit station and the cairn on the top.
        const float stX = summitX - dir * u * 0.1f, stY = top(stX) + u * 0.11f;
        Box(stX - u * 0.09f, stX + u * 0.09f, stY - u * 0.06f, stY, Hex(0x9C968C));
        Cairn(summitX, summitY + u * 0.01f, u * 0.12f);
        // The train, part of the way up: the engine below, pushing.
        const int at = static_cast<int>(steps * 0.42f);
        // Step 25 of 60. The angle is taken to the point four steps on, which smooths out the
        // small kinks between neighbouring points.
        const Pt a = line[static_cast<std::size_t>(at)], b = line[static_cast<std::size_t>(at + 4)];
        const float angle = std::atan2(b.y - a.y, b.x - a.x);
        // The length fits the train's place: 0.3 u at the foot less 0.42 of the 0.2 it would lose
        // on the way up, which is 0.216 u.
        const float s = u * (0.3f - 0.2f * 0.42f);  // the train's length, by its distance
        const float ca = std::cos(angle), sa = std::sin(angle);
        const Colour engine = Hex(0x1F3A2C), coach = Hex(0xB0302A);
        const Pt rear{a.x - ca * s * 0.05f, a.y - sa * s * 0.05f};
        TurnedBox(rear, s * 0.42f, s * 0.2f, angle, engine);
        // The engine's cab and chimney.
        TurnedBox({rear.x + sa * s * 0.2f, rear.y - ca * s * 0.2f}, s * 0.14f, s * 0.1f, angle,
                  Scale(engine, 1.3f));
        const Pt chim{rear.x + ca * s * 0.36f + sa * s * 0.2f, rear.y + sa * s * 0.36f - ca * s * 0.2f};
        c_.FillRect(chim.x - s * 0.02f, chim.y - s * 0.09f, chim.x + s * 0.02f, chim.y,
                    Hex(0x1A1A1A));
        for (int k = 0; k < 5; ++k)
            c_.FillEllipse(chim.x - dir * s * 0.04f * k, chim.y - s * (0.12f + 0.08f * k),
                           s * (0.04f + 0.02f * k), s * (0.035f + 0.015f * k), Hex(0xF2F2F2),
                           0.65f - 0.08f * k);
        // The engine is 0.42 of the train's length and the carriage begins at 0.46, which leaves a
        // small gap for the coupling; with its own 0.54 the train adds up to the whole length.
        const Pt front{rear.x + ca * s * 0.46f, rear.y + sa * s * 0.46f};
        TurnedBox(front, s * 0.54f, s * 0.24f, angle, coach);
        for (int k = 0; k < 5; ++k) {  // the coach's windows
            const float f = 0.06f + 0.09f * k;
            TurnedBox({front.x + ca * s * f + sa * s * 0.12f, front.y + sa * s * f - ca * s * 0.12f},
                      s * 0.06f, s * 0.07f, angle, Hex(0xF0E6C8));
        }
    }

    // A cliff railway: a straight, steep track up the face of a cliff from a station at
    // its foot to one on its top, two cars on it side by side that balance each other,
    // their bodies stepped so that they stay level: a long, slanting box with upright ends.
    void Funicular(float cx, float base, float u) {
        // As for the mountain railway, one factor mirrors the scene. Positions in wrapped are
        // measured along the climb: the track's foot lies at -0.42 u, its top at 0.3 u.
        const float dir = rng_.Chance(0.5f) ? 1.f : -1.f;  // the side the top is on
        const float height = u * 1.05f, foot = base + u * 0.02f;
        const Pt low{cx - dir * u * 0.42f, base}, high{cx + dir * u * 0.3f, base - height * 0.92f};
        auto wrapped = [&](float x) {
            float d = x - cx;
            if (req_.panorama) d = d - W_ * std::round(d / W_);
            return d * dir;  // along the climb
        };
        // The cliff: a flat top beyond the upper station, a face that keeps above the track
        // down to the foot, and low ground behind the lower station.
        auto top = [&](float x) {
            const float d = wrapped(x);
            const float reach = u * 2.4f;
            // Outside this stretch there is no cliff; the value hides the column. The face begins
            // 0.62 u below the middle, a little behind the lower station.
            if (d < -u * 0.62f || d > reach) return H_ + 1.f;
            const float rough = (Profile(x, H_ * 0.12f, 3, 1501) - 0.5f) * u * 0.08f;
            const float plateau = foot - height + rough;
            if (d >= u * 0.3f) {  // the top, falling away at the far end
                // The plateau runs level for 70 percent of the reach and then sinks to slightly
                // under the foot, where the cliff ends.
                const float t = SmoothStep(reach * 0.7f, reach, d);
                return plateau + t * (height + u * 0.05f);
            }
            // The face: from the track's top a steep fall, down to its foot.
            const float t = (d + u * 0.62f) / (u * 0.92f);  // 0 at the foot .. 1 at the top
            // At t = 1 this is the height of the plateau, so face and top join without a step. The
            // power makes the face bulge: under the lower end of the track, at t = 0.22, it
            // already has 0.34 of the height. The roughness grows from nothing at the foot.
            return foot - height * std::pow(std::clamp(t, 0.f, 1.f), 0.7f) + rough * t;
        };
        c_.SetLayer(Canvas::kLand);
        Terrain(top, foot + u * 0.03f, height, 0.05f,
                [&](int x, int y, float) {
                    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
                    const float patch = Soft(fx, fy, H_ * 0.04f, H_ * 0.03f, 1511);
                    const float fine = Soft(fx, fy, H_ * 0.012f, H_ * 0.012f, 1513);
                    const Colour grass = Lerp(Seasonal(Hex(0x5E7E40)), Seasonal(Hex(0x7A8450)), patch);
                    const Colour rock = Scale(Hex(0x8A7A68), 0.8f + 0.35f * fine);
                    // Bushes and grass cling to the face; rock shows between them.
                    const float bare = SmoothStep(0.4f, 0.7f, patch + 0.3f * (fine - 0.5f));
                    return Scale(Lerp(grass, rock, bare), Grain(x, y, 0.08f));
                },
                Relief{4.f, 0.3f, 0.2f});
        // The road along the cliff's foot.
        const float r0 = cx - (dir > 0 ? u * 1.2f : u * 2.6f), r1 = cx + (dir > 0 ? u * 2.6f : u * 1.2f);
        // Painted while the layer is still land, so the road counts as ground and not as part of
        // the picture's objects.
        c_.FillRect(r0, foot, r1, foot + u * 0.06f, Lit(Hex(0x8E8A84)));
        c_.FillRect(r0, foot + u * 0.06f, r1, foot + u * 0.075f, Shade(Hex(0x8E8A84)));
        c_.SetLayer(Canvas::kPaint);
        // The track's bed cut into the face, the two tracks on it.
        const float ang = std::atan2(high.y - low.y, high.x - low.x);
        const float nx = std::sin(ang), ny = -std::cos(ang);  // across the track, upwards
        const float bed = u * 0.11f;
        const Pt bedPts[4] = {{low.x - nx * bed * 0.1f, low.y - ny * bed * 0.1f},
                              {high.x - nx * bed * 0.1f, high.y - ny * bed * 0.1f},
                              {high.x + nx * bed, high.y + ny * bed},
                              {low.x + nx * bed, low.y + ny * bed}};
        c_.FillPolygon(bedPts, 4, [&](int px, int py) {
            return Scale(Lit(Hex(0x9A9086)), Grain(px, py, 0.1f));
        });
        for (int k = 0; k < 4; ++k) {  // two rails a track, the near track lower
            // The four rails lie at 0.1, 0.34, 0.68 and 0.92 of the bed's width, in two pairs with
            // a wider space between them. The cars below are placed at 0.2 and 0.64, one for each
            // pair.
            const float off = bed * (0.1f + 0.24f * static_cast<float>(k) + (k >= 2 ? 0.1f : 0.f));
            c_.Line(low.x + nx * off, low.y + ny * off, high.x + nx * off, high.y + ny * off,
                    std::max(1.f, u * 0.006f), Hex(0x3A3632));
        }
        // A car on each track, one near the foot and one near the top.
        const Colour livery = Hex(rng_.Chance(0.5f) ? 0x2F5E8C : 0x8C2F2A);
        for (int c = 0; c < 2; ++c) {
            const float along = c == 0 ? 0.28f : 0.68f;
            const float off = bed * (c == 0 ? 0.2f : 0.64f);
            const Pt at{low.x + (high.x - low.x) * along + nx * off,
                        low.y + (high.y - low.y) * along + ny * off};
            const float len = u * 0.3f, tall = u * 0.2f;
            // Half the car's length along the track, split into its parts across and down. The
            // floor's ends move by both, while the upright ends add nothing but height, which
            // gives the slanted box.
            const float hx = std::cos(ang) * len / 2, hy = std::sin(ang) * len / 2;
            // The floor follows the track; the ends stand upright, the roof runs level
            // with the floor, so the body is a slanting box.
            const Pt body[4] = {{at.x - hx, at.y - hy},
                                {at.x + hx, at.y + hy},
                                {at.x + hx, at.y + hy - tall},
                                {at.x - hx, at.y - hy - tall}};
            c_.FillPolygon(body, 4, [&](int, int py) {
                const float t = (static_cast<float>(py) - (at.y - tall)) / tall;
                return Lit(Scale(livery, 0.85f + 0.25f * (1.f - std::fabs(t - 0.5f))));
            });
            // Its windows, stepped with the compartments.
            for (int k = 0; k < 4; ++k) {
                const float f = (static_cast<float>(k) + 0.5f) / 4.f - 0.5f;
                // The windows are spaced along the slope at -0.375, -0.125, 0.125 and 0.375 of the
                // car's length, each an upright rectangle, so they step up with the floor.
                const float wx = at.x + 2.f * hx * f, wy = at.y + 2.f * hy * f;
                c_.FillRect(wx - len * 0.07f, wy - tall * 0.8f, wx + len * 0.07f, wy - tall * 0.45f,
                            Lerp(Hex(0x34404A), mood_.horizon, 0.3f));
            }
            c_.Line(at.x - hx, at.y - hy - tall, at.x + hx, at.y + hy - tall,
                    std::max(1.f, u * 0.012f), Hex(0xE8E2D4));
        }
        // The stations: a small house at the foot and one on the top.
        const Colour wall = Lerp(style_.stone, Hex(0xE8E0D0), 0.3f);
        for (const Pt at : {Pt{low.x - dir * u * 0.12f, base},
                            Pt{high.x + dir * u * 0.1f, top(high.x + dir * u * 0.1f) + u * 0.02f}}) {
            // The lower house stands on the base line, the upper one where top finds the ground,
            // sunk slightly so that the rough plateau leaves no gap under it.
            Box(at.x - u * 0.12f, at.x + u * 0.12f, at.y - u * 0.16f, at.y, wall);
            Gable(at.x - u * 0.14f, at.x + u * 0.14f, at.y - u * 0.16f, u * 0.08f, style_.roof);
            c_.FillRect(at.x - u * 0.03f, at.y - u * 0.09f, at.x + u * 0.03f, at.y, Hex(0x3A3430));
        }
    }

    // A tram on its rails in a street or along a promenade: the overhead wire strung from
    // poles along the way, the trolley pole from the roof up to it.
    void Tram(float cx, float base, float u) {
        // The wire's height is settled first, since the poles, the wire and the trolley pole have
        // to meet at it. A double-decker's roof is at 0.63 u and the wire at 0.82 u, so either
        // tram fits below.
        const float wireY = base - u * 0.82f;
        // The rails, the poles and the wire run the whole width (round a panorama).
        const float railY = base + u * 0.01f;
        // One pixel beyond both edges, so that the ends of rails and wire are not seen and a
        // panorama joins up.
        c_.FillRect(-1.f, railY - u * 0.012f, W_ + 1.f, railY + u * 0.028f, Hex(0x7A746C));
        for (float dy : {0.f, u * 0.016f})
            c_.Line(-1.f, railY + dy, W_ + 1.f, railY + dy, std::max(1.f, u * 0.005f), Hex(0x4A4642));
        const float gap = u * 1.25f;
        // The spacing is adjusted so that a whole number of poles goes round: at a width of 1000
        // and u = 100 there are 8, each 125 apart. There are at least two.
        const int poles = std::max(2, static_cast<int>(std::round(W_ / gap)));
        const float step = W_ / static_cast<float>(poles);
        // Half a step from the tram, folded into the first gap. The tram therefore stands midway
        // between two poles and none crosses it.
        const float first = std::fmod(cx + step * 0.5f, step);
        for (int i = 0; i < poles; ++i) {
            const float x = first + step * static_cast<float>(i);
            c_.FillRect(x - u * 0.012f, wireY - u * 0.06f, x + u * 0.012f, railY - u * 0.03f,
                        Lit(Hex(0x3E4A44)));
            c_.Line(x, wireY - u * 0.02f, x - u * 0.14f, wireY, std::max(1.f, u * 0.008f),
                    Hex(0x3E4A44));
        }
        c_.Line(-1.f, wireY, W_ + 1.f, wireY, std::max(1.f, u * 0.004f), Hex(0x2A2A2A));
        // The tram: a double-decker or a single deck, in cream and a colour.
        const bool upper = rng_.Chance(0.5f);
        const Colour cream = Hex(0xEDE4C8);
        const Colour band = Hex(rng_.Chance(0.5f) ? 0x2E6B4A : 0x8A2A30);
        const float len = u * 0.95f, deck = u * 0.26f;
        const float x0 = cx - len / 2, x1 = cx + len / 2;
        const float floorY = base - u * 0.07f;
        const float roofY = floorY - deck * (upper ? 2.f : 1.f) - u * 0.04f;
        GroundShadow(cx, base, len * 0.6f);
        // Bogies and wheels under it.
        for (float bx : {x0 + len * 0.2f, x1 - len * 0.2f}) {
            c_.FillRect(bx - u * 0.1f, floorY, bx + u * 0.1f, base - u * 0.02f, Hex(0x2A2826));
            for (float w : {-0.06f, 0.06f})
                c_.FillEllipse(bx + u * w, base - u * 0.025f, u * 0.035f, u * 0.035f, Hex(0x1E1C1A));
        }
        // The body with rounded ends: cream above, the colour below the windows.
        c_.FillRect(x0 + u * 0.03f, roofY, x1 - u * 0.03f, floorY, Lit(cream));
        c_.FillEllipse(x0 + u * 0.03f, (roofY + floorY) / 2, u * 0.04f, (floorY - roofY) / 2, Lit(cream));
        c_.FillEllipse(x1 - u * 0.03f, (roofY + floorY) / 2, u * 0.04f, (floorY - roofY) / 2, Shade(cream));
        c_.FillRect(x0, floorY - deck * 0.38f, x1, floorY, Lit(band));
        for (int d = 0; d < (upper ? 2 : 1); ++d) {
            // The top of each deck, counted from the floor upwards; the window strip lies in its
            // upper half and a coloured line under it. The loop runs once for a single deck.
            const float top = floorY - deck * (static_cast<float>(d) + 1.f) - u * 0.02f * d;
            Windows(x0 + u * 0.06f, x1 - u * 0.06f, top + deck * 0.12f, top + deck * 0.6f, 7, 1,
                    false, Lerp(Hex(0x30383E), mood_.horizon, 0.25f));
            c_.FillRect(x0, top + deck * 0.62f, x1, top + deck * 0.7f, Lit(band));
        }
        c_.FillRect(x0 + u * 0.05f, roofY - u * 0.025f, x1 - u * 0.05f, roofY, Shade(band));
        // The headlamp, and the trolley pole up to the wire.
        c_.FillEllipse(x1 - u * 0.01f, floorY - deck * 0.2f, u * 0.018f, u * 0.018f, Hex(0xFFF4C0));
        const float poleX = cx - len * 0.1f;
        c_.Line(poleX, roofY - u * 0.025f, poleX + len * 0.35f, wireY, std::max(1.f, u * 0.01f),
                Hex(0x2A2A2A));
        c_.FillEllipse(poleX + len * 0.35f, wireY + u * 0.004f, u * 0.012f, u * 0.008f, Hex(0x2A2A2A));
    }

    // Steam launches on a lake: long, low hulls of varnished wood or white paint, a
    // canopy over the seats, a slim funnel; a rowing boat or two about them.
    void Launches(float cx, float base, float u) {
        struct Boat {
            float x, y, s;
            bool launch;
        };
        // On a lake the boats must stay above the near shore in the picture; on the sea there is
        // no such limit, and the bottom edge serves.
        const float shore = setting_ == Setting::Water ? std::min(ShoreLine(cx), shoreAt_) : H_;
        std::vector<Boat> boats;
        boats.push_back({cx, base, u * 0.55f, true});
        boats.push_back({cx - u * 0.9f, horizon_ + (base - horizon_) * 0.55f, u * 0.35f, true});
        boats.push_back({cx + u * 0.85f, horizon_ + (base - horizon_) * 0.7f, u * 0.2f, false});
        boats.push_back({cx + u * 0.35f, base + (shore - base) * 0.45f, u * 0.26f, false});
        // By waterline, the farthest first, so that a nearer boat and its reflection cover the
        // ones behind it.
        std::sort(boats.begin(), boats.end(), [](const Boat& a, const Boat& b) { return a.y < b.y; });
        for (const Boat& b : boats) {
            const float s = b.s;
            const int bx0 = static_cast<int>(b.x - s * 1.1f), bx1 = static_cast<int>(b.x + s * 1.1f);
            const int by0 = std::max(0, static_cast<int>(b.y - s * 0.9f));
            // A boat placed where the land turned out to be is left out, a little below the
            // waterline being tested because that is where it touches the water. This comes before
            // any draw, so a missing boat takes none from the source.
            if (b.y >= shore - 2.f || !OnWater(b.x, b.y + 2.f)) continue;  // only on the water
            const auto before = Snapshot(bx0, bx1, by0, static_cast<int>(b.y));
            // The bow may point either way; the other parts are placed by multiples of dir, so
            // canopy, funnel and smoke turn with it.
            const float dir = rng_.Chance(0.5f) ? 1.f : -1.f;  // where the bow points
            const Colour hull = b.launch && rng_.Chance(0.5f) ? Hex(0x7A4A2A) : Hex(0xF0EEE6);
            const float deck = b.y - s * (b.launch ? 0.1f : 0.08f);
            const Pt p[5] = {{b.x - dir * s, deck + s * 0.01f},
                             {b.x + dir * s * 0.8f, deck},
                             {b.x + dir * s * 1.05f, deck - s * 0.05f},
                             {b.x + dir * s * 0.75f, b.y},
                             {b.x - dir * s * 0.9f, b.y}};
            c_.FillPolygon(p, 5, [&](int, int y) {
                const float t = (static_cast<float>(y) - deck) / (b.y - deck);
                return Scale(Lit(hull), 1.1f - 0.3f * std::clamp(t, 0.f, 1.f));
            });
            c_.Line(b.x - dir * s, deck + s * 0.01f, b.x + dir * s * 0.8f, deck, std::max(1.f, s * 0.02f),
                    Hex(0xC8A860));
            if (b.launch) {
                // The canopy on its posts over the after part, the funnel ahead of it.
                const float c0 = b.x - dir * s * 0.85f, c1 = b.x + dir * s * 0.15f;
                const float roof = deck - s * 0.3f;
                for (float px : {c0, (c0 + c1) / 2, c1})
                    c_.Line(px, deck, px, roof, std::max(1.f, s * 0.015f), Hex(0x5A4630));
                const Colour awning = rng_.Chance(0.5f) ? Hex(0xF4F0E4) : Hex(0x2E5A46);
                c_.FillRect(std::min(c0, c1) - s * 0.04f, roof - s * 0.05f,
                            std::max(c0, c1) + s * 0.04f, roof, Lit(awning));
                for (int k = 0; k < 4; ++k)  // people under it
                    c_.FillEllipse(c0 + (c1 - c0) * (0.15f + 0.23f * k), deck - s * 0.09f,
                                   s * 0.035f, s * 0.06f,
                                   Hex(k % 2 ? 0x3A3A48 : 0xD8D0C0));
                const float fx = b.x + dir * s * 0.35f;
                c_.FillRect(fx - s * 0.035f, deck - s * 0.42f, fx + s * 0.035f, deck,
                            Lit(Hex(0xB8862E)));
                c_.FillRect(fx - s * 0.04f, deck - s * 0.46f, fx + s * 0.04f, deck - s * 0.4f,
                            Hex(0x1E1E1E));
                for (int k = 0; k < 4; ++k)
                    c_.FillEllipse(fx - dir * s * 0.08f * k, deck - s * (0.52f + 0.06f * k),
                                   s * (0.04f + 0.02f * k), s * (0.03f + 0.012f * k),
                                   Hex(0xF4F4F4), 0.55f - 0.1f * k);
            } else {
                // A rower with the oars out.
                c_.FillEllipse(b.x, deck - s * 0.12f, s * 0.07f, s * 0.12f, Hex(0x4A5A70));
                c_.Line(b.x - s * 0.7f, b.y + s * 0.04f, b.x + s * 0.7f, deck - s * 0.08f,
                        std::max(1.f, s * 0.025f), Hex(0x6A5030));
            }
            // Seven points along the boat, just under its waterline, for the picture's list of
            // things afloat.
            for (int i = -3; i <= 3; ++i)
                afloat_.push_back({static_cast<int>(b.x + dir * s * 0.2f * i), static_cast<int>(b.y) + 2});
            // Done for each boat before the next one is drawn, so the snapshot of a nearer boat
            // contains this one complete with its reflection.
            ReflectDrawn(before, bx0, bx1, by0, b.y);
        }
    }

    // A column raised to someone: steps, a pedestal, a slender fluted shaft lit round its
    // curve, a capital, and the figure on the top.
    void Column(float cx, float base, float u) {
        Stand(cx, base);
        const Colour stone = Lerp(style_.stone, Hex(0xE4DED0), 0.55f);
        const float sun = lightFromLeft_ ? -1.f : 1.f;
        // Round things take the light across their width.
        auto rounded = [&](float mid, float half, Colour c) {
            // Copies its values, because the function it returns is kept in a variable and called
            // after rounded has ended. In full sun the brightness runs from 0.62 on the far side
            // to 1.07 on the sun's; under a grey sky the range is much smaller.
            return [=, this](int x, int y) {
                const float n = std::clamp((static_cast<float>(x) + 0.5f - mid) / half, -1.f, 1.f);
                const float lambert = 0.5f + 0.5f * n * sun;
                const float lit = 0.62f + 0.45f * mood_.direct * lambert + 0.12f * (1.f - mood_.direct);
                return Scale(c, mood_.light * lit * Grain(x, y, 0.05f));
            };
        };
        GroundShadow(cx, base, u * 0.6f);
        // Steps and the pedestal.
        for (int k = 0; k < 3; ++k) {
            const float w = u * (0.34f - 0.05f * k), y1 = base - u * 0.03f * k;
            Box(cx - w, cx + w, y1 - u * 0.03f, y1, Scale(stone, 0.92f));
        }
        // The parts are stacked from the ground by fixed shares of u: the steps end at 0.09, the
        // pedestal at 0.33, the shaft runs from 0.38 to 0.98, and the figure stands at 1.14.
        // Changing one level means looking at those above it.
        const float pedTop = base - u * 0.09f - u * 0.24f;
        Box(cx - u * 0.15f, cx + u * 0.15f, pedTop, base - u * 0.09f, stone);
        c_.FillRect(cx - u * 0.1f, pedTop + u * 0.06f, cx + u * 0.1f, base - u * 0.13f,
                    Hex(0x4E5A50), 0.85f);  // a bronze panel
        c_.FillRect(cx - u * 0.17f, pedTop - u * 0.025f, cx + u * 0.17f, pedTop, Lit(stone));
        // The base mouldings and the shaft, a little narrower towards the top.
        const float shaftBase = pedTop - u * 0.05f, shaftTop = base - u * 0.98f;
        const float r0 = u * 0.055f, r1 = u * 0.045f;
        const Pt torus[4] = {{cx - u * 0.085f, pedTop}, {cx + u * 0.085f, pedTop},
                             {cx + u * 0.07f, shaftBase}, {cx - u * 0.07f, shaftBase}};
        c_.FillPolygon(torus, 4, rounded(cx, u * 0.085f, stone));
        const Pt shaft[4] = {{cx - r0, shaftBase}, {cx + r0, shaftBase}, {cx + r1, shaftTop},
                             {cx - r1, shaftTop}};
        const auto shaftLight = rounded(cx, r0, stone);
        c_.FillPolygon(shaft, 4, [&](int x, int y) {
            Colour c = shaftLight(x, y);
            // Flutes: shallow grooves that catch the shade.
            const float half = r0 + (r1 - r0) * (shaftBase - static_cast<float>(y)) / (shaftBase - shaftTop);
            const float n = (static_cast<float>(x) + 0.5f - cx) / half;
            // Turns the place across the shaft into an angle round it before the grooves are
            // counted, so they crowd together towards the edges as on a real cylinder. The limit
            // of 0.99 keeps the angle off the very rim.
            const float groove = std::cos(std::asin(std::clamp(n, -0.99f, 0.99f)) * 8.f);
            return Scale(c, 1.f - 0.06f * std::max(0.f, groove));
        });
        // The capital flares out under a square slab, and a drum carries the figure.
        const Pt capital[4] = {{cx - r1, shaftTop}, {cx + r1, shaftTop},
                               {cx + u * 0.09f, shaftTop - u * 0.08f},
                               {cx - u * 0.09f, shaftTop - u * 0.08f}};
        const Colour bronze = Hex(0x6A6450);
        c_.FillPolygon(capital, 4, rounded(cx, u * 0.09f, Lerp(bronze, stone, 0.3f)));
        const float slab = shaftTop - u * 0.08f;
        Box(cx - u * 0.1f, cx + u * 0.1f, slab - u * 0.03f, slab, stone);
        const float drum = slab - u * 0.03f;
        const Pt d[4] = {{cx - u * 0.05f, drum}, {cx + u * 0.05f, drum},
                         {cx + u * 0.045f, drum - u * 0.05f}, {cx - u * 0.045f, drum - u * 0.05f}};
        c_.FillPolygon(d, 4, rounded(cx, u * 0.05f, stone));
        Figure(cx, drum - u * 0.05f, u * 0.2f, Scale(Hex(0x4A4C48), mood_.light));
    }

    // Glazed domes side by side: a frame of light hexagons over glass that mirrors the
    // sky, darker towards its foot where the planting shows through, on a dark footing.
    void Biomes(float cx, float base, float u) {
        Stand(cx, base);
        struct Dome {
            float x, r, squash;
        };
        // The two side domes come first and the largest, in the middle, last, so that it stands in
        // front of them. squash is the height as a share of the radius.
        const Dome domes[3] = {{cx - u * 0.85f, u * 0.42f, 0.8f},
                               {cx + u * 0.8f, u * 0.38f, 0.85f},
                               {cx, u * 0.6f, 0.78f}};
        const float sun = lightFromLeft_ ? -1.f : 1.f;
        // Kept at 8 degrees or more, so that a setting sun still leaves a highlight on the glass.
        const float sunUp = std::sin(std::max(mood_.sunElevation, 8.f) * kPi / 180.f);
        for (const Dome& d : domes) {
            const float ry = d.r * d.squash;
            // The footing and the shade the dome throws on it.
            c_.FillEllipse(d.x, base, d.r * 1.05f, d.r * 0.1f, Hex(0x3E3A34), 0.8f);
            std::vector<Pt> outline;
            for (int i = 0; i <= 48; ++i) {
                const float a = kPi * static_cast<float>(i) / 48;
                outline.push_back({d.x + d.r * std::cos(a), base - ry * std::sin(a)});
            }
            c_.FillPolygon(outline.data(), static_cast<int>(outline.size()), [&](int x, int y) {
                const float nx = (static_cast<float>(x) + 0.5f - d.x) / d.r;
                const float ny = (base - static_cast<float>(y)) / ry;
                // The third part of the surface's direction on a unit sphere: 1 at the middle
                // facing the viewer, 0 at the rim. Rounding can push the sum of squares past 1
                // near the rim, hence the guard before the root.
                const float nz = std::sqrt(std::max(0.f, 1.f - nx * nx - ny * ny));
                // The glass mirrors the sky: the zenith near its top, the horizon lower down,
                // the sun's side brighter; near the foot the planting shows through.
                Colour c = Lerp(mood_.horizon, mood_.zenith, std::clamp(ny * 1.1f, 0.f, 1.f));
                c = Lerp(c, Hex(0xFFFFFF), 0.25f * mood_.direct *
                                                std::pow(std::max(0.f, nx * sun * 0.7f + ny * sunUp * 0.7f), 3.f));
                const float inside = SmoothStep(0.45f, 0.f, ny) * (0.5f + 0.5f * nz);
                const float leaf = Soft(static_cast<float>(x), static_cast<float>(y), u * 0.06f, u * 0.04f, 1503);
                c = Lerp(c, Lerp(Hex(0x2E4A2A), Hex(0x5A7A3A), leaf), inside * 0.75f);
                return Scale(c, (0.8f + 0.2f * nz) * Grain(x, y, 0.03f));
            });
            // The frame: hexagons laid on the sphere and seen from the front.
            const Colour frame = Lerp(Hex(0xF2F4F4), mood_.horizon, 0.2f);
            const float cell = 0.17f;  // radians across a hexagon
            auto project = [&](float lon, float lat, Pt& p) {
                // Looks at the sphere straight from the front: longitude 0 is the middle, latitude
                // 90 degrees the top. Points behind the dome are refused, since the glass is not
                // drawn as transparent.
                const float x = std::cos(lat) * std::sin(lon), y = std::sin(lat);
                if (std::cos(lat) * std::cos(lon) < 0.f) return false;  // the far side
                p = {d.x + d.r * x, base - ry * y};
                return true;
            };
            for (int row = 0; row * cell * 0.87f < kPi / 2; ++row) {
                const float lat = static_cast<float>(row) * cell * 0.87f;
                for (int col = -12; col <= 12; ++col) {
                    // Rows lie 0.87 of a cell apart and odd ones are moved by half a step, which
                    // makes the hexagons interlock. Dividing by the cosine keeps their width as
                    // the circles of latitude shrink; the bound of 0.25 stops it near the top.
                    const float lon = (static_cast<float>(col) + (row % 2 ? 0.5f : 0.f)) * cell * 1.5f /
                                      std::max(0.25f, std::cos(lat));
                    if (std::fabs(lon) > kPi / 2) continue;
                    Pt prev{}, first{};
                    bool havePrev = false;
                    for (int k = 0; k <= 6; ++k) {
                        const float a = kPi / 3.f * static_cast<float>(k % 6);
                        Pt p;
                        const float plat = lat + std::sin(a) * cell * 0.5f;
                        const float plon = lon + std::cos(a) * cell * 0.5f / std::max(0.25f, std::cos(plat));
                        // A corner below the ground, past the top or on the far side interrupts
                        // the outline. The next good corner then starts afresh, instead of being
                        // joined to the last one by a line across the gap. The seventh corner
                        // repeats the first and closes the hexagon.
                        if (plat < 0.f || plat > kPi / 2 || !project(plon, plat, p)) {
                            havePrev = false;
                            continue;
                        }
                        if (havePrev) c_.Line(prev.x, prev.y, p.x, p.y, std::max(1.f, d.r * 0.012f), frame, 0.75f);
                        if (k == 0) first = p;
                        prev = p;
                        havePrev = true;
                    }
                    (void)first;
                }
            }
            // The dome's outline catches the light.
            for (int i = 0; i < 48; ++i)
                c_.Line(outline[i].x, outline[i].y, outline[i + 1].x, outline[i + 1].y,
                        std::max(1.f, d.r * 0.015f), frame, 0.8f);
        }
    }

    // Like the other animals, built from ellipses and strokes with its feet on base, its body
    // centred on x and its head to the right. The sizes are shares of h, and the antlers pass it,
    // to about 1.15 h.
    void Deer(float x, float base, float h) {
        const Colour c = Lit(Hex(0x8A6A48));
        c_.FillEllipse(x, base - h * 0.55f, h * 0.3f, h * 0.13f, c);
        for (float s : {-0.22f, -0.12f, 0.14f, 0.24f})
            c_.Line(x + s * h, base - h * 0.5f, x + s * h, base, h * 0.035f, Scale(c, 0.85f));
        c_.Line(x + h * 0.24f, base - h * 0.6f, x + h * 0.34f, base - h * 0.86f, h * 0.08f, c);
        c_.FillEllipse(x + h * 0.39f, base - h * 0.88f, h * 0.08f, h * 0.045f, c);
        const Colour antler = Hex(0xD8CCB0);
        for (float s : {-1.f, 1.f}) {
            const float ax = x + h * 0.34f + s * h * 0.02f;
            c_.Line(ax, base - h * 0.92f, ax + s * h * 0.1f, base - h * 1.15f, h * 0.018f, antler);
            c_.Line(ax + s * h * 0.05f, base - h * 1.03f, ax + s * h * 0.14f, base - h * 1.05f,
                    h * 0.015f, antler);
        }
    }

    void Bear(float x, float base, float h) {
        const Colour c = Lit(Hex(0xEDE8DA));
        c_.FillEllipse(x, base - h * 0.45f, h * 0.5f, h * 0.3f, c);
        for (float s : {-0.32f, -0.12f, 0.16f, 0.34f})
            c_.FillRect(x + s * h - h * 0.07f, base - h * 0.3f, x + s * h + h * 0.07f, base, c);
        c_.FillEllipse(x + h * 0.55f, base - h * 0.5f, h * 0.18f, h * 0.14f, c);
        c_.FillEllipse(x + h * 0.7f, base - h * 0.48f, h * 0.04f, h * 0.035f, Hex(0x202020));
        c_.FillEllipse(x + h * 0.48f, base - h * 0.63f, h * 0.04f, h * 0.04f, c);
    }

    void Giraffe(float x, float base, float h) {
        const Colour c = Hex(0xD8A848);
        c_.FillEllipse(x, base - h * 0.5f, h * 0.2f, h * 0.1f, c);
        for (float s : {-0.15f, 0.15f})
            c_.Line(x + s * h, base - h * 0.45f, x + s * h, base, h * 0.03f, c);
        c_.Line(x + h * 0.15f, base - h * 0.55f, x + h * 0.3f, base - h * 0.95f, h * 0.06f, c);
        c_.FillEllipse(x + h * 0.34f, base - h * 0.96f, h * 0.07f, h * 0.04f, c);
        for (int i = 0; i < 6; ++i)
            c_.FillEllipse(x - h * 0.1f + h * 0.05f * i, base - h * 0.5f + (i % 2) * h * 0.03f,
                           h * 0.02f, h * 0.02f, Hex(0x8A5A20));
    }

    // The head and the trunk come after the body and legs, so they lie over the shoulder. The legs
    // are bars that reach into the body, which leaves no gap at the joint.
    void Elephant(float x, float base, float h) {
        const Colour c = Hex(0x8E8E90);
        c_.FillEllipse(x, base - h * 0.55f, h * 0.55f, h * 0.35f, c);
        for (float s : {-0.35f, -0.1f, 0.15f, 0.35f})
            c_.FillRect(x + s * h - h * 0.07f, base - h * 0.4f, x + s * h + h * 0.07f, base, c);
        c_.FillEllipse(x + h * 0.55f, base - h * 0.65f, h * 0.22f, h * 0.22f, c);
        c_.Line(x + h * 0.7f, base - h * 0.6f, x + h * 0.8f, base - h * 0.1f, h * 0.08f, c);
    }

    // Held by reference, so the request must live as long as the painter. Illustrate builds the
    // painter and runs it within one expression, which satisfies this.
    const IllustrationRequest& req_;
    // This member, rng_ and seed_ are set in the constructor's initialiser list in the order of
    // their declaration here; the remaining geometry is assigned in its body.
    Canvas c_;
    // The view's source. Each call moves it on, so adding or removing a draw anywhere changes what
    // is drawn after it for the same seed.
    Rng rng_;
    // Seed of the noise functions, from the place's seed. Callers add a salt to it, so that two
    // textures with the same scale do not coincide.
    std::uint32_t seed_;
    float W_ = 0, H_ = 0;
    Mood mood_;
    Style style_;
    Setting setting_;
    // Already tinted for the season.
    Colour ground_;
    float viewAzimuth_ = 0;  // the bearing of a still's middle
    float fov_ = 360;
    float sunX_ = 0, sunY_ = 0;
    bool lightFromLeft_ = true;
    float shoreAt_ = 0;  // lakes: how far down the near shore runs
    // Slopes of the fine relief, empty until DetailSlope is first called. The grid depends on the
    // picture's size and view, which do not change during a painter's life, so it is not rebuilt.
    std::vector<float> detail_;
    int detailW_ = 0, detailH_ = 0;
    // As detail_, for GullySlope; pictures without gullied land do not build it.
    std::vector<float> gully_;
    int gullyW_ = 0, gullyH_ = 0;
    // Feet of things standing on the ground, in the order drawn; afloat_ holds points under boats
    // in the same way. Run hands both over with the picture.
    std::vector<Footing> footings_;
    std::vector<Footing> afloat_;
    // The row where sky meets ground, the reference for nearly each height and depth in the
    // picture.
    float horizon_ = 0;
    // The landmark's height in pixels, by which its parts and much of its surroundings are
    // measured.
    float unit_ = 0;
    float landmarkX_ = 0;
};

}  // namespace

// Each call builds a fresh painter, so pictures share no state, and the random choices depend on
// nothing but the request's seeds and settings.
Illustration Illustrate(const IllustrationRequest& request) {
    return Painter(request).Run();
}

}  // namespace tourview::datagen
