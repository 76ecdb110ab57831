#include "ViewTables.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace tourview {

namespace {

constexpr double kPi = 3.14159265358979323846;

// a / b truncated, for 0 <= a <= 2^31 and b > 0, without an integer division: the double
// quotient is within one rounding of a / b, and since a < 2^53 that rounding never reaches
// the next integer unless a / b is that integer, so truncating it is exact.
inline int Quotient(std::int64_t a, std::int64_t b) {
    return static_cast<int>(static_cast<double>(a) / static_cast<double>(b));
}

}  // namespace

int NearestInt(double v) {
    // Degenerate views (a field of view near 0 or 180 degrees, a tilt at straight up or
    // down) can push a value past the int range; hold it inside so that nothing overflows.
    constexpr double kLimit = 1 << 30;
    if (!(v == v)) return 0;
    const double t = v + 0.5;
    if (t > kLimit) return 1 << 30;
    if (t < -kLimit) return -(1 << 30);
    return static_cast<int>(t);
}

double FocalLength(int clientHeight, int fieldOfView) {
    const int fov = std::clamp(fieldOfView, 1, 17999);
    return 8.0 * clientHeight / std::tan(fov * kPi / 36000.0);
}

void AngleTable::Build(int panoWidth) {
    width_ = panoWidth;
    t_[0] = 0;
    for (int i = 1; i <= kSteps; ++i) {
        t_[static_cast<std::size_t>(i)] =
            NearestInt(std::atan(static_cast<double>(i) / kSteps) * 8.0 * panoWidth / kPi);
    }
    valid_ = true;
}

int AngleTable::AngleOf(std::int64_t y, std::int64_t x) const {
    while (x > 131072 && (y > 131072 || y < -131072)) {
        x >>= 1;
        y >>= 1;
    }
    if (x < 0) {
        x = -x;
        y = -y;
    }
    const int quarter = 4 * width_;
    if (y >= 0) {
        if (x >= y) return x == 0 ? 0 : (*this)[Quotient(y * kSteps, x)];
        return quarter - (*this)[Quotient(x * kSteps, y)];
    }
    const std::int64_t ny = -y;
    if (x >= ny) return -(*this)[Quotient(ny * kSteps, x)];
    return (*this)[Quotient(x * kSteps, ny)] - quarter;
}

void RadiusTable::Build(int w, int h, double focalSixteenths) {
    const int n = std::max(w, h);
    count = 8 * n;
    if (static_cast<int>(r.size()) < count) r.assign(static_cast<std::size_t>(count) + 1024, 0);
    const double f2 = focalSixteenths * focalSixteenths;
    for (int i = count - 1; i >= 0; --i) {
        r[static_cast<std::size_t>(i)] = NearestInt(8.0 * std::sqrt(f2 + double(i) * i));
    }
    valid = true;
}

namespace {

bool HaveAvx2() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
#else
    return false;
#endif
}

// Writes one half of a table word; the other half belongs to the other builder.
inline void SetLow(std::uint32_t& word, int v) {
    word = (word & 0xFFFF0000u) | static_cast<std::uint32_t>(v);
}
inline void SetHigh(std::uint32_t& word, int v) {
    word = (word & 0xFFFFu) | static_cast<std::uint32_t>(v) << 16;
}

// Per column of the row part: the distance to its centre line l (the divisor, at least 64),
// the tilt's angle there m, and the running quotient q = y * kSteps / l with remainder r,
// stepped by dq, dr from row to row. Lanes of int32: l < 2^31, q stays below 2^28.
struct RowState {
    std::vector<std::int32_t> l, m, q, r, dq, dr;
    explicit RowState(int n) : l(static_cast<std::size_t>(n)), m(l), q(l), r(l), dq(l), dr(l) {}
};

constexpr std::int32_t kRowStep = 128 * AngleTable::kSteps;  // y moves 128 a row

