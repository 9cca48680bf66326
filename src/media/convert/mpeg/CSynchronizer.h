#pragma once

#include "core/types/Int64.h"

#include <array>
#include <cstdint>

class LXSharedQueue;

// Compares the multiplexed time of the video (index 0) and one other stream (index 1) with the real time
// reported alongside them, so that an input can drop or repeat a frame to keep them together.
class CSynchronizer {
public:
    static constexpr int32_t kStreams = 2;

    CSynchronizer(LXSharedQueue* first, LXSharedQueue* second);
    virtual ~CSynchronizer();

    virtual void SetMuxTime(int32_t index, Int64 t);
    virtual void AddMuxTime(int32_t index, Int64 d);
    virtual void SetRealTime(int32_t index, Int64 t);
    virtual void AddRealTime(int32_t index, Int64 d);
    virtual void StartSynchronizing(int32_t index);
    virtual bool DoSynchronizing(int32_t index) const;
    virtual Int64 GetMuxTime(int32_t index) const;
    virtual Int64 GetRealTime(int32_t index) const;
    // Real time - mux time - the drift when synchronizing started.
    virtual Int64 GetDriftTime(int32_t index) const;

    LXSharedQueue* GetQueue(int32_t index) const { return index == 0 ? fFirstQueue : fSecondQueue; }

private:
    struct Stream {
        int64_t muxTime = 0;
        int64_t realTime = 0;
        int64_t startDrift = 0;
        int64_t lastDrift = 0;
        bool synchronizing = false;
    };
    // Indexes outside the two streams are ignored.
    Stream* At(int32_t index);
    const Stream* At(int32_t index) const;

    LXSharedQueue* fFirstQueue = nullptr;
    LXSharedQueue* fSecondQueue = nullptr;
    std::array<Stream, kStreams> fStreams{};
};
