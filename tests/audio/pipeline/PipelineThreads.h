#pragma once

#include "core/threads/LXThread.h"
#include "core/threads/LXThreadSet.h"
#include "support/ThreadLayer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>

// The main thread serves its turns until `done` holds; false after ten seconds.
bool ServeUntil(const std::function<bool()>& done);

// Keeps the error each of its threads ended with. Starts the layer first: a set made before it would
// hear of no thread.
class EndedThreads : public LXThreadSet {
public:
    EndedThreads() : LXThreadSet((StartThreadLayer(), 8)) {}
    // Adds the runner's thread and resumes it; answers its id.
    int32_t Start(LXThread::Runner* runner);
    void ThreadEnded(int32_t id) override;
    // Serves the main thread until the thread has ended; its error, or 'wait' when it did not end.
    int32_t ErrorOf(int32_t id);

private:
    std::map<int32_t, int32_t> fErrors;
};
