// The background open: one worker thread per open of a still picture or a panorama, whose
// completion is handed back to the UI thread. Also the few things the loaders' waits need
// from the UI side (processing pending UI work, the busy cursor), which the Qt application
// wires at start-up and which default to plain behaviour for tests and tools.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace tourview {

enum class OpenKind { Picture, Panorama };

// Set by the slideshow and the panorama viewer while they are visible: a worker started
// meanwhile runs at the lowest priority so that timed display keeps its pace.
extern std::atomic<bool> SlideshowVisible;
extern std::atomic<bool> PanoViewerVisible;
bool WorkerRunsLow();

// One open on its own thread. Not created directly: Start makes one; it is freed once its
// termination handler has run, or by JoinAll at shutdown. The live opens are listed on the
// UI thread, so a completion can tell whether its open still exists.
class TBackgdOpen {
  public:
    using Work = std::function<void()>;

    // Runs `execute` on a new thread (at the lowest priority when WorkerRunsLow()) and then
    // `terminate` on the UI thread, through PostToUiThread. If no thread can be had, the
    // open runs on the calling thread instead and its termination is still posted.
    static void Start(OpenKind kind, Work execute, Work terminate);
    // Opens of that kind started and not yet terminated.
    static int Outstanding(OpenKind kind);
    // Shutdown (UI thread): joins every worker of that kind and frees it, whether or not its
    // completion has been handed out; a completion not yet run is dropped, and one still
    // queued finds nothing when it comes. Callers cancel their loads first.
    static void JoinAll(OpenKind kind);

    const OpenKind Kind;

  private:
    TBackgdOpen(OpenKind kind, Work execute, Work terminate);
    void Execute(bool lowest);
    static void Complete(unsigned id);
    void Join();

    const unsigned id_;
    Work execute_;
    Work terminate_;
    std::thread thread_;
};

// The panorama engine's side of a background open, registered by the engine.
class PanoramaOpen {
  public:
    virtual ~PanoramaOpen() = default;
    // Starts loading the view's panorama ahead (UI thread).
    virtual void PanoPreload(int view) = 0;
    // The load steps, on the worker.
    virtual void RunPanoramaLoadSteps() = 0;
    // The completion, on the UI thread after the worker.
    virtual void PanoFinishLoad(bool onWorker) = 0;
};
void InstallPanoramaOpen(PanoramaOpen* engine);
PanoramaOpen* InstalledPanoramaOpen();
// Starts a worker running the engine's load steps; false when no engine is installed.
bool StartPanoramaOpen();

// Waits that poll another thread call this so that posted completions (and, in the
// program, window messages) are handled meanwhile. The Qt application installs a function
// that runs QCoreApplication::processEvents; by default it is RunPostedTasks.
using PendingUiWorkFn = void (*)();
PendingUiWorkFn SetPendingUiWorkProcessor(PendingUiWorkFn fn);  // nullptr: the default
void ProcessPendingUiWork();

// The hourglass while a picture is waited for. Both default to doing nothing.
using CursorFn = void (*)();
void SetBusyCursorHandlers(CursorFn show, CursorFn restore);
void ShowBusyCursor();
void RestoreCursor();

// Ends the process at once with the given exit code (a wait that finds the program
// closing). Defaults to std::_Exit; tests replace it.
using EndProcessFn = void (*)(int exitCode);
EndProcessFn SetEndProcessHandler(EndProcessFn fn);  // nullptr: the default
void EndProcessNow(int exitCode);

}  // namespace tourview
