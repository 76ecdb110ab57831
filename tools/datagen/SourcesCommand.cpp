// sources SRC: reads a source folder and prints what it holds, or the first fault.
#include <cstdio>

#include "Commands.h"
#include "Sources.h"

namespace tourview::datagen {

// Prints one row per place to stdout, then a line of totals, once ReadSources has read the whole
// folder. A row holds map x and y, an L for central London, the name and the first view's picture
// code, so a place needs at least one view here. Exit status: 2 wrong arguments, 1 source fault, 0
// success.
int SourcesCommand(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: sources SRC\n");
        return 2;
    }
    SourceSet set;
    std::string error;
    if (!ReadSources(argv[0], set, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    int views = 0, panoramas = 0, london = 0;
    for (const SourcePlace& p : set.places) {
        views += static_cast<int>(p.views.size());
        for (const SourceView& v : p.views)
            panoramas += v.panorama ? 1 : 0;
        london += p.london ? 1 : 0;
        std::printf("%5d %5d %c %-28s %s\n", p.x, p.y, p.london ? 'L' : ' ', p.name.c_str(),
                    p.views[0].pictureCode.c_str());
    }
    std::printf("%zu places, %d views, %d panoramas, %d London places, %zu coast places\n",
                set.places.size(), views, panoramas, london, set.coast.size());
    return 0;
}

}  // namespace tourview::datagen
