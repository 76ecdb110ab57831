// Drawn scenes: the same request gives the same picture, nothing stands in a lake,
// panoramas wrap without a seam and shade without column steps, and the place name is set
// in antialiased lettering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

#include "Canvas.h"
#include "Illustrator.h"

namespace tourview::datagen {
namespace {

IllustrationRequest Request(Scene scene, bool panorama, std::uint64_t seed) {
    IllustrationRequest r;
    r.scene = scene;
    r.panorama = panorama;
    r.heading = 100;
    r.label = "Windermere";
    r.seed = seed;
    r.placeSeed = seed * 7 + 1;
    return r;
}

int At(const Illustration& p, int x, int y, int channel) {
    return p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3 + channel];
}

TEST(Scenes, SameRequestSameBytes) {
    for (bool panorama : {false, true}) {
        IllustrationRequest r = Request(Scene::Castle, panorama, 42);
        r.time = DayTime::Evening;
        r.weather = Weather::Hazy;
        const Illustration a = Illustrate(r), b = Illustrate(r);
        EXPECT_EQ(a.rgb, b.rgb) << (panorama ? "panorama" : "still");
        r.season = Season::Winter;
        EXPECT_NE(Illustrate(r).rgb, a.rgb) << "the season changes nothing";
    }
}

// Every tree, house and landmark of a lake scene stands on land: the ground under its
// foot is not water (a little below, since the foot itself sits on the line).
TEST(Scenes, NothingStandsInALake) {
    int footings = 0, overWater = 0;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        for (int kind = 0; kind < 3; ++kind) {
            IllustrationRequest r = Request(Scene::Lake, kind == 2, seed);
            r.portrait = kind == 1;
            const Illustration p = Illustrate(r);
            bool water = false;
            for (std::uint8_t g : p.ground) water = water || g == Canvas::kWater;
            ASSERT_TRUE(water) << "a lake without water, seed " << seed;
            for (const Footing& f : p.footings) {
                ++footings;
                const int y = std::min(p.height - 1, f.y + 2);
                const int x = ((f.x % p.width) + p.width) % p.width;
                if (p.ground[static_cast<std::size_t>(y) * p.width + x] == Canvas::kWater) {
                    ++overWater;
                    ADD_FAILURE() << "seed " << seed << " kind " << kind << ": something at ("
                                  << f.x << ", " << f.y << ") stands in the water";
                }
            }
        }
    }
    EXPECT_GT(footings, 36);  // the lakes have their trees and landmarks to check
    EXPECT_EQ(overWater, 0);
}

// A ship or a boat floats: the water line under its hull is water, on a lake and on the
// sea, in every shape of picture.
TEST(Scenes, ShipHullLiesOnWater) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        for (bool coastal : {false, true}) {
            for (int kind = 0; kind < 3; ++kind) {
                const Scene scene = seed % 2 ? Scene::Ship : Scene::Boats;
                IllustrationRequest r = Request(scene, kind == 2, seed);
                r.portrait = kind == 1;
                r.coastal = coastal;
                const Illustration p = Illustrate(r);
                ASSERT_FALSE(p.afloat.empty()) << "no hull, seed " << seed;
                for (const Footing& f : p.afloat) {
                    const int x = ((f.x % p.width) + p.width) % p.width;
                    const int y = std::min(p.height - 1, f.y);
                    EXPECT_EQ(p.ground[static_cast<std::size_t>(y) * p.width + x], Canvas::kWater)
                        << SceneName(scene) << " seed " << seed << (coastal ? " sea" : " lake")
                        << " kind " << kind
                        << ": the hull at (" << f.x << ", " << f.y << ") is not on water";
                }
            }
        }
    }
}

// A viaduct spans a valley with a river at its floor: below the viaduct, around the
// landmark's place, some of the ground is water.
TEST(Scenes, ViaductCrossesARiver) {
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        for (bool panorama : {false, true}) {
            const IllustrationRequest r = Request(Scene::Viaduct, panorama, seed);
            const Illustration p = Illustrate(r);
            const int mid = panorama ? p.landmark.x : p.width / 2;
            const int half = p.width / (panorama ? 20 : 5);
            int water = 0;
            for (int y = p.height / 2; y < p.height; ++y)
                for (int x = mid - half; x <= mid + half; ++x) {
                    const int wx = ((x % p.width) + p.width) % p.width;
                    water += p.ground[static_cast<std::size_t>(y) * p.width + wx] == Canvas::kWater;
                }
            EXPECT_GT(water, 200) << "seed " << seed << (panorama ? " panorama" : " still");
        }
    }
}

// The left and right edges of a panorama are neighbours: they differ no more than the
// neighbouring columns on either side of the wrap do.
TEST(Scenes, EveryPanoramaKindWraps) {
    for (int s = 0; s < kSceneCount; ++s) {
        // Every kind inland, and every fourth also by the sea, which changes its ground.
        for (bool coastal : {false, true}) {
            if (coastal && s % 4 != 0) continue;
            IllustrationRequest r = Request(static_cast<Scene>(s), true, 900 + s);
            r.coastal = coastal;
            r.heading = 182;  // the landmark straddles the wrap
            const Illustration p = Illustrate(r);
            auto columnGap = [&](int a, int b) {
                long sum = 0;
                for (int y = 0; y < p.height; ++y)
                    for (int c = 0; c < 3; ++c) sum += std::abs(At(p, a, y, c) - At(p, b, y, c));
                return static_cast<double>(sum) / (p.height * 3);
            };
            const int w = p.width;
            const double near = std::max({columnGap(w - 3, w - 2), columnGap(w - 2, w - 1),
                                          columnGap(0, 1), columnGap(1, 2)});
            EXPECT_LE(columnGap(w - 1, 0), near * 1.5 + 1.0)
                << SceneName(static_cast<Scene>(s)) << (coastal ? " on the coast" : "");
        }
    }
}

