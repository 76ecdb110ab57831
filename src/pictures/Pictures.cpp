#include "Pictures.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "MessageBoxes.h"
#include "PictureTexts.h"
#include "Startup.h"
#include "Texts.h"

namespace tourview {

namespace {

PictureCache* installedCache = nullptr;

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Names

std::string PicturePathFromCode(std::string_view code) {
    return PictureNameFromCode(code);
}

std::string PicturePath(const PlaceTable& table, int view) {
    return PicturePathFromCode(table.View(view).PictureCode());
}

std::string DataFilePath(std::string_view relativeName) {
    return Shell().PictureRoot + std::string(relativeName);
}

// ---------------------------------------------------------------------------------------
// Decoding

int DecodePictureStream(std::FILE* file, Bitmap& bitmap, const std::atomic<bool>& cancel,
                        JpegReader& reader, KeyRegister& keys) {
    if (cancel.load()) return kPictureOk;
    if (!reader.Begin(file, keys, RowOrder::BlueGreenRed)) return kPictureRejected;
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    // The rows are decoded straight into the bitmap, so a picture of another size (or a
    // bitmap of another depth) is refused rather than clipped.
    if (reader.ImageWidth() != width || reader.ImageHeight() != height ||
        bitmap.BitsPerPixel() != 24) {
        reader.End(false);
        return kPictureRejected;
    }
    int code = kPictureOk;
    int rowsRead = 0;
    for (int y = 0; y < height && !cancel.load(std::memory_order_relaxed); ++y) {
        // Rows arrive blue first, ready for the bitmap: no second pass over the pixels.
        if (!reader.ReadRow(bitmap.Row(y))) {
            code = kPictureRowFailed;
            break;
        }
        ++rowsRead;
    }
    const bool finished = reader.End(rowsRead == height);
    if (!finished && !cancel.load() && code == kPictureOk) code = kPictureFinishFailed;
    return code;
}

int DecodePictureFile(const char* path, Bitmap& bitmap, const std::atomic<bool>& cancel) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return kPictureNotOpened;
    const int code = DecodePictureStream(file, bitmap, cancel);
    std::fclose(file);
    return code;
}

// ---------------------------------------------------------------------------------------
// Enlarging

namespace {

// Source bytes and weights of each destination column.
struct ColumnMap {
    std::vector<int> offset;            // byte offset of the left source pixel
    std::vector<std::uint16_t> weight;  // of the right source pixel, 0..255
};

// One source row blended across: a·(255 − fx) + fx·a' for every byte of the first DW − 1
// destination pixels, kept unshifted (at most 65025) for the vertical blend. `out` has
// room for one pixel more than it receives.
void BlendAcross(const std::uint8_t* src, int srcBytes, const ColumnMap& map, int columns,
                 std::uint16_t* out) {
    int x = 0;
#if defined(__SSE2__)
    // Eight source bytes a pixel: the pair a, a' and two spare bytes. The products fit in
    // 16 bits because the two weights add up to 255.
    const __m128i zero = _mm_setzero_si128();
    for (; x < columns; ++x) {
        const int at = map.offset[static_cast<std::size_t>(x)];
        if (at + 8 > srcBytes) break;  // the last pixels of the row: no bytes to spare
        const int fx = map.weight[static_cast<std::size_t>(x)];
        const int gx = 255 - fx;
        std::uint64_t pair;
        std::memcpy(&pair, src + at, sizeof pair);
        const __m128i bytes =
            _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(pair)), zero);
        const __m128i weights = _mm_setr_epi16(
            static_cast<short>(gx), static_cast<short>(gx), static_cast<short>(gx),
            static_cast<short>(fx), static_cast<short>(fx), static_cast<short>(fx), 0, 0);
        const __m128i products = _mm_mullo_epi16(bytes, weights);
        const __m128i sums = _mm_add_epi16(products, _mm_srli_si128(products, 6));
        // Lanes 0..2 are the pixel; lane 3 is overwritten by the next one.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x * 3), sums);
    }
#else
    (void)srcBytes;
#endif
    for (; x < columns; ++x) {
        const std::uint8_t* p = src + map.offset[static_cast<std::size_t>(x)];
        const unsigned fx = map.weight[static_cast<std::size_t>(x)];
        const unsigned gx = 255 - fx;
        std::uint16_t* o = out + x * 3;
        o[0] = static_cast<std::uint16_t>(p[0] * gx + p[3] * fx);
        o[1] = static_cast<std::uint16_t>(p[1] * gx + p[4] * fx);
        o[2] = static_cast<std::uint16_t>(p[2] * gx + p[5] * fx);
    }
}

