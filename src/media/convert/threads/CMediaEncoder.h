#pragma once

#include "media/convert/threads/CMediaEncoderBuffer.h"
#include "media/convert/threads/CMediaThread.h"

#include <atomic>
#include <cstdint>

class CMediaEncoderBufferQueues;

// A thread between a source queue and a destination queue. EncodeSelf does the work; Encode keeps the
// end-of-data protocol: after a successful EncodeSelf the source is drained to its marker and the
// destination is ended with one, after a failed one nothing more is read or written.
class CMediaEncoder : public CMediaThread {
public:
    CMediaEncoder();
    ~CMediaEncoder() override;

    // 4:2:2 and 4:2:0 frame sizes; other types: -50.
    static int32_t GetBytesPerYUVFrame(MediaEncoderBufferType type, int32_t width, int32_t height);

    int32_t DoWork() override;
    virtual void SetSrcQueues(CMediaEncoderBufferQueues* queues);
    virtual void SetDstQueues(CMediaEncoderBufferQueues* queues);
    virtual int32_t GetEncoderType() const { return 0; }
    virtual int32_t GetEncoderSubType() const { return 0; }
    virtual bool IsEncoding() const;
    // Stores the code and waits (yielding) until Encode has returned.
    virtual void StopEncoding(int32_t code);
    virtual int32_t Encode();
    // The base is a sink: it reads the source to its marker.
    virtual int32_t EncodeSelf();

    CMediaEncoderBufferQueues* GetSrcQueues() const { return fSrcQueues; }
    CMediaEncoderBufferQueues* GetDstQueues() const { return fDstQueues; }
    int32_t GetStopCode() const { return fStopCode; }

    static std::atomic<int32_t> sNumberOfEncoders;

protected:
    // Takes buffers until the marker; a source already read to its end is left alone.
    void DrainSource(bool pausable);

    CMediaEncoderBufferQueues* fSrcQueues = nullptr;
    CMediaEncoderBufferQueues* fDstQueues = nullptr;
    std::atomic<int32_t> fStopCode{0};
    std::atomic<bool> fEncoding{true};
    bool fEndOfSource = false;
};
