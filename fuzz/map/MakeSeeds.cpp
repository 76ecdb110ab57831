// Writes a starting corpus for map_bmp_fuzz: small uncompressed 8-bit BMPs, bottom-up and
// top-down, in a few sizes and palette lengths.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <tuple>

namespace {

// Builds four small BMP files in memory and writes them as seed0.bmp to seed3.bmp into the folder
// named on the command line. Bmp8 lays out the headers, palette and rows through Put, which
// appends a number lowest byte first, so 2835 in four bytes becomes 13 0B 00 00 in hexadecimal.
void Put(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string Bmp8(int w, int h, int colours, bool topDown) {
    // BMP rows are padded to a multiple of four bytes: a width of 33 takes 36.
    const int stride = (w + 3) / 4 * 4;
    const std::uint32_t offset = 14 + 40 + 4 * static_cast<std::uint32_t>(colours);
    std::string s = "BM";
    Put(s, offset + static_cast<std::uint32_t>(stride * h), 4);
    Put(s, 0, 4);
    Put(s, offset, 4);
    Put(s, 40, 4);
    Put(s, static_cast<std::uint32_t>(w), 4);
    // A negative height marks the rows as stored top-down.
    Put(s, static_cast<std::uint32_t>(topDown ? -h : h), 4);
    Put(s, 1, 2);
    Put(s, 8, 2);
    Put(s, 0, 4);
    Put(s, static_cast<std::uint32_t>(stride * h), 4);
    Put(s, 2835, 4);
    Put(s, 2835, 4);
    Put(s, static_cast<std::uint32_t>(colours), 4);
    Put(s, 0, 4);
    for (int c = 0; c < colours; ++c)
        Put(s, static_cast<std::uint32_t>(c * 0x010203), 4);
    // The modulo keeps every pixel inside the palette; padding bytes are 0.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < stride; ++x)
            s += static_cast<char>(x < w ? (x + y) % colours : 0);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: map_fuzz_seeds CORPUS_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    int n = 0;
    for (auto [w, h, colours, topDown] :
         {std::tuple{1, 1, 2, false}, std::tuple{7, 3, 16, true}, std::tuple{16, 8, 256, false},
          std::tuple{33, 5, 3, true}}) {
        std::ofstream(dir + "/seed" + std::to_string(n++) + ".bmp", std::ios::binary)
            << Bmp8(w, h, colours, topDown);
    }
    return 0;
}
