// The span renderers of full-sphere panoramas and the call that draws a view. A renderer
// fills a surface from one level of a SpherePicture through a SphereTable: for each pixel
// size (2, 3, 4 bytes) and filter (nearest, half-pixel, bilinear) of the quality ladder,
// in a scalar form that defines the output and vector forms that equal it bit for bit.
#pragma once

#include <cstdint>

#include "SpanRenderers.h"
#include "SpherePicture.h"
#include "SphereTables.h"

namespace tourview {

// One frame's work for a sphere renderer. Per level k of the view (0 the table's own,
// each next one half the size): the view centre's column position and the full turn in
// that level's sixteenth columns, where its words start counted from `words`, and the
// words from one of its rows to the next.
struct SphereJob {
    int width = 0;  // of the render size
    int height = 0;
    const std::int32_t* offsets = nullptr;   // height rows of width / 2
    const std::int32_t* rows = nullptr;      // row positions with their level bits
    std::uint8_t* const* dstRows = nullptr;  // height row addresses
    const PackedPixel* words = nullptr;      // the table's level from the row above row 0;
                                             // coarser ones follow it
    int levels = 0;                          // 1 .. kSphereViewLevels
    std::int32_t heading[kSphereViewLevels] = {};
    std::int32_t turn[kSphereViewLevels] = {};
    std::int32_t start[kSphereViewLevels] = {};
    std::int32_t pitch[kSphereViewLevels] = {};
};

using SphereRenderer = void (*)(const SphereJob& job);

// The renderer for a pixel size and filter in the given instruction set, the scalar form
// where the set has none of its own; nullptr for an unknown pair.
SphereRenderer FindSphereRenderer(int bytes, SpanFilter filter, VectorIsa isa);
SphereRenderer FindSphereSse2Renderer(int bytes, SpanFilter filter);
SphereRenderer FindSphereAvx2Renderer(int bytes, SpanFilter filter);

// A job's rows [first, first + count): the same frame drawn in bands.
SphereJob SphereBandOf(const SphereJob& job, int first, int count);

// A sphere and what its views need: the picture, the tables of the render sizes in use
// and the view state.
struct SpherePanorama {
    SpherePicture picture;
    SphereTable tables[3];
    double heading = 0;  // degrees, 0 the picture's middle column
    double tilt = 0;     // degrees, positive up, -90 .. 90
    double fov = 60;     // vertical, degrees
};

// Draws the panorama's view into a surface of width x height pixels of quality.Bytes()
// bytes each, with quality.Filter(), through the table of render size `size` (0..2),
// rebuilding that table when the tilt, field of view, size or level changed. False when
// there is nothing to draw.
bool RenderSphere(SpherePanorama& pano, int size, int width, int height,
                  std::uint8_t* const* dstRows, QualityLevel quality, VectorIsa isa);

// The job RenderSphere runs, for callers that band it or time it; false as RenderSphere.
bool PrepareSphereJob(SpherePanorama& pano, int size, int width, int height,
                      std::uint8_t* const* dstRows, SphereJob* job);

}  // namespace tourview
