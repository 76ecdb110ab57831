// Building a data folder from a source folder: the place table and coast order, every
// picture and panorama (scrambled JPEG under its picture name), the map tiles, the mini
// maps, the London pictures, the two tunes and the companion texts.
//
// The build writes into a fresh folder beside the target and renames it into place, so a
// failed build never leaves half a data folder. Pictures and map images are cached beside
// the target (OUT.cache), keyed by a hash of everything that goes into them, including the
// builder program itself, so an unchanged picture is copied rather than drawn again.
#pragma once

#include <cstddef>
#include <string>

#include "Illustrator.h"
#include "Sources.h"

namespace tourview::datagen {

struct BuildOptions {
    std::string source;  // data-src/britain, data-src/demo, ...
    std::string out;
    std::string common;  // shared sources; default: the source folder's sibling "common"
    std::string cache;   // default: out + ".cache"; "-" for none
    int threads = 0;     // 0: one per processor
};

struct BuildReport {
    int places = 0;
    int views = 0;
    int panoramas = 0;
    int drawn = 0;   // pictures and map sets drawn
    int cached = 0;  // taken from the cache
};

bool BuildDataFolder(const BuildOptions& options, BuildReport& report, std::string& error);

// What the builder asks the illustrator to draw for a place's drawn view.
IllustrationRequest RequestForView(const SourcePlace& place, std::size_t view);

// The sibling "common" of a source folder however it is written ("src", "src/", ".", "..").
std::string DefaultCommonFolder(const std::string& source);

}  // namespace tourview::datagen
