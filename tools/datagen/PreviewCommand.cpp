// preview-map SRC OUTDIR: draws the map pictures of a source folder unscrambled, as plain
// BMP files (full map, mini maps, London pictures), for looking at while working on them.
#include <cstdio>

#include "Commands.h"
#include "Files.h"
#include "MapRender.h"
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
