#include "PanoConvert.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h expects size_t and FILE to be declared first.
#include <emmintrin.h>
#include <jerror.h>
#include <jpeglib.h>
#include <opencv2/imgproc.hpp>

#include "PanoPixels.h"
#include "SpherePicture.h"

namespace tourview {

namespace {

// Anything larger is not a picture a person's camera takes; refusing it keeps a broken
// header from asking for gigabytes.
constexpr long long kMaxDecodedPixels = 150'000'000;
constexpr int kMinStripHeight = 16;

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

// The library's error manager with failures sent back to the caller's recovery point (which
// the caller sets itself: it must live in the frame that the library unwinds to).
jpeg_error_mgr* Errors(ErrorManager& errors) {
    jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.emit_message = Quiet;
    return &errors.base;
}

void ReadHeader(jpeg_decompress_struct& cinfo, std::string_view bytes) {
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
}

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

// The part of a sphere of width x height that makes its strip: the strip's size, and the
// band of the sphere's rows it is made of.
struct SphereBand {
    int stripWidth = 0;
    int stripHeight = 0;
    int top = 0;
    int rows = 0;
};

SphereBand BandOf(int width, int height) {
    SphereBand b;
    b.stripWidth = std::min(width, PanoBuffer::kMaxWidth);
    // Rows and columns span the same angle, so the band's height in rows is its angle.
    b.stripHeight = std::min(static_cast<int>(b.stripWidth * 2 * kStripLatitudeLimit / 360.0),
                             PanoBuffer::kMaxHeight);
    // The sphere's rows of that band, centred on the equator (an even margin either side,
    // so that the horizon falls exactly between the strip's middle rows).
    const double scale = static_cast<double>(b.stripWidth) / width;
    b.rows = std::min(static_cast<int>(std::lround(b.stripHeight / scale)), height);
    if ((height - b.rows) % 2 != 0) b.rows += b.rows < height ? 1 : -1;
    b.top = (height - b.rows) / 2;
    return b;
}

// How `to` pixels cover `from` (at least as many): pixel i of the result averages the
// source over [i * from / to, (i + 1) * from / to), each source pixel weighed by how much of
// it lies inside. The weights of one result pixel add up to exactly `unit`.
struct AreaTaps {
    int taps = 0;                       // the same number for every result pixel (zeros pad)
    std::vector<int> first;             // the first source pixel of each result pixel
    std::vector<int> count;             // how many source pixels it overlaps
    std::vector<std::int32_t> weights;  // `taps` a result pixel
};

AreaTaps AreaTapsOf(int from, int to, int unit) {
    AreaTaps t;
    // In units of 1 / to of a source pixel, result i spans [i * from, (i + 1) * from).
    const long long step = from;
    t.taps = static_cast<int>((step + to - 1) / to) + 1;
    t.first.resize(static_cast<std::size_t>(to));
    t.count.resize(static_cast<std::size_t>(to));
    t.weights.assign(static_cast<std::size_t>(to) * t.taps, 0);
    for (int i = 0; i < to; ++i) {
        const long long begin = i * step, end = begin + step;
        const int first = static_cast<int>(begin / to);
        t.first[i] = first;
        std::int32_t* w = &t.weights[static_cast<std::size_t>(i) * t.taps];
        int sum = 0, largest = 0;
        for (int k = 0; k < t.taps && first + k < from; ++k) {
            const long long lo = std::max(begin, static_cast<long long>(first + k) * to);
            const long long hi = std::min(end, static_cast<long long>(first + k + 1) * to);
            if (hi <= lo) break;
            w[k] = static_cast<std::int32_t>(((hi - lo) * unit + step / 2) / step);
            sum += w[k];
            if (w[k] > w[largest]) largest = k;
            t.count[i] = k + 1;
        }
        w[largest] += unit - sum;  // rounding must neither brighten nor darken
    }
    return t;
}

// Shrinks a picture streamed row by row into `to`, averaging areas as AreaTapsOf describes:
// each arriving row is added into the (at most two) result rows it overlaps, and a result
// row is shrunk across once its last source row has arrived. No source row is kept, so
// the band's rows can come straight out of the decoder.
class AreaShrinker {
  public:
    // Weights of a row (out of 256, kept in 16 bits) and of a column (out of 1 << 14).
    static constexpr int kRowUnit = 256;
    static constexpr int kColumnUnit = 1 << 14;

