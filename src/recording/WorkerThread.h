#pragma once

#include "core/GivenUpFailure.h"

#include <cstdint>
#include <functional>
#include <optional>

class CProgressIndicator;

// Runs `job` on a worker thread of the layer and keeps the calling main thread serving its requests
// (progress replays, dialogs, events) until the job ends. The job gets a progress that forwards to
// `progress` on the main thread, and whose cancel condition is the target's. Answers the job's result,
// or the code of what it threw. Off the main thread the job runs on the caller's thread with `progress`
// itself. A job that fails gives, in `failure` when asked, what raised its failure where it ran, when
// anything did, for the caller to raise again with that place.
int32_t RunWhileMainServes(const std::function<int32_t(CProgressIndicator*)>& job,
                           CProgressIndicator* progress, std::optional<GivenUpFailure>* failure = nullptr);
