/*
 * Runs an action on a thread of its own and waits for it in slices, so that the caller can stop
 * waiting for a device call that hangs. Do() calls TimeOut after each slice that runs out and
 * gives up when it answers false. FWDV_AliveCheck reads one quadlet from a camera this way and
 * resets the bus at each time-out; FWDV_BusCamera::IsAlive turns the outcome into yes or no.
 */
#include "videodisc/dv/CTimedAction.h"

#include "core/LException.h"
#include "core/Log.h"
#include "platform/Errors.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// What the waiting thread and the action's thread share; the last of them to let go frees it.
struct STimeOutFrame {
    // Keeps the action alive while its thread is still in Run(), even after Do() has given up and
    // the caller has dropped it.
    std::shared_ptr<CTimedAction> action;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
};

FWDV_AliveCheck::NoticeMaker& CurrentNoticeMaker()
{
    static FWDV_AliveCheck::NoticeMaker maker;
    return maker;
}

}  // namespace

bool CTimedAction::Do()
{
    auto frame = std::make_shared<STimeOutFrame>();
    // Needs the action to be owned by a shared_ptr already; for one on the stack this throws.
    frame->action = shared_from_this();
    try {
        std::thread([frame] {
            try {
                frame->action->Run();
            } catch (...) {
                LogCaught();
                // The action's failure is its own result; nothing crosses the thread.
            }
            // Setting `done` under the lock keeps the waiter from missing the notice between its
            // test and its sleep.
            std::lock_guard lock(frame->lock);
            frame->done = true;
            frame->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        LException::Throw(kErrParam);
    }
    std::unique_lock lock(frame->lock);
    for (;;) {
        const Clock::time_point end = NextTimeOut();
        if (frame->finished.wait_until(lock, end, [&] { return frame->done; }))
            return true;
        // Released during TimeOut, which may take long, so that the action's thread can record its
        // end meanwhile. That is why `done` is tested again below: an action that finished in that
        // time counts, even if TimeOut wanted to give up.
        lock.unlock();
        const bool goOn = TimeOut();
        lock.lock();
        if (frame->done)
            return true;
        if (!goOn) {
            fGivenUp = true;
            return false;
        }
    }
}

void FWDV_AliveCheck::SetNoticeMaker(NoticeMaker maker)
{
    CurrentNoticeMaker() = std::move(maker);
}

FWDV_AliveCheck::FWDV_AliveCheck(FWDV_DeviceLayer& layer, uint32_t deviceID, std::chrono::milliseconds slice,
                                 int32_t slices)
    : fLayer(layer), fDeviceID(deviceID), fSlice(slice), fSlices(slices)
{
}

FWDV_AliveCheck::~FWDV_AliveCheck() = default;

void FWDV_AliveCheck::Run()
{
    uint32_t quadlet = 0;
    fResult = fLayer.ReadQuadlet(fDeviceID, kConfigROMHigh, kConfigROMLow, quadlet);
}

bool FWDV_AliveCheck::TimeOut()
{
    // The notice is made once, at the first time-out, so a camera that answers within the first
    // slice shows none.
    if (!fNotice && CurrentNoticeMaker())
        fNotice = CurrentNoticeMaker()();
    fLayer.BusReset();
    // With three slices, the first two time-outs answer true and the third false, after three
    // resets.
    ++fResets;
    // A camera that the resets do not bring back is given up on, so that the program goes on.
    return ++fWaited < fSlices;
}

FWDV_BusCamera::FWDV_BusCamera(FWDV_DeviceLayer& layer, uint32_t deviceID, TCFString model, bool pal)
    : fLayer(layer), fDeviceID(deviceID), fModel(std::move(model)), fPAL(pal)
{
}

void FWDV_BusCamera::SetCheckTimingForTesting(std::chrono::milliseconds slice, int32_t slices)
{
    fSlice = slice;
    fSlices = slices;
}

bool FWDV_BusCamera::IsAlive() const
{
    // Only the one unreliable model is really asked; other models, and a camera that is busy,
    // count as alive.
    if (fModel.Ref() != QLatin1String(kUnreliableModel) || fBusy)
        return true;
    const int32_t opened = fLayer.OpenDevice();
    if (opened == kErrExclusiveAccess)
        return true;  // another client holds it, so it answers
    if (opened != kNoErr)
        return false;
    auto check = std::make_shared<FWDV_AliveCheck>(fLayer, fDeviceID, fSlice, fSlices);
    const bool finished = check->Do();
    check->CloseNotice();
    fLayer.CloseDevice();
    // `finished` is tested first, because after giving up the other thread may still be writing
    // the result.
    return finished && check->GetResult() == kNoErr;
}
