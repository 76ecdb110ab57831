// The panorama engine: loading panoramas into pre-formatted pixel buffers (with a second
// buffer filled ahead on a worker), the view state with its projection tables, and
// rendering through the quality ladder into the display's surfaces.
//
// Plain C++: the display, the decoder, the picture cache's pause protocol, the worker and
// the shutdown reach the engine through the small interfaces below, which the program
// wires at start-up and tests replace. The timing test that picks qualities and the
// viewer window build on this unit.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PanoDisplay.h"
#include "PanoPixels.h"
#include "PanoQuality.h"
#include "RenderPool.h"
#include "SpanRenderers.h"
#include "SphereRenderers.h"
#include "ViewTables.h"

namespace tourview {

enum RenderSize : int { FullSize = 0, SpinSize = 1, TiltSize = 2 };
inline constexpr int kRenderSizes = 3;

// Load error codes.
enum PanoLoadError : int {
    kPanoLoadOk = 0,
    kPanoNotOpened = 1,
    kPanoNotRead = 2,  // header, start or a row rejected; or cancelled
    kPanoTooWide = 3,
    kPanoTooHigh = 5,
    kPanoMustGrow = 6,       // no box: the buffers grow and the load runs again
    kPanoSphereRefused = 7,  // a full sphere too large to hold, or its memory refused
};

inline constexpr char kPanoCannotOpen[] =
    "Cannot open file %s - connect/switch on network or insert DVD/CD, then retry";
inline constexpr char kPanoNotReadText[] =
    "File %s not read - connect/switch on network or insert DVD/CD, then retry";
// A sphere that cannot be held: retrying the network or the disc would not help, so the
// box says what is wrong (the sphere's own refusal names the size and the limit).
inline constexpr char kPanoSphereRefusedText[] = "File %s not read - %s";

inline constexpr int kFillPanoWidth = 3880;
inline constexpr int kFillPanoHeight = 1125;
inline constexpr int kNameCapacity = 1024;  // names are cut to 1023 characters
inline constexpr int kNoView = -99;
inline constexpr std::uint64_t kMemoryClassTwoBytes = 104'857'600;
inline constexpr int kStartFieldOfView = 6000;
inline constexpr int kWideFieldOfView = 5400;  // 90 % on wide screens

// The viewer's opening field of view.
constexpr int PanoDefaultFieldOfView(bool wideScreen) {
    return wideScreen ? kWideFieldOfView : kStartFieldOfView;
}

// A panorama file as rows of 8-bit RGB. The program's source unscrambles data files and
// decodes them with the one JPEG decoder; tools may read plain files.
class PanoRowSource {
  public:
    virtual ~PanoRowSource() = default;
    virtual bool Open(const std::string& path) = 0;  // false: not opened
    virtual bool Begin() = 0;                        // false: the decoder refused it
    virtual int ImageWidth() const = 0;
    virtual int ImageHeight() const = 0;
    virtual bool ReadRow(std::uint8_t* rgb) = 0;  // 3 x width bytes
    // Releases the decoder, finishing first when all rows were read; false when finishing
    // failed.
    virtual bool End(bool allRowsRead) = 0;
    virtual void Close() = 0;
    // After Begin: the picture is a whole sphere (2:1) to be kept as one rather than a
    // strip. Sources that make every picture a strip keep the default.
    virtual bool IsSphere() const { return false; }
    // Before Begin: decode the next picture at 1 / denominator of its size (a power of two
    // up to 8), as the decoder's scaled output; false when the source cannot.
    virtual bool SetScale(int denominator) { return denominator == 1; }
    // In place of Begin, on the open file of a sphere: its picture at an eighth of its size
    // (one pixel per 8x8 block, from the blocks' DC coefficients alone), whose rows ReadRow
    // then serves at ImageWidth x ImageHeight until End. False when the source or the
    // picture's form does not allow it; the file stays open.
    virtual bool BeginCoarse() { return false; }
};

// Everything the loader needs from the rest of the program.
class PanoLoadServices {
  public:
    virtual ~PanoLoadServices() = default;
    virtual std::uint64_t TotalPhysicalMemory() = 0;
    virtual PanoRowSource& Source() = 0;
    // Seeds the key stream from the file name of `path` (the part after the last '/').
    virtual void SeedKeyStream(const std::string& path) = 0;
    virtual void PausePictureLoading(bool wait) = 0;
    virtual bool ResumePictureLoading() = 0;
    // The full path of a view's panorama file.
    virtual std::string ViewPath(int view) = 0;
    // Runs `work` on a worker thread, then `done` on the UI thread.
    virtual void StartWorker(std::function<void()> work, std::function<void()> done) = 0;
    // One pass of UI work during a wait (posted completions, window messages).
    virtual void ProcessPendingUiWork() = 0;
    virtual void SleepMs(int ms) = 0;
    virtual void ShowBusyCursor() {}
    virtual void RestoreCursor() {}
    // Ends the program through the orderly exit.
    virtual void EndProgram() = 0;
};

// A bitmap that PanoRenderToBitmap draws into; the program's is a toolkit image.
class PanoBitmap {
  public:
    virtual ~PanoBitmap() = default;
    // Makes it width x height at 2 (5-6-5), 3 (blue, green, red) or 4 bytes per pixel.
    virtual bool SetFormat(int width, int height, int bytes) = 0;
    virtual std::uint8_t* Row(int i) = 0;
    virtual std::unique_ptr<PanoBitmap> NewBitmap() const = 0;
    // White text in the viewer's font at `points`, on a transparent background.
    virtual void TextExtent(const std::string& text, int points, int& width, int& height) = 0;
    virtual void DrawText(int x, int y, const std::string& text, int points) = 0;
    // Stretches `source` onto the whole of this bitmap.
    virtual void StretchFrom(PanoBitmap& source) = 0;
};

// The mark stamped on copied and printed views.
inline constexpr char kDefaultViewMarkText[] = "Rondavue panorama (c) 2002 Tarnwick Software Ltd";

struct PanoSizeState {
    int width = 0;
    int height = 0;
    RadiusTable radius;
    ViewTable table;
};

// The engine's state; one instance serves the program (Pano()), tests make their own.
class PanoEngine {
  public:
    PanoEngine();
    ~PanoEngine();
    PanoEngine(const PanoEngine&) = delete;
    PanoEngine& operator=(const PanoEngine&) = delete;

