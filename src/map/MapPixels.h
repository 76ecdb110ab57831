// Pixels of the map window's pictures as the map code recolours them: 32-bit pixels
// 0xFFRRGGBB (the layout of Qt's RGB32 images, so a window's back buffer can be handed in
// without copying), the mark colours, `SameColour` and the flood fill `FillMark` that
// recolours one place mark. Every access is checked against the picture's bounds: a point
// outside reads as "no colour" and is never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tourview {

// Colours as 0xRRGGBB.
inline constexpr int kMarkYellow = 0xFFFF80;  // marks as drawn: places without panorama
inline constexpr int kMarkRed = 0xFF0000;     // places with a panorama
inline constexpr int kMarkDark = 0x000010;    // the flashing mark's second colour
inline constexpr int kBlotColour = 0x7B6830;  // dot over places outside the found set
inline constexpr int kLondonGround = 0xDAC5B2;
inline constexpr int kMapDarkBlue = 0x002840;  // window colour of the map key
inline constexpr int kRingYellow = 0xFFFF00;   // the London inset's ring, drawn by XOR
inline constexpr int kMarkTolerance = 15;
inline constexpr int kFillDepthLimit = 200;

// A view of 32-bit pixels, rows `stride` pixels apart.
struct PixelCanvas {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;

    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // 0xRRGGBB, or -1 outside the picture.
    int Get(int x, int y) const {
        if (!Inside(x, y)) return -1;
        return static_cast<int>(pixels[Offset(x, y)] & 0xFFFFFFu);
    }
    void Set(int x, int y, int rgb) {
        if (Inside(x, y)) pixels[Offset(x, y)] = 0xFF000000u | static_cast<std::uint32_t>(rgb);
    }
    std::uint32_t* Row(int y) { return pixels + Offset(0, y); }

  private:
    std::size_t Offset(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
               static_cast<std::size_t>(x);
    }
};

// A picture that owns its pixels.
struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool Empty() const { return width == 0 || height == 0; }
    void Resize(int w, int h, int rgb = 0) {
        width = w > 0 ? w : 0;
        height = h > 0 ? h : 0;
        pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                      0xFF000000u | static_cast<std::uint32_t>(rgb));
    }
    PixelCanvas Canvas() { return {pixels.data(), width, height, width}; }
    int Get(int x, int y) const {
        return PixelCanvas{const_cast<std::uint32_t*>(pixels.data()), width, height, width}.Get(x,
                                                                                                y);
    }
    // Copies the other picture's pixels (the toolkit's Assign of a bitmap).
    void AssignFrom(const PixelImage& other) { *this = other; }
};

// False when either colour is negative (a point outside the picture) or any of red, green
// and blue differ by more than the tolerance.
bool SameColour(int a, int b, int tolerance);

// Recolours the mark at (x, y) from `from` to `to`: a flood fill with its own visiting
// order and a depth limit of 200. Returns the number of pixels painted.
int FillMark(PixelCanvas& canvas, int x, int y, int from, int to);

// The same fill, reporting each painted pixel to `painted(x, y)` (the London inset's
// recolouring follows the small picture's fill into the enlarged one).
template <class Painted>
int FillMarkReporting(PixelCanvas& canvas, int x, int y, int from, int to, Painted&& painted);

// The filled dot drawn over a place outside the found set: the ellipse in the bounding
// box (left, top) .. (right, bottom) with a pen two pixels wide, in one colour.
void FillBlot(PixelCanvas& canvas, int left, int top, int right, int bottom, int rgb);

// The London inset's ring: an ellipse of bounding box (cx - 5, cy - 5) .. (cx + 5, cy + 5)
// drawn with a pen 10 pixels wide in exclusive-or mode. Drawing it twice restores the
// picture.
void XorRing(PixelCanvas& canvas, int cx, int cy, int rgb);

// ---- template body ----

namespace detail {

template <class Painted>
int FillStep(PixelCanvas& c, int x, int y, int from, int to, int depth, Painted& painted) {
    if (depth > kFillDepthLimit || !SameColour(c.Get(x, y), from, kMarkTolerance)) return 0;
    c.Set(x, y, to);
    painted(x, y);
    int count = 1;
    auto tryPaint = [&](int px, int py) {
        if (!SameColour(c.Get(px, py), from, kMarkTolerance)) return false;
        c.Set(px, py, to);
        painted(px, py);
        ++count;
        return true;
    };
    // Neighbours first, then the next ring out where a neighbour took the colour.
    const bool left = tryPaint(x - 1, y);
    const bool right = tryPaint(x + 1, y);
    const bool up = tryPaint(x, y - 1);
    const bool down = tryPaint(x, y + 1);
    const int d = depth + 1;
    if (left || up) count += FillStep(c, x - 1, y - 1, from, to, d, painted);
    if (right || down) count += FillStep(c, x + 1, y + 1, from, to, d, painted);
    if (right || up) count += FillStep(c, x + 1, y - 1, from, to, d, painted);
    if (left || down) count += FillStep(c, x - 1, y + 1, from, to, d, painted);
    if (left) count += FillStep(c, x - 2, y, from, to, d, painted);
    if (right) count += FillStep(c, x + 2, y, from, to, d, painted);
    if (up) count += FillStep(c, x, y - 2, from, to, d, painted);
    if (down) count += FillStep(c, x, y + 2, from, to, d, painted);
    return count;
}

}  // namespace detail

template <class Painted>
int FillMarkReporting(PixelCanvas& canvas, int x, int y, int from, int to, Painted&& painted) {
    // A target colour that still matches the source would be found again and again: the
    // fill would branch eightfold to its depth limit and never finish.
    if (SameColour(from, to, kMarkTolerance)) return 0;
    return detail::FillStep(canvas, x, y, from, to, 1, painted);
}

}  // namespace tourview
