#include "Ticker.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>

namespace tourview {

namespace {

struct TickEvent : QEvent {
    explicit TickEvent(std::uint64_t run) : QEvent(static_cast<QEvent::Type>(PM_TICK)), run(run) {}
    std::uint64_t run;
};

}  // namespace

Ticker::Ticker() = default;

Ticker::~Ticker() {
    StopTicker();
}

void Ticker::StartTicker(int periodMs, std::function<void()> callback) {
    if (running_) return;
    // Linux has no system timer resolution to raise: the thread sleeps on the monotonic
    // clock, which is already fine-grained.
    callback_ = std::move(callback);
    ++run_;
    tickOutstanding_ = false;
    skippedTicks_ = 0;
    stopRequested_ = false;
    running_ = true;
    thread_ = std::thread(&Ticker::TimerThread, this,
                          std::chrono::milliseconds(std::max(1, periodMs)), run_);
}

void Ticker::StopTicker() {
    if (!running_) return;
    running_ = false;
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    thread_.join();
    ++run_;
    tickOutstanding_ = false;
    // Not cleared before the join: a callback that stops the ticker may be this very one.
    callback_ = nullptr;
}

void Ticker::TimerThread(std::chrono::milliseconds period, std::uint64_t run) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline = Clock::now() + period;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (wake_.wait_until(lock, deadline, [this] { return stopRequested_; })) return;
        TimerEvent(run);
        deadline += period;
        // After a long stall (a suspended machine) start afresh rather than firing a burst.
        const Clock::time_point now = Clock::now();
        if (deadline + period < now) deadline = now + period;
    }
}

void Ticker::TimerEvent(std::uint64_t run) {
    if (tickOutstanding_.load()) {
        if (++skippedTicks_ < kSkipsBeforeRepost) return;
    }
    skippedTicks_ = 0;
    tickOutstanding_ = true;
    QCoreApplication::postEvent(this, new TickEvent(run));
}

bool Ticker::event(QEvent* e) {
    if (e->type() != static_cast<QEvent::Type>(PM_TICK)) return QObject::event(e);
    const std::uint64_t run = static_cast<TickEvent*>(e)->run;
    if (!running_ || run != run_) return true;
    // A copy: the callback may stop the ticker and start it with another callback.
    std::function<void()> callback = callback_;
    if (callback) callback();
    if (run == run_) tickOutstanding_ = false;
    return true;
}

Ticker& TheTicker() {
    static Ticker ticker;
    return ticker;
}

void StartTicker(int periodMs, std::function<void()> callback) {
    TheTicker().StartTicker(periodMs, std::move(callback));
}

void StopTicker() {
    TheTicker().StopTicker();
}

}  // namespace tourview
