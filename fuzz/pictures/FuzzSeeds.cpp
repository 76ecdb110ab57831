// Writes the fuzz target's starting corpus into the folder named on the command line:
// small JPEGs of the kinds the reader meets or refuses, each with a leading mode byte of 1
// (the target scrambles the rest itself).
#include <cstdio>
#include <fstream>
#include <string>

#include "JpegFixtures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pictures_fuzz_seeds FOLDER\n");
        return 2;
    }
    using namespace tourview::test;
    struct Seed {
        const char* name;
        int w, h;
        JpegOptions options;
    };
    JpegOptions grey, progressive, cmyk, low;
    grey.grey = true;
    progressive.progressive = true;
    cmyk.cmyk = true;
    low.quality = 20;
    const Seed seeds[] = {
        {"baseline", 16, 8, {}}, {"odd", 17, 9, {}},
        {"grey", 16, 16, grey},  {"progressive", 24, 16, progressive},
        {"cmyk", 8, 8, cmyk},    {"fixed", 64, 48, low},
    };
    for (const Seed& s : seeds) {
        const std::string jpeg = "\x01" + EncodeJpeg(s.w, s.h, NoiseRgb(s.w, s.h, 1), s.options);
        std::ofstream(std::string(argv[1]) + "/" + s.name, std::ios::binary) << jpeg;
    }
    return 0;
}
