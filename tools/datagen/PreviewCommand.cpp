// preview-map SRC OUTDIR: draws the map pictures of a source folder unscrambled, as plain
// BMP files (full map, mini maps, London pictures), for looking at while working on them.
#include <algorithm>
#include <cstdio>

#include "Commands.h"
#include "Files.h"
#include "Illustrator.h"
#include "JpegWriter.h"
#include "Lettering.h"
#include "MapRender.h"
#include "Midi.h"
#include "Sources.h"

namespace tourview::datagen {

std::vector<MapPlace> MapPlacesOf(const SourceSet& set) {
    std::vector<MapPlace> places;
    for (const SourcePlace& p : set.places)
        places.push_back({p.x, p.y, p.london, p.name.c_str()});
    return places;
}

int PreviewMapCommand(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: preview-map SRC OUTDIR\n");
        return 2;
    }
    SourceSet set;
    MapSource map;
    std::string error;
    const std::string src = argv[0];
    if (!ReadSources(src, set, error) || !ReadMapSource(src + "/../common/map", map, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const auto places = MapPlacesOf(set);
    const std::string out = argv[1];
    MakeFolders(out);
    const bool ok =
        WriteFileAtomically(out + "/full.bmp", EncodeBmp8(RenderFullMap(map, places))) &&
        WriteFileAtomically(out + "/mimimi.bmp",
                            EncodeBmp8(RenderMiniMap(map, kMini600Width, kMini600Height))) &&
        WriteFileAtomically(out + "/mimi.bmp",
                            EncodeBmp8(RenderMiniMap(map, kMiniLargeWidth, kMiniLargeHeight))) &&
        WriteFileAtomically(out + "/MiniLon.bmp", EncodeBmp8(RenderLondonSmall(map, places))) &&
        WriteFileAtomically(out + "/LonImage.bmp", EncodeBmp8(RenderLondonInset(map, places)));
    return ok ? 0 : 1;
}

}  // namespace tourview::datagen

namespace tourview::datagen {

namespace {

// Area average of a box of the picture into a w x h cell of the sheet at (x0, y0).
void Shrink(const Illustration& from, int bx, int by, int bw, int bh, Illustration& sheet,
            int x0, int y0, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int sx0 = bx + x * bw / w, sx1 = bx + (x + 1) * bw / w;
            const int sy0 = by + y * bh / h, sy1 = by + (y + 1) * bh / h;
            long sum[3] = {0, 0, 0};
            int n = 0;
            for (int sy = sy0; sy < std::max(sy1, sy0 + 1); ++sy)
                for (int sx = sx0; sx < std::max(sx1, sx0 + 1); ++sx) {
                    const int wx = ((sx % from.width) + from.width) % from.width;
                    const std::uint8_t* p =
                        &from.rgb[(static_cast<std::size_t>(sy) * from.width + wx) * 3];
                    for (int c = 0; c < 3; ++c) sum[c] += p[c];
                    ++n;
                }
            std::uint8_t* q =
                &sheet.rgb[(static_cast<std::size_t>(y0 + y) * sheet.width + x0 + x) * 3];
            for (int c = 0; c < 3; ++c) q[c] = static_cast<std::uint8_t>(sum[c] / n);
        }
}

void Caption(Illustration& sheet, int x0, int y0, std::string_view text) {
    TextMask mask;
    if (!SetText(text, 15, mask)) return;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width && x0 + x < sheet.width; ++x) {
            const int a = mask.cover[static_cast<std::size_t>(y * mask.width + x)];
            std::uint8_t* q =
                &sheet.rgb[(static_cast<std::size_t>(y0 + y) * sheet.width + x0 + x) * 3];
            for (int c = 0; c < 3; ++c) q[c] = static_cast<std::uint8_t>(q[c] + (235 - q[c]) * a / 255);
        }
}

// One still and the middle of a panorama around its landmark for every kind of scene, four
// kinds to a row: for looking at them side by side.
bool WriteContactSheet(const std::string& path) {
    constexpr int kCellW = 240, kCellH = 160, kGap = 8, kPerRow = 4, kCaption = 20;
    const int rows = (kSceneCount + kPerRow - 1) / kPerRow;
    Illustration sheet;
    sheet.width = kPerRow * (2 * kCellW + 3 * kGap);
    sheet.height = rows * (kCellH + kCaption + kGap) + kGap;
    sheet.rgb.assign(static_cast<std::size_t>(sheet.width) * sheet.height * 3, 40);
    for (int s = 0; s < kSceneCount; ++s) {
        const auto scene = static_cast<Scene>(s);
        IllustrationRequest r;
        r.scene = scene;
        r.label = std::string(SceneName(scene));
        r.seed = 1000 + static_cast<std::uint64_t>(s);
        r.coastal = false;
        const Illustration still = Illustrate(r);
        r.panorama = true;
        r.heading = 180;
        const Illustration pano = Illustrate(r);
        const int x0 = (s % kPerRow) * (2 * kCellW + 3 * kGap) + kGap;
        const int y0 = (s / kPerRow) * (kCellH + kCaption + kGap) + kGap;
        Caption(sheet, x0, y0, SceneName(scene));
        Shrink(still, 0, 0, still.width, still.height, sheet, x0, y0 + kCaption, kCellW, kCellH);
        // The landmark stands in the middle; a still's shape of the panorama around it.
        const int bh = pano.height * 5 / 8, bw = bh * 3 / 2;
        Shrink(pano, pano.width / 2 - bw / 2, pano.height * 3 / 16, bw, bh, sheet,
               x0 + kCellW + kGap, y0 + kCaption, kCellW, kCellH);
    }
    std::string jpeg;
    return EncodeJpeg(sheet.rgb, sheet.width, sheet.height, 88, jpeg) &&
           WriteFileAtomically(path, jpeg);
}

}  // namespace

