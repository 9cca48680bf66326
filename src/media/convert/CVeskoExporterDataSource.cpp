/*
 * Hands the job's decoded pictures and sound to the export thread, one request at a time.
 * EncodeSelf looks up the two queues, attaches this source to the export thread and then only
 * polls fReleased, while ObtainVideoImage and ObtainAudioFrame, called from the other side, read
 * the queues under fMutex. A request for a later time reads on, the same time gets the kept copy,
 * and an earlier time ends the run through Terminate. A failed read sets fFailed, after which
 * requests are refused at once and draining stops.
 */
#include "media/convert/CVeskoExporterDataSource.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/threads/LXThread.h"
#include "media/convert/CVeskoExportThread.h"
#include "media/convert/CVeskoExporter.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int16_t kSourceDone = 0;
constexpr int16_t kSourceEOF = -39;
constexpr int16_t kSourceBadRequest = -50;
constexpr int16_t kSourceFailed = -128;
// A run that read more than this many pictures counts as an encoding pass.
constexpr int32_t kFramesOfAPass = 10;
constexpr int kReleasePollMilliseconds = 10;

// Holds the test-and-set guard of the thread pointer; a thread that finds it taken lets the others run.
class StSpinGuard {
public:
    // test_and_set answers the earlier state, so the loop ends for the one thread that found the
    // flag clear. Acquire here pairs with release in the destructor, which makes a pointer change
    // by the last holder visible to the next.
    explicit StSpinGuard(std::atomic_flag& flag) : fFlag(flag)
    {
        while (fFlag.test_and_set(std::memory_order_acquire))
            LXThreadSleep(1);
    }
    ~StSpinGuard() { fFlag.clear(std::memory_order_release); }
    StSpinGuard(const StSpinGuard&) = delete;
    StSpinGuard& operator=(const StSpinGuard&) = delete;

private:
    std::atomic_flag& fFlag;
};

}  // namespace

// A null thread is allowed: the exporter stays null and the settings keep their defaults, and
// EncodeSelf then counts as released from the start.
CVeskoExporterDataSource::CVeskoExporterDataSource(CVeskoExportThread* thread, int64_t* firstVideoTime,
                                                   int64_t* firstAudioTime)
    : fThread(thread), fFirstVideoTime(firstVideoTime), fFirstAudioTime(firstAudioTime)
{
    if (thread) {
        fExporter = thread->GetExporter();
        fSettings = thread->GetSettings();
    }
    SetThreadName("Export source");
}

CVeskoExporterDataSource::~CVeskoExporterDataSource() = default;

// With `clear`, reading and clearing are one step under the guard, so of several callers that end
// the run just one gets the pointer and the others get null.
CVeskoExportThread* CVeskoExporterDataSource::TakeThread(bool clear)
{
    StSpinGuard guard(fThreadGuard);
    CVeskoExportThread* thread = fThread;
    if (clear)
        fThread = nullptr;
    return thread;
}

void CVeskoExporterDataSource::SetIgnoreAudio(bool ignore)
{
    // Before EncodeSelf has stored the audio queue it is looked up directly, so the choice can be
    // made ahead of the run. Without an audio queue nothing happens.
    if (CMediaEncoderBufferQueues* queue = fAudioQueue ? fAudioQueue : GetSrcQueues(1))
        queue->SetIsDummyQueue(ignore);
}

int32_t CVeskoExporterDataSource::EncodeSelf()
{
    CVeskoExportThread* thread = nullptr;
    try {
        // Both queues must be set before SetDataSource below, since requests can arrive from then
        // on and a null queue is answered as end of data.
        fVideoQueue = GetSrcQueues(0);
        fAudioQueue = GetSrcQueues(1);
        // Attached without our lock: the export thread takes its own lock, then ours, when it lets go.
        thread = TakeThread(false);
        if (thread)
            thread->SetDataSource(this);
        else
            fReleased = true;
        // A poll, not a wait on our lock: the export thread holds that lock inside a request that may
        // wait for data, and a kill must reach us meanwhile.
        while (!fReleased)
            LXThreadSleep(kReleasePollMilliseconds);
        // Waits until whoever set the flag has left the lock; the queues are then drained before
        // the pointers are dropped, because FlushQueues works through them.
        StXMutex lock(fMutex);
        FlushQueues();
        fVideoQueue = nullptr;
        fAudioQueue = nullptr;
        return 0;
    } catch (...) {
        LogCaught();
        // Killed: the pass has failed or was stopped. The export thread may be inside a request of
        // ours, and this object goes with our thread.
        fFailed = true;
        if (fExporter)
            fExporter->SetCancelled(true);
    }
    AwaitRelease(thread);
    return kSourceBadRequest;
}

