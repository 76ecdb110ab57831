// tourtool: the data authors' command-line companion. One program, one subcommand per file.
#include <cstdio>
#include <cstring>

#include "Commands.h"
#include "Subcommands.h"

namespace tourview::tool {
namespace {

const Subcommand kSubcommands[] = {
    {"render-view",
     "render-view PANO OUT.png --size WxH --heading DEG --tilt DEG --fov DEG --quality 0..7 "
     "--depth 16|24|32 [--plain]",
     RenderView},
    {"build-data", "build-data SRC OUT [--cache DIR|-] [--common DIR] [--threads N]",
     datagen::BuildDataCommand},
    {"verify", "verify DIR", datagen::VerifyCommand},
    {"scramble", "scramble FILE OUT", datagen::ScrambleCommand},
    {"unscramble", "unscramble FILE OUT", datagen::UnscrambleCommand},
    {"example-pictures", "example-pictures OUTDIR", datagen::ExamplePicturesCommand},
};

void Usage(std::FILE* to) {
    std::fprintf(to, "usage:\n");
    for (const Subcommand& s : kSubcommands)
        std::fprintf(to, "  tourtool %s\n", s.usage);
}

}  // namespace
}  // namespace tourview::tool

int main(int argc, char** argv) {
    using namespace tourview::tool;
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        Usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const Subcommand& s : kSubcommands) {
        if (std::strcmp(argv[1], s.name) == 0) return s.run(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "tourtool: unknown subcommand '%s'\n", argv[1]);
    Usage(stderr);
    return 2;
}
