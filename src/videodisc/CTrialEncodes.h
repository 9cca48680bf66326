#pragma once

#include "core/CProgressIndicator.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The short encodes an estimate tries an asset's pictures on, to learn what the encoder makes of them.
// They run one at a time on a worker thread of low priority, so that whoever asks for an estimate is
// answered at once: with a trial's figure once it has ended, else with nothing, and the estimate takes
// the figure it had before it knew. Each trial holds copies of everything it reads, taken by the thread
// that asks; it writes only into a folder of its own, which goes with it however the trial ends.
// Asking, forgetting and waiting belong to the thread that estimates: the main thread of a program with
// windows.
class CTrialEncodes {
public:
    // Set when the trial is to end: a trial checks it between its steps, and its encoder as it goes.
    using StopState = std::atomic<bool>;
    // Runs on the worker and answers the figure, in the asker's unit; 0 when the encoder cannot try.
    // What it converts goes into its own folder, which the converted-items folder names there.
    using Trial = std::function<int64_t(const StopState& stop)>;

    // What a trial's encoder is given as its progress: it ends the encode once the trial is stopped.
    class StopCheck : public CProgressIndicator {
    public:
        explicit StopCheck(const StopState& stop) : fStop(stop) {}
        // Throws -128 once stopped.
        void CheckCancelCondition() override;

    private:
        const StopState& fStop;
    };

    // A trial: its owner and its key.
    using TrialID = std::pair<const void*, std::string>;

    static CTrialEncodes& Get();

    // While one lives on a thread, what it estimates is final: a figure it lacks is waited for. For the
    // roads that start from the estimate, such as an encode.
    class StFinalFigures {
    public:
        StFinalFigures();
        ~StFinalFigures();
        StFinalFigures(const StFinalFigures&) = delete;
        StFinalFigures& operator=(const StFinalFigures&) = delete;
    };

    // While one lives on a thread, the trials whose figures that thread asked for and was not given are
    // added to `lacked`: what an estimate lacks, and waits for to be final.
    class StLackedFigures {
    public:
        explicit StLackedFigures(std::vector<TrialID>& lacked);
        ~StLackedFigures();
        StLackedFigures(const StLackedFigures&) = delete;
        StLackedFigures& operator=(const StLackedFigures&) = delete;

    private:
        std::vector<TrialID>* fOuter = nullptr;
    };

    // The figure of the trial `key` of `owner` once it has ended. Until then `make` gives the trial,
    // which is asked for with its folder in the converted-items folder, and nothing is answered,
    // unless the thread wants final figures: it then waits for that trial.
    std::optional<int64_t> Figure(const void* owner, const std::string& key,
                                  const std::function<Trial()>& make);
    // The figure of the ended trial `key` of `owner`, if there is one.
    std::optional<int64_t> Result(const void* owner, const std::string& key) const;
    // Queues the trial unless it is queued, running or ended already. `folder` is where its own
    // folder is made.
    void Ask(const void* owner, const std::string& key, const std::string& folder, Trial trial);
    // Forget, for an owner that may never have asked: nothing is started for it.
    static void ForgetOwner(const void* owner);
    // Drops the owner's queued trials and figures and stops its running one; returns once that one has
    // ended and its files are gone. For an owner that goes away.
    void Forget(const void* owner);
    // Returns once no trial is queued or running, the figures of all of them kept.
    void WaitUntilDone();
    // Returns once none of `trials` is queued or running. They go before the others queued, and a
    // running trial of another's is stopped and queued again behind them: a project's write waits for
    // its own trials, never for those of another project that is open beside it.
    void WaitFor(const std::vector<TrialID>& trials);
    bool IsBusy() const;

    // Counted as trials are asked for and as they end: an estimate that asked for one is provisional,
    // and one made before another ended is stale.
    int64_t AskedCount() const;
    int64_t EndedCount() const;

    // Told on the main thread after each trial has ended, so that what shows an estimate asks again.
    static void SetEndListener(std::function<void()> listener);
    // Called on the worker as each trial begins, its folder made, with its stop state: a test holds a
    // trial there until it lets it go, or until the trial is stopped.
    static void SetStartHook(std::function<void(const StopState& stop)> hook);

    CTrialEncodes(const CTrialEncodes&) = delete;
    CTrialEncodes& operator=(const CTrialEncodes&) = delete;

private:
    struct Request {
        const void* owner = nullptr;
        std::string key;
        std::string folder;
        Trial trial;
    };

    class Worker;

    CTrialEncodes();
    ~CTrialEncodes();
    // Under the lock: true once the worker runs.
    bool StartWorker();
    void Work();
    bool Queued(const void* owner, const std::string& key) const;
    // Under the lock: whether a WaitFor puts the request first.
    bool IsWaitedFor(const Request& request) const;
    // Without a worker: runs what is queued on the calling thread.
    void RunInline();
    // Runs the first queued trial, the lock let go meanwhile.
    void RunNext(std::unique_lock<std::mutex>& lock);
    // Under the lock: the running trial has ended with `figure`.
    void Ended(int64_t figure);
    int64_t RunOne(const Request& request);
    // While the thread that estimates waits for the worker, what the encoder's threads ask of the
    // main thread is done and the windows are drawn, with the user's keys and clicks left waiting.
    static void ServeWhileWaiting();
    // What the encoder's threads ask of the main thread, and nothing else of its loop.
    static void ServeMainThreadRequests();

    mutable std::mutex fLock;
    std::condition_variable fWake;
    std::condition_variable fChanged;
    std::deque<Request> fQueue;
    std::optional<Request> fRunning;
    StopState fStop{false};
    bool fPreempted = false;          // the running trial was stopped to be run again later
    std::vector<TrialID> fWaitedFor;  // the trials a WaitFor puts first
    bool fQuit = false;
    bool fWorking = false;  // the worker has started and not yet ended
    std::map<const void*, std::map<std::string, int64_t>> fResults;
    int64_t fAsked = 0;
    int64_t fEnded = 0;
};
