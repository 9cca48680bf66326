#pragma once

#include "core/LException.h"
#include "core/threads/LXThread.h"
#include "support/ThreadLayer.h"

#include <atomic>
#include <functional>
#include <gmock/gmock.h>

// A layer thread that runs a function; made suspended, started with Start.
class FunctionThread : public LXThread::Runner {
public:
    explicit FunctionThread(std::function<void()> body,
                            LXThread::Group::Code code = LXThread::Group::kFreeLevel)
        : Runner(code, nullptr, nullptr), fBody(std::move(body))
    {
    }
    void Run() override { fBody(); }
    // Called with the global lock held when the thread is killed in I/O mode.
    void CancelPendingIO() override
    {
        if (fOnCancel)
            fOnCancel();
    }

    int32_t Start()
    {
        const int32_t id = GetThread()->GetID();
        GetThread()->Resume();
        return id;
    }

    std::function<void()> fOnCancel;

private:
    std::function<void()> fBody;
};

// Runs `body` on a new layer thread and answers its id. The object is the thread's own.
int32_t Spawn(std::function<void()> body, LXThread::Group::Code code = LXThread::Group::kFreeLevel);

// The main thread takes turns and serves its loop until `done` holds or ten seconds pass.
bool WaitOnMain(const std::function<bool()>& done);
// Until no live thread has the id.
bool WaitForEnd(int32_t id);

// The code of the LException that `action` throws, 0 when it returns, 'none' for other exceptions.
int32_t CodeOf(const std::function<void()>& action);

class ThreadLayerTest : public testing::Test {
protected:
    void SetUp() override { StartThreadLayer(); }
};
