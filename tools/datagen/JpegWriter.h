// Baseline JPEG compression of an RGB picture into memory (libjpeg).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tourview::datagen {

// rgb: width x height pixels, 3 bytes each, rows top to bottom. False on a libjpeg error.
bool EncodeJpeg(const std::vector<std::uint8_t>& rgb, int width, int height, int quality,
                std::string& out);

}  // namespace tourview::datagen
