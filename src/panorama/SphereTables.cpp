// Builds the sphere view tables. Along one view row the ray's forward and up components
// are fixed and only its sideways component moves, so each row costs two constants and
// each knot two arctangents of a short polynomial and one square root, all in float: no
// library call, and knots four at a time in vector lanes that give the scalar results bit
// for bit. A look straight up or down puts the pole's image in view, where knots crowd and
// nearly every pixel takes a coarser level: both passes run four entries at a time there.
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

// One view row's ray: forward and up fixed, the sideways x moving along the row.
struct RowRay {
    float forward = 0, up = 0, f2 = 0, u2 = 0;
    float colScale = 0, rowScale = 0, rowOrigin = 0;
};

// Knots' positions in sixteenths and their slopes over a span of pixels.
struct KnotRow {
    float* lon;
    float* lonSlope;
    float* row;
    float* rowSlope;
};

// The knot at x: position and slope (over `span` pixels) of both coordinates.
inline void KnotAt(const RowRay& ray, float x, float span, const KnotRow& out, int k) {
    const float rho2 = x * x + ray.f2;
    const float rho = std::sqrt(rho2);
    out.lon[k] = Atan2Fast(x, ray.forward) * ray.colScale;
    out.lonSlope[k] = ray.forward / rho2 * ray.colScale * span;
    out.row[k] = ray.rowOrigin - Atan2Fast(ray.up, rho) * ray.rowScale;
    out.rowSlope[k] = ray.up * x / ((rho2 + ray.u2) * rho) * ray.rowScale * span;
}

#if defined(__SSE2__)
inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// Atan2Fast in four lanes, operation for operation, so equal to it bit for bit.
inline __m128 Atan2Fast4(__m128 y, __m128 x) {
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 ax = _mm_andnot_ps(sign, x);
    const __m128 ay = _mm_andnot_ps(sign, y);
    const __m128 lo = _mm_min_ps(ax, ay);
    const __m128 hi = _mm_max_ps(ay, ax);
    const __m128 a = _mm_div_ps(lo, hi);
    const __m128 z = _mm_mul_ps(a, a);
    __m128 s = _mm_set1_ps(-0.004073817454787583f);
    s = _mm_add_ps(_mm_mul_ps(s, z), _mm_set1_ps(0.021948536346846948f));
    s = _mm_sub_ps(_mm_mul_ps(s, z), _mm_set1_ps(0.05606609881905324f));
    s = _mm_add_ps(_mm_mul_ps(s, z), _mm_set1_ps(0.09656482550270186f));
    s = _mm_sub_ps(_mm_mul_ps(s, z), _mm_set1_ps(0.13915895975081555f));
    s = _mm_add_ps(_mm_mul_ps(s, z), _mm_set1_ps(0.19948528896103698f));
    s = _mm_sub_ps(_mm_mul_ps(s, z), _mm_set1_ps(0.33330108527240815f));
    s = _mm_add_ps(_mm_mul_ps(s, z), _mm_set1_ps(0.9999994373213558f));
    __m128 r = _mm_mul_ps(s, a);
    r = Select(_mm_cmpgt_ps(ay, ax), _mm_sub_ps(_mm_set1_ps(1.5707963267948966f), r), r);
    r = Select(_mm_cmplt_ps(x, zero), _mm_sub_ps(_mm_set1_ps(3.141592653589793f), r), r);
    return _mm_xor_ps(r, _mm_and_ps(_mm_cmplt_ps(y, zero), sign));
}
#endif

