#include "PanoConvert.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

// jpeglib.h expects size_t and FILE to be declared first.
#include <jpeglib.h>
#include <opencv2/imgproc.hpp>

#include "PanoPixels.h"

namespace tourview {

namespace {

// Anything larger is not a picture a person's camera takes; refusing it keeps a broken
// header from asking for gigabytes.
constexpr long long kMaxDecodedPixels = 150'000'000;
constexpr int kMinStripHeight = 16;
constexpr int kSphereQuality = 92;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf recovery;
    char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->recovery, 1);
}

void Quiet(j_common_ptr, int) {}

cv::Mat View(const RgbPicture& p) {
    return cv::Mat(p.height, p.width, CV_8UC3, const_cast<std::uint8_t*>(p.rgb.data()));
}

void Allocate(RgbPicture& p, int width, int height) {
    p.width = width;
    p.height = height;
    p.rgb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
}

// Shrinking averages whole areas (no aliasing from fine detail such as railings);
// enlarging uses Lanczos.
void Resample(const cv::Mat& from, RgbPicture& to, int width, int height) {
    Allocate(to, width, height);
    cv::Mat target = View(to);
    const bool shrinking = width <= from.cols && height <= from.rows;
    cv::resize(from, target, cv::Size(width, height), 0, 0,
               shrinking ? cv::INTER_AREA : cv::INTER_LANCZOS4);
}

