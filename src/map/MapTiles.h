// The map's pictures as files: 8-bit indexed BMP files read into an `IndexedPicture`, the
// tiles' names and their unscrambling, the tile store of 6 x 19 tiles with the low-memory
// window that follows the visible area, and the start-up check `VerifyMapTiles`. Drawing
// a picture onto a 32-bit canvas is here too, since only this unit knows the palette.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "MapPixels.h"

namespace tourview {

inline constexpr int kTileWidth = 512;
inline constexpr int kTileHeight = 256;
inline constexpr int kTileColumns = 6;
inline constexpr int kTileRows = 19;
inline constexpr int kTileCount = kTileColumns * kTileRows;

// The map window's message for a map file it cannot read.
inline constexpr char kCannotReadMapFiles[] =
    "Cannot read data files - is Rondavue Demo correctly installed?";

// Pictures of central London, stored unscrambled beside the tiles.
inline constexpr char kMiniLonFile[] = "MiniLon.bmp";    // 64 x 46, at map scale
inline constexpr char kLonImageFile[] = "LonImage.bmp";  // 384 x 276, six times enlarged

// An 8-bit picture: rows top first, `width` bytes a row, 256 palette entries 0xFFRRGGBB
// (entries the file does not give are black).
struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::array<std::uint32_t, 256> palette{};
    int colours = 0;  // palette entries the file gives

    bool Empty() const { return pixels.empty(); }
    void Release() {
        width = height = 0;
        std::vector<std::uint8_t>().swap(pixels);
    }
    std::uint8_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
    const std::uint8_t* Row(int y) const {
        return pixels.data() + static_cast<std::size_t>(y) * width;
    }
};

// Reads an uncompressed 8-bit BMP (bottom-up or top-down). False for anything else and for
// a file cut short; `out` is then empty and `why`, when given, says what was wrong.
bool DecodeIndexedBmp(std::string_view bytes, IndexedPicture& out, const char** why = nullptr);

// Reads a map picture file; a non-empty seed unscrambles its pixels with the tiles' rule.
bool LoadMapPicture(const std::string& path, std::string_view seed, IndexedPicture& out);

// "000/%1d%02d.bmp" for tile (c, r), relative to the data folder.
std::string MapTileName(int column, int row);
inline int TileIndex(int column, int row) {
    return column * kTileRows + row;
}

// Loads tile (c, r) from the data folder and unscrambles it; false unless it is a
// 512 x 256 picture.
bool LoadMapTile(int column, int row, IndexedPicture& out);

// Checks that the tiles (c, c), c = 0..5, can be read; the first that cannot shows the
// map's message and ends the program. False then.
bool VerifyMapTiles();

// Copies the picture into the canvas with its top-left corner at (left, top), clipped to
// the canvas and to the rectangle (clipLeft, clipTop) .. (clipRight, clipBottom), exclusive.
void DrawIndexedPicture(PixelCanvas& canvas, const IndexedPicture& picture, int left, int top,
                        int clipLeft, int clipTop, int clipRight, int clipBottom);
void DrawPixelImage(PixelCanvas& canvas, const PixelImage& picture, int left, int top, int clipLeft,
                    int clipTop, int clipRight, int clipBottom);
// The 32-bit copy of an indexed picture.
PixelImage ToPixelImage(const IndexedPicture& picture);

// Inclusive ranges of tile columns and rows; empty when last < first.
struct TileRange {
    int firstColumn = 0;
    int lastColumn = -1;
    int firstRow = 0;
    int lastRow = -1;

    bool Contains(int c, int r) const {
        return c >= firstColumn && c <= lastColumn && r >= firstRow && r <= lastRow;
    }
    friend bool operator==(const TileRange&, const TileRange&) = default;
};

// The tiles under the map rectangle left..right, top..bottom (inclusive map units), cut to
// the tiles that exist.
TileRange TilesUnder(int left, int top, int right, int bottom);

class TileStore {
  public:
    using Loader = std::function<bool(int column, int row, IndexedPicture& out)>;

    TileStore();

    const IndexedPicture& Tile(int column, int row) const { return tiles_[Index(column, row)]; }
    IndexedPicture& Tile(int column, int row) { return tiles_[Index(column, row)]; }
    int LoadedCount() const;

    // The low-memory window: the tiles kept loaded. Initially columns 0 .. width / 512 and
    // rows 0 .. height / 256 of the window.
    const TileRange& LoadedWindow() const { return window_; }
    void SetLoadedWindow(const TileRange& window) { window_ = window; }

    // One paint in low-memory mode: frees the tiles of the loaded window outside `visible`,
    // loads every empty tile of `clip`, and makes `visible` the loaded window. A tile that
    // fails to load stays empty (drawn as nothing). Returns the number of failed loads.
    int FollowVisibleArea(const TileRange& visible, const TileRange& clip, const Loader& load);

    void Release();

  private:
    static std::size_t Index(int column, int row) {
        return static_cast<std::size_t>(TileIndex(column, row));
    }
    std::vector<IndexedPicture> tiles_;
    TileRange window_;
};

}  // namespace tourview
