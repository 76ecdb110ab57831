#include "MapPixels.h"

#include <cstdlib>

namespace tourview {

bool SameColour(int a, int b, int tolerance) {
    if (a < 0 || b < 0) return false;
    for (int shift = 0; shift <= 16; shift += 8) {
        if (std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)) > tolerance) return false;
    }
    return true;
}

int FillMark(PixelCanvas& canvas, int x, int y, int from, int to) {
    return FillMarkReporting(canvas, x, y, from, to, [](int, int) {});
}

void FillBlot(PixelCanvas& canvas, int left, int top, int right, int bottom, int rgb) {
    // Doubled coordinates keep the centre and radii whole: the ellipse through the box's
    // edges, grown by half the pen on every side.
    const int cx2 = left + right, cy2 = top + bottom;
    const int rx2 = right - left + 2, ry2 = bottom - top + 2;
    if (rx2 <= 0 || ry2 <= 0) return;
    const long long rx = rx2, ry = ry2;
    for (int y = top - 1; y <= bottom; ++y)
        for (int x = left - 1; x <= right; ++x) {
            const long long dx = 2 * x + 1 - cx2, dy = 2 * y + 1 - cy2;
            if (dx * dx * ry * ry + dy * dy * rx * rx <= rx * rx * ry * ry) canvas.Set(x, y, rgb);
        }
}

void XorRing(PixelCanvas& canvas, int cx, int cy, int rgb) {
    // An outline of radius 5 stroked 10 wide covers the disc of radius 10.
    const std::uint32_t key = static_cast<std::uint32_t>(rgb) & 0xFFFFFFu;
    for (int dy = -10; dy <= 10; ++dy)
        for (int dx = -10; dx <= 10; ++dx) {
            if (dx * dx + dy * dy > 100) continue;
            const int x = cx + dx, y = cy + dy;
            if (!canvas.Inside(x, y)) continue;
            canvas.Set(x, y, canvas.Get(x, y) ^ static_cast<int>(key));
        }
}

}  // namespace tourview
