/*
 * Gives repeatable noise and the simple shapes of the canvas. The noise hashes integer lattice
 * points to values and blends between neighbours, and the Fbm functions add several such layers at
 * doubling frequency. It keeps no state: the same coordinates, period and seed give the same
 * value, whatever the order of calls. The shapes are turned into polygons and handed to
 * FillPolygon, so they share its antialiasing, wrapping and layer marking.
 */
#include "Canvas.h"

namespace tourview::datagen {

// Every step can be undone (xor with a right shift, multiplication by an odd number), so different
// inputs never collide; 0 maps to 0.
std::uint32_t Hash32(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

namespace {

// The remainder keeps the sign of i, so a negative index is moved up: with period 8, -1 becomes 7.
float Lattice(int i, int j, int period, std::uint32_t seed) {
    if (period > 0) {
        i %= period;
        if (i < 0) i += period;
    }
    // 24 bits fit a float exactly, so the result spans 0 to 1 with both ends included.
    return static_cast<float>(Hash2(i, j, seed) & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

// The slope is zero at 0 and 1, so neighbouring cells join without a crease.
float Smooth(float t) {
    return t * t * (3.f - 2.f * t);
}

}  // namespace

// Floor rather than truncation keeps cells even below zero: u = -0.25 lies in cell -1 at t = 0.75.
float Noise1(float u, int period, std::uint32_t seed) {
    const float fu = std::floor(u);
    const int i = static_cast<int>(fu);
    const float t = Smooth(u - fu);
    const float a = Lattice(i, 0, period, seed), b = Lattice(i + 1, 0, period, seed);
    return a + (b - a) * t;
}

float Noise2(float u, float v, int period, std::uint32_t seed) {
    const float fu = std::floor(u), fv = std::floor(v);
    const int i = static_cast<int>(fu), j = static_cast<int>(fv);
    const float tu = Smooth(u - fu), tv = Smooth(v - fv);
    const float a = Lattice(i, j, period, seed), b = Lattice(i + 1, j, period, seed);
    const float c = Lattice(i, j + 1, period, seed), d = Lattice(i + 1, j + 1, period, seed);
    const float top = a + (b - a) * tu, bottom = c + (d - c) * tu;
    return top + (bottom - top) * tv;
}

// Dividing by the summed weights (0.875 for three octaves) keeps the result in 0..1, so octaves
// must be at least 1.
float Fbm1(float u, int period, int octaves, std::uint32_t seed) {
    float sum = 0, weight = 0.5f, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += Noise1(u, period, seed + static_cast<std::uint32_t>(o) * 101u) * weight;
        total += weight;
        u *= 2;
        // Grows with u, so every octave still closes after the caller's original period.
        period *= 2;
        weight *= 0.5f;
    }
    return sum / total;
}

float Fbm2(float u, float v, int period, int octaves, std::uint32_t seed) {
    float sum = 0, weight = 0.5f, total = 0;
    for (int o = 0; o < octaves; ++o) {
        // Each octave's lattice is moved off the others': value noise flattens along its
        // lattice lines, and lines shared by every octave show as a faint grid of stripes.
        // A whole number of cells still spans the period, so the sum still repeats.
        const float shift = static_cast<float>(o) * 0.37f;
        sum += Noise2(u + shift, v + shift * 1.3f, period,
                      seed + static_cast<std::uint32_t>(o) * 101u) *
               weight;
        total += weight;
        u *= 2;
        v *= 2;
        period *= 2;
        weight *= 0.5f;
    }
    return sum / total;
}

Canvas::Canvas(int width, int height, bool wrap)
    : width_(width),
      height_(height),
      wrap_(wrap),
      rgb_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0),
      layers_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0) {}

void Canvas::FillRect(float x0, float y0, float x1, float y1, Colour c, float alpha) {
    const Pt p[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    FillPolygon(
        p, 4, [c](int, int) { return c; }, alpha);
}

void Canvas::FillEllipse(float cx, float cy, float rx, float ry, Colour c, float alpha) {
    // One side per 1.25 pixels of summed radii: 30 and 20 give 40 sides.
    const int n = std::clamp(static_cast<int>((rx + ry) * 0.8f), 12, 96);
    std::vector<Pt> p(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
        p[static_cast<std::size_t>(i)] = {cx + rx * std::cos(a), cy + ry * std::sin(a)};
    }
    FillPolygon(p, c, alpha);
}

void Canvas::Line(float x0, float y0, float x1, float y1, float width, Colour c, float alpha) {
    const float dx = x1 - x0, dy = y1 - y0;
    const float len = std::sqrt(dx * dx + dy * dy);
    // A zero length has no direction to take a normal from.
    if (len <= 0.f) return;
    // Half the width to either side: from (0,0) to (10,0) at width 4, the corners lie at y = 2 and
    // y = -2.
    const float nx = -dy / len * width * 0.5f, ny = dx / len * width * 0.5f;
    const Pt p[4] = {
        {x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}};
    FillPolygon(
        p, 4, [c](int, int) { return c; }, alpha);
}

}  // namespace tourview::datagen
