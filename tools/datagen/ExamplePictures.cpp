// example-pictures OUTDIR: the pictures of the example source folder (data-src/ownphotos),
// drawn by the illustrator and then shaped as a camera would deliver them: a 2:1 full
// sphere, a strip panorama, a wide photo holding two views side by side and a portrait
// photo taller than the still's shape. They are made rather than kept in the repository.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Commands.h"
#include "Files.h"
#include "Illustrator.h"
#include "JpegWriter.h"

namespace tourview::datagen {

namespace {

constexpr int kCameraQuality = 88;

Illustration Draw(Scene scene, bool panorama, bool portrait, const char* label,
                  std::uint64_t seed) {
    IllustrationRequest r;
    r.scene = scene;
    r.panorama = panorama;
    r.portrait = portrait;
    r.heading = panorama ? 20 : 0;
    r.coastal = true;
    r.label = label;
    r.seed = seed;
    return Illustrate(r);
}

std::uint8_t Mix(std::uint8_t a, int b, double t) {
    return static_cast<std::uint8_t>(std::clamp(a + (b - a) * t + 0.5, 0.0, 255.0));
}

double Ease(double t) {
    return t * t * (3 - 2 * t);
}

// A drawn panorama as the middle band of the whole sphere; above it the sky fades to a
// zenith blue, below it the ground darkens towards the nadir.
Illustration Sphere(const Illustration& strip) {
    Illustration s;
    s.width = strip.width;
    s.height = strip.width / 2;
    s.rgb.resize(static_cast<std::size_t>(s.width) * s.height * 3);
    const int top = (s.height - strip.height) / 2;
    const std::size_t rowBytes = static_cast<std::size_t>(s.width) * 3;
    for (int y = 0; y < s.height; ++y) {
        std::uint8_t* row = s.rgb.data() + y * rowBytes;
        if (y >= top && y < top + strip.height) {
            std::memcpy(row, strip.rgb.data() + (y - top) * rowBytes, rowBytes);
            continue;
        }
        const bool above = y < top;
        const std::uint8_t* edge =
            strip.rgb.data() + (above ? 0 : static_cast<std::size_t>(strip.height - 1) * rowBytes);
        int mean[3] = {0, 0, 0};
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < 3; ++c)
                mean[c] += edge[x * 3 + c];
        for (int& m : mean)
            m /= s.width;
        const int distance = above ? top - y : y - top - strip.height + 1;
        const int cap = above ? top : s.height - top - strip.height;
        // Eased both ways: a linear fade leaves a ring where the band ends, seen from
        // below or above. The band's edge melts into its mean over the first third of the
        // cap, so nothing streaks towards the pole.
        const double t = Ease(static_cast<double>(distance) / cap);
        const double melt = Ease(std::min(1.0, 3.0 * distance / cap));
        const int target[3] = {above ? 70 : 60, above ? 110 : 55, above ? 190 : 45};
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < 3; ++c)
                row[x * 3 + c] = Mix(Mix(edge[x * 3 + c], mean[c], melt), target[c], t);
    }
    return s;
}

Illustration SideBySide(const Illustration& left, const Illustration& right) {
    Illustration s;
    s.width = left.width + right.width;
    s.height = left.height;
    s.rgb.resize(static_cast<std::size_t>(s.width) * s.height * 3);
    for (int y = 0; y < s.height; ++y) {
        std::uint8_t* row = s.rgb.data() + static_cast<std::size_t>(y) * s.width * 3;
        std::memcpy(row, left.rgb.data() + static_cast<std::size_t>(y) * left.width * 3,
                    static_cast<std::size_t>(left.width) * 3);
        std::memcpy(row + left.width * 3,
                    right.rgb.data() + static_cast<std::size_t>(y) * right.width * 3,
                    static_cast<std::size_t>(right.width) * 3);
    }
    return s;
}

// A portrait with a band of plain sky above and of grass below: taller than 2:3, so only
// its centre becomes the still.
Illustration Taller(const Illustration& p, int extra) {
    Illustration s;
    s.width = p.width;
    s.height = p.height + 2 * extra;
    s.rgb.resize(static_cast<std::size_t>(s.width) * s.height * 3);
    const std::size_t rowBytes = static_cast<std::size_t>(s.width) * 3;
    for (int y = 0; y < s.height; ++y) {
        std::uint8_t* row = s.rgb.data() + y * rowBytes;
        if (y >= extra && y < extra + p.height) {
            std::memcpy(row, p.rgb.data() + (y - extra) * rowBytes, rowBytes);
            continue;
        }
        const std::uint8_t colour[3] = {static_cast<std::uint8_t>(y < extra ? 200 : 70),
                                        static_cast<std::uint8_t>(y < extra ? 40 : 130),
                                        static_cast<std::uint8_t>(y < extra ? 60 : 50)};
        for (int x = 0; x < s.width; ++x)
            std::memcpy(row + x * 3, colour, 3);
    }
    return s;
}

}  // namespace

int ExamplePicturesCommand(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: example-pictures OUTDIR\n");
        return 2;
    }
    const std::string out = argv[0];
    if (!MakeFolders(out)) {
        std::fprintf(stderr, "example-pictures: cannot create %s\n", out.c_str());
        return 1;
    }
    const Illustration harbour = Draw(Scene::Harbour, true, false, "Whitby", 7001);
    const std::pair<const char*, Illustration> pictures[] = {
        {"quay-360.jpg", Sphere(harbour)},
        {"cliff-strip.jpg", Draw(Scene::Cliffs, true, false, "Robin Hood's Bay", 7002)},
        {"abbey-and-street.jpg", SideBySide(Draw(Scene::Abbey, false, false, "Whitby", 7003),
                                            Draw(Scene::Street, false, false, "Whitby", 7004))},
        {"lighthouse-tall.jpg",
         Taller(Draw(Scene::Lighthouse, false, true, "Robin Hood's Bay", 7005), 100)},
    };
    for (const auto& [name, picture] : pictures) {
        std::string jpeg;
        if (!EncodeJpeg(picture.rgb, picture.width, picture.height, kCameraQuality, jpeg) ||
            !WriteFileAtomically(out + "/" + name, jpeg)) {
            std::fprintf(stderr, "example-pictures: cannot write %s/%s\n", out.c_str(), name);
            return 1;
        }
        std::printf("%s/%s: %d x %d\n", out.c_str(), name, picture.width, picture.height);
    }
    return 0;
}

}  // namespace tourview::datagen
