#pragma once

#include "core/CProgressIndicator.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

// A progress indicator for worker threads. Every call is queued under a mutex, and a call from a worker
// asks the main thread (through LXMainThreadSwitcher) for a replay; on the main thread Replay (or
// ReplayAll) hands at most one batch to the target, in a fixed order (see Replay). Calls made on
// the main thread are queued too, so the order never depends on the thread. The cancel check asks the target
// on the main thread's replay and reports the answer to the workers.
class CThreadSafeProgressIndicator : public CProgressIndicator {
public:
    explicit CThreadSafeProgressIndicator(CProgressIndicator* target);
    ~CThreadSafeProgressIndicator() override;

    // Throws kErrUserCanceled once a cancel was asked through Cancel or noticed on the target.
    void CheckCancelCondition() override;
    void Cancel() override;
    bool IsCancelled() const;
    // The last look for a stop before a result is kept (an image put in place, a disc closed). A Stop
    // reaches the workers only with the main thread's next replay, so on a worker this first waits
    // until a replay that began after the call has ended; a Stop the user confirmed before it is seen.
    // Without a main loop that replays the wait ends after kKeepingWaitSeconds and the work goes on.
    void CheckCancelAfterReplay();
    // The same look through any indicator: one of this class waits for its replay, another is asked
    // at once, and none has nothing to say.
    static void CheckCancelBeforeKeeping(CProgressIndicator* progress);
    static constexpr int kKeepingWaitSeconds = 10;

    void SetTotalToDo(int64_t total) override;
    void UpdateProgress(int64_t delta) override;
    void SetProgress(int64_t done) override;
    void DelayProgressUpdate() override;
    void SetString(const TCFString& text, bool writing) override;
    void SetIndString(int16_t list, int16_t index) override;
    // Waits until the main thread has replayed the latest text, at most 2 seconds; returns at once on
    // the main thread.
    void WaitUntilStringWasVisible() override;
    void SetMediaStructureType(uint8_t type) override;
    void StartCounting(int64_t first, int64_t total) override;
    void SetCounter(int64_t value) override;
    void UpdateCounter(int64_t delta) override;
    void StopCounting() override;
    void SetTimer(double unitsPerSecond) override;
    void SetVerifyStatus(bool verifying) override;

    // On the main thread, once per pass: the latest non-zero total, the latest non-zero done count, the
    // latest verify status, the latest non-empty text with its writing flag, the latest string-list text, one
    // DelayProgressUpdate if asked, the sum of the UpdateProgress deltas, the counter calls, the latest
    // non-zero rate and the latest non-zero media structure type. With nothing queued it calls the
    // target's UpdateQtzString. Also asks the target's cancel condition; a target that throws while it
    // takes the batch (a display that looks at its Stop as it counts) has been stopped too.
    void Replay();
    // On the main thread, once per pass of its loop: Replay of every live indicator, oldest first, so
    // that an indicator a worker wraps around another is replayed too. An indicator that is being
    // destroyed waits until its replay is over.
    static void ReplayAll();

    struct Link;

private:
    struct Batch {
        int64_t total = 0;
        int64_t done = 0;
        bool hasVerifyStatus = false;
        bool verifying = false;
        TCFString text;
        bool writing = false;
        bool hasIndString = false;
        int16_t list = 0;
        int16_t index = 0;
        bool delay = false;
        int64_t delta = 0;
        bool hasDelta = false;
        bool startCounting = false;
        int64_t countFirst = 0;
        int64_t countTotal = 0;
        bool hasCounter = false;
        int64_t counter = 0;
        int64_t counterDelta = 0;
        bool stopCounting = false;
        double rate = 0;
        uint8_t mediaType = 0;
        bool any = false;
    };

    // A worker's call asks the main thread, through its switcher, for one replay at a time.
    void PostReplay();
    // Makes `change` to the batch under the lock, marks the batch as holding something and asks for a
    // replay.
    template <class F>
    void AddToBatch(F change);
    // Hands what a batch holds to the target.
    void ReplayBatch(const Batch& batch);

    CProgressIndicator* fTarget = nullptr;
    std::shared_ptr<Link> fLink;
    mutable std::mutex fMutex;
    Batch fBatch;
    uint64_t fTextSerial = 0;
    uint64_t fShownSerial = 0;
    bool fCancelled = false;
    // Replays begun and the latest one ended, counted so that a worker can wait for one that began
    // after it asked.
    uint64_t fReplaysBegun = 0;
    uint64_t fReplaysEnded = 0;
    std::condition_variable fReplayEnded;
};
