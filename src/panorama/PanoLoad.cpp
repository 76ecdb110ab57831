// Loading panoramas: set-up and tear-down of the engine, the foreground load, the load
// ahead on a worker, the growth of the buffers and the Retry/Cancel boxes.
//
// The worker writes only the fill buffer, the error code, the loaded size and the two
// ahead-loading indexes; the renderers read only the current buffer.
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "MessageBoxes.h"
#include "Panorama.h"
#include "Texts.h"

namespace tourview {

namespace {

constexpr int kPollMs = 10;
constexpr int kCancelWaitMs = 5000;
constexpr int kPreloadWaitMs = 8000;

std::string CutName(const std::string& name) {
    return name.size() < kNameCapacity ? name : name.substr(0, kNameCapacity - 1);
}

bool SameName(const std::string& a, const std::string& b) {
    return ::strncasecmp(a.c_str(), b.c_str(), kNameCapacity - 1) == 0;
}

std::string FormatPath(const char* pattern, const std::string& path) {
    std::string text = pattern;
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, path);
    return text;
}

}  // namespace

void PanoEngine::PanoInit(PanoWindow win, int /*width*/, int /*height*/) {
    if (!display) {
        if (displayFactory_) display = displayFactory_();
    }
    window = win;
    const std::uint64_t memory = services_ != nullptr ? services_->TotalPhysicalMemory() : 0;
    MemoryClass = memory > kMemoryClassTwoBytes ? 2 : 1;
    if (!dither) dither = std::make_unique<DitherTable>();
    if (!namesAllocated) {
        currentName.reserve(kNameCapacity);
        nextName.reserve(kNameCapacity);
        namesAllocated = true;
    }
}

void PanoEngine::PanoSetStartFile(const std::string& path) {
    if (!namesAllocated) {
        nextName.clear();
        namesAllocated = true;
    }
    currentName = CutName(path);
}

void PanoEngine::WaitWhile(const std::function<bool()>& busy, int limitMs) {
    for (int waited = 0; busy() && waited < limitMs; waited += kPollMs) {
        if (services_ != nullptr) {
            services_->ProcessPendingUiWork();
            services_->SleepMs(kPollMs);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        }
    }
}

void PanoEngine::PanoCancelPreload(bool wait) {
    if (!workerRunning.load()) return;
    cancel = true;
    PanoPreloadedIndex = -1;
    if (wait) WaitWhile([this] { return workerRunning.load(); }, kCancelWaitMs);
}

bool PanoEngine::GrowBuffers(int height) {
    buffers[0].Free();
    buffers[1].Free();
    rowsAllocated = 0;
    const int rows = height + PanoBuffer::kSpareRows;
    if (!buffers[0].Allocate(rows)) return false;
    if (MemoryClass == 2 && !buffers[1].Allocate(rows)) {
        buffers[0].Free();
        return false;
    }
    rowsAllocated = rows;
    rowPitch = PanoBuffer::kPitch;
    return true;
}