// One entry pair of the row part (rows y and -y), and the column's step to the next row.
inline void RowEntry(RowState& st, int j, std::int64_t y, bool stepped, const AngleTable& angles,
                     int centreRow, int lastRow, std::uint32_t* below, std::uint32_t* above) {
    const std::size_t k = static_cast<std::size_t>(j);
    int down, up;
    if (stepped && y <= st.l[k]) {
        down = angles[st.q[k]];
        up = -down;
    } else {
        down = angles.AngleOf(y, st.l[k]);
        up = angles.AngleOf(-y, st.l[k]);
    }
    st.q[k] += st.dq[k];
    st.r[k] += st.dr[k];
    if (st.r[k] >= st.l[k]) {
        st.r[k] -= st.l[k];
        ++st.q[k];
    }
    SetLow(below[j], std::clamp(down + st.m[k] + centreRow, 0, lastRow));
    SetLow(above[j], std::clamp(up + st.m[k] + centreRow, 0, lastRow));
}

// Column offsets of one run at the same halving count, from entry j to end; the first
// quotient is num / x and each entry adds step to num.
inline void ColumnRunScalar(std::uint32_t* row, int j, int end, std::int64_t num, std::int64_t step,
                            std::int64_t x, const AngleTable& angles) {
    std::int64_t q = num / x;
    std::int64_t rem = num % x;
    const std::int64_t dq = step / x;
    const std::int64_t dr = step % x;
    for (; j < end; ++j) {
        SetHigh(row[j], angles[static_cast<int>(q)]);
        q += dq;
        rem += dr;
        if (rem >= x) {
            rem -= x;
            ++q;
        }
    }
}

}  // namespace

#if defined(__x86_64__) && defined(__GNUC__)
#pragma GCC push_options
#pragma GCC target("avx2")
namespace {

// Eight columns of a stepped row at a time; a group with a column past 45 degrees goes
// entry by entry. Returns the first column left to do.
int RowsAvx2(RowState& st, int hw, std::int64_t y, const AngleTable& angles, int centreRow,
             int lastRow, std::uint32_t* below, std::uint32_t* above) {
    const __m256i yv = _mm256_set1_epi32(static_cast<int>(y));
    const __m256i base = _mm256_set1_epi32(centreRow);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi32(lastRow);
    const __m256i one = _mm256_set1_epi32(1);
    const int* table = angles.Data();
    int j = 0;
    for (; j + 8 <= hw; j += 8) {
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&st.l[j]));
        const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&st.q[j]));
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(yv, l)) != 0) {
            for (int k = j; k < j + 8; ++k)
                RowEntry(st, k, y, true, angles, centreRow, lastRow, below, above);
            continue;
        }
        const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&st.m[j]));
        const __m256i a = _mm256_i32gather_epi32(table, q, 4);
        const __m256i down = _mm256_min_epi32(
            _mm256_max_epi32(_mm256_add_epi32(_mm256_add_epi32(a, m), base), zero), top);
        const __m256i up = _mm256_min_epi32(
            _mm256_max_epi32(_mm256_add_epi32(_mm256_sub_epi32(m, a), base), zero), top);
        __m256i* b = reinterpret_cast<__m256i*>(below + j);
        __m256i* u = reinterpret_cast<__m256i*>(above + j);
        _mm256_storeu_si256(b, _mm256_blend_epi16(_mm256_loadu_si256(b), down, 0x55));
        _mm256_storeu_si256(u, _mm256_blend_epi16(_mm256_loadu_si256(u), up, 0x55));
        // Step to the next row: q += dq, r += dr, carry when r reaches l.
        __m256i r =
            _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(&st.r[j])),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&st.dr[j])));
        __m256i nq =
            _mm256_add_epi32(q, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&st.dq[j])));
        const __m256i carry = _mm256_cmpgt_epi32(r, _mm256_sub_epi32(l, one));  // r >= l
        r = _mm256_sub_epi32(r, _mm256_and_si256(carry, l));
        nq = _mm256_sub_epi32(nq, carry);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&st.r[j]), r);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&st.q[j]), nq);
    }
    return j;
}