bool ReadJpegSize(std::string_view bytes, int& width, int& height) {
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.emit_message = Quiet;
    if (setjmp(errors.recovery) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    width = static_cast<int>(cinfo.image_width);
    height = static_cast<int>(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

PanoramaForm PanoramaFormOf(int width, int height) {
    if (height < kMinStripHeight || width <= 0) return PanoramaForm::Unsuitable;
    // Cameras write exactly 2:1; a pixel either way is an editor's rounding.
    if (std::abs(width - 2 * height) <= 2) return PanoramaForm::Equirectangular;
    if (2 * width >= 5 * height) return PanoramaForm::Strip;
    return PanoramaForm::Unsuitable;
}

bool DecodePlainJpeg(std::string_view bytes, RgbPicture& out, std::string& why) {
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.emit_message = Quiet;
    if (setjmp(errors.recovery) != 0) {
        jpeg_destroy_decompress(&cinfo);
        why = std::string("not a readable JPEG (") + errors.message + ")";
        out = RgbPicture{};
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (static_cast<long long>(cinfo.image_width) * cinfo.image_height > kMaxDecodedPixels) {
        jpeg_destroy_decompress(&cinfo);
        why = "too large (" + std::to_string(cinfo.image_width) + " x " +
              std::to_string(cinfo.image_height) + ")";
        return false;
    }
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    Allocate(out, static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
    const std::size_t stride = static_cast<std::size_t>(out.width) * 3;
    // Several rows a call: the decoder hands out a whole band of its output at once.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[16];
        const unsigned first = cinfo.output_scanline;
        const unsigned count = std::min(16u, cinfo.output_height - first);
        for (unsigned i = 0; i < count; ++i)
            rows[i] = out.rgb.data() + (first + i) * stride;
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool EncodePlainJpeg(const std::uint8_t* rgb, int width, int height, int quality,
                     std::string& out) {
    jpeg_compress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.emit_message = Quiet;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.recovery) != 0) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_ISLOW;  // the same bytes on every machine
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<std::size_t>(cinfo.next_scanline) *
                                                      static_cast<std::size_t>(width) * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    out.assign(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return true;
}

bool EncodePlainJpeg(const RgbPicture& picture, int quality, std::string& out) {
    return EncodePlainJpeg(picture.rgb.data(), picture.width, picture.height, quality, out);
}

bool EquirectToStrip(const RgbPicture& sphere, RgbPicture& strip) {
    if (PanoramaFormOf(sphere.width, sphere.height) != PanoramaForm::Equirectangular) return false;
    const int width = std::min(sphere.width, PanoBuffer::kMaxWidth);
    const double scale = static_cast<double>(width) / sphere.width;
    // Rows and columns span the same angle, so the band's height in rows is its angle.
    const int band = static_cast<int>(width * 2 * kStripLatitudeLimit / 360.0);
    const int height = std::min(band, PanoBuffer::kMaxHeight);
    // The source rows of that band, centred on the equator (an even margin either side, so
    // that the horizon falls exactly between the strip's middle rows).
    int rows = std::min(static_cast<int>(std::lround(height / scale)), sphere.height);
    if ((sphere.height - rows) % 2 != 0) rows += rows < sphere.height ? 1 : -1;
    const int top = (sphere.height - rows) / 2;
    // Longitude follows x and latitude y alone, both linearly: one area resize of the band
    // is the whole mapping.
    Resample(View(sphere)(cv::Rect(0, top, sphere.width, rows)), strip, width, height);
    return true;
}

bool MakePanoramaStrip(const RgbPicture& picture, RgbPicture& strip, std::string& why) {
    switch (PanoramaFormOf(picture.width, picture.height)) {
        case PanoramaForm::Equirectangular:
            return EquirectToStrip(picture, strip);
        case PanoramaForm::Strip: {
            const double scale =
                std::min({1.0, static_cast<double>(PanoBuffer::kMaxWidth) / picture.width,
                          static_cast<double>(PanoBuffer::kMaxHeight) / picture.height});
            if (scale == 1.0) {
                strip = picture;
                return true;
            }
            const auto scaled = [scale](int v, int limit) {
                return std::min(limit, static_cast<int>(std::lround(v * scale)));
            };
            Resample(View(picture), strip, scaled(picture.width, PanoBuffer::kMaxWidth),
                     scaled(picture.height, PanoBuffer::kMaxHeight));
            return true;
        }
        case PanoramaForm::Unsuitable:
            break;
    }
    why = std::to_string(picture.width) + " x " + std::to_string(picture.height) +
          " is neither a 2:1 full sphere nor a strip at least 2.5 times as wide as high";
    return false;
}

bool FitStill(const RgbPicture& photo, int width, int height, const CropBox* box, RgbPicture& still,
              std::string& why) {
    CropBox area{0, 0, photo.width, photo.height};
    if (box != nullptr) {
        if (box->width <= 0 || box->height <= 0 || box->x < 0 || box->y < 0 ||
            box->x > photo.width - box->width || box->y > photo.height - box->height) {
            why = "the crop box leaves the " + std::to_string(photo.width) + " x " +
                  std::to_string(photo.height) + " picture";
            return false;
        }
        area = *box;
    }
    if (area.width <= 0 || area.height <= 0) {
        why = "the picture is empty";
        return false;
    }
    // The largest box of the still's shape, centred in the area.
    CropBox cut = area;
    if (static_cast<long long>(area.width) * height > static_cast<long long>(area.height) * width) {
        cut.width = std::max(
            1, static_cast<int>(std::lround(static_cast<double>(area.height) * width / height)));
        cut.x = area.x + (area.width - cut.width) / 2;
    } else {
        cut.height = std::max(
            1, static_cast<int>(std::lround(static_cast<double>(area.width) * height / width)));
        cut.y = area.y + (area.height - cut.height) / 2;
    }
    Resample(View(photo)(cv::Rect(cut.x, cut.y, cut.width, cut.height)), still, width, height);
    return true;
}

bool ConvertSphereJpeg(std::string& bytes) {
    int width = 0, height = 0;
    if (!ReadJpegSize(bytes, width, height) ||
        PanoramaFormOf(width, height) != PanoramaForm::Equirectangular) {
        return false;
    }
    RgbPicture sphere, strip;
    std::string why, converted;
    if (!DecodePlainJpeg(bytes, sphere, why) || !EquirectToStrip(sphere, strip) ||
        !EncodePlainJpeg(strip, kSphereQuality, converted)) {
        return false;
    }
    bytes = std::move(converted);
    return true;
}

}  // namespace tourview
