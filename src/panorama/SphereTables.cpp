// Builds the sphere view tables. Along one view row the ray's forward and up components
// are fixed and only its sideways component moves, so each row costs two constants and
// each entry two arctangents of a short polynomial and one square root, all in float:
// no library call per entry, and a loop the compiler can keep in registers.
#include "SphereTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "SpherePicture.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tourview {

namespace {

constexpr double kPi = std::numbers::pi;

// atan(a) for 0 <= a <= 1 as a polynomial in a squared (error below 5e-8).
inline float AtanUnit(float a) {
    const float z = a * a;
    float s = -0.004073817454787583f;
    s = s * z + 0.021948536346846948f;
    s = s * z - 0.05606609881905324f;
    s = s * z + 0.09656482550270186f;
    s = s * z - 0.13915895975081555f;
    s = s * z + 0.19948528896103698f;
    s = s * z - 0.33330108527240815f;
    s = s * z + 0.9999994373213558f;
    return s * a;
}

// atan2(y, x) with x, y not both 0, through one division and selects only.
inline float Atan2Fast(float y, float x) {
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    const float lo = ax < ay ? ax : ay;
    const float hi = ax < ay ? ay : ax;
    float r = AtanUnit(lo / hi);
    r = ay > ax ? 1.5707963267948966f - r : r;
    r = x < 0 ? 3.141592653589793f - r : r;
    return y < 0 ? -r : r;
}

// A segment's kSpan positions from its cubic, held in first .. last and rounded.
template <int kSpan>
inline void EvaluateCubic(float c0, float c1, float c2, float c3, float first, float last,
                          const float* steps, std::int32_t* out) {
#if defined(__SSE2__)
    const __m128 v0 = _mm_set1_ps(c0), v1 = _mm_set1_ps(c1), v2 = _mm_set1_ps(c2),
                 v3 = _mm_set1_ps(c3), hi = _mm_set1_ps(last), half = _mm_set1_ps(0.5f),
                 zero = _mm_set1_ps(first);
    for (int k = 0; k < kSpan; k += 4) {
        const __m128 t = _mm_loadu_ps(steps + k);
        __m128 v = _mm_add_ps(_mm_mul_ps(v3, t), v2);
        v = _mm_add_ps(_mm_mul_ps(v, t), v1);
        v = _mm_add_ps(_mm_mul_ps(v, t), v0);
        v = _mm_min_ps(_mm_max_ps(v, zero), hi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                         _mm_cvttps_epi32(_mm_add_ps(v, half)));
    }
#else
    for (int k = 0; k < kSpan; ++k) {
        const float t = steps[k];
        float v = ((c3 * t + c2) * t + c1) * t + c0;
        v = std::min(std::max(v, first), last);
        out[k] = static_cast<std::int32_t>(v + 0.5f);
    }
#endif
}

}  // namespace

double SphereFocal(int viewHeight, double fov) {
    return 0.5 * viewHeight / std::tan(fov * kPi / 360.0);
}

SphereFovRange SphereFovLimits(int viewWidth, int viewHeight, int pictureWidth) {
    SphereFovRange range;
    if (viewWidth <= 0 || viewHeight <= 0 || pictureWidth <= 0) return range;
    // Two view pixels to a picture pixel: focal length 2 W / (2 pi).
    const double fMax = 2.0 * pictureWidth / (2 * kPi);
    range.min = 2 * std::atan(0.5 * viewHeight / fMax) * 180 / kPi;
    // 120 degrees across: focal length (w / 2) / tan 60.
    const double fWide = 0.5 * viewWidth / std::tan(60 * kPi / 180);
    range.max = std::min(150.0, 2 * std::atan(0.5 * viewHeight / fWide) * 180 / kPi);
    if (range.max < range.min) range.max = range.min;
    return range;
}

int SphereLevelFor(const SpherePicture& picture, int viewHeight, double fov) {
    if (!picture.Allocated() || viewHeight <= 0 || fov <= 0) return 0;
    // Picture pixels (level 0) per view pixel at the view's centre, where they are largest.
    const double scale = picture.Width() / (2 * kPi * SphereFocal(viewHeight, fov));
    int level = 0;
    // A level is taken once its pixels are nearer in size to the view's than the finer
    // level's: past sqrt 2 view pixels to one picture pixel of the finer level.
    double s = scale;
    while (s > std::numbers::sqrt2 && level + 1 < picture.LevelCount()) {
        s *= 0.5;
        ++level;
    }
    return level;
}