// The viewer opens a panorama facing its middle column: heading 0 puts the landmark there,
// and a heading turns it that far to the right, round past the wrap. The landmark is drawn
// where the picture says it stands: there it covers what the same view turned away shows.
TEST(Scenes, PanoramaHeadingTurnsFromTheMiddle) {
    struct Case {
        int heading;
        int column;  // in 360ths of the width
    };
    for (const Case& k : {Case{0, 180}, Case{90, 270}, Case{270, 90}, Case{350, 170}}) {
        IllustrationRequest r = Request(Scene::Castle, true, 21);
        r.heading = k.heading;
        const Illustration p = Illustrate(r);
        EXPECT_NEAR(p.landmark.x, p.width * k.column / 360, 1) << "heading " << k.heading;
        r.heading = (k.heading + 180) % 360;
        const Illustration away = Illustrate(r);
        const int y = p.landmark.y - p.height / 10;  // on the castle's walls
        int covered = 0;
        for (int x = p.landmark.x - 3; x <= p.landmark.x + 3; ++x)
            for (int c = 0; c < 3; ++c) covered += At(p, x, y, c) != At(away, x, y, c);
        EXPECT_GT(covered, 15) << "no castle at the column of heading " << k.heading;
    }
}

// A monument's form draws that shape and nothing else differently: without one, the
// picture is exactly one of the four shapes the seed picks among; a temple and a signpost
// are shapes of their own.
TEST(Scenes, MonumentFormChoosesItsShapeAlone) {
    for (std::uint64_t seed : {3u, 8u}) {
        IllustrationRequest r = Request(Scene::Monument, false, seed);
        r.portrait = true;
        const Illustration unset = Illustrate(r);
        int same = 0;
        std::vector<std::vector<std::uint8_t>> shapes;
        for (MonumentForm form : {MonumentForm::Column, MonumentForm::Obelisk,
                                  MonumentForm::Statue, MonumentForm::Cairn,
                                  MonumentForm::Temple, MonumentForm::Signpost}) {
            r.form = form;
            shapes.push_back(Illustrate(r).rgb);
            same += shapes.back() == unset.rgb;
        }
        EXPECT_EQ(same, 1) << "seed " << seed;
        EXPECT_EQ(std::set<std::vector<std::uint8_t>>(shapes.begin(), shapes.end()).size(), 6u)
            << "two forms draw the same picture, seed " << seed;
    }
}

// Snow and grey light leave a mountain panorama's shading smooth from column to column:
// no pair of neighbouring columns differs by more than the pairs either side of it do, as
// a hard edge of light down the land, or a tree lit and shaded in two halves, would.
TEST(Scenes, MountainPanoramaHasNoColumnStep) {
    struct Case {
        Season season;
        Weather weather;
        std::uint64_t seed;
    };
    for (const Case& k : {Case{Season::Winter, Weather::Clear, 5},
                          Case{Season::Winter, Weather::Overcast, 12},
                          Case{Season::Summer, Weather::Overcast, 11}}) {
        IllustrationRequest r = Request(Scene::Mountain, true, k.seed);
        r.season = k.season;
        r.weather = k.weather;
        const Illustration p = Illustrate(r);
        const int w = p.width;
        std::vector<double> gap(static_cast<std::size_t>(w));
        for (int x = 0; x < w; ++x) {
            long sum = 0;
            for (int y = 0; y < p.height; ++y)
                for (int c = 0; c < 3; ++c) sum += std::abs(At(p, x, y, c) - At(p, (x + 1) % w, y, c));
            gap[static_cast<std::size_t>(x)] = static_cast<double>(sum) / (p.height * 3);
        }
        int steps = 0;
        for (int x = 0; x < w; ++x) {
            const double around = std::max(gap[static_cast<std::size_t>((x + w - 2) % w)],
                                           gap[static_cast<std::size_t>((x + 2) % w)]);
            if (gap[static_cast<std::size_t>(x)] > around * 1.5 + 1.0 && ++steps <= 3)
                ADD_FAILURE() << "seed " << k.seed << ": columns " << x << " and " << x + 1
                              << " differ by " << gap[static_cast<std::size_t>(x)]
                              << ", their neighbours by " << around;
        }
    }
}

// Across a glyph's left edge the lettering passes through shades between the band under
// it and its white: a bitmap font would jump straight from one to the other.
TEST(Scenes, PlaceNameIsAntialiased) {
    IllustrationRequest r = Request(Scene::Hills, false, 7);
    r.label = "Ben Nevis";
    const Illustration p = Illustrate(r);
    int edges = 0, soft = 0;
    for (int y = p.height - 40; y < p.height - 4; ++y) {
        for (int x = 6; x < 140; ++x) {
            auto grey = [&](int px) { return (At(p, px, y, 0) + At(p, px, y, 1) + At(p, px, y, 2)) / 3; };
            if (grey(x) < 235) continue;
            // The first white pixel of a stroke, seen from the left.
            int left = x - 1;
            while (left > x - 4 && grey(left) < 235 && grey(left) > grey(x - 4) + 12) --left;
            ++edges;
            if (left < x - 1) ++soft;
            while (x < 140 && grey(x) >= 235) ++x;
        }
    }
    EXPECT_GT(edges, 10) << "no lettering found";
    EXPECT_GT(soft, edges / 3) << soft << " of " << edges << " edges have levels between";
}

}  // namespace
}  // namespace tourview::datagen
