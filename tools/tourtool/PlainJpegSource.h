// A panorama row source over an ordinary (unscrambled) JPEG file, for authors checking a
// picture before it is scrambled into the data folder.
#pragma once

#include <cstdio>
#include <memory>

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
    std::FILE* file_ = nullptr;
};

}  // namespace tourview::tool
