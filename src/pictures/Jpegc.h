// The one JPEG decoder: libjpeg behind a file source that unscrambles the data files as it
// reads them. libjpeg's errors come back as false from the call that met them, never as
// the end of the program; its warnings go to standard error and decoding goes on.
//
// The program has exactly one reader (TheJpegReader); the still-picture loader and the
// panorama loader take turns with it under the pause protocol of the picture cache.
// Tools and the fuzz target may make their own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "KeyStream.h"

namespace tourview {

// Larger images are refused before libjpeg allocates for them: no data file comes near.
inline constexpr int kJpegMaxSide = 8192;
inline constexpr std::int64_t kJpegMaxPixels = 4096 * 4096;
// A progressive file needs a handful of scans; thousands of them would only burn time.
inline constexpr int kJpegMaxScans = 256;
// Ceiling on libjpeg's own working memory for one image.
inline constexpr long kJpegMaxMemory = 256L * 1024 * 1024;
// Panorama files may also be full spheres, exactly twice as wide as high, read a row at a
// time; the panorama engine decides whether it can hold one (and says why not), so the
// reader lets every exact 2:1 picture through up to JPEG's own size limit.
inline constexpr int kJpegMinSphereHeight = 8;

// Byte order of the rows ReadRow delivers. The still pictures take blue first, the order
// of their bitmaps, straight from the decoder's colour conversion.
enum class RowOrder { RedGreenBlue, BlueGreenRed };

class JpegReader {
  public:
    JpegReader();
    ~JpegReader();
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;

    // Reads the header of the open file through the unscrambling source (drawing the first
    // key and run from `keys`) and starts decompression to 8-bit RGB. False when libjpeg
    // rejected the file; the decompressor is then already gone.
    bool Begin(std::FILE* file, KeyRegister& keys, RowOrder order = RowOrder::RedGreenBlue);
    // Begin for a panorama file: as Begin, but an exact 2:1 picture passes the size limits
    // as a full sphere (IsSphere), and may be decoded at 1 / scale of its size (1, 2, 4 or
    // 8; anything but 1 only for a sphere, else false).
    bool BeginPanorama(std::FILE* file, KeyRegister& keys, int scale = 1);
    // After BeginPanorama: the picture is an exact 2:1 full sphere.
    bool IsSphere() const;
    int ImageWidth() const;
    int ImageHeight() const;
    // Decodes the next row, 3 bytes per pixel (red, green, blue unless asked otherwise),
    // into `row`, which must
    // hold 3 x ImageWidth() bytes. False on a libjpeg error or when no row is left.
    bool ReadRow(std::uint8_t* row);
    // Finishes decompression when allRowsRead, then destroys the decompressor. Returns
    // allRowsRead, or false when finishing failed.
    bool End(bool allRowsRead);

    struct State;

  private:
    std::unique_ptr<State> state_;
};

JpegReader& TheJpegReader();

// The program's reader with the program's key stream (NameKeyStream).
bool JpegBegin(std::FILE* file);
bool JpegBeginPanorama(std::FILE* file, int scale);
bool JpegIsSphere();
int JpegImageWidth();
int JpegImageHeight();
bool JpegReadRow(std::uint8_t* row);
bool JpegEnd(bool allRowsRead);

}  // namespace tourview