// Decodes the rows the source serves into level 0 of `picture` (allocated at the served
// size), then builds its pyramid; false when a row, the finish or the size failed, or the
// load was cancelled. The decoder serves rows on this thread while a second one packs them
// into the picture and averages its first level, so that on two cores a load costs little
// more than the decode itself.
bool PanoEngine::DecodeSphere(PanoRowSource& source, SpherePicture& picture) {
    const int width = source.ImageWidth();
    const int height = source.ImageHeight();
    bool ok = width == picture.Width() && height == picture.Height();
    constexpr int kRing = 32;  // rows decoded ahead of the packing
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(std::max(width, 0)) + 32;
    std::vector<std::uint8_t> ring(ok ? rowBytes * kRing : 0);
    // Rows decoded so far, with kFinished set once no more will come; rows packed so far.
    constexpr int kFinished = 1 << 30;
    std::atomic<int> decoded{0}, packed{0};
    std::thread packer([&] {
        for (int i = 0;; ++i) {
            int d = decoded.load(std::memory_order_acquire);
            while ((d & ~kFinished) <= i) {
                if ((d & kFinished) != 0) return;
                decoded.wait(d, std::memory_order_acquire);
                d = decoded.load(std::memory_order_acquire);
            }
            const std::uint8_t* rgb = ring.data() + rowBytes * (i % kRing);
            // The packer's dither draws cover a strip's row (4095 pixels); a sphere's longer
            // row is packed in pieces of that size, the draws running on from one to the next.
            for (int x = 0; x < width; x += PanoBuffer::kMaxWidth)
                PackRow(rgb + 3 * static_cast<std::size_t>(x), picture.Row(i) + x,
                        std::min(PanoBuffer::kMaxWidth, width - x), picture.Depth(),
                        dither.get());
            if ((i & 1) != 0 && picture.LevelCount() > 1) picture.AverageLevelRow(1, i / 2);
            packed.store(i + 1, std::memory_order_release);
            packed.notify_one();
        }
    });
    int i = 0;
    for (; ok && i < height && !cancel.load(); ++i) {
        for (int p = packed.load(std::memory_order_acquire); i - p >= kRing;
             p = packed.load(std::memory_order_acquire))
            packed.wait(p, std::memory_order_acquire);
        if (!source.ReadRow(ring.data() + rowBytes * (i % kRing))) {
            ok = false;
            break;
        }
        decoded.store(i + 1, std::memory_order_release);
        decoded.notify_one();
    }
    decoded.store(i | kFinished, std::memory_order_release);
    decoded.notify_one();
    packer.join();
    if (!source.End(ok && i == height)) ok = false;
    source.Close();
    ok = ok && i == height && !cancel.load();
    if (ok) picture.BuildPyramid(true);
    return ok;
}

namespace {

// The scale of a sphere's coarse first view: about 2048 wide, whole pixels on both axes.
int CoarseScale(int width, int height) {
    int scale = 1;
    while (scale < 8 && width / (2 * scale) >= 2048 && width % (2 * scale) == 0 &&
           height % (2 * scale) == 0)
        scale *= 2;
    return scale;
}

}  // namespace

// A sphere's load on the UI thread. Its full picture is made first, so a sphere that
// cannot be held is refused before anything is decoded. A large one is then decoded once
// at a fraction of its size for a first view, and the worker fills the full picture; a
// smaller one is decoded here whole. A failed load leaves no panorama, as for strips.
bool PanoEngine::LoadSphereRows(PanoRowSource& source, int width, int height) {
    sphereShown_ = false;
    sphereRefusal_.clear();
    detail_.reset();
    detailPending_ = false;
    loadedWidth = width;
    loadedHeight = height;
    if (!sphere_) sphere_ = std::make_unique<SpherePanorama>();
    for (SphereTable& t : sphere_->tables)
        t = SphereTable{};
    // The last sphere's memory passes to the new picture, which keeps it for the same size.
    auto full = std::make_unique<SpherePicture>();
    std::swap(*full, sphere_->picture);
    if (full->Allocate(width, height, screenDepth) != SphereError::None) {
        sphereRefusal_ = full->Message();
        source.End(false);
        source.Close();
        loadError = kPanoSphereRefused;
        return false;
    }
    // A large sphere's first view: an eighth of its size from the blocks' DC coefficients
    // where the file allows it (a small part of a full decode, on two threads), else the
    // decoder's own scaled decode.
    const bool large = width >= coarseFirstWidth && services_ != nullptr;
    const bool tryEighth = large && width % 8 == 0 && height % 8 == 0;
    int scale = large ? CoarseScale(width, height) : 1;
    bool coarse = false;
    if (tryEighth || scale > 1) {
        source.End(false);
        if (tryEighth) {
            services_->SeedKeyStream(nextName);
            if (source.BeginCoarse()) {
                coarse = source.ImageWidth() * 8 == width && source.ImageHeight() * 8 == height;
                if (coarse) {
                    scale = 8;
                } else {
                    source.End(false);
                }
            }
        }
        if (!coarse) {
            source.Close();
            services_->SeedKeyStream(nextName);
            coarse = scale > 1 && source.Open(nextName) && source.SetScale(scale) && source.Begin();
            if (!coarse) {
                // Not to be had scaled: the whole picture, here.
                source.SetScale(1);
                services_->SeedKeyStream(nextName);
                if (!source.Open(nextName) || !source.Begin()) {
                    full.reset();
                    loadError = kPanoNotRead;
                    return false;
                }
            }
        }
    }
    bool ok;
    if (coarse) {
        if (coarseSpare_) {
            std::swap(sphere_->picture, *coarseSpare_);
            coarseSpare_.reset();
        }
        ok = sphere_->picture.Allocate(width / scale, height / scale, screenDepth) ==
                 SphereError::None &&
             DecodeSphere(source, sphere_->picture);
        source.SetScale(1);
        if (ok) {
            detail_ = std::move(full);
            detailPending_ = true;
        }
    } else {
        ok = DecodeSphere(source, *full);
        if (ok) sphere_->picture = std::move(*full);
    }
    if (!ok) sphere_->picture.Free();
    loadError = ok ? kPanoLoadOk : kPanoNotRead;
    return ok;
}

