// A small fixed pool that draws one frame's rows in bands on several cores. The bands are
// independent (every row reads only its own table row and writes only its own pixels), so
// the frame equals the one-thread render bit for bit. Workers sleep between frames and are
// joined when the pool goes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "SpanRenderers.h"
#include "SphereRenderers.h"

namespace tourview {

class RenderPool {
  public:
    // Frames below this many pixels take one thread: waking the workers costs more than
    // they save there.
    static constexpr std::int64_t kMinPixels = 1 << 20;

    // threads: the threads that draw a frame, the calling one included; 0 picks one per
    // core, at most kMaxThreads.
    explicit RenderPool(int threads = 0);
    ~RenderPool();
    RenderPool(const RenderPool&) = delete;
    RenderPool& operator=(const RenderPool&) = delete;

    static constexpr int kMaxThreads = 4;
    int Threads() const { return static_cast<int>(workers_.size()) + 1; }

    // Draws the job with the renderer, split into row bands when it is large enough.
    void Render(SpanRenderer render, const SpanJob& job);
    // The same for a sphere's frame.
    void Render(SphereRenderer render, const SphereJob& job);

  private:
    template <class Renderer, class Job>
    void RenderBands(Renderer render, const Job& job, Job (*bandOf)(const Job&, int, int));
    // Under the lock.
    void Offer(SpanRenderer render, const SpanJob& job);
    void Offer(SphereRenderer render, const SphereJob& job);
    void Work(int index);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    // The frame on offer: workers take band index + 1 of bands_ when serial_ moves on.
    SpanRenderer render_ = nullptr;
    SpanJob job_;
    SphereRenderer sphereRender_ = nullptr;  // set: the frame on offer is a sphere's
    SphereJob sphereJob_;
    int bands_ = 0;
    std::uint64_t serial_ = 0;
    int pending_ = 0;
    bool stop_ = false;
};

// One band of a job: rows [first, first + rows).
SpanJob BandOf(const SpanJob& job, int first, int rows);

}  // namespace tourview
