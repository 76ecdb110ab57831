// A panorama row source over an ordinary (unscrambled) JPEG file, for authors checking a
// picture before it is scrambled into the data folder. An equirectangular picture is
// converted into the engine's strip on opening, as the viewer does with --plain.
#pragma once

#include <memory>
#include <string>

#include "Panorama.h"

namespace tourview::tool {

class PlainJpegSource : public PanoRowSource {
  public:
    PlainJpegSource();
    ~PlainJpegSource() override;
    bool Open(const std::string& path) override;
    bool Begin() override;
    int ImageWidth() const override;
    int ImageHeight() const override;
    bool ReadRow(std::uint8_t* rgb) override;
    bool End(bool allRowsRead) override;
    void Close() override;

    struct State;

  private:
    std::unique_ptr<State> state_;
    std::string bytes_;
    bool open_ = false;
};

}  // namespace tourview::tool
