#pragma once

#include "core/threads/CThread.h"
#include "core/types/TFSSpec.h"
#include "media/convert/threads/CMediaEncoderBuffer.h"

#include <array>
#include <cstdint>
#include <memory>

class CMediaEncoderBufferQueues;

// What one pass owns besides its threads: their controller and every queue between them. Deleting
// it ends the pass: the controller kills the threads still alive, then the queues (and their dump
// files) go.
class CMediaConverterSupervisor {
public:
    static constexpr int32_t kMaxQueues = 31;
    static constexpr LXThread::Group::Code kThreadGroup = LXThread::Group::kFreeLevel;

    CMediaConverterSupervisor();
    virtual ~CMediaConverterSupervisor();
    CMediaConverterSupervisor(const CMediaConverterSupervisor&) = delete;
    CMediaConverterSupervisor& operator=(const CMediaConverterSupervisor&) = delete;

    // A queue owned by the supervisor; with `file` every byte written to it also lands there after
    // `headerSize` bytes.
    virtual CMediaEncoderBufferQueues* MakeNewQueue(int32_t bufferSize, int32_t bufferCount,
                                                    MediaEncoderBufferType type, const TFSSpec* file,
                                                    uint32_t headerSize);
    virtual void DumpStatus();
    // Takes the queue; past kMaxQueues the queue is refused and stays the caller's.
    virtual bool AddQueue(CMediaEncoderBufferQueues* queue);

    CThreadController* GetController() const { return fController; }
    int32_t GetQueueCount() const { return fQueueCount; }

private:
    CThreadController* fController = nullptr;
    std::array<CMediaEncoderBufferQueues*, kMaxQueues> fQueues{};
    int32_t fQueueCount = 0;
    bool fOwnsController = true;
};
