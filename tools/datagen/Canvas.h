// Software drawing into an RGB picture: antialiased polygons with a per-pixel shade,
// rectangles, ellipses and thick lines, value noise and a seeded random source. A canvas
// may wrap horizontally, so that what is drawn across its right edge continues at its left
// edge: panoramas are drawn that way and so meet seamlessly.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tourview::datagen {

struct Colour {
    float r = 0, g = 0, b = 0;
};

inline Colour Lerp(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
inline Colour Scale(Colour a, float k) {
    return {std::min(255.f, a.r * k), std::min(255.f, a.g * k), std::min(255.f, a.b * k)};
}
inline Colour Hex(std::uint32_t rgb) {
    return {static_cast<float>((rgb >> 16) & 0xFF), static_cast<float>((rgb >> 8) & 0xFF),
            static_cast<float>(rgb & 0xFF)};
}

struct Pt {
    float x = 0, y = 0;
};

// SplitMix64: small, fast and the same on every machine.
class Rng {
  public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    float Unit() { return static_cast<float>(Next() >> 40) / static_cast<float>(1ull << 24); }
    float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
    int Int(int lo, int hi) {  // inclusive
        return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    bool Chance(float p) { return Unit() < p; }

  private:
    std::uint64_t state_;
};

std::uint32_t Hash32(std::uint32_t x);
inline std::uint32_t Hash2(int x, int y, std::uint32_t seed) {
    return Hash32(static_cast<std::uint32_t>(x) * 0x27D4EB2Du ^
                  Hash32(static_cast<std::uint32_t>(y) ^ seed));
}

// Value noise in 0..1 with smooth interpolation; the lattice repeats every `period` cells
// in u (period 0: no repetition).
float Noise1(float u, int period, std::uint32_t seed);
float Noise2(float u, float v, int period, std::uint32_t seed);
// Sums of octaves, each twice the frequency and half the weight, on lattices offset from
// one another; 0..1.
float Fbm1(float u, int period, int octaves, std::uint32_t seed);
float Fbm2(float u, float v, int period, int octaves, std::uint32_t seed);

class Canvas {
  public:
    Canvas(int width, int height, bool wrap);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Wraps() const { return wrap_; }
    std::uint8_t* Row(int y) { return rgb_.data() + static_cast<std::size_t>(y) * width_ * 3; }
    const std::vector<std::uint8_t>& Pixels() const { return rgb_; }

    // What the ground is, kept per pixel beside the colours so that a scene can be checked
    // for things standing where they cannot (a house in a lake). Painting with kPaint
    // leaves the record as it is.
    enum Layer : std::uint8_t { kPaint = 0, kWater = 1, kLand = 2 };
    void SetLayer(Layer layer) { layer_ = layer; }
    const std::vector<std::uint8_t>& Layers() const { return layers_; }

    // x outside the canvas wraps on a wrapping canvas and is dropped otherwise.
    void Blend(int x, int y, Colour c, float alpha) {
        if (y < 0 || y >= height_) return;
        if (x < 0 || x >= width_) {
            if (!wrap_) return;
            x %= width_;
            if (x < 0) x += width_;
        }
        const std::size_t i = static_cast<std::size_t>(y) * width_ + x;
        std::uint8_t* p = rgb_.data() + i * 3;
        if (layer_ != kPaint && alpha >= 0.5f) layers_[i] = layer_;
        if (alpha >= 0.999f) {
            p[0] = Clamp(c.r);
            p[1] = Clamp(c.g);
            p[2] = Clamp(c.b);
        } else {
            p[0] = Clamp(p[0] + (c.r - p[0]) * alpha);
            p[1] = Clamp(p[1] + (c.g - p[1]) * alpha);
            p[2] = Clamp(p[2] + (c.b - p[2]) * alpha);
        }
    }
    Colour Get(int x, int y) const {
        if (wrap_) {
            x %= width_;
            if (x < 0) x += width_;
        }
        x = std::clamp(x, 0, width_ - 1);
        y = std::clamp(y, 0, height_ - 1);
        const std::uint8_t* p = rgb_.data() + (static_cast<std::size_t>(y) * width_ + x) * 3;
        return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
    }

    // Antialiased even-odd fill: four sub-rows per pixel row, exact coverage across.
    template <class Shade>
    void FillPolygon(const Pt* pts, int n, Shade shade, float alpha = 1.f);
    void FillPolygon(const std::vector<Pt>& pts, Colour c, float alpha = 1.f) {
        FillPolygon(
            pts.data(), static_cast<int>(pts.size()), [c](int, int) { return c; }, alpha);
    }
    void FillRect(float x0, float y0, float x1, float y1, Colour c, float alpha = 1.f);
    void FillEllipse(float cx, float cy, float rx, float ry, Colour c, float alpha = 1.f);
    void Line(float x0, float y0, float x1, float y1, float width, Colour c, float alpha = 1.f);

  private:
    static std::uint8_t Clamp(float v) {
        return static_cast<std::uint8_t>(v <= 0.f ? 0 : v >= 255.f ? 255 : v + 0.5f);
    }
    int width_;
    int height_;
    bool wrap_;
    Layer layer_ = kPaint;
    std::vector<std::uint8_t> rgb_;
    std::vector<std::uint8_t> layers_;
    std::vector<float> coverage_;
    std::vector<float> crossings_;
};

template <class Shade>
void Canvas::FillPolygon(const Pt* pts, int n, Shade shade, float alpha) {
    if (n < 3) return;
    float minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
    for (int i = 1; i < n; ++i) {
        minX = std::min(minX, pts[i].x);
        maxX = std::max(maxX, pts[i].x);
        minY = std::min(minY, pts[i].y);
        maxY = std::max(maxY, pts[i].y);
    }
    const int y0 = std::max(0, static_cast<int>(std::floor(minY)));
    const int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(maxY)));
    int x0 = static_cast<int>(std::floor(minX));
    int x1 = static_cast<int>(std::ceil(maxX));
    if (!wrap_) {
        x0 = std::max(0, x0);
        x1 = std::min(width_ - 1, x1);
    }
    if (x1 < x0 || y1 < y0) return;
    const int span = x1 - x0 + 1;
    coverage_.assign(static_cast<std::size_t>(span), 0.f);
    for (int y = y0; y <= y1; ++y) {
        int lo = span, hi = -1;
        for (int s = 0; s < 4; ++s) {
            const float sy = y + (s + 0.5f) * 0.25f;
            crossings_.clear();
            for (int i = 0, j = n - 1; i < n; j = i++) {
                const Pt& a = pts[i];
                const Pt& b = pts[j];
                if ((a.y <= sy) != (b.y <= sy)) {
                    crossings_.push_back(a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y));
                }
            }
            std::sort(crossings_.begin(), crossings_.end());
            for (std::size_t k = 0; k + 1 < crossings_.size(); k += 2) {
                const float a = std::max(crossings_[k], static_cast<float>(x0));
                const float b = std::min(crossings_[k + 1], static_cast<float>(x1 + 1));
                if (b <= a) continue;
                const int ia = static_cast<int>(std::floor(a)),
                          ib = static_cast<int>(std::floor(b));
                // Each sub-row adds a quarter of its overlap with every pixel.
                if (ia == ib) {
                    coverage_[static_cast<std::size_t>(ia - x0)] += (b - a) * 0.25f;
                } else {
                    coverage_[static_cast<std::size_t>(ia - x0)] += (ia + 1 - a) * 0.25f;
                    for (int x = ia + 1; x < ib; ++x)
                        coverage_[static_cast<std::size_t>(x - x0)] += 0.25f;
                    if (ib <= x1) coverage_[static_cast<std::size_t>(ib - x0)] += (b - ib) * 0.25f;
                }
                lo = std::min(lo, ia - x0);
                hi = std::max(hi, std::min(ib, x1) - x0);
            }
        }
        for (int i = lo; i <= hi; ++i) {
            float& c = coverage_[static_cast<std::size_t>(i)];
            if (c > 0.f) {
                Blend(x0 + i, y, shade(x0 + i, y), std::min(1.f, c) * alpha);
                c = 0.f;
            }
        }
    }
}

}  // namespace tourview::datagen