    // `to` is allocated and no larger than the source either way, as a sphere's strip is
    // to its band.
    void Start(int fromWidth, int fromRows, RgbPicture& to) {
        to_ = &to;
        fromWidth_ = fromWidth;
        fromRows_ = fromRows;
        rows_ = AreaTapsOf(fromRows, to.height, kRowUnit);
        columns_ = AreaTapsOf(fromWidth, to.width, kColumnUnit);
        // Padded so that every column's taps can be read, zeros included.
        const std::size_t values = (static_cast<std::size_t>(fromWidth) + columns_.taps) * 3;
        for (auto& sum : sums_)
            sum.assign(values, 0);
        row_ = 0;
    }

    void AddRow(const std::uint8_t* rgb) {
        const int row = row_++;
        // The result rows this source row belongs to: the one its top edge falls in, and
        // perhaps the next.
        const int to = to_->height;
        const int first = static_cast<int>(static_cast<long long>(row) * to / fromRows_);
        for (int y = first; y < std::min(first + 2, to); ++y) {
            const int k = row - rows_.first[y];
            if (k < 0 || k >= rows_.count[y]) continue;
            const int w = rows_.weights[static_cast<std::size_t>(y) * rows_.taps + k];
            std::uint16_t* sum = sums_[y & 1].data();
            if (w != 0) Accumulate(rgb, w, sum);
            if (k + 1 == rows_.count[y]) {
                ShrinkRow(sum, to_->rgb.data() + static_cast<std::size_t>(y) * to_->width * 3);
                std::fill(sum, sum + static_cast<std::size_t>(fromWidth_) * 3, 0);
            }
        }
    }

  private:
    // sum += w * row over the whole row (w out of 256: at most 255 * 256 in 16 bits).
    void Accumulate(const std::uint8_t* rgb, int w, std::uint16_t* sum) const {
        const std::size_t n = static_cast<std::size_t>(fromWidth_) * 3;
        std::size_t i = 0;
#if defined(__SSE2__)
        const __m128i weight = _mm_set1_epi16(static_cast<short>(w));
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= n; i += 16) {
            const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + i));
            auto* out = reinterpret_cast<__m128i*>(sum + i);
            const __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(px, zero), weight);
            const __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(px, zero), weight);
            _mm_storeu_si128(out, _mm_add_epi16(_mm_loadu_si128(out), lo));
            _mm_storeu_si128(out + 1, _mm_add_epi16(_mm_loadu_si128(out + 1), hi));
        }
#endif
        for (; i < n; ++i)
            sum[i] = static_cast<std::uint16_t>(sum[i] + w * rgb[i]);
    }

    // One result row from a finished row sum: each pixel the weighed sum of its columns.
    void ShrinkRow(const std::uint16_t* sum, std::uint8_t* out) const {
        const int taps = columns_.taps;
        const std::int32_t* w = columns_.weights.data();
        constexpr std::uint32_t kRound = 1u << 21;  // 8 + 14 bits of weight
        for (int x = 0; x < to_->width; ++x, w += taps) {
            const std::uint16_t* p = sum + static_cast<std::size_t>(columns_.first[x]) * 3;
            std::uint32_t r = kRound, g = kRound, b = kRound;
            for (int k = 0; k < taps; ++k, p += 3) {
                const auto wk = static_cast<std::uint32_t>(w[k]);
                r += wk * p[0];
                g += wk * p[1];
                b += wk * p[2];
            }
            out[3 * x] = static_cast<std::uint8_t>(r >> 22);
            out[3 * x + 1] = static_cast<std::uint8_t>(g >> 22);
            out[3 * x + 2] = static_cast<std::uint8_t>(b >> 22);
        }
    }

    RgbPicture* to_ = nullptr;
    int fromWidth_ = 0;
    int fromRows_ = 0;
    int row_ = 0;
    AreaTaps rows_, columns_;
    std::vector<std::uint16_t> sums_[2];
};

