/*
 * Hands the pixel buffer to EncodePlainJpeg, which does the compression and reports success.
 */
#include "JpegWriter.h"

#include "PanoConvert.h"

namespace tourview::datagen {

bool EncodeJpeg(const std::vector<std::uint8_t>& rgb, int width, int height, int quality,
                std::string& out) {
    return EncodePlainJpeg(rgb.data(), width, height, quality, out);
}

}  // namespace tourview::datagen
