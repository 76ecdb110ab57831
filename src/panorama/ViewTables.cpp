#include "ViewTables.h"

#include <algorithm>
#include <cmath>

namespace tourview {

namespace {

constexpr double kPi = 3.14159265358979323846;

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
        if (x >= y) return x == 0 ? 0 : (*this)[static_cast<int>(y * kSteps / x)];
        return quarter - (*this)[static_cast<int>(x * kSteps / y)];
    }
    const std::int64_t ny = -y;
    if (x >= ny) return -(*this)[static_cast<int>(ny * kSteps / x)];
    return (*this)[static_cast<int>(x * kSteps / ny)] - quarter;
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

void BuildRows(ViewTable& table, const RadiusTable& radius, const AngleTable& angles,
               const ViewGeometry& view) {
    const int w = table.width;
    const int h = table.height;
    const int hw = w / 2;
    const int H = view.panoHeight;
    const int W = view.panoWidth;
    table.theta = (view.tilt - 8.0 * (H - 1)) * kPi / (8.0 * W);
    // The tilt as an offset on this size's image plane, in 1/128 pixel.
    const int g = NearestInt(h * std::tan(table.theta) * view.focal * 8.0 / view.clientHeight);

    // Per column: the distance to the column's centre line and the tilt's angle there.
    std::vector<int> l(static_cast<std::size_t>(hw));
    std::vector<int> m(static_cast<std::size_t>(hw));
    for (int j = 0; j < hw; ++j) {
        l[static_cast<std::size_t>(j)] = radius.r[static_cast<std::size_t>(16 * j + 8)];
        m[static_cast<std::size_t>(j)] = angles.AngleOf(g, l[static_cast<std::size_t>(j)]);
    }
    const int centreRow = 8 * (H - 1);
    const int lastRow = 16 * (H - 1);
    for (int i = 0; i < h; ++i) {
        const int y = 128 * i - 64 * h + 64;  // row centre below the view centre, 1/128 px
        std::uint32_t* row = table.Row(i);
        for (int j = 0; j < hw; ++j) {
            int src = angles.AngleOf(y, l[static_cast<std::size_t>(j)]) +
                      m[static_cast<std::size_t>(j)] + centreRow;
            src = std::clamp(src, 0, lastRow);
            row[j] = (row[j] & 0xFFFF0000u) | static_cast<std::uint32_t>(src);
        }
    }
    table.rowsValid = true;
}

void BuildColumns(ViewTable& table, const RadiusTable& radius, const AngleTable& angles,
                  const ViewGeometry& view) {
    const int w = table.width;
    const int h = table.height;
    const int hw = w / 2;
    const int W = view.panoWidth;
    const int c = NearestInt(h * view.focal / view.clientHeight);
    for (int i = 0; i < h; ++i) {
        const int e = 16 * i - 8 * h + 8;
        const int phi = angles.AngleOf(e, c);
        int rho = NearestInt(std::cos(phi * kPi / (8.0 * W) + table.theta) *
                             radius.r[static_cast<std::size_t>(std::abs(e))]);
        // A ray at or past straight up or down has no horizontal run; the nearest
        // representable one keeps every offset inside a quarter turn.
        if (rho < 1) rho = 1;
        std::uint32_t* row = table.Row(i);
        for (int j = 0; j < hw; ++j) {
            const int o = angles.AngleOf(128 * j + 64, rho);
            row[j] = (row[j] & 0xFFFFu) | static_cast<std::uint32_t>(o) << 16;
        }
    }
    table.columnsValid = true;
}

}  // namespace tourview
