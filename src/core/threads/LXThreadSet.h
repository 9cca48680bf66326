#pragma once

#include <cstdint>
#include <vector>

class LXThread;

// A set of thread ids that learns when its threads end. Every set is in one ring, headed by the thread
// layer's master set, which the ending threads walk. All operations run under the global lock.
class LXThreadSet {
public:
    explicit LXThreadSet(int capacity);
    virtual ~LXThreadSet();
    LXThreadSet(const LXThreadSet&) = delete;
    LXThreadSet& operator=(const LXThreadSet&) = delete;

    // 0 outside 0 to GetCount() - 1.
    int32_t GetThreadID(int index) const;
    int GetCount() const;
    int GetCapacity() const;

    virtual bool HaveThreadID(int32_t id) const;
    // Adds the id of a live thread that is not in the set yet; false otherwise.
    virtual bool AddThreadID(int32_t id);
    virtual void RemoveAllThreads();
    // 0 when the id is not in the set.
    virtual int GetThreadState(int32_t id);
    virtual int GetThreadGroup(int32_t id);
    // 1 when the id is not in the set.
    virtual int ResumeThread(int32_t id);
    virtual int DeleteThread(int32_t id, int error, bool wait);
    // Kills every thread of the set and, with `wait`, returns when they have ended. Only a layer
    // thread may call it; it follows the layer's rule for operations that wait.
    virtual int DeleteAllThreads(int error, bool wait);
    // A thread of the set has ended.
    virtual void ThreadEnded(int32_t id);
    virtual bool RemoveAndNotify(int32_t id, bool notify);
    // The calling layer thread sleeps for `ms`, or until the set's last thread has ended, whichever
    // comes first: a job that looks at its threads now and then learns of their end at once.
    void SleepWhileAny(int ms);

    LXThreadSet* NextInRing() const { return fNext; }

protected:
    // The ids in the set, under the global lock.
    std::vector<int32_t> CopyIDs() const;

private:
    friend class LXThread;
    // Adds without asking whether the thread lives: the master set learns of the main thread so.
    void AppendID(int32_t id);

    int32_t fCapacity = 0;
    std::vector<int32_t> fIDs;
    LXThreadSet* fNext = this;
    LXThreadSet* fPrevious = this;
    LXThread* fSleeper = nullptr;  // in SleepWhileAny, under the global lock
};
