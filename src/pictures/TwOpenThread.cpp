/*
 * Runs slow opens on worker threads and brings each completion back to the UI thread. Start lists
 * an open and launches its thread; the worker does the work and posts the open's id; Complete
 * looks that id up, joins and frees the open, then runs its termination. Posting an id instead of
 * a pointer lets JoinAll free opens whose completions are still queued. The list has no lock, so
 * Start, Complete and JoinAll must stay on the UI thread.
 */
#include "TwOpenThread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <vector>

#include "Clock.h"

namespace tourview {

std::atomic<bool> SlideshowVisible{false};
std::atomic<bool> PanoViewerVisible{false};

namespace {

// Indexed by Slot: raised in Start, lowered in Complete or JoinAll. Atomic, so Outstanding may be
// asked from another thread.
std::atomic<int> outstanding[2];
std::atomic<PanoramaOpen*> panoramaOpen{nullptr};
std::atomic<PendingUiWorkFn> pendingUiWork{nullptr};
std::atomic<CursorFn> showCursor{nullptr};
std::atomic<CursorFn> restoreCursor{nullptr};
std::atomic<EndProcessFn> endProcess{nullptr};

constexpr int kLowestNice = 19;

int Slot(OpenKind kind) {
    return kind == OpenKind::Picture ? 0 : 1;
}

void DefaultEndProcess(int exitCode) {
    std::_Exit(exitCode);
}

}  // namespace

bool WorkerRunsLow() {
    return SlideshowVisible.load() || PanoViewerVisible.load();
}

namespace {

// The opens started and not yet freed; touched on the UI thread only.
std::vector<std::unique_ptr<TBackgdOpen>>& LiveOpens() {
    static std::vector<std::unique_ptr<TBackgdOpen>> live;
    return live;
}
unsigned nextOpenId = 0;

}  // namespace

TBackgdOpen::TBackgdOpen(OpenKind kind, Work execute, Work terminate)
    : Kind(kind),
      id_(++nextOpenId),
      execute_(std::move(execute)),
      terminate_(std::move(terminate)) {}

void TBackgdOpen::Start(OpenKind kind, Work execute, Work terminate) {
    // Listed before the thread exists. When the vector grows only the unique_ptrs move, so the raw
    // pointer given to the thread stays valid.
    LiveOpens().push_back(std::unique_ptr<TBackgdOpen>(
        new TBackgdOpen(kind, std::move(execute), std::move(terminate))));
    TBackgdOpen* open = LiveOpens().back().get();
    outstanding[Slot(kind)].fetch_add(1);
    // Sampled once per open: a viewer shown later does not slow a worker already running.
    const bool lowest = WorkerRunsLow();
    try {
        open->thread_ = std::thread([open, lowest] { open->Execute(lowest); });
    } catch (const std::system_error&) {
        // False keeps the calling thread's priority; lowering it here would slow the UI thread for
        // good.
        open->Execute(false);
    }
}

int TBackgdOpen::Outstanding(OpenKind kind) {
    return outstanding[Slot(kind)].load();
}

void TBackgdOpen::Execute(bool lowest) {
    // Nice values are per thread on Linux; the worker starts at its creator's.
    if (lowest) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kLowestNice);
    execute_();
    PostToUiThread([id = id_] { Complete(id); });
}

void TBackgdOpen::Join() {
    // An open that ran inline in Start has no thread to join.
    if (thread_.joinable()) thread_.join();
}

void TBackgdOpen::Complete(unsigned id) {
    auto& live = LiveOpens();
    const auto it =
        std::find_if(live.begin(), live.end(),
                     [id](const std::unique_ptr<TBackgdOpen>& o) { return o->id_ == id; });
    if (it == live.end()) return;  // freed at shutdown
    std::unique_ptr<TBackgdOpen> open = std::move(*it);
    live.erase(it);
    // The thread has posted this as its last act, so the join is short.
    open->Join();
    // Moved out because the open is freed before its termination runs. By then the count is
    // lowered and the list settled, so the termination can start another open.
    Work terminate = std::move(open->terminate_);
    outstanding[Slot(open->Kind)].fetch_sub(1);
    open.reset();
    terminate();
}

void TBackgdOpen::JoinAll(OpenKind kind) {
    auto& live = LiveOpens();
    for (auto it = live.begin(); it != live.end();) {
        if ((*it)->Kind != kind) {
            ++it;
            continue;
        }
        (*it)->Join();
        outstanding[Slot(kind)].fetch_sub(1);
        it = live.erase(it);
    }
}

void InstallPanoramaOpen(PanoramaOpen* engine) {
    panoramaOpen.store(engine);
}

PanoramaOpen* InstalledPanoramaOpen() {
    return panoramaOpen.load();
}

bool StartPanoramaOpen() {
    PanoramaOpen* engine = panoramaOpen.load();
    if (engine == nullptr) return false;
    // Both steps capture the same engine, even if another is installed while the worker runs.
    TBackgdOpen::Start(
        OpenKind::Panorama, [engine] { engine->RunPanoramaLoadSteps(); },
        [engine] { engine->PanoFinishLoad(true); });
    return true;
}

PendingUiWorkFn SetPendingUiWorkProcessor(PendingUiWorkFn fn) {
    // Returns the previous function, so a caller can put it back.
    return pendingUiWork.exchange(fn);
}

void ProcessPendingUiWork() {
    if (PendingUiWorkFn fn = pendingUiWork.load()) {
        fn();
    } else {
        RunPostedTasks();
    }
}

void SetBusyCursorHandlers(CursorFn show, CursorFn restore) {
    showCursor.store(show);
    restoreCursor.store(restore);
}

void ShowBusyCursor() {
    if (CursorFn fn = showCursor.load()) fn();
}

void RestoreCursor() {
    if (CursorFn fn = restoreCursor.load()) fn();
}

EndProcessFn SetEndProcessHandler(EndProcessFn fn) {
    return endProcess.exchange(fn);
}

void EndProcessNow(int exitCode) {
    EndProcessFn fn = endProcess.load();
    (fn != nullptr ? fn : DefaultEndProcess)(exitCode);
}

}  // namespace tourview