// preview-pictures OUTDIR [SCENE]: one still of every kind of scene (or of one kind, as a
// still, a portrait and a panorama), as plain JPEG files; with every kind, also
// contact.jpg, a sheet of one still and one panorama crop a kind.
int PreviewPicturesCommand(int argc, char** argv) {
    if (argc < 1 || argc > 2) {
        std::fprintf(stderr, "usage: preview-pictures OUTDIR [SCENE]\n");
        return 2;
    }
    const std::string out = argv[0];
    MakeFolders(out);
    std::vector<IllustrationRequest> requests;
    for (int s = 0; s < kSceneCount; ++s) {
        const auto scene = static_cast<Scene>(s);
        if (argc == 2 && SceneName(scene) != argv[1]) continue;
        IllustrationRequest r;
        r.scene = scene;
        r.label = std::string(SceneName(scene));
        r.seed = 1000 + static_cast<std::uint64_t>(s);
        requests.push_back(r);
        if (argc == 2) {
            r.portrait = true;
            requests.push_back(r);
            r.portrait = false;
            r.panorama = true;
            r.heading = 90;
            requests.push_back(r);
        }
    }
    int n = 0;
    for (const IllustrationRequest& r : requests) {
        const Illustration pic = Illustrate(r);
        std::string jpeg;
        if (!EncodeJpeg(pic.rgb, pic.width, pic.height, 85, jpeg)) return 1;
        char name[64];
        std::snprintf(name, sizeof name, "/%02d-%s%s.jpg", n++, r.label.c_str(),
                      r.panorama   ? "-pano"
                      : r.portrait ? "-portrait"
                                   : "");
        if (!WriteFileAtomically(out + name, jpeg)) return 1;
    }
    if (argc == 1 && !WriteContactSheet(out + "/contact.jpg")) return 1;
    return 0;
}

}  // namespace tourview::datagen

namespace tourview::datagen {

// preview-music OUTDIR: the two tunes as .mid files, with their measurements.
int PreviewMusicCommand(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: preview-music OUTDIR\n");
        return 2;
    }
    const std::string out = argv[0];
    MakeFolders(out);
    for (const auto& [name, tune] :
         {std::pair<const char*, std::string>{"J0.mid", ComposeSignatureTune()},
          std::pair<const char*, std::string>{"J1.mid", ComposeSlideshowMusic()}}) {
        MidiSummary m;
        std::string error;
        if (!ParseMidi(tune, m, error) || !WriteFileAtomically(out + "/" + name, tune)) {
            std::fprintf(stderr, "%s: %s\n", name, error.c_str());
            return 1;
        }
        std::printf("%s: %zu bytes, %d tracks, %d notes, %d program changes, %.1f s\n", name,
                    tune.size(), m.trackCount, m.notes, m.programChanges, m.seconds);
    }
    return 0;
}

}  // namespace tourview::datagen
