// scramble FILE OUT / unscramble FILE OUT: one data file, keyed by its data-folder name as
// the program does it: a picture or panorama (.JPG) by the name it is stored under, a map
// tile by its file name, a mini map by its tag. Scrambling takes the key from OUT's name,
// unscrambling from FILE's.
#include <cstdio>
#include <string>

#include "Bmp.h"
#include "Commands.h"
#include "Files.h"
#include "KeyStream.h"

namespace tourview::datagen {

namespace {

std::string Lower(std::string_view s) {
    std::string l(s);
    for (char& c : l)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return l;
}

int Convert(int argc, char** argv, bool scramble) {
    const char* verb = scramble ? "scramble" : "unscramble";
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE OUT\n", verb);
        return 2;
    }
    const std::string in = argv[0], out = argv[1];
    const std::string name(FileNameOfPath(scramble ? out : in));
    std::string bytes;
    if (ReadWholeFile(in, bytes) != FileRead::Ok) {
        std::fprintf(stderr, "%s: cannot read %s\n", verb, in.c_str());
        return 1;
    }
    const std::string lower = Lower(name);
    if (lower.size() > 4 && lower.substr(lower.size() - 4) == ".jpg") {
        ScrambleBytes(name, bytes);
    } else if (lower.size() > 4 && lower.substr(lower.size() - 4) == ".bmp") {
        IndexedImage image;
        std::string why;
        if (!DecodeBmp8(bytes, image, why)) {
            std::fprintf(stderr, "%s: %s: %s\n", verb, in.c_str(), why.c_str());
            return 1;
        }
        if (lower == "mimimi.bmp") {
            ScrambleMapPixels(image, keystream::kMiniMapTag600);
        } else if (lower == "mimi.bmp") {
            ScrambleMapPixels(image, keystream::kMiniMapTagLarge);
        } else if (lower.size() == 7 && lower[0] >= '0' && lower[0] <= '5' && lower[1] >= '0' &&
                   lower[1] <= '1' && lower[2] >= '0' && lower[2] <= '9') {
            ScrambleMapPixels(image, name);
        } else {
            std::fprintf(stderr,
                         "%s: %s is not a scrambled map picture (tiles 000.bmp..518.bmp, "
                         "mimimi.bmp, mimi.bmp)\n",
                         verb, name.c_str());
            return 1;
        }
        bytes = EncodeBmp8(image);
    } else {
        std::fprintf(stderr,
                     "%s: %s is not a scrambled data file (pictures .JPG, map pictures .bmp)\n",
                     verb, name.c_str());
        return 1;
    }
    if (!WriteFileAtomically(out, bytes)) {
        std::fprintf(stderr, "%s: cannot write %s\n", verb, out.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int ScrambleCommand(int argc, char** argv) {
    return Convert(argc, argv, true);
}

int UnscrambleCommand(int argc, char** argv) {
    return Convert(argc, argv, false);
}

}  // namespace tourview::datagen
