// Arbitrary bytes as a picture file: through the unscrambling source into the reader (all
// rows of whatever size it accepts) and into DecodePictureStream with a fixed bitmap.
//
// The first byte chooses how the rest is taken: bit 0 set, the bytes are scrambled first,
// so the decoder sees them as given (the fuzzer then steers libjpeg directly); clear, they
// are read as a stored file and the key stream turns them into something else.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Pictures.h"

namespace {

constexpr char kName[] = "P012.JPG";

std::FILE* OpenBytes(std::string& bytes) {
    return fmemopen(bytes.data(), bytes.size(), "rb");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tourview;
    if (size < 2) return 0;
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) ScrambleBytes(kName, bytes);

    // Every row the reader will give, into a buffer of exactly one row.
    if (std::FILE* file = OpenBytes(bytes)) {
        JpegReader reader;
        KeyRegister keys;
        keys.Seed(kName);
        if (reader.Begin(file, keys)) {
            std::vector<std::uint8_t> row(std::size_t(reader.ImageWidth()) * 3);
            int rows = 0;
            while (rows < reader.ImageHeight() && reader.ReadRow(row.data()))
                ++rows;
            reader.End(rows == reader.ImageHeight());
        }
        std::fclose(file);
    }

    // The still-picture path, with a bitmap the file rarely matches.
    if (std::FILE* file = OpenBytes(bytes)) {
        Bitmap bitmap(data[0] & 2 ? 16 : 64, data[0] & 2 ? 8 : 48);
        std::atomic<bool> cancel{false};
        KeyRegister keys;
        keys.Seed(kName);
        DecodePictureStream(file, bitmap, cancel, TheJpegReader(), keys);
        std::fclose(file);
    }
    return 0;
}
