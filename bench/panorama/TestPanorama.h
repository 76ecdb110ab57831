// A synthetic 360-degree scene for benchmarks and for looking at rendered views: sky, sun,
// hills, a horizon line, a chequered ground and numbered posts every 30 degrees (the
// number is the post's heading in degrees from the left edge). Seamless across its edges.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tourview::bench {

std::vector<std::uint8_t> MakeTestPanoramaRgb(int width, int height);
// Baseline JPEG, quality 90.
bool WriteJpeg(const std::string& path, const std::vector<std::uint8_t>& rgb, int width,
               int height);

}  // namespace tourview::bench
