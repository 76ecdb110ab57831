/*
 * Splits a frame into row bands, draws band 0 on the calling thread and the others on sleeping
 * workers. Render publishes a copy of the job under the mutex, raises serial_ and wakes the
 * workers, then returns once pending_ has dropped to 0. One frame is on offer at a time, so Render
 * calls must not overlap.
 */
#include "RenderPool.h"

#include <algorithm>

namespace tourview {

SpanJob BandOf(const SpanJob& job, int first, int rows) {
    SpanJob band = job;
    band.height = rows;
    // The table holds width / 2 entries per row: at width 1920, a band starting at row 270 skips
    // 259200 entries.
    band.viewTable = job.viewTable + static_cast<std::size_t>(first) * (job.width / 2);
    band.dstRows = job.dstRows + first;
    return band;
}

namespace {

// Band k of n over h rows: near-equal heights, the remainder spread over the first bands.
void BandRange(int h, int n, int k, int& first, int& rows) {
    // Ten rows in four bands give heights 3, 3, 2, 2 starting at rows 0, 3, 6, 8.
    const int base = h / n;
    const int extra = h % n;
    first = k * base + std::min(k, extra);
    rows = base + (k < extra ? 1 : 0);
}

}  // namespace

RenderPool::RenderPool(int threads) {
    if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
    // hardware_concurrency may return 0; the clamp makes that one thread, with no workers.
    threads = std::clamp(threads, 1, kMaxThreads);
    for (int i = 1; i < threads; ++i)
        workers_.emplace_back([this, i] { Work(i); });
}

RenderPool::~RenderPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so a worker about to sleep cannot miss it.
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

// Both kinds of frame are split alike; Offer() puts the frame on offer to the workers.
template <class Renderer, class Job>
void RenderPool::RenderBands(Renderer render, const Job& job,
                             Job (*bandOf)(const Job&, int, int)) {
    const std::int64_t pixels = static_cast<std::int64_t>(job.width) * job.height;
    const int n = std::min(Threads(), job.height);
    // 1280 x 720 is 921600 pixels and stays on one thread; 1920 x 1080 is split.
    if (workers_.empty() || pixels < kMinPixels || n < 2) {
        render(job);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Offer(render, job);
        bands_ = n;
        pending_ = n - 1;
        ++serial_;
    }
    wake_.notify_all();
    int first = 0, rows = 0;
    BandRange(job.height, n, 0, first, rows);
    render(bandOf(job, first, rows));
    std::unique_lock<std::mutex> lock(mutex_);
    // Workers write through the job's row pointers, so the caller gets its buffers back only after
    // the last band.
    done_.wait(lock, [this] { return pending_ == 0; });
}

void RenderPool::Offer(SpanRenderer render, const SpanJob& job) {
    render_ = render;
    // Work tests sphereRender_ first, so a leftover one would draw the wrong frame.
    sphereRender_ = nullptr;
    job_ = job;
}

void RenderPool::Offer(SphereRenderer render, const SphereJob& job) {
    sphereRender_ = render;
    sphereJob_ = job;
}

void RenderPool::Render(SpanRenderer render, const SpanJob& job) {
    RenderBands(render, job, BandOf);
}

void RenderPool::Render(SphereRenderer render, const SphereJob& job) {
    RenderBands(render, job, SphereBandOf);
}

void RenderPool::Work(int index) {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || serial_ != seen; });
        if (stop_) return;
        seen = serial_;
        // Such a worker is not counted in pending_ and must not lower it.
        if (index >= bands_) continue;  // a frame with fewer bands than threads
        const int bands = bands_;
        int first = 0, rows = 0;
        if (sphereRender_ != nullptr) {
            const SphereRenderer render = sphereRender_;
            const SphereJob job = sphereJob_;
            // Job and renderer are copied first, so bands are drawn in parallel without the lock.
            lock.unlock();
            BandRange(job.height, bands, index, first, rows);
            render(SphereBandOf(job, first, rows));
        } else {
            const SpanRenderer render = render_;
            const SpanJob job = job_;
            lock.unlock();
            BandRange(job.height, bands, index, first, rows);
            render(BandOf(job, first, rows));
        }
        lock.lock();
        if (--pending_ == 0) done_.notify_one();
    }
}

}  // namespace tourview
