// A millisecond clock and "run this on the UI thread".
#pragma once

#include <cstdint>
#include <functional>

namespace tourview {

// Milliseconds of a steady clock; wraps like the 32-bit tick counters it replaces, so
// compare times by unsigned difference.
std::uint32_t NowMs();

using UiTask = std::function<void()>;
using UiPoster = std::function<void(UiTask)>;

// Queues a task for the UI thread; callable from any thread. Without an installed poster
// (plain library tests) tasks wait in a queue until RunPostedTasks drains it.
void PostToUiThread(UiTask task);
UiPoster SetUiPoster(UiPoster poster);
// Runs the tasks queued while no poster was installed; returns how many ran.
int RunPostedTasks();

}  // namespace tourview
