/*
 * Serves the rows of an ordinary JPEG to the engine and tells beforehand whether one can be shown.
 * Open reads the whole file into bytes_, Begin or BeginCoarse picks where rows come from, ReadRow
 * hands them out top to bottom and End closes that pass. Rows have three origins: the coarse
 * decoder (fromCoarse_), a strip built in memory (fromStrip_) or libjpeg running over bytes_.
 * Check can run ahead of Open and leave its bytes and coarse decode behind for the same path,
 * marked by checkedCoarse_.
 */
#include "PlainPanoSource.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "Files.h"
#include "PanoPixels.h"
#include "SpherePicture.h"

namespace tourview {

// Lives on the heap, so the address put in client_data stays good between calls. live is true
// while cinfo holds libjpeg memory that End has to destroy.
struct PlainPanoSource::State {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    std::jmp_buf recover{};
    bool live = false;
};

namespace {

// The engine's box tells the user; the decoder's own text would only repeat it.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    // libjpeg requires that its error exit never returns, so control jumps to the setjmp most
    // recently armed in recover.
    auto* state = static_cast<PlainPanoSource::State*>(cinfo->client_data);
    std::longjmp(state->recover, 1);
}

}  // namespace

PlainPanoSource::PlainPanoSource() : state_(std::make_unique<State>()) {}

// End comes first: a running decoder still reads from bytes_, and its memory is freed only by
// jpeg_destroy_decompress, not by deleting State.
PlainPanoSource::~PlainPanoSource() {
    End(false);
    Close();
}

bool PlainPanoSource::Open(const std::string& path) {
    if (checkedCoarse_ && path == checkedPath_) {  // the bytes the check read
        open_ = true;
        return true;
    }
    // Cleared before Close, which would otherwise keep the bytes of the checked file.
    checkedCoarse_ = false;
    Close();
    if (ReadWholeFile(path, bytes_) != FileRead::Ok) return false;
    open_ = true;
    return true;
}

// Takes 1, 2, 4 or 8, the last three only while spheres are kept. The value is read at the next
// Begin and stays set for later ones.
bool PlainPanoSource::SetScale(int denominator) {
    if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8) return false;
    if (denominator != 1 && !keepSpheres_) return false;
    scale_ = denominator;
    return true;
}

bool PlainPanoSource::Begin() {
    if (!open_) return false;
    int width = 0, height = 0;
    sphere_ = false;
    if (!JpegPictureSize(bytes_, width, height)) return false;
    const bool keepWhole = keepSpheres_ && width == 2 * height;
    // A scaled pass is refused for any picture that is not an exact 2:1 sphere being kept whole.
    if (scale_ != 1 && !keepWhole) return false;
    // A kept sphere takes the strip's path, since both are decoded row by row by libjpeg.
    switch (keepWhole ? PanoramaForm::Strip : PanoramaFormOf(width, height)) {
        case PanoramaForm::Equirectangular:
            // The whole file contents are compared, not the path, so the strip is rebuilt exactly
            // when the bytes differ.
            if (stripFrom_ != bytes_) {
                std::string why;
                // Emptied before the conversion, so that a failed one cannot leave old bytes
                // vouching for a strip that no longer belongs to them.
                stripFrom_.clear();
                if (!PanoramaJpegToStrip(bytes_, strip_, why)) {
                    strip_ = RgbPicture{};
                    return false;
                }
                stripFrom_ = bytes_;
            }
            fromStrip_ = true;
            nextRow_ = 0;
            return true;
        case PanoramaForm::Strip:
            break;
        case PanoramaForm::Unsuitable:
            return false;
    }
    State& s = *state_;
    s.cinfo.err = jpeg_std_error(&s.err);
    s.err.error_exit = ErrorExit;
    s.cinfo.client_data = &s;
    // An error in any libjpeg call below comes back here with a nonzero value, and Begin fails
    // with the decoder destroyed.
    if (setjmp(s.recover) != 0) {
        jpeg_destroy_decompress(&s.cinfo);
        s.live = false;
        return false;
    }
    jpeg_create_decompress(&s.cinfo);
    s.live = true;
    jpeg_mem_src(&s.cinfo, reinterpret_cast<const unsigned char*>(bytes_.data()),
                 static_cast<unsigned long>(bytes_.size()));
    jpeg_read_header(&s.cinfo, TRUE);
    s.cinfo.out_color_space = JCS_RGB;
    // The decoder's own scaling: a coarse first view of a large sphere at its speed.
    s.cinfo.scale_num = 1;
    // At 8, a sphere of 8192 x 4096 comes out as 1024 x 512, and ImageWidth and ImageHeight report
    // that smaller size.
    s.cinfo.scale_denom = static_cast<unsigned>(scale_);
    jpeg_start_decompress(&s.cinfo);
    // Set only once the decoder has started; a jump out of the calls above leaves it false.
    sphere_ = keepWhole;
    return true;
}

