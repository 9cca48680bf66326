#pragma once

#include "core/threads/CThread.h"

#include <array>
#include <atomic>
#include <cstdint>

class CMediaEncoderProgressHandler;

// Error codes the media threads share.
constexpr int32_t kMediaErrNotAnLException = -9999;

// The base of every thread of a conversion graph. A thread is made suspended and wired, then the job
// calls Initialize and Start. Run calls DoWork; an error, thrown or answered, becomes the thread's
// error, which the job's controller takes to stop the pass. Finalize runs at least once in every case
// (twice after a failure), so it must tolerate a second call.
class CMediaThread : public CThread {
public:
    CMediaThread();
    ~CMediaThread() override;

    void Run() override;

    // 0, or an error that the job throws before starting any thread.
    virtual int32_t Initialize() { return 0; }
    virtual void Start();
    virtual void SetProgressHandler(CMediaEncoderProgressHandler* handler);
    virtual CMediaEncoderProgressHandler* GetProgressHandler() const;
    virtual const char* GetThreadName() const;
    virtual void ShowInfo() {}
    virtual void Finalize() {}
    virtual int32_t DoWork() = 0;
    // Keeps the first non-zero error; answers GetAdjustedCallbackError.
    virtual int32_t UpdateCallbackError(int32_t error);
    // The stored error, with positive values folded to -1: codec callbacks poll it to stop early.
    virtual int32_t GetAdjustedCallbackError() const;

protected:
    // The name, cut to fit.
    void SetThreadName(const char* name);
    void ApplyPriority();

private:
    void FinalizeQuietly() noexcept;

    std::atomic<int32_t> fCallbackError{0};
    std::array<char, 256> fThreadName{};
    CMediaEncoderProgressHandler* fProgressHandler = nullptr;
};