void CVeskoExporterDataSource::AwaitRelease(CVeskoExportThread* thread)
{
    // The export thread outlives the job's pass threads, so it can be asked. The cancel ends its
    // requests: it lets go at its next look.
    for (;;) {
        try {
            // `thread` is null when the exception came before TakeThread or when there is no
            // export thread; nothing holds this source then. An exception from the question itself
            // does not end the wait, as returning early would let the object go while it may still
            // be in use.
            if (fReleased || !thread || thread->PeekDataSource() != this)
                break;
        } catch (...) {
            LogCaught();
        }
        LXThreadSleep(1);
    }
    StXMutex lock(fMutex);
    fVideoQueue = nullptr;
    fAudioQueue = nullptr;
}

void CVeskoExporterDataSource::FlushQueues()
{
    const auto drain = [this](CMediaEncoderBufferQueues* queue, bool& atEnd) {
        // Stops at the end buffer, which must not be waited for again if a request has already
        // read it; hence the shared atEnd flags.
        while (!fFailed && queue && !atEnd) {
            CMediaEncoderBuffer* buffer = queue->GetBuffer();
            if (!buffer)
                break;
            // The type is read before the buffer goes back, because after PutFreeBuffer a producer
            // may fill it again.
            atEnd = buffer->GetBufferType() == kMediaBufferEOD;
            queue->PutFreeBuffer(buffer);
        }
    };
    drain(fVideoQueue, fVideoAtEnd);
    drain(fAudioQueue, fAudioAtEnd);
}

void CVeskoExporterDataSource::ForgetExporter()
{
    // Done before fMutex is taken, so the guard and the lock are never held together. Unlike
    // Terminate, this leaves the pass index and the counters alone.
    TakeThread(true);
    // Under the lock, so that our thread, which frees us once it sees the flag, sees it only after the
    // signal.
    StXMutex lock(fMutex);
    fReleased = true;
    fCondition.Signal();
}

void CVeskoExporterDataSource::Terminate()
{
    // Must be called without fMutex held: it calls into the export thread and then takes the lock
    // itself. A run that read 11 pictures advances the pass index, one that read 10 does not.
    if (CVeskoExportThread* thread = TakeThread(true)) {
        if (fVideoFramesRead > kFramesOfAPass)
            thread->AdvancePassIndex();
        thread->SetDataSource(nullptr);
    }
    StXMutex lock(fMutex);
    fReleased = true;
    fCondition.Signal();
    fVideoFramesRead = 0;
    fAudioBlocksRead = 0;
}

int16_t CVeskoExporterDataSource::ObtainVideoImage(int64_t time, int32_t frameDuration, void* buffer,
                                                   int32_t length)
{
    if (fFailed)
        return kSourceFailed;
    StXMutex lock(fMutex);
    if (!fVideoQueue)
        return kSourceEOF;
    if (frameDuration <= 0 || length <= 0)
        LException::Throw(kErrParam);
    // The number of pictures that must have been read, counted from 1. With 1000 units a frame,
    // time 3000 wants 4: if 4 were read the kept one is repeated, if 2 were read two more are
    // taken and the second is delivered. Times inside a frame round down to it.
    const int64_t wanted = time / frameDuration + 1;
    if (fVideoFramesRead == 0 && time != 0)
        LException::Throw(kErrParam);
    // Tested before the end of the stream, so the last picture can still be repeated once
    // fVideoAtEnd is set.
    if (wanted == fVideoFramesRead) {
        if (int64_t(fLastFrame.size()) != length)
            LException::Throw(kErrParam);
        std::memcpy(buffer, fLastFrame.data(), fLastFrame.size());
        return kSourceDone;
    }
    if (wanted < fVideoFramesRead) {
        // Terminate takes fMutex itself and calls the export thread, so the lock has to go first.
        lock.Unlock();
        Terminate();
        return kExportSourceRestart;
    }
    if (fVideoAtEnd)
        return kSourceEOF;
    return ReadVideoUpTo(wanted, buffer, length);
}