// Knots 0 .. count - 1 at x = first + k step + 1/2, in groups of four: `out` has room for
// count rounded up to four.
inline void Knots(const RowRay& ray, int first, int step, float span, int count,
                  const KnotRow& out) {
#if defined(__SSE2__)
    const __m128 forward = _mm_set1_ps(ray.forward), up = _mm_set1_ps(ray.up),
                 f2 = _mm_set1_ps(ray.f2), u2 = _mm_set1_ps(ray.u2),
                 colScale = _mm_set1_ps(ray.colScale), rowScale = _mm_set1_ps(ray.rowScale),
                 rowOrigin = _mm_set1_ps(ray.rowOrigin), spans = _mm_set1_ps(span),
                 half = _mm_set1_ps(0.5f);
    const __m128i lanes = _mm_setr_epi32(0, step, 2 * step, 3 * step);
    for (int k = 0; k < count; k += 4) {
        const __m128 x = _mm_add_ps(
            _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(first + k * step), lanes)), half);
        const __m128 rho2 = _mm_add_ps(_mm_mul_ps(x, x), f2);
        const __m128 rho = _mm_sqrt_ps(rho2);
        _mm_storeu_ps(out.lon + k, _mm_mul_ps(Atan2Fast4(x, forward), colScale));
        _mm_storeu_ps(out.lonSlope + k,
                      _mm_mul_ps(_mm_mul_ps(_mm_div_ps(forward, rho2), colScale), spans));
        _mm_storeu_ps(out.row + k,
                      _mm_sub_ps(rowOrigin, _mm_mul_ps(Atan2Fast4(up, rho), rowScale)));
        const __m128 slope = _mm_div_ps(_mm_mul_ps(up, x), _mm_mul_ps(_mm_add_ps(rho2, u2), rho));
        _mm_storeu_ps(out.rowSlope + k, _mm_mul_ps(_mm_mul_ps(slope, rowScale), spans));
    }
#else
    for (int k = 0; k < count; ++k)
        KnotAt(ray, static_cast<float>(first + k * step) + 0.5f, span, out, k);