    // Wiring. Without services the engine can render but not load files (fill colours
    // still load).
    void SetServices(PanoLoadServices* services) { services_ = services; }
    PanoLoadServices* Services() const { return services_; }
    using DisplayFactory = std::function<std::unique_ptr<PanoDisplay>()>;
    void SetDisplayFactory(DisplayFactory factory) { displayFactory_ = std::move(factory); }
    void SetQualityServices(PanoQualityServices* services) { quality_ = services; }
    PanoQualityServices* QualityServices() const { return quality_; }
    // Called whenever TiltLimitState changes.
    std::function<void(int state)> onTiltLimitState;

    // ---- set-up and loading ----
    void PanoInit(PanoWindow window, int width, int height);
    void PanoSetStartFile(const std::string& path);
    // path nullptr: reload the current name. fillColour 0xRRGGBB, 0 reads the file.
    bool PanoLoad(const char* path, std::uint32_t fillColour = 0, int view = kNoView);
    void PanoPreload(int view);
    void PanoCancelPreload(bool wait);
    void PanoFinishLoad(bool onWorker);
    void PanoShutdown();
    // The load steps, as the worker runs them.
    void RunLoadSteps(bool onWorker);
    // The current panorama is a whole sphere (SphereView()), not a strip in the buffers.
    bool IsSphere() const { return sphereShown_; }
    const SpherePanorama& SphereView() const { return *sphere_; }
    // A sphere's picture is held in memory.
    bool SphereLoaded() const { return sphere_ && sphere_->picture.Allocated(); }
    // Why the last sphere was refused (kPanoSphereRefused), naming its size and the limit.
    const std::string& SphereRefusal() const { return sphereRefusal_; }
    // A sphere at least this wide is shown first at an eighth of its size from its blocks'
    // DC coefficients (or, for a file that decoder leaves alone, from the full decoder's
    // scaled decode), while its full detail loads on a worker. Either reads every coded
    // block, at a fifth of a full decode's cost or more: an 8K sphere's full decode is a
    // short wait, which a coarse view first would lengthen by that much.
    int coarseFirstWidth = 10000;
    // The full detail of a sphere shown coarse first is still loading.
    bool SphereDetailLoading() const { return detail_ != nullptr; }
    // Called on the UI thread when a sphere's full detail has replaced its coarse picture.
    std::function<void()> onSphereDetail;