// Called with fMutex held. Skipped pictures are read into the same buffer and overwritten, so only
// the last one read reaches the caller.
int16_t CVeskoExporterDataSource::ReadVideoUpTo(int64_t wanted, void* buffer, int32_t length)
{
    try {
        while (fVideoFramesRead < wanted) {
            // ReadData changes this to the bytes it delivered, so it starts at a whole picture
            // each time. Less than that is no picture: it is not counted and ends the stream.
            int32_t got = length;
            const MediaEncoderBufferType last = fVideoQueue->ReadData(buffer, got, fExporter);
            if (got < length) {
                if (last == kMediaBufferEOD)
                    fVideoAtEnd = true;
                return kSourceEOF;
            }
            ++fVideoFramesRead;
            if (last == kMediaBufferEOD) {
                fVideoAtEnd = true;
                // A whole picture that comes with the end mark is still delivered, even if a later
                // one was wanted; the next later request gets end of data.
                break;
            }
        }
    } catch (...) {
        LogCaught();
        fFailed = true;
        return kSourceFailed;
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    fLastFrame.assign(bytes, bytes + length);
    return kSourceDone;
}

// Runs under fMutex at audio requests until the offset is known.
void CVeskoExporterDataSource::SettleAlignment()
{
    if (fAlignmentSettled)
        return;
    // Bits round up to whole bytes: 16-bit stereo gives 4, 20-bit stereo 6. The lower bound of 1
    // keeps the divisions by this value valid when the settings are empty.
    fBytesPerFrame = std::max(((fSettings.mAudio.mBitsPerSample + 7) / 8) * fSettings.mAudio.mChannels, 1);
    if (!fFirstVideoTime || !fFirstAudioTime) {
        fAlignment = 0;
        fAlignmentSettled = true;
        return;
    }
    const int64_t video = *fFirstVideoTime;
    const int64_t audio = *fFirstAudioTime;
    // Not settled yet: the alignment stays 0, so sound passes unchanged, and the next request
    // tries again.
    if (video < 0 || audio < 0)
        return;
    // 90 kHz ticks become sample frames. Video at 9000 and audio at 4500 with 48000 Hz give 2400
    // to drop; swapped, they give -2400, which is silence to insert.
    fAlignment = (video - audio) * int64_t(fSettings.mAudio.mSampleRate) / 90000;
    fAlignmentSettled = true;
}

void CVeskoExporterDataSource::KeepAudioBlock(const void* data, int32_t length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    fLastAudio.assign(bytes, bytes + length);
    ++fAudioBlocksRead;
}

// `time` only tells a repeat, a step forward and a step back apart. It is never turned into a
// position: new samples come from the queue in order, whatever the distance to the last request.
int16_t CVeskoExporterDataSource::ObtainAudioFrame(int64_t time, void* buffer, int32_t& length)
{
    if (fFailed)
        return kSourceFailed;
    StXMutex lock(fMutex);
    if (!fAudioQueue)
        return kSourceEOF;
    SettleAlignment();
    if (fLastAudioTime < 0 && time != 0)
        LException::Throw(kErrParam);
    if (time == fLastAudioTime) {
        // A repeat may ask for less than the kept block and gets its beginning, but not for more.
        if (int64_t(fLastAudio.size()) < length)
            return kSourceBadRequest;
        std::memcpy(buffer, fLastAudio.data(), size_t(length));
        return kSourceDone;
    }
    if (time < fLastAudioTime) {
        lock.Unlock();
        Terminate();
        return kExportSourceRestart;
    }
    fLastAudioTime = time;
    if (fAudioAtEnd)
        return kSourceEOF;
    if (fAlignment < 0) {
        // With -2400 frames of 4 bytes the debt is 9600 bytes. Requests of 4096 get 4096, 4096 and
        // then 1408 bytes of silence, so the last block is short and the queue is first read by
        // the request after it.
        const int64_t debt = -fAlignment * fBytesPerFrame;
        const int32_t fill = int32_t(std::min<int64_t>(length, debt));
        std::memset(buffer, 0, size_t(fill));
        fAlignment += fill / fBytesPerFrame;
        length = fill;
        KeepAudioBlock(buffer, fill);
        return kSourceDone;
    }
    return ReadAudio(buffer, length);
}

int16_t CVeskoExporterDataSource::ReadAudio(void* buffer, int32_t& length)
{
    const int32_t asked = length;
    try {
        for (;;) {
            int32_t want = asked;
            // While samples are being dropped, a read takes whole frames and no more than are left
            // to drop, so nothing behind the alignment point is lost. With 2400 frames to drop and
            // 4096 bytes asked at 4 bytes a frame, full reads drop 1024, 1024 and 352 frames, and
            // the next read is delivered.
            if (fAlignment > 0)
                want = int32_t(std::min<int64_t>(asked / fBytesPerFrame, fAlignment) * fBytesPerFrame);
            // At least one frame, since a read of zero bytes would bring the dropping no further.
            want = std::max(want, fBytesPerFrame);
            int32_t got = want;
            const MediaEncoderBufferType last = fAudioQueue->ReadData(buffer, got, fExporter);
            // Only noted here: samples that came with the end mark are still delivered, and the
            // next new request gets end of data.
            if (last == kMediaBufferEOD)
                fAudioAtEnd = true;
            if (got < 1)
                return kSourceEOF;
            if (fAlignment <= 0) {
                length = got;
                KeepAudioBlock(buffer, got);
                return kSourceDone;
            }
            fAlignment -= got / fBytesPerFrame;
            if (fAudioAtEnd)
                return kSourceEOF;
        }
    } catch (...) {
        LogCaught();
        fFailed = true;
        return kSourceFailed;
    }
}
