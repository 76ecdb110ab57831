/*
 * Reads a steady millisecond clock and hands tasks to the UI thread, through an installed poster
 * or a queue, both guarded by one mutex.
 */
#include "Clock.h"

#include <chrono>
#include <deque>
#include <mutex>

namespace tourview {

namespace {

std::mutex posterMutex;
UiPoster installedPoster;
std::deque<UiTask> pendingTasks;

}  // namespace

std::uint32_t NowMs() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void PostToUiThread(UiTask task) {
    std::unique_lock lock(posterMutex);
    if (installedPoster) {
        // The poster is copied and the lock dropped before the call, so a poster that calls back
        // into these functions cannot deadlock on the mutex.
        UiPoster poster = installedPoster;
        lock.unlock();
        poster(std::move(task));
        return;
    }
    pendingTasks.push_back(std::move(task));
}

UiPoster SetUiPoster(UiPoster poster) {
    std::lock_guard lock(posterMutex);
    UiPoster previous = std::move(installedPoster);
    installedPoster = std::move(poster);
    return previous;
}

int RunPostedTasks() {
    int count = 0;
    for (;;) {
        UiTask task;
        {
            std::lock_guard lock(posterMutex);
            if (pendingTasks.empty()) return count;
            task = std::move(pendingTasks.front());
            pendingTasks.pop_front();
        }
        // Runs unlocked, so a task may post another, which this same loop then picks up.
        task();
        ++count;
    }
}

}  // namespace tourview
