/*
 * Helpers that start layer threads and let the main thread wait for them, which has to keep
 * yielding and serving its event loop meanwhile.
 */
#include "ThreadTesting.h"

#include "platform/MainLoop.h"

int32_t Spawn(std::function<void()> body, LXThread::Group::Code code)
{
    return (new FunctionThread(std::move(body), code))->Start();
}

bool WaitOnMain(const std::function<bool()>& done)
{
    const LXTimeStamp deadline = LXTimeStamp::SecondsFromNow(10);
    while (!done()) {
        // The deadline is checked only after `done` has failed, so a condition already met never
        // times out.
        if (!deadline.IsFuture())
            return false;
        LXThread::Yield(nullptr);
        platform::ProcessPendingEvents(1);
        LXThreadSleep(1);
    }
    // A turn joins the threads that have ended meanwhile.
    LXThread::Yield(nullptr);
    return true;
}

bool WaitForEnd(int32_t id)
{
    return WaitOnMain([id] { return LXThread::FindThreadByID(id) == nullptr; });
}

int32_t CodeOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const LException& failure) {
        return failure.GetErrorCode();
    } catch (...) {
        return 'none';
    }
    return 0;
}
