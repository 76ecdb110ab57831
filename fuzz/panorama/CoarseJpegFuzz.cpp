// Arbitrary bytes through the coarse first view's own JPEG decoder. The first byte chooses
// how: bit 0 set, two threads; bit 1 set, any amount of entropy data is split and the
// threads look for their meeting point only a short way, so the split, the meeting and the
// lone finish all run on the fuzzer's small files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "CoarseJpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tourview;
    if (size < 1) return 0;
    CoarseJpegOptions options;
    options.threads = data[0] & 1 ? 2 : 1;
    if (data[0] & 2) {
        options.minSplitBytes = 0;
        options.syncWindowBits = 256;
    }
    CoarsePicture picture;
    if (!DecodeCoarseJpeg(data + 1, size - 1, picture, options)) return 0;
    // A decode that says it succeeded gives a whole picture.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() != static_cast<std::size_t>(picture.width) * picture.height * 3)
        std::abort();
    return 0;
}