    // ---- view ----
    int PanoTurn(int angle, bool toNearest);
    bool PanoTilt(int angle, bool force);
    void PanoCentreHeading();
    bool PanoCentreTilt();
    bool PanoZoomBy(int numerator, int denominator);
    bool PanoSetZoom(int fieldOfView);
    // Sets the field of view without the current panorama's limits (the viewer's default
    // before the next panorama): that panorama's limits apply when it loads, or at the
    // next frame of the current one.
    void PanoSetFieldOfView(int fieldOfView);
    int ZoomLimitState() const;
    bool PanoResetLimits(bool newPanorama);
    bool PanoSetupDisplay(PanoWindow window, int width, int height, bool test);
    void PanoClientSize(int& width, int& height) const {
        width = clientWidth;
        height = clientHeight;
    }
    // Builders of a size's tables, each making what it depends on first.
    void BuildRows(int size);
    void BuildColumns(int size);

    // ---- rendering ----
    // The ladder for the screen depth, with the vector levels disabled when the processor
    // has no vector unit.
    void ChooseQualityLadder(int depth, bool vectorUnit);
    const QualityLadder& Ladder() const;
    bool LadderChosen() const { return ladderBytes_ != 0; }
    bool PanoRender(int size, bool noPresent);
    bool PanoPresent(int size);
    bool PanoRenderToBitmap(PanoBitmap& bitmap, int width, int height);

    // ---- quality test ----
    // The test (named file, or none), then the display for real use.
    bool PanoStart(PanoWindow window, int width, int height);
    void PanoSelectQuality(PanoWindow window, int width, int height, const char* testFile);
    // The record's text for the current depth and this size, else the stored one; false
    // (and "not used") when neither exists.
    bool QualityText(std::string& text, int width, int height);
    bool PanoSetStepMode(bool on);
    void PanoWindowMoved();
    const QualityRecord* FindQualityRecord(int depth, int width, int height) const;

    // ---- state ----
    // Buffers and the panorama in them.
    PanoBuffer buffers[2];
    int rowsAllocated = 0;
    int rowPitch = PanoBuffer::kPitch;
    int panoWidth = 0;  // W; 0 when no panorama is loaded
    int panoHeight = 0;
    int currentBuffer = 0;
    std::atomic<int> fillBuffer{0};
    std::string currentName;
    std::string nextName;
    bool namesAllocated = false;
    int panoDepth = 0;     // screen depth the current panorama was packed for
    int screenDepth = 32;  // the screen's depth now, set by the viewer
    std::uint32_t fillColour = 0;
    std::atomic<int> loadError{kPanoLoadOk};
    std::atomic<int> loadedWidth{0};
    std::atomic<int> loadedHeight{0};
    std::atomic<int> PanoPreloadingIndex{-1};
    std::atomic<int> PanoPreloadedIndex{-1};
    std::atomic<bool> cancel{false};
    std::atomic<bool> foregroundLoad{false};
    std::atomic<bool> workerRunning{false};
    std::unique_ptr<PanoDisplay> display;
    PanoWindow window = nullptr;
    int MemoryClass = 0;
    std::unique_ptr<DitherTable> dither;
    bool engineStarted = false;

    // View state.
    int Heading = 0;                      // sixteenth columns, a multiple of 8
    int Tilt = 0;                         // sixteenth rows
    int FieldOfView = kStartFieldOfView;  // hundredths of a degree
    int FovMin = 0;
    int FovMax = 0;
    int TiltMin = 0;
    int TiltMax = 0;
    int TiltLimitState = 0;
    int reportedTiltLimitState = -1;
    int clientWidth = 0;
    int clientHeight = 0;
    double focal = 0;  // F, sixteenth pixels of the window
    AngleTable angles;
    PanoSizeState sizes[kRenderSizes];

