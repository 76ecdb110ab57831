// People's own pictures made into what the program shows: a 360-degree picture into the
// engine's panorama strip, a photo into a still of the explore screen's size. Plain JPEG in
// and out; a sphere's file is decoded straight into its strip (only the rows it keeps,
// averaged by area as they arrive), everything else is resampled by OpenCV. The scrambling
// and the data folder are the builder's.
//
// The engine reads a strip whose rows and columns span the same angle (360 / W degrees),
// with the horizon between the middle rows: a row's distance from the horizon is its
// latitude. An equirectangular picture (2:1, the whole sphere) has exactly that spacing,
// so its conversion keeps the band of latitudes the strip can hold and scales it to the
// engine's width limit; vertical lines then stay straight and heights match a pinhole view.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tourview {

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel (red, green, blue), rows top to bottom
};

// A rectangle of a picture, in its pixels.
struct CropBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

enum class PanoramaForm {
    Strip,            // at least 2.5 times as wide as high: a cylindrical strip as it is
    Equirectangular,  // 2:1, the whole sphere
    Unsuitable,
};

PanoramaForm PanoramaFormOf(int width, int height);

// The furthest latitude a converted sphere keeps: well short of the pole, where a pinhole
// view degenerates.
inline constexpr double kStripLatitudeLimit = 80.0;

// Plain (unscrambled) JPEG to RGB. False with a reason when the bytes are not a JPEG.
bool DecodePlainJpeg(std::string_view bytes, RgbPicture& out, std::string& why);
// Baseline JPEG of width x height RGB pixels, the same bytes on every machine.
bool EncodePlainJpeg(const std::uint8_t* rgb, int width, int height, int quality, std::string& out);
bool EncodePlainJpeg(const RgbPicture& picture, int quality, std::string& out);

// The whole sphere into the engine's strip: width at most the engine's limit (area
// filtering when smaller), latitudes up to kStripLatitudeLimit within its height limit.
bool EquirectToStrip(const RgbPicture& sphere, RgbPicture& strip);

// Any picture a panorama line may name: a sphere is converted, a strip is scaled down into
// the engine's limits when it exceeds them. False with a reason for any other shape.
bool MakePanoramaStrip(const RgbPicture& picture, RgbPicture& strip, std::string& why);

// A photo into a still of width x height: the box (or, with none, the largest centred box
// of the still's aspect) scaled to fit. False with a reason when the box leaves the picture.
bool FitStill(const RgbPicture& photo, int width, int height, const CropBox* box, RgbPicture& still,
              std::string& why);

// A panorama file's JPEG bytes into the engine's strip, the way the builder, render-view
// and the viewer's --plain all make it: a sphere is decoded straight into the strip (only
// the rows of its band, shrunk as they arrive), a strip is decoded and scaled as
// MakePanoramaStrip does. False with a reason for a broken file or any other shape.
bool PanoramaJpegToStrip(std::string_view bytes, RgbPicture& strip, std::string& why);

// The size a JPEG's header gives; false when the bytes are not a JPEG.
bool JpegPictureSize(std::string_view bytes, int& width, int& height);

// What became of a sphere kept for a data folder.
enum class SphereKeeping {
    AsItIs,        // the picture's own bytes
    Recompressed,  // decoded and compressed again: its coding is not one the viewer reads
    Shrunk,        // decoded, shrunk by area to the width asked, compressed again
};

// An exact 2:1 picture's JPEG kept whole as a sphere for a data folder. With `width` 0, or
// at least the picture's own, its bytes are kept as they are when the program's decoder
// reads them so (sequential, 8-bit, colour or grey: no whole-picture buffers), after a
// check that every coded block decodes; otherwise it is decoded and compressed again at
// `quality`. A smaller even `width` shrinks it to width x width / 2 by area averaging, the
// rows streamed from the decoder. False with a reason for a broken file, another shape, a
// sphere larger than the viewer holds (SpherePicture::kMaxWidth) left at its size, or an odd
// width.
bool SphereJpegForData(std::string_view bytes, int width, int quality, std::string& out,
                       SphereKeeping& kept, std::string& why);

}  // namespace tourview
