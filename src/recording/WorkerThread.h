#pragma once

#include <cstdint>
#include <functional>

class CProgressIndicator;

// Runs `job` on a worker thread of the layer and keeps the calling main thread serving its requests
// (progress replays, dialogs, events) until the job ends. The job gets a progress that forwards to
// `progress` on the main thread, and whose cancel condition is the target's. Answers the job's result,
// or the code of what it threw. Off the main thread the job runs on the caller's thread with `progress`
// itself.
int32_t RunWhileMainServes(const std::function<int32_t(CProgressIndicator*)>& job,
                           CProgressIndicator* progress);