bool PlainPanoSource::BeginCoarse() {
    int width = 0, height = 0;
    if (!open_ || !keepSpheres_ || !JpegPictureSize(bytes_, width, height) || width != 2 * height)
        return false;
    // The check's decode is handed over once. With the flag down, a later call decodes again and
    // Close may drop the bytes.
    if (checkedCoarse_) {
        checkedCoarse_ = false;
        fromCoarse_ = true;
        return true;
    }
    if (!coarse_.Decode(reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()))
        return false;
    fromCoarse_ = true;
    return true;
}

// Meaningful only after a successful Begin or BeginCoarse, as the size belongs to whichever origin
// that call chose.
int PlainPanoSource::ImageWidth() const {
    if (fromCoarse_) return coarse_.Width();
    return fromStrip_ ? strip_.width : static_cast<int>(state_->cinfo.output_width);
}
int PlainPanoSource::ImageHeight() const {
    if (fromCoarse_) return coarse_.Height();
    return fromStrip_ ? strip_.height : static_cast<int>(state_->cinfo.output_height);
}

// For strip and libjpeg rows, rgb must have room for ImageWidth() x 3 bytes. False means no row
// was delivered, whether past the last one or on a decoding error.
bool PlainPanoSource::ReadRow(std::uint8_t* rgb) {
    if (fromCoarse_) return coarse_.ReadRow(rgb);
    if (fromStrip_) {
        if (nextRow_ >= strip_.height) return false;
        const std::size_t stride = static_cast<std::size_t>(strip_.width) * 3;
        std::memcpy(rgb, strip_.rgb.data() + static_cast<std::size_t>(nextRow_++) * stride, stride);
        return true;
    }
    State& s = *state_;
    if (!s.live || s.cinfo.output_scanline >= s.cinfo.output_height) return false;
    // Armed anew on every call: the jump target set in Begin died when Begin returned, and jumping
    // to it would be undefined.
    if (setjmp(s.recover) != 0) return false;
    JSAMPROW row = rgb;
    return jpeg_read_scanlines(&s.cinfo, &row, 1) == 1;
}

namespace {

// Needs a jump target of its own for the same reason as ReadRow. libjpeg treats finishing with
// rows unread as an error, so End calls this only when the caller says all were read.
bool Finish(PlainPanoSource::State& s) {
    if (setjmp(s.recover) != 0) return false;
    jpeg_finish_decompress(&s.cinfo);
    return true;
}

}  // namespace

// True only for a pass read to its end without error. With no pass running it returns false and
// changes nothing, which the destructor and Check rely on.
bool PlainPanoSource::End(bool allRowsRead) {
    if (fromCoarse_) {
        fromCoarse_ = false;
        return coarse_.FinishRows(allRowsRead);
    }
    if (fromStrip_) {
        fromStrip_ = false;
        return allRowsRead && nextRow_ == strip_.height;
    }
    State& s = *state_;
    if (!s.live) return false;
    const bool finished = allRowsRead && Finish(s);
    jpeg_destroy_decompress(&s.cinfo);
    s.live = false;
    // Still set here, the flag means no first view took the check's decode. An unfinished pass
    // keeps it for another try.
    if (finished && checkedCoarse_) {
        // A sphere too small for a coarse first view was read whole.
        checkedCoarse_ = false;
        coarse_.Release();
    }
    return finished;
}

void PlainPanoSource::Close() {
    if (fromCoarse_) End(false);
    // Bytes that belong to a waiting coarse decode outlive Close, because the next Open of that
    // path uses them instead of reading the file.
    if (!checkedCoarse_) bytes_.clear();
    open_ = false;
}