#endif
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
    RowRay ray;
    ray.colScale = static_cast<float>(16.0 * lw / (2 * kPi));
    ray.rowScale = static_cast<float>(16.0 * lh / kPi);
    // Latitude pi/2 is the top edge of row 0, whose centre is 8 sixteenths below it; the
    // stored position counts from the row above it (kSphereRowBias), and reaches the poles.
    ray.rowOrigin = static_cast<float>(16.0 * lh / 2 - 8 + kSphereRowBias);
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
    const int segments = hw / kSpan;
    // Knots of a row, whole spans and fine ones, and exact pixels: rounded up to groups of
    // four, as they are computed.
    const std::size_t room = static_cast<std::size_t>(hw / kFineSpan + 8);
    std::vector<float> knots(4 * room);
    const KnotRow coarse{knots.data(), knots.data() + room, knots.data() + 2 * room,
                         knots.data() + 3 * room};
    std::vector<float> fine(4 * room);
    const KnotRow fineRow{fine.data(), fine.data() + room, fine.data() + 2 * room,
                          fine.data() + 3 * room};

    for (int i = 0; i < h; ++i) {
        const double y = i + 0.5 - 0.5 * h;
        ray.forward = static_cast<float>(y * st + focal * ct);
        ray.up = static_cast<float>(focal * st - y * ct);
        ray.f2 = ray.forward * ray.forward;
        ray.u2 = ray.up * ray.up;
        std::int32_t* po = offsets.data() + static_cast<std::size_t>(i) * hw;
        std::int32_t* pr = rows.data() + static_cast<std::size_t>(i) * hw;
        // Pixels [j, j + count) computed exactly, their positions rounded as the knots'.
        const auto exact = [&](int j, int count) {
            for (; count > 0; j += 4, count -= 4) {
                const int m = std::min(count, 4);
                float lon[4], lonSlope[4], row[4], rowSlope[4];
                Knots(ray, j, 1, 1.0f, m, KnotRow{lon, lonSlope, row, rowSlope});
                for (int k = 0; k < m; ++k) {
                    const float r = row[k] < rowFirst  ? rowFirst
                                    : row[k] > rowLast ? rowLast
                                                       : row[k];
                    po[j + k] = static_cast<std::int32_t>(lon[k] + 0.5f);
                    pr[j + k] = static_cast<std::int32_t>(r + 0.5f);
                }
            }
        };
        // The Hermite cubics in t through knots a and b's positions and slopes.
        const auto segment = [&](const KnotRow& kr, int a, const float* ts, int count, int j) {
            const int b = a + 1;
            const float a2 = 3 * (kr.lon[b] - kr.lon[a]) - 2 * kr.lonSlope[a] - kr.lonSlope[b];
            const float a3 = 2 * (kr.lon[a] - kr.lon[b]) + kr.lonSlope[a] + kr.lonSlope[b];
            const float b2 = 3 * (kr.row[b] - kr.row[a]) - 2 * kr.rowSlope[a] - kr.rowSlope[b];
            const float b3 = 2 * (kr.row[a] - kr.row[b]) + kr.rowSlope[a] + kr.rowSlope[b];
            if (count == kSpan) {
                EvaluateCubic<kSpan>(kr.lon[a], kr.lonSlope[a], a2, a3, 0.0f, colLast, ts, po + j);
                EvaluateCubic<kSpan>(kr.row[a], kr.rowSlope[a], b2, b3, rowFirst, rowLast, ts,
                                     pr + j);
            } else {
                EvaluateCubic<kFineSpan>(kr.lon[a], kr.lonSlope[a], a2, a3, 0.0f, colLast, ts,
                                         po + j);
                EvaluateCubic<kFineSpan>(kr.row[a], kr.rowSlope[a], b2, b3, rowFirst, rowLast, ts,
                                         pr + j);
            }
        };
        Knots(ray, 0, kSpan, static_cast<float>(kSpan), segments + 1, coarse);
        // Segments near the pole's image come first in the row (x grows from the centre).
        int near = 0;
        while (near < segments) {
            const float x0 = static_cast<float>(near * kSpan) + 0.5f;
            if (x0 * x0 + ray.f2 >= kFar * kFar) break;
            ++near;
        }
        if (near > 0) {
            // Fine knots over those segments; their first pixels nearest the pole exact.
            const int fineCount = near * (kSpan / kFineSpan);
            Knots(ray, 0, kFineSpan, static_cast<float>(kFineSpan), fineCount + 1, fineRow);
            int m = 0;
            for (; m < fineCount; ++m) {
                const float x = static_cast<float>(m * kFineSpan) + 0.5f;
                if (x * x + ray.f2 >= kNear * kNear) break;
            }
            exact(0, m * kFineSpan);
            for (; m < fineCount; ++m)
                segment(fineRow, m, fineSteps, kFineSpan, m * kFineSpan);
        }
        for (int s = near; s < segments; ++s)
            segment(coarse, s, steps, kSpan, s * kSpan);
        exact(segments * kSpan, hw - segments * kSpan);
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
        int j = 0;
#if defined(__SSE2__)
        // Four blocks at a time, while the next entry across is inside the row: even
        // entries and the odd ones after them from two loads each.
        const __m128 limit0 = _mm_set1_ps(perLimit);
        const __m128i mantissa = _mm_set1_epi32(0x7FFFFF);
        const __m128i one = _mm_set1_epi32(1);
        const __m128i bias = _mm_set1_epi32(127);
        const __m128i most = _mm_set1_epi32(more);
        __m128i anyV = _mm_setzero_si128();
        const auto load = [](const std::int32_t* p) {
            return _mm_loadu_ps(reinterpret_cast<const float*>(p));
        };
        const auto even = [&](const std::int32_t* p) {
            return _mm_castps_si128(_mm_shuffle_ps(load(p), load(p + 4), 0x88));
        };
        const auto odd = [&](const std::int32_t* p) {
            return _mm_castps_si128(_mm_shuffle_ps(load(p), load(p + 4), 0xDD));
        };
        const auto square = [](__m128i d) {
            const __m128 f = _mm_cvtepi32_ps(d);
            return _mm_mul_ps(f, f);
        };
        for (; j < end && j + 8 <= hw; j += 8) {
            const __m128i oj = even(o + j), rj = even(r + j);
            const __m128 across = _mm_add_ps(square(_mm_sub_epi32(odd(o + j), oj)),
                                             square(_mm_sub_epi32(odd(r + j), rj)));
            const __m128 down = _mm_add_ps(square(_mm_sub_epi32(even(on + j), oj)),
                                           square(_mm_sub_epi32(even(rn + j), rj)));
            const __m128i bits = _mm_castps_si128(_mm_mul_ps(_mm_max_ps(across, down), limit0));
            const __m128i e = _mm_sub_epi32(_mm_srli_epi32(bits, 23), bias);
            const __m128i inexact = _mm_add_epi32(
                one, _mm_cmpeq_epi32(_mm_and_si128(bits, mantissa), _mm_setzero_si128()));
            __m128i k = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(e, inexact), one), 1);
            k = _mm_andnot_si128(_mm_srai_epi32(k, 31), k);
            const __m128i over = _mm_cmpgt_epi32(k, most);
            k = _mm_or_si128(_mm_and_si128(over, most), _mm_andnot_si128(over, k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(ks + j), _mm_unpacklo_epi32(k, k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(ks + j + 4), _mm_unpackhi_epi32(k, k));
            anyV = _mm_or_si128(anyV, k);
        }
        any = _mm_movemask_epi8(_mm_cmpeq_epi32(anyV, _mm_setzero_si128())) != 0xFFFF;
#endif
        for (; j < end; j += 2) {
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
    // Entry j of a row to level k's pixel centres: position + 8 halves with each level,
    // less 8.
    const auto convertOne = [&](std::int32_t* o, std::int32_t* r, int j, int k) {
        if (k == 0) return;
        const std::int32_t half = 1 << (k - 1);
        const std::int32_t last = 16 * ((lh >> k) - 1) + 8;
        std::int32_t row = ((r[j] - kSphereRowBias + 8 + half) >> k) - 8;
        row = row < -8 ? -8 : row > last ? last : row;
        o[j] = (o[j] + half) >> k;
        r[j] = (row + kSphereRowBias) | k << kSphereLevelShift;
    };
    const auto convert = [&](int i, const std::int32_t* ks, int end) {
        std::int32_t* o = offsets.data() + static_cast<std::size_t>(i) * hw;
        std::int32_t* r = rows.data() + static_cast<std::size_t>(i) * hw;
        int j = 0;
#if defined(__SSE2__)
        // Levels change slowly along a row: four entries of one level take one shift.
        const __m128i eight = _mm_set1_epi32(8);
        const __m128i biasRow = _mm_set1_epi32(kSphereRowBias);
        for (; j + 4 <= end; j += 4) {
            const int k = ks[j];
            const __m128i kv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ks + j));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(kv, _mm_set1_epi32(k))) != 0xFFFF) {
                for (int m = j; m < j + 4; ++m)
                    convertOne(o, r, m, ks[m]);
                continue;
            }
            if (k == 0) continue;
            const __m128i count = _mm_cvtsi32_si128(k);
            const __m128i half = _mm_set1_epi32(1 << (k - 1));
            const __m128i last = _mm_set1_epi32(16 * ((lh >> k) - 1) + 8);
            __m128i* op = reinterpret_cast<__m128i*>(o + j);
            __m128i* rp = reinterpret_cast<__m128i*>(r + j);
            // Rows are never above -8 here: the shifted value is never negative.
            __m128i row = _mm_sub_epi32(
                _mm_sra_epi32(_mm_add_epi32(_mm_sub_epi32(_mm_loadu_si128(rp), biasRow),
                                            _mm_add_epi32(eight, half)),
                              count),
                eight);
            const __m128i over = _mm_cmpgt_epi32(row, last);
            row = _mm_or_si128(_mm_and_si128(over, last), _mm_andnot_si128(over, row));
            _mm_storeu_si128(op, _mm_sra_epi32(_mm_add_epi32(_mm_loadu_si128(op), half), count));
            _mm_storeu_si128(rp, _mm_or_si128(_mm_add_epi32(row, biasRow),
                                              _mm_set1_epi32(k << kSphereLevelShift)));
        }
#endif
        for (; j < end; ++j)
            convertOne(o, r, j, ks[j]);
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
