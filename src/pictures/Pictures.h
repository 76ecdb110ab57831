// Still pictures: a view's file name, decoding a scrambled JPEG file into a 24-bit bitmap,
// the bilinear enlarger that fits a picture to a larger picture area, and the picture
// cache that reads the next picture ahead on a worker thread.
//
// The cache holds two bitmaps: one on show, the other filled in the background with the
// picture the explore screen or the slideshow asks for next. Panorama loads pause it,
// because both use the one JPEG decoder. Load failures become Retry/Cancel boxes on the
// UI thread; Cancel ends the program through the shell's shutdown.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "Bitmap.h"
#include "Datatables.h"
#include "Jpegc.h"
#include "TwOpenThread.h"

namespace tourview {

inline constexpr int kLandscapeWidth = 768;
inline constexpr int kLandscapeHeight = 512;
inline constexpr int kPortraitWidth = 400;
inline constexpr int kPortraitHeight = 600;

// Error codes of a still-picture load.
enum PictureError : int {
    kPictureOk = 0,         // loaded, or cancelled
    kPictureNotOpened = 1,  // the file could not be opened
    kPictureRejected = 2,   // header or start rejected, or not the bitmap's size
    kPictureRowFailed = 3,  // a row failed to decode
    kPictureFinishFailed = 4,
};

// "A/AB/P012.JPG" for the picture code AB12.
std::string PicturePathFromCode(std::string_view code);
std::string PicturePath(const PlaceTable& table, int view);
inline std::string PicturePath(int view) {
    return PicturePath(ThePlaceTable(), view);
}
// The picture folder (the data folder) followed by the relative name.
std::string DataFilePath(std::string_view relativeName);

// Decodes the open file (already positioned at its start; the key stream already seeded)
// into `bitmap`, whose size and 24 bits the caller has set. The JPEG must have exactly
// the bitmap's size. Returns a PictureError; a cancel stops at the next row with 0.
int DecodePictureStream(std::FILE* file, Bitmap& bitmap, const std::atomic<bool>& cancel,
                        JpegReader& reader = TheJpegReader(), KeyRegister& keys = NameKeyStream);
int DecodePictureFile(const char* path, Bitmap& bitmap, const std::atomic<bool>& cancel);

// Enlarges `source` into `destination` (which keeps its size), or makes `destination` a
// copy of a source at least as large. False, with `destination` untouched, when a bitmap
// is missing, the source is not 24-bit, or a size leaves nothing to interpolate between
// (an enlargement from a source 1 pixel wide, or to a destination under 2 pixels).
bool ResamplePicture(Bitmap* destination, const Bitmap* source);

class PictureCache {
  public:
    explicit PictureCache(const PlaceTable& table);
    ~PictureCache();
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    void InitPictureCache();
    void FreePictureCache();
    void PrefetchPicture(int view);
    // The bitmap holding the view's picture, once its load has finished; valid until the
    // next load into it. nullptr for a view that is not a still picture, or when the
    // program is closing.
    Bitmap* GetPicture(int view);
    void CancelPictureLoad(bool wait);
    void PausePictureLoading(bool wait);
    bool ResumePictureLoading();
    void StartBackgroundOpen(OpenKind kind);

    bool Holds(int view) const { return bitmapView[0] == view || bitmapView[1] == view; }

    // The state as the screens and the tests see it. Only LoadingPictureIndex, the cancel
    // flag and the error code are shared with the worker.
    std::array<Bitmap, 2> bitmaps;
    std::array<int, 2> bitmapView{-1, -1};  // view held or being received
    std::atomic<int> LoadingPictureIndex{-1};
    int fillBitmap = 1;    // the bitmap the current or last load writes
    int shownBitmap = -1;  // last handed out by GetPicture
    bool paused = false;
    int deferredView = -1;  // asked for while paused
    std::atomic<bool> cancel{false};
    std::atomic<int> errorCode{kPictureOk};
    std::string path;  // of the current load
    bool initialised = false;

  private:
    struct WorkerResult;
    void StartPictureOpen();
    void PictureCompletion(unsigned serial, int code);

    const PlaceTable& table_;
    unsigned loadSerial_ = 0;               // names the current load; older completions are stale
    std::atomic<unsigned> endedSerial_{0};  // of the last worker to finish its body
};

// The process-wide cache: the installed one, else one over ThePlaceTable().
PictureCache* InstalledPictureCache();
void InstallPictureCache(PictureCache* cache);
inline PictureCache& ThePictureCache() {
    if (PictureCache* cache = InstalledPictureCache()) return *cache;
    static PictureCache* program = new PictureCache(ThePlaceTable());
    return *program;
}

inline void InitPictureCache() {
    ThePictureCache().InitPictureCache();
}
inline void FreePictureCache() {
    ThePictureCache().FreePictureCache();
}
inline void PrefetchPicture(int view) {
    ThePictureCache().PrefetchPicture(view);
}
inline Bitmap* GetPicture(int view) {
    return ThePictureCache().GetPicture(view);
}
inline int LoadingPictureIndex() {
    return ThePictureCache().LoadingPictureIndex.load();
}
inline void CancelPictureLoad(bool wait) {
    ThePictureCache().CancelPictureLoad(wait);
}
inline void PausePictureLoading(bool wait) {
    ThePictureCache().PausePictureLoading(wait);
}
inline bool ResumePictureLoading() {
    return ThePictureCache().ResumePictureLoading();
}
inline void StartBackgroundOpen(OpenKind kind) {
    ThePictureCache().StartBackgroundOpen(kind);
}

}  // namespace tourview