// A column run eight entries at a time, lane k holding entry j + k; returns the first entry
// left to do.
int ColumnRunAvx2(std::uint32_t* row, int j, int end, std::int64_t num, std::int64_t step,
                  std::int64_t x, const AngleTable& angles) {
    if (end - j < 16) return j;
    alignas(32) std::int32_t q0[8], r0[8];
    for (int k = 0; k < 8; ++k) {
        const std::int64_t n = num + k * step;
        q0[k] = static_cast<std::int32_t>(n / x);
        r0[k] = static_cast<std::int32_t>(n % x);
    }
    const __m256i xv = _mm256_set1_epi32(static_cast<int>(x));
    const __m256i xm1 = _mm256_set1_epi32(static_cast<int>(x - 1));
    const __m256i dq = _mm256_set1_epi32(static_cast<int>(8 * step / x));
    const __m256i dr = _mm256_set1_epi32(static_cast<int>(8 * step % x));
    __m256i q = _mm256_load_si256(reinterpret_cast<const __m256i*>(q0));
    __m256i r = _mm256_load_si256(reinterpret_cast<const __m256i*>(r0));
    const int* table = angles.Data();
    for (; j + 8 <= end; j += 8) {
        const __m256i o = _mm256_slli_epi32(_mm256_i32gather_epi32(table, q, 4), 16);
        __m256i* p = reinterpret_cast<__m256i*>(row + j);
        _mm256_storeu_si256(p, _mm256_blend_epi16(_mm256_loadu_si256(p), o, 0xAA));
        q = _mm256_add_epi32(q, dq);
        r = _mm256_add_epi32(r, dr);
        const __m256i carry = _mm256_cmpgt_epi32(r, xm1);
        r = _mm256_sub_epi32(r, _mm256_and_si256(carry, xv));
        q = _mm256_sub_epi32(q, carry);
    }
    return j;
}

}  // namespace
#pragma GCC pop_options
#else
namespace {
int RowsAvx2(RowState&, int, std::int64_t, const AngleTable&, int, int, std::uint32_t*,
             std::uint32_t*) {
    return 0;
}
int ColumnRunAvx2(std::uint32_t*, int j, int, std::int64_t, std::int64_t, std::int64_t,
                  const AngleTable&) {
    return j;
}
}  // namespace
#endif

void BuildRows(ViewTable& table, const RadiusTable& radius, const AngleTable& angles,
               const ViewGeometry& view, bool allowVector) {
    const int w = table.width;
    const int h = table.height;
    const int hw = w / 2;
    const int H = view.panoHeight;
    const int W = view.panoWidth;
    table.theta = (view.tilt - 8.0 * (H - 1)) * kPi / (8.0 * W);
    // The tilt as an offset on this size's image plane, in 1/128 pixel.
    const int g = NearestInt(h * std::tan(table.theta) * view.focal * 8.0 / view.clientHeight);
    const int centreRow = 8 * (H - 1);
    const int lastRow = 16 * (H - 1);
    if (h <= 0 || hw <= 0) {
        table.rowsValid = true;
        return;
    }
    const bool vector = allowVector && HaveAvx2();

    // Row centres sit at odd multiples of 64 (or 0), symmetric about the view's centre, so
    // the upper half mirrors the lower: AngleOf(-y, l) = -AngleOf(y, l) while y's halvings
    // are exact (below 131072 << 6, far beyond any render size).
    const int first = h / 2;
    const std::int64_t y0 = 128 * first - 64 * h + 64;
    RowState st(hw);
    for (int j = 0; j < hw; ++j) {
        const std::size_t k = static_cast<std::size_t>(j);
        const std::int64_t l = radius.r[static_cast<std::size_t>(16 * j + 8)];
        st.l[k] = static_cast<std::int32_t>(l);
        st.m[k] = angles.AngleOf(g, l);
        st.q[k] = static_cast<std::int32_t>(y0 * AngleTable::kSteps / l);
        st.r[k] = static_cast<std::int32_t>(y0 * AngleTable::kSteps % l);
        st.dq[k] = static_cast<std::int32_t>(kRowStep / l);
        st.dr[k] = static_cast<std::int32_t>(kRowStep % l);
    }
    for (int i = first; i < h; ++i) {
        const std::int64_t y = 128 * i - 64 * h + 64;
        std::uint32_t* below = table.Row(i);
        std::uint32_t* above = table.Row(h - 1 - i);
        // No halving below 131072; beyond it (heights over 2048) every entry is computed.
        const bool stepped = y <= 131072;
        int j =
            stepped && vector ? RowsAvx2(st, hw, y, angles, centreRow, lastRow, below, above) : 0;
        for (; j < hw; ++j)
            RowEntry(st, j, y, stepped, angles, centreRow, lastRow, below, above);
    }
    table.rowsValid = true;
}

