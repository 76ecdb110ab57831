/*
 * Decodes a JPEG held in memory into RGB rows through libjpeg, one row per call. Open loads and
 * converts the bytes, Begin starts a decoder over them, ReadRow draws rows from it, and End tears
 * it down but keeps the bytes, so Begin can run again until Close drops them. A fatal libjpeg
 * error in Begin, ReadRow or Finish jumps back to that function's setjmp, which makes it return
 * false.
 */
#include "PlainJpegSource.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "Files.h"
#include "PanoConvert.h"

namespace tourview::tool {

struct PlainJpegSource::State {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    std::jmp_buf recover{};
    bool live = false;
};

namespace {

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    // libjpeg's standard handler would exit the process. The jump must land in a function that is
    // still running, which is why each one sets recover anew.
    auto* state = static_cast<PlainJpegSource::State*>(cinfo->client_data);
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(state->recover, 1);
}

}  // namespace

PlainJpegSource::PlainJpegSource() : state_(std::make_unique<State>()) {}

PlainJpegSource::~PlainJpegSource() {
    End(false);
    Close();
}

bool PlainJpegSource::Open(const std::string& path) {
    Close();
    if (ReadWholeFile(path, bytes_) != FileRead::Ok) return false;
    // A camera's whole sphere is shown as the viewer shows it: made into a strip first.
    ConvertSphereJpeg(bytes_);
    open_ = true;
    return true;
}

bool PlainJpegSource::Begin() {
    if (!open_) return false;
    State& s = *state_;
    s.cinfo.err = jpeg_std_error(&s.err);
    s.err.error_exit = ErrorExit;
    s.cinfo.client_data = &s;
    if (setjmp(s.recover) != 0) {
        jpeg_destroy_decompress(&s.cinfo);
        s.live = false;
        return false;
    }
    jpeg_create_decompress(&s.cinfo);
    s.live = true;
    // libjpeg reads straight from bytes_ without copying, so the string must stay unchanged until
    // End.
    jpeg_mem_src(&s.cinfo, reinterpret_cast<const unsigned char*>(bytes_.data()),
                 static_cast<unsigned long>(bytes_.size()));
    jpeg_read_header(&s.cinfo, TRUE);
    s.cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&s.cinfo);
    return true;
}

int PlainJpegSource::ImageWidth() const {
    return static_cast<int>(state_->cinfo.output_width);
}
int PlainJpegSource::ImageHeight() const {
    return static_cast<int>(state_->cinfo.output_height);
}

bool PlainJpegSource::ReadRow(std::uint8_t* rgb) {
    State& s = *state_;
    if (!s.live || s.cinfo.output_scanline >= s.cinfo.output_height) return false;
    if (setjmp(s.recover) != 0) return false;
    JSAMPROW row = rgb;
    return jpeg_read_scanlines(&s.cinfo, &row, 1) == 1;
}

namespace {

bool Finish(PlainJpegSource::State& s) {
    if (setjmp(s.recover) != 0) return false;
    jpeg_finish_decompress(&s.cinfo);
    return true;
}

}  // namespace

bool PlainJpegSource::End(bool allRowsRead) {
    State& s = *state_;
    if (!s.live) return false;
    // libjpeg raises an error when asked to finish with rows unread, so an early stop goes
    // straight to destroy and End returns false.
    const bool finished = allRowsRead && Finish(s);
    jpeg_destroy_decompress(&s.cinfo);
    s.live = false;
    return finished;
}

void PlainJpegSource::Close() {
    bytes_.clear();
    open_ = false;
}

}  // namespace tourview::tool
