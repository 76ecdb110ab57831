// The smooth periodic tick on the UI thread that drives pixel-by-pixel animation (the
// intro's growing frame and title lines, the slideshow's title scroll). A thread of its
// own sleeps to absolute deadlines and posts one PM_TICK at a time: a busy UI thread
// skips ticks instead of collecting a backlog.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include <QObject>

namespace tourview {

inline constexpr int PM_TICK = 3024;

class Ticker : public QObject {
  public:
    // Lives on, and ticks to, the thread that creates it.
    Ticker();
    ~Ticker() override;
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

    // Starts ticking unless already running: a call while running keeps the running period
    // and callback.
    void StartTicker(int periodMs, std::function<void()> callback);
    // Stops ticking, also from inside the callback: no callback follows. Does nothing
    // while stopped.
    void StopTicker();
    bool Running() const { return running_; }

    // Ten consecutive timer events that find a tick still queued post one anyway, in case
    // a tick went missing.
    static constexpr int kSkipsBeforeRepost = 10;

  protected:
    bool event(QEvent* e) override;

  private:
    void TimerThread(std::chrono::milliseconds period, std::uint64_t run);
    void TimerEvent(std::uint64_t run);

    bool running_ = false;
    std::function<void()> callback_;
    std::uint64_t run_ = 0;  // ticks posted by an earlier run are dropped

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;  // guarded by mutex_

    std::atomic<bool> tickOutstanding_{false};
    int skippedTicks_ = 0;  // timer thread only
};

// The program's one ticker; at most one user at a time.
Ticker& TheTicker();
void StartTicker(int periodMs, std::function<void()> callback);
void StopTicker();

}  // namespace tourview