std::string NoPanoramaShape(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height) +
           " is neither a 2:1 full sphere nor a strip at least 2.5 times as wide as high";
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
    cinfo.err = Errors(errors);
    if (setjmp(errors.recovery) != 0) {
        jpeg_destroy_decompress(&cinfo);
        why = std::string("not a readable JPEG (") + errors.message + ")";
        out = RgbPicture{};
        return false;
    }
    ReadHeader(cinfo, bytes);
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
    cinfo.err = Errors(errors);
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
    const SphereBand band = BandOf(sphere.width, sphere.height);
    // Longitude follows x and latitude y alone, both linearly: one area resize of the band
    // is the whole mapping.
    Resample(View(sphere)(cv::Rect(0, band.top, sphere.width, band.rows)), strip, band.stripWidth,
             band.stripHeight);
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
    why = NoPanoramaShape(picture.width, picture.height);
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

bool JpegPictureSize(std::string_view bytes, int& width, int& height) {
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = Errors(errors);
    if (setjmp(errors.recovery) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    ReadHeader(cinfo, bytes);
    width = static_cast<int>(cinfo.image_width);
    height = static_cast<int>(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

namespace {

// A sphere's JPEG straight into its strip. The rows above and below the band are skipped
// (their coefficients are read but never turned into pixels); the band's rows come out of
// the decoder a group at a time and go into the shrinker while they are still in the cache.
// Full-size decoding on purpose: the decoder's scaled inverse DCTs (5/8 to 7/8) have no
// vector code and cost more than its full-size one plus this shrinking.
bool SphereJpegToStrip(std::string_view bytes, RgbPicture& strip, std::string& why) {
    constexpr int kGroupRows = 16;
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    AreaShrinker shrinker;
    std::vector<std::uint8_t> group;
    cinfo.err = Errors(errors);
    if (setjmp(errors.recovery) != 0) {
        jpeg_destroy_decompress(&cinfo);
        why = std::string("not a readable JPEG (") + errors.message + ")";
        strip = RgbPicture{};
        return false;
    }
    ReadHeader(cinfo, bytes);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const int width = static_cast<int>(cinfo.output_width);
    const SphereBand band = BandOf(width, static_cast<int>(cinfo.output_height));
    Allocate(strip, band.stripWidth, band.stripHeight);
    shrinker.Start(width, band.rows, strip);
    jpeg_skip_scanlines(&cinfo, static_cast<JDIMENSION>(band.top));
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    group.resize(stride * kGroupRows);
    for (int done = 0; done < band.rows;) {
        JSAMPROW rows[kGroupRows];
        const int count = std::min(kGroupRows, band.rows - done);
        for (int i = 0; i < count; ++i)
            rows[i] = group.data() + i * stride;
        const int read =
            static_cast<int>(jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count)));
        if (read <= 0) {
            jpeg_destroy_decompress(&cinfo);
            why = "not a readable JPEG (it ends early)";
            return false;
        }
        for (int i = 0; i < read; ++i)
            shrinker.AddRow(rows[i]);
        done += read;
    }
    // The rows below the band are never decoded: abandoning the decoder is enough.
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

bool PanoramaJpegToStrip(std::string_view bytes, RgbPicture& strip, std::string& why) {
    int width = 0, height = 0;
    if (!JpegPictureSize(bytes, width, height)) {
        RgbPicture none;
        return DecodePlainJpeg(bytes, none, why);  // for the decoder's own reason
    }
    if (static_cast<long long>(width) * height > kMaxDecodedPixels) {
        why = "too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
        return false;
    }
    switch (PanoramaFormOf(width, height)) {
        case PanoramaForm::Equirectangular:
            return SphereJpegToStrip(bytes, strip, why);
        case PanoramaForm::Strip:
            break;
        case PanoramaForm::Unsuitable:
            why = NoPanoramaShape(width, height);
            return false;
    }
    RgbPicture picture;
    return DecodePlainJpeg(bytes, picture, why) && MakePanoramaStrip(picture, strip, why);
}

namespace {

std::string SizeText(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// Every coded block of a JPEG read, at an eighth of its size (the cheap inverse DCT), so
// that damage and a file cut short show before the bytes are kept as they are.
bool DecodesWhole(std::string_view bytes, std::string& why) {
    struct Check {
        ErrorManager errors;
        bool endedEarly = false;
    } check{};
    jpeg_decompress_struct cinfo{};
    cinfo.err = Errors(check.errors);
    // The decoder carries on over missing data with grey rows and only warns.
    check.errors.base.emit_message = [](j_common_ptr info, int level) {
        if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
            reinterpret_cast<Check*>(info->err)->endedEarly = true;
    };
    if (setjmp(check.errors.recovery) != 0) {
        jpeg_destroy_decompress(&cinfo);
        why = std::string("not a readable JPEG (") + check.errors.message + ")";
        return false;
    }
    ReadHeader(cinfo, bytes);
    cinfo.out_color_space = JCS_RGB;
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    jpeg_start_decompress(&cinfo);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(cinfo.output_width) * 3);
    while (cinfo.output_scanline < cinfo.output_height && !check.endedEarly) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
    }
    if (!check.endedEarly) jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (check.endedEarly) {
        why = "cut short: the file ends before the picture does";
        return false;
    }
    return true;
}

// Whether the program's decoder reads these bytes as they are, a row at a time: a
// progressive file would need whole-picture buffers far beyond its memory ceiling at
// sphere sizes, and only 8-bit colour or grey turns into its RGB rows.
bool ReadableAsItIs(std::string_view bytes) {
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = Errors(errors);
    if (setjmp(errors.recovery) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    ReadHeader(cinfo, bytes);
    const bool readable =
        !cinfo.progressive_mode && cinfo.data_precision == 8 &&
        (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_GRAYSCALE ||
         cinfo.jpeg_color_space == JCS_RGB);
    jpeg_destroy_decompress(&cinfo);
    return readable;
}

// The whole picture decoded, its rows streamed into an area shrinker to `to`'s size (which
// may be the picture's own: the taps then copy).
bool DecodeShrunk(std::string_view bytes, RgbPicture& to, std::string& why) {
    constexpr int kGroupRows = 16;
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    AreaShrinker shrinker;
    std::vector<std::uint8_t> group;
    cinfo.err = Errors(errors);
    if (setjmp(errors.recovery) != 0) {
        jpeg_destroy_decompress(&cinfo);
        why = std::string("not a readable JPEG (") + errors.message + ")";
        return false;
    }
    ReadHeader(cinfo, bytes);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    shrinker.Start(width, height, to);
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    group.resize(stride * kGroupRows);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[kGroupRows];
        const int count =
            std::min<int>(kGroupRows, height - static_cast<int>(cinfo.output_scanline));
        for (int i = 0; i < count; ++i)
            rows[i] = group.data() + i * stride;
        const int read =
            static_cast<int>(jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count)));
        if (read <= 0) break;
        for (int i = 0; i < read; ++i)
            shrinker.AddRow(rows[i]);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

bool SphereJpegForData(std::string_view bytes, int width, int quality, std::string& out,
                       SphereKeeping& kept, std::string& why) {
    int w = 0, h = 0;
    if (!JpegPictureSize(bytes, w, h)) {
        RgbPicture none;
        return DecodePlainJpeg(bytes, none, why);  // for the decoder's own reason
    }
    if (w != 2 * h || h < SpherePicture::kMinHeight) {
        why = SizeText(w, h) + " is not an exact 2:1 full sphere";
        return false;
    }
    if (width != 0 && (width < 2 || width % 2 != 0)) {
        why = "a sphere's width must be even (" + std::to_string(width) + ")";
        return false;
    }
    const bool shrink = width != 0 && width < w;
    if (!shrink && w > SpherePicture::kMaxWidth) {
        why = SizeText(w, h) + " is larger than the viewer takes (a full sphere at most " +
              SizeText(SpherePicture::kMaxWidth, SpherePicture::kMaxHeight) +
              "); a \"sphere_width\" shrinks it";
        return false;
    }
    if (static_cast<long long>(w) * h > kMaxDecodedPixels) {
        why = "too large (" + SizeText(w, h) + ")";
        return false;
    }
    if (!shrink && ReadableAsItIs(bytes)) {
        if (!DecodesWhole(bytes, why)) return false;
        out.assign(bytes);
        kept = SphereKeeping::AsItIs;
        return true;
    }
    RgbPicture sphere;
    Allocate(sphere, shrink ? width : w, shrink ? width / 2 : h);
    if (!DecodesWhole(bytes, why) || !DecodeShrunk(bytes, sphere, why)) return false;
    if (!EncodePlainJpeg(sphere, quality, out)) {
        why = "cannot be compressed";
        return false;
    }
    kept = shrink ? SphereKeeping::Shrunk : SphereKeeping::Recompressed;
    return true;
}

}  // namespace tourview
