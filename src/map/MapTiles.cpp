/*
 * Turns 8-bit BMP files into pictures, keeps the map's tiles in memory and copies pictures onto a
 * 32-bit canvas. A tile passes from its file through DecodeIndexedBmp, is unscrambled with a seed
 * taken from its own name, and then has its size checked. Failure is passed on as an empty
 * picture, which the drawing functions skip, so a missing tile leaves a gap and does not stop the
 * paint. TileStore limits memory by remembering which window of tiles the last paint left loaded.
 */
#include "MapTiles.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "Files.h"
#include "KeyStream.h"
#include "Startup.h"

namespace tourview {

namespace {

// Little-endian: the loop starts at the highest byte, so 28 00 00 00 (hex) gives 40. The caller
// must have checked that at + 3 lies inside b.
std::uint32_t Get32(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

unsigned Get16(std::string_view b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kInfoHeader = 40;
// Caps a picture at 2^30 pixels. Being 64-bit, it also makes the height test work for the most
// negative 32-bit height, and negating the height afterwards cannot overflow.
constexpr std::int64_t kLargestSide = 32768;

// The intersection of the clip rectangle, the canvas and the picture placed at (left, top),
// in canvas coordinates; false when empty.
bool Clip(const PixelCanvas& canvas, int width, int height, int left, int top, int& x0, int& y0,
          int& x1, int& y1, int clipLeft, int clipTop, int clipRight, int clipBottom) {
    // Including left and top in the maxima keeps x0 - left and y0 - top from going negative, so
    // callers can use them as offsets into the picture.
    x0 = std::max({0, clipLeft, left});
    y0 = std::max({0, clipTop, top});
    x1 = std::min({canvas.width, clipRight, left + width});
    y1 = std::min({canvas.height, clipBottom, top + height});
    return x0 < x1 && y0 < y1;
}

}  // namespace

bool DecodeIndexedBmp(std::string_view b, IndexedPicture& out, const char** why) {
    out = IndexedPicture{};
    auto fail = [why](const char* reason) {
        if (why != nullptr) *why = reason;
        return false;
    };
    // These 54 bytes cover every fixed header field read below, the last of which ends at byte 50.
    if (b.size() < kFileHeader + kInfoHeader || b[0] != 'B' || b[1] != 'M')
        return fail("not a BMP file");
    const std::uint32_t offset = Get32(b, 10);
    const std::uint32_t infoSize = Get32(b, 14);
    const auto width = static_cast<std::int32_t>(Get32(b, 18));
    const auto rawHeight = static_cast<std::int32_t>(Get32(b, 22));
    const unsigned bits = Get16(b, 28);
    const std::uint32_t compression = Get32(b, 30);
    std::uint32_t colours = Get32(b, 46);
    if (infoSize < kInfoHeader || bits != 8 || compression != 0)
        return fail("not an uncompressed 8-bit BMP");
    if (width <= 0 || width > kLargestSide || rawHeight == 0 || rawHeight < -kLargestSide ||
        rawHeight > kLargestSide) {
        return fail("bad BMP size");
    }
    // In a BMP header a colour count of 0 stands for the full 256 at this depth.
    if (colours == 0) colours = 256;
    // Summed in 64 bits, so a huge header size from the file cannot wrap round and pass the test.
    const std::uint64_t paletteEnd =
        std::uint64_t{kFileHeader} + infoSize + std::uint64_t{4} * colours;
    if (colours > 256 || paletteEnd > b.size() || offset > b.size()) return fail("bad BMP palette");
    const int height = rawHeight < 0 ? -rawHeight : rawHeight;
    // BMP rows are padded to a multiple of 4 bytes: a width of 510 gives a stride of 512.
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) + 3) & ~std::uint64_t{3};
    if (std::uint64_t{offset} + stride * static_cast<std::uint64_t>(height) > b.size())
        return fail("BMP pixel data cut short");

    out.colours = static_cast<int>(colours);
    for (std::uint32_t i = 0; i < colours; ++i) {
        const std::size_t at = kFileHeader + infoSize + 4 * static_cast<std::size_t>(i);
        // The file stores each entry as blue, green, red and a spare byte.
        out.palette[i] = 0xFF000000u |
                         (std::uint32_t{static_cast<unsigned char>(b[at + 2])} << 16) |
                         (std::uint32_t{static_cast<unsigned char>(b[at + 1])} << 8) |
                         static_cast<unsigned char>(b[at]);
    }
    // Any pixel byte can then index the palette without a check, even one beyond the file's
    // colours.
    for (std::uint32_t i = colours; i < 256; ++i)
        out.palette[i] = 0xFF000000u;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        // A positive height means the file starts with the bottom row: with 256 rows, row 0 goes
        // to y = 255.
        const int y = rawHeight > 0 ? height - 1 - row : row;
        std::memcpy(out.Row(y), b.data() + offset + stride * static_cast<std::uint64_t>(row),
                    static_cast<std::size_t>(width));
    }
    return true;
}

bool LoadMapPicture(const std::string& path, std::string_view seed, IndexedPicture& out) {
    std::string bytes;
    if (ReadWholeFile(path, bytes) != FileRead::Ok || !DecodeIndexedBmp(bytes, out)) {
        out = IndexedPicture{};
        return false;
    }
    // Runs on the decoded rows, top first and without padding, so it has to follow the decoding.
    if (!seed.empty()) ScrambleMapRows(out.pixels.data(), out.width, out.height, out.width, seed);
    return true;
}

