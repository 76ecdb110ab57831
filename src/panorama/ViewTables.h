// The projection tables: integer arctangents (AngleTable), eye-to-image-plane distances per
// render size (RadiusTable) and, per render size, the ViewTable that gives every pixel of
// the right half of the view its source row and its column offset from the heading.
//
// The heading never enters a table, so turning costs no table work; tilting and zooming
// rebuild them. Floating point appears only here, once per size, column or row; the render
// loops read nothing but integers.
#pragma once

#include <cstdint>
#include <vector>

namespace tourview {

// Angles are in sixteenth columns (16 W to a full turn); distances on the image plane in
// sixteenths or 1/128 of a render pixel, as each builder says.
class AngleTable {
  public:
    static constexpr int kSteps = 16384;

    void Build(int panoWidth);
    void Invalidate() { valid_ = false; }
    bool Valid() const { return valid_; }
    int Width() const { return width_; }
    int operator[](int i) const { return t_[static_cast<std::size_t>(i)]; }
    const int* Data() const { return t_.data(); }

    // The angle of the point (x, y) seen from the origin, between minus and plus a quarter
    // turn (x is positive wherever it is called).
    int AngleOf(std::int64_t y, std::int64_t x) const;

  private:
    std::vector<int> t_ = std::vector<int>(kSteps + 1, 0);
    int width_ = 0;
    bool valid_ = false;
};

// nearest() of the tables: add 0.5 and truncate toward zero, held inside the int range.
int NearestInt(double v);

// Focal length of the window in sixteenth pixels for a vertical field of view in
// hundredths of a degree.
double FocalLength(int clientHeight, int fieldOfView);

struct RadiusTable {
    std::vector<int> r;  // capacity 8n + 1024, n the larger side of the size
    int count = 0;       // 8n entries valid
    bool valid = false;

    void Build(int w, int h, double focalSixteenths);
};

// One render size's table: h rows of w/2 words; low half the source row in sixteenth
// rows, high half the column offset from the heading in sixteenth columns.
struct ViewTable {
    std::vector<std::uint32_t> entries;
    int width = 0;  // of the render size
    int height = 0;
    bool rowsValid = false;
    bool columnsValid = false;
    double theta = 0;  // tilt angle of the last row build, radians

    int HalfWidth() const { return width / 2; }
    std::uint32_t* Row(int i) { return entries.data() + static_cast<std::size_t>(i) * HalfWidth(); }
    const std::uint32_t* Row(int i) const {
        return entries.data() + static_cast<std::size_t>(i) * HalfWidth();
    }
};

// What the builders need of the view state.
struct ViewGeometry {
    int panoWidth = 0;   // W
    int panoHeight = 0;  // H
    int tilt = 0;        // sixteenth rows
    int clientHeight = 0;
    double focal = 0;  // F of the window, sixteenth pixels
};

// Row part: source rows. Needs a valid radius table of the size and the angle table.
// allowVector false keeps to the scalar form (tests compare the two).
void BuildRows(ViewTable& table, const RadiusTable& radius, const AngleTable& angles,
               const ViewGeometry& view, bool allowVector = true);
// Column part: offsets from the heading. Uses the theta of the row part.
void BuildColumns(ViewTable& table, const RadiusTable& radius, const AngleTable& angles,
                  const ViewGeometry& view, bool allowVector = true);

}  // namespace tourview