// The full detail of the sphere on screen, decoded on the worker into detail_, which
// nothing else touches until the completion.
void PanoEngine::StartSphereDetail() {
    detailPending_ = false;
    if (services_ == nullptr || !detail_) return;
    services_->PausePictureLoading(true);
    services_->SeedKeyStream(currentName);
    const std::string name = currentName;
    cancel = false;
    const unsigned serial = ++workerSerial_;
    workerRunning = true;
    auto ok = std::make_shared<bool>(false);
    services_->StartWorker(
        [this, name, ok] {
            PanoRowSource& source = services_->Source();
            *ok = source.Open(name) && source.SetScale(1) && source.Begin() && source.IsSphere() &&
                  DecodeSphere(source, *detail_);
            workerRunning = false;
        },
        [this, serial, ok] {
            // A later load cancelled this one and made its own sphere.
            if (serial != workerSerial_.load()) return;
            FinishSphereDetail(*ok && !cancel.load());
        });
}

void PanoEngine::FinishSphereDetail(bool ok) {
    if (!foregroundLoad.load() && services_ != nullptr) services_->ResumePictureLoading();
    if (!detail_ || !sphere_) return;
    if (ok) {
        // The coarse picture goes, its memory kept for the next; the tables rebuild for the
        // full one's levels.
        std::swap(sphere_->picture, *detail_);
        coarseSpare_ = std::move(detail_);
        InvalidateViews(false);
        if (onSphereDetail) onSphereDetail();
        return;
    }
    if (cancel.load()) {
        detail_.reset();
        return;
    }
    // The coarse view stays while the user decides, as for any file that cannot be read.
    const MsgResult answer =
        ShowMessageBox(FormatPath(kPanoNotReadText, currentName), texts::kErrorCaption,
                       MsgButtons::RetryCancel, MsgIcon::Error);
    if (answer == MsgResult::Retry) {
        StartSphereDetail();
        return;
    }
    detail_.reset();
    if (services_ != nullptr) services_->EndProgram();
}