std::string MapTileName(int column, int row) {
    char name[32];
    // Column 3, row 7 gives "000/307.bmp".
    std::snprintf(name, sizeof name, "000/%1d%02d.bmp", column, row);
    return name;
}

bool LoadMapTile(int column, int row, IndexedPicture& out) {
    const std::string name = MapTileName(column, row);
    if (!LoadMapPicture(DataPath(name), FileNameOfPath(name), out)) return false;
    // Tiles are placed on a fixed 512 x 256 grid, so another size would leave gaps or overlap its
    // neighbours.
    if (out.width != kTileWidth || out.height != kTileHeight) {
        out = IndexedPicture{};
        return false;
    }
    return true;
}

bool VerifyMapTiles() {
    // A sample along the diagonal, 6 of the 114 tiles; it tests only that the files can be read,
    // not what they contain.
    for (int c = 0; c < kTileColumns; ++c) {
        if (!FileReadable(DataPath(MapTileName(c, c)))) {
            Shell().FatalError(kCannotReadMapFiles);
            return false;
        }
    }
    return true;
}

void DrawIndexedPicture(PixelCanvas& canvas, const IndexedPicture& picture, int left, int top,
                        int clipLeft, int clipTop, int clipRight, int clipBottom) {
    int x0, y0, x1, y1;
    if (picture.Empty() || !Clip(canvas, picture.width, picture.height, left, top, x0, y0, x1, y1,
                                 clipLeft, clipTop, clipRight, clipBottom)) {
        return;
    }
    // Each canvas row takes its palette colours from one picture row.
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* src = picture.Row(y - top) + (x0 - left);
        std::uint32_t* dst = canvas.Row(y) + x0;
        for (int x = x0; x < x1; ++x)
            *dst++ = picture.palette[*src++];
    }
}

void DrawPixelImage(PixelCanvas& canvas, const PixelImage& picture, int left, int top, int clipLeft,
                    int clipTop, int clipRight, int clipBottom) {
    int x0, y0, x1, y1;
    if (picture.Empty() || !Clip(canvas, picture.width, picture.height, left, top, x0, y0, x1, y1,
                                 clipLeft, clipTop, clipRight, clipBottom)) {
        return;
    }
    for (int y = y0; y < y1; ++y) {
        const std::uint32_t* src =
            picture.pixels.data() + static_cast<std::size_t>(y - top) * picture.width + (x0 - left);
        // Both sides hold 32-bit pixels in the same layout, so a row is copied whole, without a
        // palette.
        std::memcpy(canvas.Row(y) + x0, src, static_cast<std::size_t>(x1 - x0) * 4);
    }
}

PixelImage ToPixelImage(const IndexedPicture& picture) {
    PixelImage out;
    out.Resize(picture.width, picture.height);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        out.pixels[i] = picture.palette[picture.pixels[i]];
    return out;
}

// Negative edges need their own handling because division rounds towards zero: -1 / 512 is 0 and
// would select column 0. Left 500 and right 1100 give columns 0..2; a rectangle wholly past the
// last column gets first > last, which is empty.
TileRange TilesUnder(int left, int top, int right, int bottom) {
    TileRange r;
    r.firstColumn = std::max(left, 0) / kTileWidth;
    r.lastColumn = right < 0 ? -1 : std::min(right / kTileWidth, kTileColumns - 1);
    r.firstRow = std::max(top, 0) / kTileHeight;
    r.lastRow = bottom < 0 ? -1 : std::min(bottom / kTileHeight, kTileRows - 1);
    return r;
}

TileStore::TileStore() : tiles_(kTileCount) {}

int TileStore::LoadedCount() const {
    return static_cast<int>(
        std::count_if(tiles_.begin(), tiles_.end(), [](const auto& t) { return !t.Empty(); }));
}

// Keep clip inside visible: a tile loaded outside it is not in the new window, so the next call
// would not free it.
int TileStore::FollowVisibleArea(const TileRange& visible, const TileRange& clip,
                                 const Loader& load) {
    for (int c = window_.firstColumn; c <= window_.lastColumn; ++c)
        for (int r = window_.firstRow; r <= window_.lastRow; ++r) {
            // SetLoadedWindow takes ranges unchecked, so the window may reach past the existing
            // tiles.
            if (c < 0 || r < 0 || c >= kTileColumns || r >= kTileRows) continue;
            if (!visible.Contains(c, r)) Tile(c, r).Release();
        }
    int failures = 0;
    for (int c = std::max(clip.firstColumn, 0); c <= std::min(clip.lastColumn, kTileColumns - 1);
         ++c)
        for (int r = std::max(clip.firstRow, 0); r <= std::min(clip.lastRow, kTileRows - 1); ++r) {
            // Only empty tiles are loaded, so one that failed and stayed empty is tried again at
            // the next paint that needs it.
            if (Tile(c, r).Empty() && !load(c, r, Tile(c, r))) ++failures;
        }
    // Set last, because the freeing loop above needs the previous window.
    window_ = visible;
    return failures;
}

// Frees the pixels but leaves the loaded window as it was; the tiles count as empty and load again
// when next needed.
void TileStore::Release() {
    for (IndexedPicture& t : tiles_)
        t.Release();
}

}  // namespace tourview