std::int32_t SphereHeadingPosition(double headingDeg, int levelWidth) {
    if (!std::isfinite(headingDeg) || levelWidth < 1) return 0;
    double turns = (headingDeg + 180.0) / 360.0;
    turns -= std::floor(turns);
    const std::int64_t c = 16 * static_cast<std::int64_t>(levelWidth);
    std::int64_t b = static_cast<std::int64_t>(std::floor(turns * c - 8 + 0.5));
    b %= c;
    if (b < 0) b += c;
    return static_cast<std::int32_t>(b);
}

void SphereRay(double x, double y, double tiltDeg, double focal, double* longitude,
               double* latitude) {
    const double t = tiltDeg * kPi / 180;
    const double forward = y * std::sin(t) + focal * std::cos(t);
    const double up = focal * std::sin(t) - y * std::cos(t);
    *longitude = std::atan2(x, forward);
    *latitude = std::atan2(up, std::hypot(x, forward));
}

bool SphereTable::Build(int w, int h, double tiltDeg, double fovDeg, int lvl, int lw, int lh,
                        int more) {
    width = height = 0;
    level = -1;
    if (w < 2 || h < 1 || lw < 1 || lh < 1 || !(fovDeg > 0 && fovDeg < 180) ||
        !(tiltDeg >= -90 && tiltDeg <= 90) || more < 0 || more >= kSphereViewLevels ||
        (lw % (1 << more)) != 0 || (lh % (1 << more)) != 0 ||
        16 * (lh - 1) + 8 + kSphereRowBias > kSphereRowMask)
        return false;
    const int hw = w / 2;
    const std::size_t n = static_cast<std::size_t>(hw) * static_cast<std::size_t>(h);
    offsets.resize(n);
    rows.resize(n);

    const double t = tiltDeg * kPi / 180;
    const double focal = SphereFocal(h, fovDeg);
    const float colScale = static_cast<float>(16.0 * lw / (2 * kPi));
    const float rowScale = static_cast<float>(16.0 * lh / kPi);
    // Latitude pi/2 is the top edge of row 0, whose centre is 8 sixteenths below it; the
    // stored position counts from the row above it (kSphereRowBias), and reaches the poles.
    const float rowOrigin = static_cast<float>(16.0 * lh / 2 - 8 + kSphereRowBias);
    const float rowFirst = static_cast<float>(kSphereRowBias - 8);
    const float rowLast = static_cast<float>(16 * (lh - 1) + 8 + kSphereRowBias);
    const float colLast = static_cast<float>(8 * lw);
    const double st = std::sin(t);
    const double ct = std::cos(t);

    // Knots every kSpan pixels hold exact positions and slopes; the pixels between them
    // follow the cubic through both. Both functions are smooth except around the pole's
    // image, where a row's ray turns fast: the cubic's error over a span L at a distance d
    // from it is below (L / d)^4 / 64 radians, so segments nearer than kFar take knots
    // every kFineSpan pixels and those nearer than kNear are computed pixel by pixel. That
    // keeps every entry within a thirtieth of a sixteenth of the largest picture.
    constexpr int kSpan = 16;
    constexpr int kFineSpan = 4;
    constexpr float kFar = 12.0f * kSpan;
    constexpr float kNear = 12.0f * kFineSpan;
    static_assert(kSpan % kFineSpan == 0 && kFineSpan % 4 == 0,
                  "segments are evaluated four positions at a time");
    float steps[kSpan];
    for (int k = 0; k < kSpan; ++k)
        steps[k] = static_cast<float>(k) / kSpan;
    float fineSteps[kFineSpan];
    for (int k = 0; k < kFineSpan; ++k)
        fineSteps[k] = static_cast<float>(k) / kFineSpan;
    const int knots = hw / kSpan + 2;
    std::vector<float> lonV(static_cast<std::size_t>(knots)), lonD(lonV.size()), rowV(lonV.size()),
        rowD(lonV.size());

    for (int i = 0; i < h; ++i) {
        const double y = i + 0.5 - 0.5 * h;
        const float forward = static_cast<float>(y * st + focal * ct);
        const float up = static_cast<float>(focal * st - y * ct);
        const float f2 = forward * forward;
        const float u2 = up * up;
        std::int32_t* po = offsets.data() + static_cast<std::size_t>(i) * hw;
        std::int32_t* pr = rows.data() + static_cast<std::size_t>(i) * hw;
        const auto exact = [&](int j) {
            const float x = static_cast<float>(j) + 0.5f;
            const float lon = Atan2Fast(x, forward);
            const float lat = Atan2Fast(up, std::sqrt(x * x + f2));
            float r = rowOrigin - lat * rowScale;
            r = r < rowFirst ? rowFirst : r > rowLast ? rowLast : r;
            po[j] = static_cast<std::int32_t>(lon * colScale + 0.5f);
            pr[j] = static_cast<std::int32_t>(r + 0.5f);
        };
        // Position and slope (over a span of `span` pixels) at x.
        struct Knot {
            float lon, lonSlope, row, rowSlope;
        };
        const auto knot = [&](float x, float span) {
            const float rho2 = x * x + f2;
            const float rho = std::sqrt(rho2);
            return Knot{Atan2Fast(x, forward) * colScale, forward / rho2 * colScale * span,
                        rowOrigin - Atan2Fast(up, rho) * rowScale,
                        up * x / ((rho2 + u2) * rho) * rowScale * span};
        };
        // Hermite cubics in t through two knots' positions and slopes.
        const auto segment = [&](const Knot& a, const Knot& b, const float* t, int n, int j) {
            const float a2 = 3 * (b.lon - a.lon) - 2 * a.lonSlope - b.lonSlope;
            const float a3 = 2 * (a.lon - b.lon) + a.lonSlope + b.lonSlope;
            const float b2 = 3 * (b.row - a.row) - 2 * a.rowSlope - b.rowSlope;
            const float b3 = 2 * (a.row - b.row) + a.rowSlope + b.rowSlope;
            if (n == kSpan) {
                EvaluateCubic<kSpan>(a.lon, a.lonSlope, a2, a3, 0.0f, colLast, t, po + j);
                EvaluateCubic<kSpan>(a.row, a.rowSlope, b2, b3, rowFirst, rowLast, t, pr + j);
            } else {
                EvaluateCubic<kFineSpan>(a.lon, a.lonSlope, a2, a3, 0.0f, colLast, t, po + j);
                EvaluateCubic<kFineSpan>(a.row, a.rowSlope, b2, b3, rowFirst, rowLast, t, pr + j);
            }
        };
        const int segments = hw / kSpan;
        for (int k = 0; k <= segments; ++k) {
            const Knot n = knot(static_cast<float>(k * kSpan) + 0.5f, kSpan);
            lonV[k] = n.lon;
            lonD[k] = n.lonSlope;
            rowV[k] = n.row;
            rowD[k] = n.rowSlope;
        }
        for (int s = 0; s < segments; ++s) {
            const int j0 = s * kSpan;
            const float x0 = static_cast<float>(j0) + 0.5f;
            if (x0 * x0 + f2 >= kFar * kFar) {
                segment(Knot{lonV[s], lonD[s], rowV[s], rowD[s]},
                        Knot{lonV[s + 1], lonD[s + 1], rowV[s + 1], rowD[s + 1]}, steps, kSpan, j0);
                continue;
            }
            // Near the pole: finer segments, and single pixels nearest to it.
            for (int j = j0; j < j0 + kSpan; j += kFineSpan) {
                const float x = static_cast<float>(j) + 0.5f;
                if (x * x + f2 < kNear * kNear) {
                    for (int k = 0; k < kFineSpan; ++k)
                        exact(j + k);
                } else {
                    segment(knot(x, kFineSpan), knot(x + kFineSpan, kFineSpan), fineSteps,
                            kFineSpan, j);
                }
            }
        }
        for (int j = segments * kSpan; j < hw; ++j)
            exact(j);
    }
    if (more > 0) AssignLevels(hw, h, lw, lh, more, focal);
    width = w;
    height = h;
    tilt = tiltDeg;
    fov = fovDeg;
    level = lvl;
    levelWidth = lw;
    levelHeight = lh;
    coarser = more;
    return true;
}