void PanoEngine::RunLoadSteps(bool onWorker) {
    sphereLoaded_ = false;
    const int fill = (MemoryClass == 2 && currentBuffer == 0) ? 1 : 0;
    fillBuffer = fill;
    const bool fromFile = fillColour == 0;
    PanoRowSource* source = nullptr;
    int width = kFillPanoWidth;
    int height = kFillPanoHeight;

    if (fromFile) {
        if (services_ == nullptr) {
            loadError = kPanoNotOpened;
            return;
        }
        source = &services_->Source();
        if (!source->Open(nextName)) {
            loadError = kPanoNotOpened;
            return;
        }
        if (!source->Begin()) {
            source->Close();
            loadError = kPanoNotRead;
            return;
        }
        width = source->ImageWidth();
        height = source->ImageHeight();
        if (source->IsSphere()) {
            sphereLoaded_ = true;
            if (onWorker) {
                // Never ahead: the one sphere may be on screen. The view loads it in the
                // foreground when it is shown.
                source->End(false);
                source->Close();
                PanoPreloadedIndex = -1;
                PanoPreloadingIndex = -1;
                loadError = kPanoLoadOk;
                return;
            }
            LoadSphereRows(*source, width, height);
            return;
        }
        int refused = kPanoLoadOk;
        if (width > PanoBuffer::kMaxWidth) {
            refused = kPanoTooWide;
        } else if (height > PanoBuffer::kMaxHeight) {
            refused = kPanoTooHigh;
        } else if (width < 1 || height < 1) {
            refused = kPanoNotRead;  // nothing a decoder should deliver
        }
        if (refused != kPanoLoadOk) {
            source->End(false);
            source->Close();
            loadError = refused;
            return;
        }
    }

    if (height >= rowsAllocated) {
        loadedHeight = height;
        loadedWidth = width;
        if (source != nullptr) {
            source->End(false);
            source->Close();
        }
        loadError = kPanoMustGrow;
        return;
    }

    PanoBuffer& buffer = buffers[fill];
    const int depth = screenDepth;
    bool ok = true;
    int i = 0;
    // Each row is decoded and packed in a small block that stays in the nearest cache, then
    // written to the buffer whole, past the caches: the buffer's lines are never read for
    // ownership, and the other buffer and the decoder's own state stay cached.
    std::vector<std::uint8_t> rgb(fromFile ? 3 * PanoBuffer::kPitch + 32 : 0);
    std::vector<PackedPixel> packed(PanoBuffer::kPitch);
    for (; i < height && !cancel.load(); ++i) {
        if (!fromFile) {
            PackedPixel* row = buffer.Row(i);
            const PackedPixel p = PackPixel(depth, static_cast<int>(fillColour >> 16) & 0xFF,
                                            static_cast<int>(fillColour >> 8) & 0xFF,
                                            static_cast<int>(fillColour) & 0xFF, nullptr);
            std::fill(row, row + width, p);
            buffer.RepeatRowStart(i, width);
        } else {
            if (!source->ReadRow(rgb.data())) {
                ok = false;
                break;
            }
            PackRowStreamed(rgb.data(), buffer.Row(i), width, depth, dither.get(), packed.data());
        }
    }
    const bool cancelled = cancel.load();
    if (source != nullptr) {
        if (!source->End(ok && i == height)) ok = false;
        source->Close();
    }
    loadedWidth = width;
    loadedHeight = height;
    ok = ok && i == height;
    loadError = ok && !cancelled ? kPanoLoadOk : kPanoNotRead;

    if (onWorker) {
        if (cancelled) {
            PanoPreloadedIndex = -1;
            PanoPreloadingIndex = -1;
        } else if (ok) {
            PanoPreloadedIndex = PanoPreloadingIndex.load();
            PanoPreloadingIndex = -1;
        }
    }
}

void PanoEngine::StartLoadWorker() {
    const unsigned serial = ++workerSerial_;
    workerRunning = true;
    services_->StartWorker(
        [this] {
            RunLoadSteps(true);
            workerRunning = false;
        },
        [this, serial] {
            // A completion from a worker that a later one replaced has nothing to finish.
            if (serial == workerSerial_.load()) PanoFinishLoad(true);
        });
}

void PanoEngine::RunLoadGrowing() {
    RunLoadSteps(false);
    if (loadError == kPanoMustGrow && !cancel.load()) {
        if (GrowBuffers(loadedHeight)) {
            if (services_ != nullptr) services_->SeedKeyStream(nextName);
            RunLoadSteps(false);
        }
    }
}

void PanoEngine::PanoFinishLoad(bool onWorker) {
    if (!cancel.load()) {
        if (loadError == kPanoMustGrow) {
            const bool grown = GrowBuffers(loadedHeight);
            if (grown && services_ != nullptr) services_->SeedKeyStream(nextName);
            if (grown && onWorker) {
                StartLoadWorker();
                return;
            }
            if (grown) RunLoadSteps(false);
        }
        while (loadError != kPanoLoadOk) {
            std::string text;
            if (loadError == kPanoSphereRefused) {
                text = FormatPath(kPanoSphereRefusedText, nextName);
                text.replace(text.rfind("%s"), 2, sphereRefusal_);
            } else {
                text = FormatPath(loadError == kPanoNotOpened ? kPanoCannotOpen : kPanoNotReadText,
                                  nextName);
            }
            const MsgResult answer =
                ShowMessageBox(text, texts::kErrorCaption, MsgButtons::RetryCancel, MsgIcon::Error);
            if (answer != MsgResult::Retry) {
                PanoCancelPreload(false);
                PanoPreloadingIndex = -1;
                if (services_ != nullptr) {
                    services_->ResumePictureLoading();
                    services_->EndProgram();
                }
                return;
            }
            if (services_ != nullptr) services_->SeedKeyStream(nextName);
            cancel = false;
            if (onWorker) {
                StartLoadWorker();
                return;
            }
            RunLoadGrowing();
        }
    }
    if (onWorker && !foregroundLoad.load() && services_ != nullptr) {
        services_->ResumePictureLoading();
    }
}

