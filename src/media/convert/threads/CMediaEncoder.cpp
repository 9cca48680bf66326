/*
 * Runs one encoding job between two queues and keeps their end-of-data protocol. DoWork calls
 * Encode between the progress handler's start and finish notices; Encode calls the virtual
 * EncodeSelf and, on success, drains the source and ends the destination. fEndOfSource records
 * that the marker has been taken, and fEncoding lets StopEncoding wait for the run to be over.
 */
#include "media/convert/threads/CMediaEncoder.h"

#include "core/LException.h"
#include "core/threads/LXThread.h"
#include "media/convert/UPauseEncoder.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "media/convert/threads/CMediaEncoderProgressHandler.h"
#include "platform/Errors.h"

std::atomic<int32_t> CMediaEncoder::sNumberOfEncoders{0};

namespace {

// Clears the encoding flag however Encode leaves.
class StEncoding {
public:
    explicit StEncoding(std::atomic<bool>& flag) : fFlag(flag) { fFlag.store(true); }
    ~StEncoding() { fFlag.store(false); }
    StEncoding(const StEncoding&) = delete;
    StEncoding& operator=(const StEncoding&) = delete;

private:
    std::atomic<bool>& fFlag;
};

}  // namespace

CMediaEncoder::CMediaEncoder()
{
    SetThreadName("CMediaEncoder");
    ++sNumberOfEncoders;
}

CMediaEncoder::~CMediaEncoder()
{
    --sNumberOfEncoders;
}

int32_t CMediaEncoder::GetBytesPerYUVFrame(MediaEncoderBufferType type, int32_t width, int32_t height)
{
    // For 720 by 480 there are 345600 pixels: 691200 bytes as 4:2:2 and 518400 as 4:2:0. The
    // 64-bit product lets a size beyond INT32_MAX be refused instead of wrapping.
    const int64_t pixels = static_cast<int64_t>(width) * height;
    int64_t bytes = 0;
    if (type == kMediaBufferYUV422)
        bytes = pixels * 2;
    else if (type == kMediaBufferYUV420)
        bytes = pixels * 3 / 2;
    else
        LException::Throw(kErrParam);
    if (width < 0 || height < 0 || bytes > INT32_MAX)
        LException::Throw(kErrParam);
    return static_cast<int32_t>(bytes);
}

int32_t CMediaEncoder::DoWork()
{
    CMediaEncoderProgressHandler* handler = GetProgressHandler();
    if (handler)
        handler->EncodingStarted();
    const int32_t result = Encode();
    if (handler)
        handler->EncodingFinished();
    return result;
}

void CMediaEncoder::SetSrcQueues(CMediaEncoderBufferQueues* queues)
{
    fSrcQueues = queues;
}

void CMediaEncoder::SetDstQueues(CMediaEncoderBufferQueues* queues)
{
    fDstQueues = queues;
}

bool CMediaEncoder::IsEncoding() const
{
    return fEncoding.load();
}

void CMediaEncoder::StopEncoding(int32_t code)
{
    // Stored before the wait, so that a running encoder can see it. fEncoding starts out true, so
    // a stop asked before Encode has begun waits for that run too.
    fStopCode.store(code);
    while (IsEncoding())
        LXThreadYield();
}

void CMediaEncoder::DrainSource(bool pausable)
{
    if (!fSrcQueues)
        return;
    while (!fEndOfSource) {
        CMediaEncoderBuffer* buffer = fSrcQueues->GetBuffer();
        // Read before the buffer goes back, after which a writer may take it and change its type.
        const MediaEncoderBufferType type = buffer->GetBufferType();
        buffer->Clear();
        fSrcQueues->PutFreeBuffer(buffer);
        if (type == kMediaBufferEOD)
            fEndOfSource = true;
        else if (pausable)
            UPauseEncoder::BlockWhilePaused();
    }
}

int32_t CMediaEncoder::Encode()
{
    StEncoding encoding(fEncoding);
    const int32_t error = UpdateCallbackError(EncodeSelf());
    if (error != 0)
        return error;
    // Leftover buffers are taken even if EncodeSelf needed no more, as a producer may be waiting
    // for free ones.
    DrainSource(false);
    if (fDstQueues) {
        fDstQueues->FlushWriteBuffer();
        fDstQueues->WriteEOD();
    }
    return 0;
}

int32_t CMediaEncoder::EncodeSelf()
{
    CMediaEncoderProgressHandler* handler = GetProgressHandler();
    const int32_t result = handler ? handler->ProgressChanged(0, 0) : 0;
    DrainSource(true);
    return result;
}
