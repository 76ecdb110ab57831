// Feeds arbitrary bytes to the map's 8-bit BMP reader (tiles and London pictures); a picture
// that decodes is unscrambled and every pixel read, so a size the reader accepted but did
// not allocate shows up as an out-of-bounds access.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "KeyStream.h"
#include "MapTiles.h"

using namespace tourview;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IndexedPicture picture;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!DecodeIndexedBmp(bytes, picture)) return 0;
    ScrambleMapRows(picture.pixels.data(), picture.width, picture.height, picture.width, "000.bmp");
    unsigned sum = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            sum += picture.Row(y)[x];
    return sum == 0x7FFFFFFF ? 1 : 0;
}
