// A panorama row source over an ordinary (unscrambled) JPEG file, for the viewer's and
// render-view's --plain: authors checking a picture before it is scrambled into the data
// folder. A strip is decoded row by row, as the program's own files are; a camera's 2:1
// sphere is made into the engine's strip in memory on Begin (as the builder makes it) and
// its rows are served from there, unless the source keeps spheres: then an exact 2:1
// picture is decoded row by row like a strip and the engine holds it whole. Any other
// shape is refused at Begin, so the engine gives its not-read box.
#pragma once

#include <memory>
#include <string>

#include "CoarseJpeg.h"
#include "PanoConvert.h"
#include "Panorama.h"

namespace tourview {

class PlainPanoSource : public PanoRowSource {
  public:
    PlainPanoSource();
    ~PlainPanoSource() override;
    bool Open(const std::string& path) override;
    bool Begin() override;
    int ImageWidth() const override;
    int ImageHeight() const override;
    bool ReadRow(std::uint8_t* rgb) override;
    bool End(bool allRowsRead) override;
    void Close() override;
    bool IsSphere() const override { return sphere_; }
    // Scaled decodes serve spheres only: a strip is made from the whole picture.
    bool SetScale(int denominator) override;
    // A sphere's coarse first view from the bytes read at Open.
    bool BeginCoarse() override;
    // Serve exact 2:1 pictures whole, as spheres (the viewer); off, they become strips.
    void SetKeepSpheres(bool keep) { keepSpheres_ = keep; }
    // What keeps the ordinary JPEG at `path` from being shown as a panorama, in an
    // author's words (missing, not a JPEG, the wrong shape, too large, damaged or cut
    // short); empty when it can be shown. Decodes the whole picture; a sphere's at an eighth
    // of its size, and that decode, with the bytes, then serves the first view of the same
    // file, so a large sphere is not decoded twice before it shows.
    std::string Check(const std::string& path);

    struct State;

  private:
    std::unique_ptr<State> state_;
    std::string bytes_;
    bool open_ = false;
    // The last sphere made into a strip, kept with the bytes it came from: the engine
    // opens a file twice when its buffers must grow first.
    std::string stripFrom_;
    RgbPicture strip_;
    bool fromStrip_ = false;
    CoarseJpeg coarse_;
    bool fromCoarse_ = false;
    // The check's coarse decode of checkedPath_, in coarse_ with its bytes in bytes_, until
    // a first view takes it or the whole picture has been read.
    std::string checkedPath_;
    bool checkedCoarse_ = false;
    bool keepSpheres_ = false;
    bool sphere_ = false;
    int scale_ = 1;
    int nextRow_ = 0;
};

// PlainPanoSource::Check on a source of its own. keepSpheres: as the source that keeps exact
// 2:1 pictures whole, with a sphere's size limit.
std::string PlainPanoramaProblem(const std::string& path, bool keepSpheres = false);

}  // namespace tourview
