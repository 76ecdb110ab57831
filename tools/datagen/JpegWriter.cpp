#include "JpegWriter.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

// jpeglib.h expects size_t and FILE to be declared first.
#include <jpeglib.h>

namespace tourview::datagen {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf recovery;
};

void OnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->recovery, 1);
}

void Quiet(j_common_ptr, int) {}

}  // namespace

bool EncodeJpeg(const std::vector<std::uint8_t>& rgb, int width, int height, int quality,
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
        JSAMPROW row =
            const_cast<JSAMPROW>(rgb.data() + static_cast<std::size_t>(cinfo.next_scanline) *
                                                  static_cast<std::size_t>(width) * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    out.assign(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return true;
}

}  // namespace tourview::datagen
