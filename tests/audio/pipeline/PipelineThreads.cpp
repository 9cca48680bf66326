/*
 * Lets a test wait on the main thread while other threads run, and collects the error each watched
 * thread ended with.
 */
#include "PipelineThreads.h"

#include "platform/MainLoop.h"

#include <gmock/gmock.h>

bool ServeUntil(const std::function<bool()>& done)
{
    const LXTimeStamp giveUp = LXTimeStamp::SecondsFromNow(10);
    for (;;) {
        if (done())
            return true;
        if (giveUp.IsPast())
            return false;
        LXThread::Yield(nullptr);
        platform::ProcessPendingEvents(1);
        LXThreadSleep(1);
    }
}

int32_t EndedThreads::Start(LXThread::Runner* runner)
{
    const int32_t id = runner->GetThread()->GetID();
    // Added before it is resumed, so that even a thread that ends at once is heard.
    EXPECT_TRUE(AddThreadID(id));
    runner->GetThread()->Resume();
    return id;
}

void EndedThreads::ThreadEnded(int32_t id)
{
    fErrors[id] = LXThread::FindThreadByID(id)->GetKillError();
}

int32_t EndedThreads::ErrorOf(int32_t id)
{
    if (!ServeUntil([&] { return LXThread::FindThreadByID(id) == nullptr; }))
        return 'wait';
    StXCritical critical;
    // Looking with count first keeps operator[] from inventing an error of 0.
    return fErrors.count(id) ? fErrors[id] : 'wait';
}
