// The ticker: one tick queued at a time whatever the callback costs, a second start
// changes nothing, and a stop from inside the callback is the last callback.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Ticker.h"

namespace tourview {
namespace {

using namespace std::chrono_literals;

// Runs the UI thread's event loop for `ms` milliseconds.
void Pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(Ticker, ASlowCallbackSkipsTicksRatherThanQueueingThem) {
    Ticker ticker;
    QElapsedTimer clock;
    clock.start();
    int slowCalls = 0;
    std::vector<qint64> fastCalls;  // ms after the last slow call ended
    qint64 slowEnded = 0;
    // Ten callbacks of three periods each, then cheap ones.
    ticker.StartTicker(10, [&] {
        if (slowCalls < 10) {
            std::this_thread::sleep_for(30ms);
            if (++slowCalls == 10) slowEnded = clock.elapsed();
            return;
        }
        fastCalls.push_back(clock.elapsed() - slowEnded);
    });
    Pump(700);
    ticker.StopTicker();
    ASSERT_EQ(slowCalls, 10);
    // About 30 timer events fell in the slow phase; a queue would now run them in a burst.
    int burst = 0;
    for (qint64 t : fastCalls)
        burst += t < 30 ? 1 : 0;
    EXPECT_LE(burst, 4) << "ticks queued up behind the slow callbacks";
    // And the ticker goes on at its period.
    EXPECT_GE(fastCalls.size(), 10u);
}

TEST(Ticker, TheTenthSkippedEventPostsATickAnyway) {
    Ticker ticker;
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> gaps;  // from the end of one slow callback to the start of the next
    qint64 lastEnd = -1;
    // Each callback lasts 13 periods: the 10th skipped event has queued the next tick by
    // the time it returns, so the next callback follows at once rather than at the next
    // timer event (up to a period later). The period is long so that a loaded machine's
    // scheduling delays stay well inside half of it.
    ticker.StartTicker(60, [&] {
        if (lastEnd >= 0) gaps.push_back(clock.elapsed() - lastEnd);
        if (gaps.size() == 3) {
            ticker.StopTicker();
            return;
        }
        std::this_thread::sleep_for(780ms);
        lastEnd = clock.elapsed();
    });
    Pump(4000);
    ASSERT_EQ(gaps.size(), 3u);
    for (qint64 gap : gaps)
        EXPECT_LT(gap, 30);
}

TEST(Ticker, ASecondStartWhileRunningKeepsTheFirstPeriodAndCallback) {
    Ticker ticker;
    int first = 0, second = 0;
    ticker.StartTicker(10, [&] { ++first; });
    ticker.StartTicker(200, [&] { ++second; });
    Pump(400);
    ticker.StopTicker();
    EXPECT_GE(first, 15);  // the 10 ms period, not 200 ms
    EXPECT_EQ(second, 0);
}

TEST(Ticker, StopFromInsideTheCallbackIsTheLastCallback) {
    Ticker ticker;
    int calls = 0, next = 0;
    ticker.StartTicker(5, [&] {
        if (++calls == 3) ticker.StopTicker();
    });
    Pump(150);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(ticker.Running());

    // The title lines hand over from inside a callback: stop, then start the next step.
    calls = 0;
    ticker.StartTicker(5, [&] {
        if (++calls == 2) {
            ticker.StopTicker();
            ticker.StartTicker(5, [&] { ++next; });
        }
    });
    Pump(150);
    ticker.StopTicker();
    EXPECT_EQ(calls, 2);
    EXPECT_GE(next, 5);
}

}  // namespace
}  // namespace tourview