bool PanoEngine::PanoLoad(const char* path, std::uint32_t colour, int view) {
    bool showedCursor = false;
    std::string name = path != nullptr ? CutName(path) : currentName;
    if (colour == 0) {
        if (panoWidth > 0 && panoDepth == screenDepth && SameName(name, currentName)) return true;
        if (services_ != nullptr) {
            services_->ShowBusyCursor();
            showedCursor = true;
        }
        if (view != kNoView && view == PanoPreloadingIndex.load()) {
            WaitWhile([this, view] { return PanoPreloadingIndex.load() == view; }, kPreloadWaitMs);
        }
    }
    if (workerRunning.load()) PanoCancelPreload(true);

    bool ok = false;
    const bool takeOver = view != kNoView && view == PanoPreloadedIndex.load() && colour == 0;
    if (takeOver) {
        ok = loadError == kPanoLoadOk;
    } else {
        foregroundLoad = true;
        PanoCancelPreload(true);
        ++workerSerial_;  // a cancelled worker's late completion must not finish this load
        // The load writes the fill buffer: whatever waited there is gone.
        PanoPreloadedIndex = -1;
        if (services_ != nullptr) {
            services_->PausePictureLoading(true);
            if (colour == 0) services_->SeedKeyStream(name);
        }
        nextName = name;
        fillColour = colour;
        cancel = false;
        RunLoadSteps(false);
        PanoFinishLoad(false);
        ok = loadError == kPanoLoadOk && !cancel.load();
        foregroundLoad = false;
        if (services_ != nullptr) services_->ResumePictureLoading();
    }

    if (ok) {
        // A fill colour has no name: clearing it keeps a later load of the old name from
        // taking the fill for its file.
        currentName = colour == 0 ? name : std::string();
        panoDepth = screenDepth;
        PanoPreloadedIndex = -1;
        sphereShown_ = sphereLoaded_.load();
        if (!sphereShown_) {
            currentBuffer = fillBuffer.load();
            sphere_.reset();  // a strip now: the sphere's memory (up to 683 MB) goes
            coarseSpare_.reset();
        }
        if (loadedWidth != panoWidth || loadedHeight != panoHeight) {
            panoWidth = loadedWidth;
            panoHeight = loadedHeight;
            angles.Build(panoWidth);
        }
        PanoResetLimits(true);
        if (detailPending_) StartSphereDetail();
    } else {
        panoWidth = 0;
        panoHeight = 0;
        sphereShown_ = false;
        detail_.reset();
        detailPending_ = false;
    }
    if (showedCursor) services_->RestoreCursor();
    return ok;
}

void PanoEngine::PanoPreload(int view) {
    if (!engineStarted || foregroundLoad.load() || MemoryClass < 2 || services_ == nullptr) return;
    // The sphere on screen is still loading its detail: that worker comes first.
    if (detail_ && workerRunning.load()) return;
    if (view == PanoPreloadedIndex.load() || view == PanoPreloadingIndex.load()) return;
    PanoCancelPreload(true);
    services_->PausePictureLoading(true);
    const std::string path = services_->ViewPath(view);
    services_->SeedKeyStream(path);
    nextName = CutName(path);
    fillColour = 0;
    cancel = false;
    PanoPreloadedIndex = -1;
    PanoPreloadingIndex = view;
    StartLoadWorker();
}

void PanoEngine::PanoShutdown() {
    PanoCancelPreload(true);
    currentName.clear();
    currentName.shrink_to_fit();
    nextName.clear();
    nextName.shrink_to_fit();
    namesAllocated = false;
    qualityRecords.clear();
    qualityRecords.shrink_to_fit();
    display.reset();
    pool_.reset();
    buffers[0].Free();
    buffers[1].Free();
    sphere_.reset();
    detail_.reset();
    coarseSpare_.reset();
    sphereShown_ = false;
    rowsAllocated = 0;
    panoWidth = 0;
    panoHeight = 0;
    dither.reset();
    angles.Invalidate();
    for (PanoSizeState& s : sizes) {
        s.radius = RadiusTable{};
        s.table = ViewTable{};
        s.width = s.height = 0;
    }
}

}  // namespace tourview
