// The view tables of a full-sphere panorama. For one render size, tilt and field of view
// a SphereTable gives every pixel of the right half of the view its source position on a
// level of the SpherePicture: the longitude offset from the heading in sixteenth columns of
// that level (never negative; the left half mirrors it) and the latitude as a sixteenth row
// position, held between the poles (columns wrap; past the centre of the first or last row
// a two-row filter reads the row beyond the pole, the same row half a turn round). A
// heading is a shift along the rows, so turning never rebuilds a table.
//
// The table's own level suits the view's centre. Towards the poles a picture's columns
// crowd together (a row's pixels span a shorter circle), so a pixel there whose footprint
// spans more than 2 sqrt 2 pixels of the table's level takes a coarser level of its own;
// the level rides in the top bits of its row word.
//
// The camera turns about the vertical axis (heading) and tilts about its own horizontal
// one, so any tilt from straight up to straight down is a plain rotation; floating point
// appears only in the build, never in a render loop.
#pragma once

#include <cstdint>
#include <vector>

namespace tourview {

class SpherePicture;

// Fields of view are vertical, of the whole view height, in degrees; tilts in degrees,
// positive looking up; headings in degrees, 0 the picture's middle column.
struct SphereFovRange {
    double min = 0;  // a level-0 pixel covers two view pixels at the centre
    double max = 0;  // 120 degrees across the view, or 150 down it
};

SphereFovRange SphereFovLimits(int viewWidth, int viewHeight, int pictureWidth);

// Focal length in view pixels for a vertical field of view of the whole view height.
double SphereFocal(int viewHeight, double fov);

// The pyramid level whose pixels come closest to the view's own at its centre: the finest
// level a spin samples without shimmer.
int SphereLevelFor(const SpherePicture& picture, int viewHeight, double fov);

// A row word: the row position in bits 0..27, in sixteenth rows from the centre of the row
// above row 0 (so that the top pole, 8 sixteenths above row 0's centre, stays positive),
// and in bits 28..30 how many levels coarser than the table's the pixel samples.
inline constexpr std::int32_t kSphereRowBias = 16;
inline constexpr int kSphereLevelShift = 28;
inline constexpr std::int32_t kSphereRowMask = (1 << kSphereLevelShift) - 1;
// Levels a view may span, its own included.
inline constexpr int kSphereViewLevels = 8;

struct SphereTable {
    std::vector<std::int32_t> offsets;  // height rows of width / 2
    std::vector<std::int32_t> rows;
    int width = 0;
    int height = 0;
    double tilt = 0;
    double fov = 0;
    int level = -1;
    int levelWidth = 0;
    int levelHeight = 0;
    int coarser = 0;  // levels below `level` its pixels may take, 0 .. 7

    bool Matches(int w, int h, double t, double f, int lvl, int lw, int lh, int more) const {
        return width == w && height == h && tilt == t && fov == f && level == lvl &&
               levelWidth == lw && levelHeight == lh && coarser == more;
    }
    // Builds the table for a view of w x h pixels sampling a level of lw x lh pixels and,
    // where the columns crowd, up to `more` levels below it (each half the size of the one
    // above). False (and an empty table) for sizes that cannot be rendered.
    bool Build(int w, int h, double tiltDeg, double fovDeg, int lvl, int lw, int lh, int more = 0);

  private:
    void AssignLevels(int hw, int h, int lw, int lh, int more, double focal);
};

// The heading as the first column position of a view row's centre, in sixteenth columns
// of a level `levelWidth` wide, wrapped into 0 .. 16 levelWidth - 1.
std::int32_t SphereHeadingPosition(double headingDeg, int levelWidth);

// The exact source position of a view pixel (centre x right of the view's centre line, y
// below its centre line, in pixels) as longitude from the heading and latitude in radians;
// what the table holds, without its fixed point and fast arctangent.
void SphereRay(double x, double y, double tiltDeg, double focal, double* longitude,
               double* latitude);

}  // namespace tourview