// Two rows blended across, blended down: (top·(255 − fy) + bottom·fy) >> 16.
void BlendDown(const std::uint16_t* top, const std::uint16_t* bottom, unsigned fy, int count,
               std::uint8_t* out) {
    const unsigned gy = 255 - fy;
    int i = 0;
#if defined(__SSE2__)
    // The 32-bit sum's top half, from 16-bit halves: the high products plus the carry out
    // of the low ones.
    const __m128i wTop = _mm_set1_epi16(static_cast<short>(gy));
    const __m128i wBottom = _mm_set1_epi16(static_cast<short>(fy));
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    auto blend8 = [&](int at) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + at));
        const __m128i lowT = _mm_mullo_epi16(t, wTop);
        const __m128i lowSum = _mm_add_epi16(lowT, _mm_mullo_epi16(b, wBottom));
        const __m128i high = _mm_add_epi16(_mm_mulhi_epu16(t, wTop), _mm_mulhi_epu16(b, wBottom));
        // carry: lowSum < lowT, unsigned
        const __m128i carry =
            _mm_cmplt_epi16(_mm_xor_si128(lowSum, bias), _mm_xor_si128(lowT, bias));
        return _mm_sub_epi16(high, carry);
    };
    for (; i + 16 <= count; i += 16) {
        const __m128i packed = _mm_packus_epi16(blend8(i), blend8(i + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
    }
#endif
    for (; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>((top[i] * gy + bottom[i] * fy) >> 16);
    }
}

void ShiftDown(const std::uint16_t* row, int count, std::uint8_t* out) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16) {
        const __m128i a =
            _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)), 8);
        const __m128i b =
            _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i + 8)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(row[i] >> 8);
}

}  // namespace

