#include "Jpegc.h"

#include <csetjmp>

// libjpeg's headers expect <cstdio> first.
#include <jerror.h>
#include <jpeglib.h>

namespace tourview {

namespace {

constexpr std::size_t kRefillBytes = 4096;

// The error manager with the recovery point that the replaced error exit jumps back to.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf recovery;
};

// The standard file source, except that every refill unscrambles what it read.
struct ScrambledSource {
    jpeg_source_mgr pub;
    std::FILE* file;
    KeyRegister* keys;
    RunScrambler scrambler;
    bool startOfFile;
    JOCTET buffer[kRefillBytes];
};

[[noreturn]] void ReturnToRecoveryPoint(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->recovery, 1);
}

// Called as often as libjpeg likes to report progress; while the whole of a multi-scan
// file is absorbed that is once per row of blocks, so a flood of scans stops here.
void LimitScans(j_common_ptr cinfo) {
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kJpegMaxScans) {
        ReturnToRecoveryPoint(cinfo);
    }
}

void InitSource(j_decompress_ptr cinfo) {
    reinterpret_cast<ScrambledSource*>(cinfo->src)->startOfFile = true;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<ScrambledSource*>(cinfo->src);
    std::size_t count = std::fread(src->buffer, 1, kRefillBytes, src->file);
    if (count == 0) {
        // A read that fails (a disc taken out) is an error the user may retry; only the end
        // of the file gets the lenient treatment.
        if (std::ferror(src->file)) ERREXIT(cinfo, JERR_FILE_READ);
        if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // A premature end is a warning; an end-of-image marker (not scrambled, and not
        // drawing on the key stream) lets the decoder finish what it has.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        count = 2;
    } else {
        src->scrambler.Apply(*src->keys, src->buffer, count);
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = count;
    src->startOfFile = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    // Skipped bytes are read and unscrambled like any others: the key stream runs in file
    // order.
    jpeg_source_mgr* src = cinfo->src;
    if (count <= 0) return;
    while (count > static_cast<long>(src->bytes_in_buffer)) {
        count -= static_cast<long>(src->bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<std::size_t>(count);
}

void TermSource(j_decompress_ptr) {}

}  // namespace

// Plain data only: libjpeg's errors longjmp through the functions that use it.
struct JpegReader::State {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    ScrambledSource source;
    jpeg_progress_mgr progress;
    bool created;
    bool started;
    bool failed;
    bool sphere;
};

namespace {

// The functions below hold a recovery point each. Nothing in their frames has a
// destructor, so the jump back from libjpeg skips no clean-up.

bool BeginGuarded(JpegReader::State* s, std::FILE* file, KeyRegister* keys, RowOrder order,
                  bool panorama, int scale) {
    s->cinfo.err = jpeg_std_error(&s->err.pub);
    s->err.pub.error_exit = ReturnToRecoveryPoint;
    if (setjmp(s->err.recovery) != 0) {
        jpeg_destroy_decompress(&s->cinfo);
        s->created = false;
        s->started = false;
        return false;
    }
    jpeg_create_decompress(&s->cinfo);
    s->created = true;
    s->cinfo.mem->max_memory_to_use = kJpegMaxMemory;
    s->progress.progress_monitor = LimitScans;
    s->cinfo.progress = &s->progress;

    ScrambledSource& src = s->source;
    src.pub.init_source = InitSource;
    src.pub.fill_input_buffer = FillInputBuffer;
    src.pub.skip_input_data = SkipInputData;
    src.pub.resync_to_restart = jpeg_resync_to_restart;
    src.pub.term_source = TermSource;
    src.pub.bytes_in_buffer = 0;
    src.pub.next_input_byte = nullptr;
    src.file = file;
    src.keys = keys;
    src.scrambler.Attach(*keys);
    src.startOfFile = true;
    s->cinfo.src = &src.pub;

    jpeg_read_header(&s->cinfo, TRUE);
    const std::int64_t w = s->cinfo.image_width;
    const std::int64_t h = s->cinfo.image_height;
    const bool sphere = panorama && w == 2 * h && h >= kJpegMinSphereHeight;
    if (!sphere && (w > kJpegMaxSide || h > kJpegMaxSide || w * h > kJpegMaxPixels)) {
        ReturnToRecoveryPoint(reinterpret_cast<j_common_ptr>(&s->cinfo));
    }
    if (scale != 1 && !sphere) ReturnToRecoveryPoint(reinterpret_cast<j_common_ptr>(&s->cinfo));
    // The decoder's own scaling: a large sphere's coarse first view at its speed.
    s->cinfo.scale_num = 1;
    s->cinfo.scale_denom = static_cast<unsigned>(scale);
    // RGB is the default for colour files; asking for it (or for its blue-first form)
    // turns greyscale into colour and makes libjpeg refuse what it cannot convert, so a
    // row is always 3 bytes a pixel.
    s->cinfo.out_color_space = order == RowOrder::BlueGreenRed ? JCS_EXT_BGR : JCS_RGB;
    jpeg_start_decompress(&s->cinfo);
    if (s->cinfo.output_components != 3) {
        ReturnToRecoveryPoint(reinterpret_cast<j_common_ptr>(&s->cinfo));
    }
    s->started = true;
    s->sphere = sphere;
    return true;
}

bool ReadRowGuarded(JpegReader::State* s, std::uint8_t* row) {
    if (setjmp(s->err.recovery) != 0) {
        s->failed = true;
        return false;
    }
    JSAMPROW rows[1] = {row};
    return jpeg_read_scanlines(&s->cinfo, rows, 1) == 1;
}

bool FinishGuarded(JpegReader::State* s) {
    if (setjmp(s->err.recovery) != 0) return false;
    jpeg_finish_decompress(&s->cinfo);
    return true;
}

}  // namespace

JpegReader::JpegReader() : state_(std::make_unique<State>()) {}

JpegReader::~JpegReader() {
    if (state_->created) jpeg_destroy_decompress(&state_->cinfo);
}

bool JpegReader::Begin(std::FILE* file, KeyRegister& keys, RowOrder order) {
    if (state_->created) End(false);
    state_->created = false;
    state_->started = false;
    state_->failed = false;
    state_->sphere = false;
    if (file == nullptr) return false;
    return BeginGuarded(state_.get(), file, &keys, order, false, 1);
}

bool JpegReader::BeginPanorama(std::FILE* file, KeyRegister& keys, int scale) {
    if (state_->created) End(false);
    state_->created = false;
    state_->started = false;
    state_->failed = false;
    state_->sphere = false;
    if (file == nullptr || (scale != 1 && scale != 2 && scale != 4 && scale != 8)) return false;
    return BeginGuarded(state_.get(), file, &keys, RowOrder::RedGreenBlue, true, scale);
}

bool JpegReader::IsSphere() const {
    return state_->started && state_->sphere;
}

int JpegReader::ImageWidth() const {
    return state_->started ? static_cast<int>(state_->cinfo.output_width) : 0;
}

int JpegReader::ImageHeight() const {
    return state_->started ? static_cast<int>(state_->cinfo.output_height) : 0;
}

bool JpegReader::ReadRow(std::uint8_t* row) {
    State* s = state_.get();
    if (!s->started || s->failed) return false;
    if (s->cinfo.output_scanline >= s->cinfo.output_height) return false;
    return ReadRowGuarded(s, row);
}

bool JpegReader::End(bool allRowsRead) {
    State* s = state_.get();
    if (!s->created) return false;
    bool result = allRowsRead;
    if (allRowsRead) result = s->started && !s->failed && FinishGuarded(s);
    jpeg_destroy_decompress(&s->cinfo);
    s->created = false;
    s->started = false;
    s->sphere = false;
    return result;
}

JpegReader& TheJpegReader() {
    static JpegReader reader;
    return reader;
}

bool JpegBegin(std::FILE* file) {
    return TheJpegReader().Begin(file, NameKeyStream);
}
bool JpegBeginPanorama(std::FILE* file, int scale) {
    return TheJpegReader().BeginPanorama(file, NameKeyStream, scale);
}
bool JpegIsSphere() {
    return TheJpegReader().IsSphere();
}
int JpegImageWidth() {
    return TheJpegReader().ImageWidth();
}
int JpegImageHeight() {
    return TheJpegReader().ImageHeight();
}
bool JpegReadRow(std::uint8_t* row) {
    return TheJpegReader().ReadRow(row);
}
bool JpegEnd(bool allRowsRead) {
    return TheJpegReader().End(allRowsRead);
}

}  // namespace tourview