    // Quality.
    int StillQuality = 7;
    int SpinQuality = 5;
    int TiltQuality = 2;
    int lastRenderedSize = -1;
    VectorIsa isa = BestVectorIsa();
    // Threads that draw a large frame (RenderPool); 0 picks one per core.
    void SetRenderThreads(int threads) {
        renderThreads_ = threads;
        pool_.reset();
    }
    bool StepMode = false;
    bool SpinAllowed = true;
    bool MmxPresent = true;
    int RefreshInterval = 0;  // ms between refreshes, 0 when not believable
    int SpinBudget = 30;      // D
    int RefreshBudget = 18;   // E
    int lastTestWidth = -1;   // the last completed test's key
    int lastTestHeight = -1;
    int lastTestDepth = -1;
    QualityRecord lastTest;  // the timings of the last test
    std::vector<QualityRecord> qualityRecords;
    std::string ViewMarkText = kDefaultViewMarkText;

  private:
    // The sphere's view in its own units, from Heading, Tilt and FieldOfView.
    void SyncSphereView();
    bool ResetSphereLimits(bool newPanorama);
    bool ApplyLimits(bool newPanorama);
    bool LoadSphereRows(PanoRowSource& source, int width, int height);
    bool DecodeSphere(PanoRowSource& source, SpherePicture& picture);
    void StartSphereDetail();
    void FinishSphereDetail(bool ok);
    template <class Renderer, class Job>
    void Draw(Renderer render, const Job& job);
    bool RunSphereRenderer(int bytes, int filter, std::uint8_t* const* rows, int width, int height,
                           int size);
    void InvalidateViews(bool radius);
    void RecomputeTiltLimitState();
    ViewGeometry Geometry() const;
    bool RunRenderer(int bytes, int filter, std::uint8_t* const* rows, int width, int height,
                     int size);
    void RunLoadGrowing();
    bool GrowBuffers(int height);
    void StartLoadWorker();
    void WaitWhile(const std::function<bool()>& busy, int limitMs);

    enum class TimingPhase { System, Video, Tilt };
    int TimeLevel(int k, TimingPhase phase, int a, int b, int& factor);
    int MeasureRefresh();

    PanoLoadServices* services_ = nullptr;
    PanoQualityServices* quality_ = nullptr;
    DisplayFactory displayFactory_;
    QualityLadder ladders_[3];
    int ladderBytes_ = 0;  // 0: no ladder chosen yet
    std::atomic<unsigned> workerSerial_{0};
    int renderThreads_ = 0;
    std::unique_ptr<RenderPool> pool_;      // made at the first frame large enough to share
    std::vector<std::uint8_t*> frameRows_;  // PanoRender's surface rows, kept between frames
    // One sphere at a time: a second would double memory that may reach 800 MB, so a
    // sphere loads in the foreground over the one shown and is never loaded ahead. Its
    // view follows Heading, Tilt and FieldOfView in the strip's units (a 2:1 picture's
    // rows and columns span the same angle).
    std::unique_ptr<SpherePanorama> sphere_;
    bool sphereShown_ = false;
    // A sphere shown coarse first: its full picture, which only the detail worker writes
    // until its completion swaps it in on the UI thread; and whether the load just made
    // needs that worker.
    std::unique_ptr<SpherePicture> detail_;
    // The last coarse picture's memory, for the next coarse view of the same size: fresh
    // pages cost more to fault in than the eighth-size decode itself.
    std::unique_ptr<SpherePicture> coarseSpare_;
    bool detailPending_ = false;
    std::atomic<bool> sphereLoaded_{false};  // the last load filled a sphere
    std::string sphereRefusal_;
};

// The program's engine: the installed one, else a process-wide instance.
PanoEngine& Pano();
void InstallPanoEngine(PanoEngine* engine);

// Converts hundredths of a degree to sixteenth columns of a panorama W wide.
constexpr int HundredthsToSixteenths(int a, int panoWidth) {
    return static_cast<int>(static_cast<std::int64_t>(a) * panoWidth * 16 / 36000);
}

}  // namespace tourview