namespace {

// One row's column offsets AngleOf(128 j + 64, rho) for j in [0, n). The halvings of AngleOf
// only grow with j, so the row splits into runs of equal halving count k where the ray is
// within 45 degrees; there the quotient steps without a division. Entries past 45 degrees
// take the general path.
void ColumnOffsets(std::uint32_t* row, int n, std::int64_t rho, const AngleTable& angles,
                   bool vector) {
    int j = 0;
    while (j < n) {
        std::int64_t y = 128 * std::int64_t{j} + 64;
        std::int64_t x = rho;
        int k = 0;
        while (x > 131072 && y > 131072) {
            x >>= 1;
            y >>= 1;
            ++k;
        }
        if (k > 6) {
            // Halvings of y no longer exact: the general form.
            SetHigh(row[j], angles.AngleOf(128 * std::int64_t{j} + 64, rho));
            ++j;
            continue;
        }
        if (x < y) {
            // Past 45 degrees. Here x is at most 131072 (else both would have been halved
            // once more), so k stays and y >> k stays above x for the rest of the row.
            const int quarter = 4 * angles.Width();
            const std::int64_t num = x * AngleTable::kSteps;
            for (; j < n; ++j)
                SetHigh(row[j], quarter - angles[Quotient(num, (128 * std::int64_t{j} + 64) >> k)]);
            break;
        }
        // The run lasts while y >> k stays at most x (45 degrees) and, if x could still be
        // halved, at most 131072 (no further halving).
        const std::int64_t yMax = x > 131072 ? std::min<std::int64_t>(x, 131072) : x;
        const std::int64_t last = ((yMax << k) - 64) / 128;  // y = 128 j + 64 <= yMax << k
        const int end = static_cast<int>(std::min<std::int64_t>(last + 1, n));
        const std::int64_t step = (std::int64_t{128} >> k) * AngleTable::kSteps;
        if (vector) {
            const int start = j;
            j = ColumnRunAvx2(row, j, end, y * AngleTable::kSteps, step, x, angles);
            y += (std::int64_t{128} >> k) * (j - start);
        }
        ColumnRunScalar(row, j, end, y * AngleTable::kSteps, step, x, angles);
        j = end;
    }
}

}  // namespace

void BuildColumns(ViewTable& table, const RadiusTable& radius, const AngleTable& angles,
                  const ViewGeometry& view, bool allowVector) {
    const int w = table.width;
    const int h = table.height;
    const int hw = w / 2;
    const int W = view.panoWidth;
    const int c = NearestInt(h * view.focal / view.clientHeight);
    const bool vector = allowVector && HaveAvx2();
    for (int i = 0; i < h; ++i) {
        const int e = 16 * i - 8 * h + 8;
        const int phi = angles.AngleOf(e, c);
        int rho = NearestInt(std::cos(phi * kPi / (8.0 * W) + table.theta) *
                             radius.r[static_cast<std::size_t>(std::abs(e))]);
        // A ray at or past straight up or down has no horizontal run; the nearest
        // representable one keeps every offset inside a quarter turn.
        if (rho < 1) rho = 1;
        ColumnOffsets(table.Row(i), hw, rho, angles, vector);
    }
    table.columnsValid = true;
}

}  // namespace tourview