void SphereTable::AssignLevels(int hw, int h, int lw, int lh, int more, double focal) {
    // A pixel's footprint: how far its position moves to the next pixel across or down,
    // in sixteenths. Past 2 sqrt 2 pixels of the table's level it goes one level down for
    // each doubling, so the view's own level serves wherever the picture is near its
    // scale and only the crowded columns near the poles move down.
    constexpr double kCrowded = 2 * std::numbers::sqrt2;
    float limit[kSphereViewLevels];
    for (int k = 0; k < kSphereViewLevels; ++k)
        limit[k] = static_cast<float>(256 * kCrowded * kCrowded) * static_cast<float>(1 << (2 * k));
    // No view pixel covers more picture pixels than scale / cos(latitude), the scale being
    // the view centre's: between the latitudes where that stays below the limit (with a
    // margin for the differences of neighbours) every pixel keeps the table's level.
    const double scale = lw / (2 * kPi * focal);
    const double cosCap = 1.1 * scale / kCrowded;
    std::int32_t bandTop = 0, bandBottom = -1;  // rows inside it need no look
    if (cosCap < 1) {
        const double cap = std::acos(cosCap) * 16.0 * lh / kPi;
        const double middle = 16.0 * lh / 2 - 8 + kSphereRowBias;
        bandTop = static_cast<std::int32_t>(std::ceil(middle - cap));
        bandBottom = static_cast<std::int32_t>(std::floor(middle + cap));
    }
    const auto crowded = [&](std::int32_t r) { return r < bandTop || r > bandBottom; };
    const float perLimit = 1.0f / limit[0];
    // Where the crowding ends in row i: along a view row the latitude moves away from the
    // pole from the centre line outwards, so the crowded entries are the first ones.
    const auto crowdedEnd = [&](int i) {
        const std::int32_t* r = rows.data() + static_cast<std::size_t>(i) * hw;
        return static_cast<int>(std::partition_point(r, r + hw, crowded) - r);
    };
    // Levels of row i's first `end` entries, one for each 2 x 2 block (the footprint moves
    // slowly), from the row and its neighbour down (or up), as yet unconverted; false when
    // all keep the table's level.
    const auto levelsOf = [&](int i, int next, int end, std::int32_t* ks) {
        const std::int32_t* o = offsets.data() + static_cast<std::size_t>(i) * hw;
        const std::int32_t* r = rows.data() + static_cast<std::size_t>(i) * hw;
        const std::int32_t* on = offsets.data() + static_cast<std::size_t>(next) * hw;
        const std::int32_t* rn = rows.data() + static_cast<std::size_t>(next) * hw;
        std::int32_t any = 0;
        for (int j = 0; j < end; j += 2) {
            // Across to the next entry (the last one looks back), and down.
            const int across = j + 1 < hw ? j + 1 : (j > 0 ? j - 1 : j);
            const float dox = static_cast<float>(o[across] - o[j]);
            const float drx = static_cast<float>(r[across] - r[j]);
            const float doy = static_cast<float>(on[j] - o[j]);
            const float dry = static_cast<float>(rn[j] - r[j]);
            const float q = std::max(dox * dox + drx * drx, doy * doy + dry * dry) * perLimit;
            // One level for each factor of four in q above 1: from q's binary exponent,
            // rounded up past an exact power of four.
            std::int32_t bits;
            std::memcpy(&bits, &q, sizeof bits);
            const std::int32_t e = (bits >> 23) - 127;
            std::int32_t k = (e + ((bits & 0x7FFFFF) != 0) + 1) >> 1;
            k = k < 0 ? 0 : k;
            k = k > more ? more : k;
            ks[j] = k;
            if (j + 1 < hw) ks[j + 1] = k;
            any |= k;
        }
        return any != 0;
    };
    const auto convert = [&](int i, const std::int32_t* ks, int end) {
        std::int32_t* o = offsets.data() + static_cast<std::size_t>(i) * hw;
        std::int32_t* r = rows.data() + static_cast<std::size_t>(i) * hw;
        for (int j = 0; j < end; ++j) {
            const int k = ks[j];
            if (k == 0) continue;
            // Level k's pixel centres: position + 8 halves with each level, less 8.
            const std::int32_t half = 1 << (k - 1);
            const std::int32_t last = 16 * ((lh >> k) - 1) + 8;
            std::int32_t row = ((r[j] - kSphereRowBias + 8 + half) >> k) - 8;
            row = row < -8 ? -8 : row > last ? last : row;
            o[j] = (o[j] + half) >> k;
            r[j] = (row + kSphereRowBias) | k << kSphereLevelShift;
        }
    };
    std::vector<std::int32_t> ks(static_cast<std::size_t>(hw) + 1), ksLast(ks.size());
    // Rows in pairs sharing their levels; an odd last row looks up at its neighbour
    // before that is converted.
    const int pairs = h / 2;
    int endLast = 0;
    bool lastAny = false;
    if (h & 1) {
        endLast = crowdedEnd(h - 1);
        lastAny = levelsOf(h - 1, h > 1 ? h - 2 : h - 1, endLast, ksLast.data());
    }
    for (int p = 0; p < pairs; ++p) {
        const int i = 2 * p;
        const int end = std::max(crowdedEnd(i), crowdedEnd(i + 1));
        if (end > 0 && levelsOf(i, i + 1, end, ks.data())) {
            convert(i, ks.data(), end);
            convert(i + 1, ks.data(), end);
        }
    }
    if (lastAny) convert(h - 1, ksLast.data(), endLast);
}

}  // namespace tourview
