// Writes the synthetic test panorama as a plain JPEG and as a copy scrambled for its own
// name: make_test_panorama DIR [WxH] gives DIR/plain.jpg and DIR/P001.JPG.
#include <cstdio>
#include <string>

#include "Files.h"
#include "KeyStream.h"
#include "TestPanorama.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_test_panorama DIR [WxH]\n");
        return 2;
    }
    int w = 3880, h = 1125;
    if (argc > 2 && std::sscanf(argv[2], "%dx%d", &w, &h) != 2) return 2;
    const std::string dir = argv[1];
    const std::string plain = dir + "/plain.jpg";
    const std::string scrambled = dir + "/P001.JPG";
    tourview::MakeFolders(dir);
    if (!tourview::bench::WriteJpeg(plain, tourview::bench::MakeTestPanoramaRgb(w, h), w, h))
        return 1;
    std::string bytes;
    if (tourview::ReadWholeFile(plain, bytes) != tourview::FileRead::Ok) return 1;
    tourview::ScrambleBytes("P001.JPG", bytes);
    if (!tourview::WriteFileAtomically(scrambled, bytes)) return 1;
    std::printf("%s\n%s\n", plain.c_str(), scrambled.c_str());
    return 0;
}