namespace {

// base has to stay the first member: the handlers get a jpeg_error_mgr pointer and cast it back to
// the whole struct.
struct CheckErrors {
    jpeg_error_mgr base;
    std::jmp_buf recover;
    char message[JMSG_LENGTH_MAX];
    bool endedEarly = false;
};

[[noreturn]] void CheckErrorExit(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<CheckErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->recover, 1);
}

// The decoder carries on over missing data with grey rows and only warns; that warning is
// the sign of a file cut short.
void CheckMessage(j_common_ptr cinfo, int level) {
    auto* e = reinterpret_cast<CheckErrors*>(cinfo->err);
    // libjpeg passes a negative level for warnings and zero or more for trace messages.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) e->endedEarly = true;
}

std::string Size(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

std::string PlainPanoramaProblem(const std::string& path, bool keepSpheres) {
    PlainPanoSource source;
    source.SetKeepSpheres(keepSpheres);
    return source.Check(path);
}

// Goes from cheap to costly: reading, the size, the shape and limits, and only then a decode. An
// empty string means the picture can be shown.
std::string PlainPanoSource::Check(const std::string& path) {
    End(false);
    checkedCoarse_ = false;
    Close();
    // Into the source's own buffer, whose room serves the next picture again.
    errno = 0;
    switch (ReadWholeFile(path, bytes_)) {
        case FileRead::Ok:
            break;
        case FileRead::Missing:
            return "no such file";
        case FileRead::Unreadable:
            // errno was zeroed before the read, so if it is still 0 the text falls back to EIO
            // instead of reporting success.
            return std::string("cannot be read (") + std::strerror(errno != 0 ? errno : EIO) + ")";
    }
    int width = 0, height = 0;
    if (!JpegPictureSize(bytes_, width, height)) return "not a JPEG picture";
    if (keepSpheres_ && width == 2 * height && width > SpherePicture::kMaxWidth)
        return Size(width, height) + " is larger than the viewer takes (a full sphere at most " +
               Size(SpherePicture::kMaxWidth, SpherePicture::kMaxHeight) + ")";
    switch (PanoramaFormOf(width, height)) {
        case PanoramaForm::Equirectangular:
            break;
        case PanoramaForm::Strip:
            if (width > PanoBuffer::kMaxWidth || height > PanoBuffer::kMaxHeight)
                return Size(width, height) + " is larger than the viewer takes (a strip at most " +
                       Size(PanoBuffer::kMaxWidth, PanoBuffer::kMaxHeight) + ")";
            break;
        case PanoramaForm::Unsuitable:
            return Size(width, height) +
                   " is neither a 2:1 360-degree picture nor a strip at least 2.5 times as wide "
                   "as high";
    }
    // A sphere the coarse decoder takes is checked by it: every block is decoded, on two
    // threads, and a file cut short or damaged is refused. Its picture is the first view.
    if (keepSpheres_ && width == 2 * height && width % 8 == 0 && height % 8 == 0 &&
        coarse_.Decode(reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size())) {
        // Only this path leaves something for Open; after the libjpeg check below, Open reads the
        // file again.
        checkedPath_ = path;
        checkedCoarse_ = true;
        return {};
    }
    jpeg_decompress_struct cinfo{};
    CheckErrors errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = CheckErrorExit;
    errors.base.emit_message = CheckMessage;
    if (setjmp(errors.recover) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return std::string("damaged JPEG data (") + errors.message + ")";
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes_.data()),
                 static_cast<unsigned long>(bytes_.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    // A sphere the coarse decoder leaves (progressive and the like) may be 16384 wide: an
    // eighth-size decode still reads every coded block (so damage and a short file show) at
    // a fraction of the cost of a full one.
    if (keepSpheres_ && width == 2 * height) {
        cinfo.scale_num = 1;
        cinfo.scale_denom = 8;
    }
    jpeg_start_decompress(&cinfo);
    // output_width is known only after jpeg_start_decompress and includes the scaling: 16384 wide
    // at an eighth gives 2048 pixels, a row of 6144 bytes.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(cinfo.output_width) * 3);
    while (cinfo.output_scanline < cinfo.output_height && !errors.endedEarly) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
    }
    // Destroyed without jpeg_finish_decompress, which would raise an error when the loop stopped
    // early.
    jpeg_destroy_decompress(&cinfo);
    if (errors.endedEarly) return "cut short: the file ends before the picture does";
    return {};
}

}  // namespace tourview
