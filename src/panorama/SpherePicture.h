// A full-sphere panorama: an equirectangular picture (360 degrees across, 180 down) kept
// whole at up to 16384 x 8192, in the packed pixel form of its screen, with a pyramid of
// 2 x 2 box-averaged levels that views sample when the picture is smaller than its pixels
// on screen. Loading and decoding belong to the loaders: they fill level 0's rows and
// call BuildPyramid.
//
// Every level keeps one word past each row (a copy of the row's first word) and a row
// beyond each pole: above row 0 the first row turned half way round, below the last row
// the last row turned so. A two-column, two-row filter so reads across the 180-degree seam
// and over the poles as the sphere runs, without a test.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "PanoPixels.h"

namespace tourview {

enum class SphereError { None, TooLarge, TooSmall, NoMemory };

struct SphereLevel {
    PackedPixel* words = nullptr;
    int width = 0;
    int height = 0;
    std::size_t pitch = 0;  // words from one row to the next: width + 1

    // Rows -1 and height are the rows beyond the poles.
    PackedPixel* Row(int y) const {
        assert(y >= -1 && y <= height);
        return words + static_cast<std::size_t>(y) * pitch;
    }
};

class SpherePicture {
  public:
    static constexpr int kMaxWidth = 16384;
    static constexpr int kMaxHeight = 8192;
    static constexpr int kMinWidth = 16;
    static constexpr int kMinHeight = 8;
    static constexpr int kMaxLevels = 12;
    // The pyramid stops before a level narrower than this.
    static constexpr int kMinLevelWidth = 64;

    // Makes room for a width x height picture packed for a screen of `depth` bits (16: the
    // spread form, anything else the halved form) and its pyramid, in the picture's present
    // memory when that is of the same size. On failure nothing is kept and Message() says
    // why.
    SphereError Allocate(int width, int height, int depth);
    void Free();

    bool Allocated() const { return words_ != nullptr; }
    int Width() const { return levels_[0].width; }
    int Height() const { return levels_[0].height; }
    int Depth() const { return depth_; }
    int LevelCount() const { return levelCount_; }
    const SphereLevel& Level(int i) const {
        assert(i >= 0 && i < levelCount_);
        return levels_[i];
    }
    // Level 0's row y, for the loader to fill with packed words (width of them).
    PackedPixel* Row(int y) { return levels_[0].Row(y); }
    std::size_t Bytes() const { return bytes_; }
    const std::string& Message() const { return message_; }

    // Fills the seam words and the rows beyond the poles of level 0, then every coarser
    // level from the one above it (but level 1 where firstLevelMade). Rows [0, height) of
    // level 0 must hold the picture.
    void BuildPyramid(bool firstLevelMade = false);
    // Row y of a coarser level (1 .. LevelCount() - 1) from its two rows above: a loader
    // makes level 1 as it goes, while level 0's new rows are still in the cache.
    void AverageLevelRow(int level, int y);

    // What a picture of this size takes with its pyramid, in bytes; 0 when it is refused.
    static std::size_t BytesFor(int width, int height);
    // The levels a picture of this size gets.
    static int LevelsFor(int width, int height);

  private:
    struct FreeWords {
        void operator()(PackedPixel* p) const;
    };
    std::unique_ptr<PackedPixel, FreeWords> words_;
    SphereLevel levels_[kMaxLevels];
    int levelCount_ = 0;
    int depth_ = 32;
    std::size_t bytes_ = 0;
    std::string message_;
};

// The message for a refusal, naming the size and the limit.
std::string SphereErrorText(SphereError error, int width, int height);

// One 2 x 2 box average of packed words, rounded, for either packed form.
PackedPixel AverageFour(PackedPixel p, PackedPixel q, PackedPixel r, PackedPixel s, int depth);

}  // namespace tourview