bool ResamplePicture(Bitmap* destination, const Bitmap* source) {
    if (destination == nullptr || source == nullptr || source->BitsPerPixel() != 24) return false;
    const int w = source->Width();
    const int h = source->Height();
    const int dw = destination->Width();
    const int dh = destination->Height();
    if (w - 1 >= dw - 1 && h - 1 >= dh - 1) {
        try {
            *destination = *source;
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    if (w < 2 || h < 1 || dw < 2 || dh < 2) return false;
    if (!destination->SetBitsPerPixel(24)) return false;

    const int columns = dw - 1;  // the last destination pixel has its own rule
    ColumnMap map;
    map.offset.resize(static_cast<std::size_t>(columns));
    map.weight.resize(static_cast<std::size_t>(columns));
    for (int x = 0; x < columns; ++x) {
        const std::int64_t t = std::int64_t{w - 1} * x * 256 / (dw - 1);
        map.offset[static_cast<std::size_t>(x)] = static_cast<int>(t >> 8) * 3;
        map.weight[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(t & 255);
    }
    // The source pixel just right of the one mapped for the second-last column.
    const int lastOffset = map.offset[static_cast<std::size_t>(columns - 1)] + 3;
    const int bytes = columns * 3;

    // Blended-across rows are kept for the two source rows last used: consecutive
    // destination rows mostly share them.
    std::vector<std::uint16_t> across[2] = {std::vector<std::uint16_t>(std::size_t(bytes) + 4),
                                            std::vector<std::uint16_t>(std::size_t(bytes) + 4)};
    int acrossRow[2] = {-1, -1};
    auto rowAcross = [&](int s, int keep) -> const std::uint16_t* {
        for (int i = 0; i < 2; ++i) {
            if (acrossRow[i] == s) return across[i].data();
        }
        const int slot = acrossRow[0] == keep ? 1 : 0;
        BlendAcross(source->Row(s), w * 3, map, columns, across[slot].data());
        acrossRow[slot] = s;
        return across[slot].data();
    };

    for (int y = 0; y < dh; ++y) {
        const std::int64_t u = std::int64_t{y} * (h - 1) * 256 / (dh - 1);
        const int s = static_cast<int>(u >> 8);
        const unsigned fy = static_cast<unsigned>(u & 255);
        std::uint8_t* out = destination->Row(y);
        const std::uint8_t* a = source->Row(s) + lastOffset;
        if (fy != 0) {
            const std::uint16_t* top = rowAcross(s, -1);
            const std::uint16_t* bottom = rowAcross(s + 1, s);
            BlendDown(top, bottom, fy, bytes, out);
            const std::uint8_t* b = source->Row(s + 1) + lastOffset;
            for (int k = 0; k < 3; ++k) {
                out[bytes + k] = static_cast<std::uint8_t>((a[k] * (255 - fy) + b[k] * fy) >> 8);
            }
        } else {
            ShiftDown(rowAcross(s, -1), bytes, out);
            for (int k = 0; k < 3; ++k)
                out[bytes + k] = a[k];
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// The cache

struct PictureCache::WorkerResult {
    int code = kPictureOk;
};

PictureCache::PictureCache(const PlaceTable& table) : table_(table) {}

PictureCache::~PictureCache() {
    FreePictureCache();
}

void PictureCache::InitPictureCache() {
    if (initialised) return;
    for (Bitmap& b : bitmaps)
        b.SetFormat(0, 0, 24);
    bitmapView = {-1, -1};
    LoadingPictureIndex = -1;
    fillBitmap = 1;
    shownBitmap = -1;
    path.clear();
    initialised = true;
}

void PictureCache::FreePictureCache() {
    CancelPictureLoad(true);
    for (Bitmap& b : bitmaps)
        b.Release();
    bitmapView = {-1, -1};
    path.clear();
    path.shrink_to_fit();
    initialised = false;
    ++loadSerial_;
    // No picture worker outlives the cache, whatever the UI queue still holds.
    TBackgdOpen::JoinAll(OpenKind::Picture);
}

void PictureCache::PrefetchPicture(int view) {
    if (view < 0 || view >= static_cast<int>(table_.views.size())) return;
    const ViewRecord& record = table_.View(view);
    const int width = record.IsPortrait() ? kPortraitWidth : kLandscapeWidth;
    const int height = record.IsPortrait() ? kPortraitHeight : kLandscapeHeight;

    InitPictureCache();
    if (Holds(view)) return;
    if (record.IsPanorama()) {
        if (PanoramaOpen* engine = InstalledPanoramaOpen()) engine->PanoPreload(view);
        return;
    }
    // One decoder, one worker: a load still running for another view is abandoned first.
    while (!paused && LoadingPictureIndex.load() != -1)
        CancelPictureLoad(true);
    if (Holds(view)) return;

    cancel = false;
    if (paused) {
        deferredView = view;
        return;
    }
    const int target = shownBitmap != -1 ? 1 - shownBitmap : 1 - fillBitmap;
    fillBitmap = target;
    bitmapView[static_cast<std::size_t>(target)] = view;
    LoadingPictureIndex = view;
    // A bitmap that cannot be had stays empty; the load then fails with a box.
    bitmaps[static_cast<std::size_t>(target)].SetFormat(width, height, 24);

    path = DataFilePath(PicturePath(table_, view));
    SeedKeyStream(FileNameOfPath(path));
    StartBackgroundOpen(OpenKind::Picture);
}

Bitmap* PictureCache::GetPicture(int view) {
    if (view < 0 || view >= static_cast<int>(table_.views.size())) return nullptr;
    if (table_.View(view).IsPanorama()) return nullptr;
    ShowBusyCursor();
    InitPictureCache();
    for (;;) {
        if (Shell().Quitting) {
            RestoreCursor();
            EndProcessNow(0);
            return nullptr;
        }
        // A picture already held needs no wait, not even for a paused panorama read-ahead.
        if (Holds(view) && LoadingPictureIndex.load() != view) {
            if (bitmapView[0] == view) {
                shownBitmap = 0;
                break;
            }
            if (bitmapView[1] == view) {
                shownBitmap = 1;
                break;
            }
        }
        if (!Holds(view)) PrefetchPicture(view);
        if (paused) {
            // The view is deferred; the panorama load's completion resumes us.
            ProcessPendingUiWork();
            SleepMs(10);
            continue;
        }
        if (LoadingPictureIndex.load() == view) {
            if (errorCode.load() != kPictureOk) {
                // The worker has failed: its completion shows the box.
                ProcessPendingUiWork();
                SleepMs(10);
            } else {
                SleepMs(30);
            }
            continue;
        }
        if (bitmapView[0] == view) {
            shownBitmap = 0;
        } else if (bitmapView[1] == view) {
            shownBitmap = 1;
        } else {
            continue;  // the load was abandoned meanwhile: ask again
        }
        break;
    }
    RestoreCursor();
    return &bitmaps[static_cast<std::size_t>(shownBitmap)];
}

void PictureCache::CancelPictureLoad(bool wait) {
    if (LoadingPictureIndex.load() == -1) return;
    // A second cancel of the same load must not flip the fill bitmap back again.
    if (!cancel.exchange(true)) {
        bitmapView[static_cast<std::size_t>(fillBitmap)] = -1;
        fillBitmap = 1 - fillBitmap;
    }
    if (!wait) return;
    while (LoadingPictureIndex.load() != -1) {
        if (endedSerial_.load() == loadSerial_) {
            // The worker has ended with a failure and will touch nothing again; its
            // completion would only forget the load, so forget it now.
            LoadingPictureIndex = -1;
            ++loadSerial_;
            break;
        }
        SleepMs(10);
    }
}

void PictureCache::PausePictureLoading(bool wait) {
    if (!paused) {
        deferredView = LoadingPictureIndex.load();
        paused = true;
    }
    CancelPictureLoad(wait);
}

bool PictureCache::ResumePictureLoading() {
    if (!paused) return false;
    paused = false;
    if (deferredView != -1) {
        const int view = deferredView;
        deferredView = -1;
        PrefetchPicture(view);
    }
    return true;
}

void PictureCache::StartBackgroundOpen(OpenKind kind) {
    switch (kind) {
        case OpenKind::Picture:
            StartPictureOpen();
            return;
        case OpenKind::Panorama:
            StartPanoramaOpen();
            return;
    }
}

void PictureCache::StartPictureOpen() {
    errorCode = kPictureOk;
    const unsigned serial = ++loadSerial_;
    auto result = std::make_shared<WorkerResult>();
    TBackgdOpen::Start(
        OpenKind::Picture,
        [this, serial, result, file = path,
         target = &bitmaps[static_cast<std::size_t>(fillBitmap)]] {
            const int code = DecodePictureFile(file.c_str(), *target, cancel);
            result->code = code;
            errorCode = code;
            // A failed load stays "loading" until its box has been answered.
            if (code == kPictureOk || cancel.load()) LoadingPictureIndex = -1;
            endedSerial_ = serial;  // the worker's last word on shared state
        },
        [this, serial, result] { PictureCompletion(serial, result->code); });
}

void PictureCache::PictureCompletion(unsigned serial, int code) {
    if (serial != loadSerial_) return;
    if (cancel.load()) {
        LoadingPictureIndex = -1;
        return;
    }
    if (code == kPictureOk) return;
    const MsgResult answer =
        ShowMessageBox(code == kPictureNotOpened ? texts::kPictureNotFound : texts::kPictureNotRead,
                       texts::kErrorCaption, MsgButtons::RetryCancel, MsgIcon::Error);
    if (answer != MsgResult::Retry) {
        CancelPictureLoad(false);
        LoadingPictureIndex = -1;
        Shell().Shutdown();
        return;
    }
    // The box is modal: the load may have been cancelled while it was up.
    if (serial != loadSerial_) return;
    if (cancel.load()) {
        LoadingPictureIndex = -1;
        return;
    }
    SeedKeyStream(FileNameOfPath(path));
    StartPictureOpen();
}

PictureCache* InstalledPictureCache() {
    return installedCache;
}

void InstallPictureCache(PictureCache* cache) {
    installedCache = cache;
}

}  // namespace tourview
