// preview-map SRC OUTDIR: draws the map pictures of a source folder unscrambled, as plain
// BMP files (full map, mini maps, London pictures), for looking at while working on them.
#include <algorithm>
#include <cstdio>

#include "Commands.h"
#include "ContactSheet.h"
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
            r.heading = 0;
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
    if (argc == 1 && !WriteContactSheet(SheetOfEveryKind(nullptr), out + "/contact.jpg"))
        return 1;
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
