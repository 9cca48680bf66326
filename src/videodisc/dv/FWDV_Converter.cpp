/*
 * Moves DV packets from a producer to two consumers that keep separate clocks. An enqueued packet
 * goes into a sound queue, which the fill thread decodes into buffers ready to play, and into a
 * picture queue, whose packets are decoded by whoever calls DequeueVideoFrame. Both dequeue calls
 * choose their item through TakeDue, which also advances the clock concerned. The queues lock
 * themselves and the fill thread does not take fLock, so it can be joined while that lock is held.
 */
#include "videodisc/dv/FWDV_Converter.h"

#include "core/LException.h"
#include "media/streams/video/DVFrameParameters.h"
#include "platform/Errors.h"
#include "platform/media/DVFrameDecoder.h"

#include <cstring>

namespace {

constexpr int32_t kRates[] = {11025, 22050, 32000, 44100, 48000};
constexpr int32_t kChannels = 2;
// One picture's worth of sound at 44,100 Hz: 44100 / 25 is 1764 frames, and 44100 / 29.97 is about
// 1471.5, kept as 1471.
constexpr int32_t kBufferFramesPAL = 1764;
constexpr int32_t kBufferFramesNTSC = 1471;
constexpr double kFrameRatePAL = 25.0;
constexpr double kFrameRateNTSC = 29.97;

// The code the fill thread ended with, as the callers see it.
constexpr int32_t kFillThreadGone = -1;
// The fill thread was asked to stop.
constexpr int32_t kFillStopped = 1;

// The item due now. Each item taken moves the clock on by its duration; one whose time lies before
// `minClock` is dropped; while the clock is short of `maxClock` and at least `minQueued` items wait, the
// next one replaces the one in hand, so that the output catches up without running dry.
template <class T, class Duration, class Drop>
T TakeDue(FWDV_SharedQueue<T>& queue, T held, double& clock, double minClock, double maxClock,
          int32_t minQueued, FWDV_Deadline deadline, Duration duration, Drop drop)
{
    // With 0.04 s per item, the clock at 0, maxClock 0.1, minQueued 3 and five items waiting, the
    // items of 0, 0.04 and 0.08 are dropped. The one of 0.12 is returned, two stay queued and the
    // clock stands at 0.16.
    while (held) {
        const double time = clock;
        clock += duration(held);
        if (time < minClock) {
            drop(held);
            held = queue.Get(deadline);
            continue;
        }
        if (time >= maxClock || queue.Count() < size_t(minQueued))
            return held;
        T next = queue.Get(kNoWait);
        if (!next)
            return held;
        drop(held);
        held = next;
    }
    return held;
}

}  // namespace

// ---- Packets and buffers ---------------------------------------------------------------------------

FWDV_Converter::packet* FWDV_Converter::packet::Make(int32_t length, const void* source, int32_t count)
{
    if (length < 0)
        return nullptr;
    auto* p = new packet();
    p->count = count;
    p->data.resize(size_t(length));
    if (source)
        std::memcpy(p->data.data(), source, size_t(length));
    return p;
}

void FWDV_Converter::packet::Unref()
{
    // fetch_sub gives the count before the subtraction: of two holders the first sees 2 and leaves
    // 1, the second sees 1, reaches 0 and frees the packet.
    if (count.fetch_sub(1) - 1 <= 0)
        delete this;
}

FWDV_Converter::packet* FWDV_Converter::AllocatePacket(const void* source, int32_t length)
{
    return packet::Make(length, source, 2);
}

void FWDV_Converter::ReleasePacket(packet* p)
{
    // Deletes whatever the count says, so it is only for a packet no queue holds, such as one that
    // EnqueueDataPacket refused.
    delete p;
}

FWDV_Converter::audioBuf* FWDV_Converter::ObtainAudioBuffer(int32_t frames)
{
    auto* buffer = new audioBuf();
    buffer->capacity = frames * kChannels * 2;
    buffer->samples.assign(size_t(frames) * kChannels, 0);
    return buffer;
}

void FWDV_Converter::DisposeAudioBuffer(audioBuf* buffer)
{
    delete buffer;
}

// The cast comes before the shift because 48000 << 16 is 3,145,728,000, which fits 32 unsigned
// bits but not 32 signed ones.
uint32_t FWDV_Converter::RateToCode(int32_t rate)
{
    for (const int32_t known : kRates)
        if (rate == known)
            return uint32_t(rate) << 16;
    return 0;
}

// ---- The converter ---------------------------------------------------------------------------------

FWDV_Converter::FWDV_Converter(QImage* port, QRect destination, int32_t bitsPerSample, int32_t sampleRate,
                               double frameRate, int32_t bufferFrames)
    : fPort(port), fDestination(destination), fFrameRate(frameRate), fBufferFrames(bufferFrames)
{
    if (int32_t error = platform::media::DVFrameDecoder::Create(kOutputRate, fPictureDecoder))
        LException::Throw(error);
    if (int32_t error = OpenSound(bitsPerSample, sampleRate))
        LException::Throw(error);
    fSampleSize = bitsPerSample;
    fSampleRate = sampleRate;
}

FWDV_Converter::~FWDV_Converter()
{
    std::lock_guard lock(fLock);
    CloseSoundAndEmpty();
}

void FWDV_Converter::CloseSoundAndEmpty()
{
    // The fill thread ends first, so that no buffer can arrive after its queue was emptied. A
    // packet still in both queues is released once for each and freed the second time.
    CloseSound();
    for (auto* queue : {&fVideoQueue, &fAudioQueue})
        while (packet* p = queue->Get(kNoWait))
            p->Unref();
    while (audioBuf* buffer = fSoundQueue.Get(kNoWait))
        DisposeAudioBuffer(buffer);
}

int32_t FWDV_Converter::OpenSound(int32_t bitsPerSample, int32_t sampleRate)
{
    if (fSoundOpen)
        return kErrParam;
    if (RateToCode(sampleRate) == 0 || bitsPerSample <= 0)
        return kErrParam;
    // Reset before the thread starts: the new thread reads fStop at once, and EndCode would
    // otherwise report the end of the previous thread.
    fStop = false;
    fFillEnded = false;
    fFillEndCode = 0;
    try {
        fFillThread = std::thread([this] { FillThread(); });
    } catch (const std::system_error&) {
        return kErrNotEnoughMemory;
    }
    fSoundOpen = true;
    return kNoErr;
}

void FWDV_Converter::CloseSound()
{
    if (!fSoundOpen)
        return;
    // The flag is set before the wake; the other way round the thread could look at it too early
    // and then wait forever. The queue remembers the wake if the thread is busy decoding.
    fStop = true;
    fAudioQueue.Wake();
    if (fFillThread.joinable())
        fFillThread.join();
    fSoundOpen = false;
}

// Cuts the converted samples into buffers of fBufferFrames and leaves the rest in pending for the
// next packet. With 1764 frames, 8000 samples give two buffers of 3528 and leave 944; with last
// set, those go out as a third buffer of 472 frames.
void FWDV_Converter::QueueSound(std::vector<int16_t>& pending, bool last)
{
    const size_t perBuffer = size_t(fBufferFrames) * kChannels;
    size_t at = 0;
    while (pending.size() - at >= perBuffer || (last && pending.size() > at)) {
        const size_t n = std::min(perBuffer, pending.size() - at);
        audioBuf* buffer = ObtainAudioBuffer(int32_t(n / kChannels));
        std::copy_n(pending.begin() + long(at), n, buffer->samples.begin());
        buffer->frames = int32_t(n / kChannels);
        fSoundQueue.Put(buffer);
        at += n;
    }
    pending.erase(pending.begin(), pending.begin() + long(at));
}

void FWDV_Converter::FillThread()
{
    std::unique_ptr<platform::media::DVFrameDecoder> decoder;
    int32_t end = platform::media::DVFrameDecoder::Create(kOutputRate, decoder);
    std::vector<int16_t> pending;
    while (end == kNoErr && !fStop) {
        packet* p = fAudioQueue.Get(kWaitForever);
        if (!p)
            continue;  // woken: look at the stop flag again
        const int32_t result = decoder->DecodeSound(p->data, pending);
        p->Unref();
        if (result != kNoErr)
            end = result;
        QueueSound(pending, false);
    }
    QueueSound(pending, true);  // what the conversion still held
    // The code is stored before the flag because other threads read the flag first and then the
    // code.
    fFillEndCode = end == kNoErr ? kFillStopped : end;
    fFillEnded = true;
}

// Zero while the fill thread runs. A negative code passes unchanged; the positive kFillStopped
// becomes -1, since the dequeue calls use positive results for success.
int32_t FWDV_Converter::EndCode() const
{
    if (!fFillEnded)
        return kNoErr;
    const int32_t code = fFillEndCode;
    return code < 0 ? code : kFillThreadGone;
}

int32_t FWDV_Converter::EnqueueDataPacket(packet* p, PacketKind kind)
{
    std::lock_guard lock(fLock);
    if (!fSoundOpen || !p || kind < kPacketAudio || kind > kPacketAudioVideo)
        return kErrParam;
    if (fFillEnded)
        return fFillEndCode;
    // Replaces the count given at allocation with the number of queues that will hold the packet.
    // It must be set before the first Put, as the fill thread may release the packet as soon as it
    // is queued.
    p->count = kind == kPacketAudioVideo ? 2 : 1;
    if (kind & kPacketAudio)
        fAudioQueue.Put(p);
    if (kind & kPacketVideo)
        fVideoQueue.Put(p);
    return kNoErr;
}

int32_t FWDV_Converter::DequeueVideoFrame(double minClock, double maxClock, int32_t minQueued,
                                          FWDV_Deadline deadline, void (*overlay)(void*), void* data)
{
    {
        // Held for the check alone, so that waiting for a picture does not block
        // EnqueueDataPacket, which needs the same lock.
        std::lock_guard lock(fLock);
        if (int32_t code = EndCode())
            return code;
    }
    const double d = 1.0 / fFrameRate;
    packet* p = TakeDue(
        fVideoQueue, fVideoQueue.Get(deadline), fVideoClock, minClock, maxClock, minQueued, deadline,
        [d](packet*) { return d; }, [](packet* dropped) { dropped->Unref(); });
    if (!p)
        return 0;
    int32_t result = 1;
    // Without a port nothing is decoded, yet the packet is used up and 1 returned.
    if (fPort) {
        const QRect destination = GetDestRect();
        if (int32_t error = fPictureDecoder->DecodePicture(p->data, *fPort, destination); error < 0)
            result = error;
        else if (overlay)
            overlay(data);
    }
    p->Unref();
    return result;
}

int32_t FWDV_Converter::DequeueAudioBuffer(audioBuf*& buffer, double minClock, double maxClock,
                                           int32_t minQueued, FWDV_Deadline deadline)
{
    buffer = nullptr;
    {
        std::lock_guard lock(fLock);
        // Buffers left by an ended fill thread are handed out first; its code shows once the queue
        // is empty.
        if (int32_t code = EndCode(); code != kNoErr && fSoundQueue.Count() == 0)
            return code;
    }
    audioBuf* first = fSoundQueue.Get(deadline);
    if (!first)
        return 0;
    // The wait above runs unlocked. From here TakeDue changes fAudioClock, which GetAudioClock may
    // read on another thread.
    std::lock_guard lock(fLock);
    audioBuf* held = TakeDue(
        fSoundQueue, first, fAudioClock, minClock, maxClock, minQueued, deadline,
        [](audioBuf* b) { return double(b->frames) / kOutputRate; },
        [](audioBuf* b) { DisposeAudioBuffer(b); });
    if (!held)
        return 0;
    buffer = held;
    return held->frames;
}

double FWDV_Converter::GetAudioClock() const
{
    std::lock_guard lock(fLock);
    return fAudioClock;
}

QRect FWDV_Converter::GetDestRect() const
{
    std::lock_guard lock(fLock);
    return fDestination;
}

int32_t FWDV_Converter::SetDestRect(const QRect& rect)
{
    std::lock_guard lock(fLock);
    if (rect.isEmpty())
        return kErrParam;
    fDestination = rect;
    return kNoErr;
}

double FWDV_Converter::ResetClocks(bool toZero)
{
    std::lock_guard lock(fLock);
    if (toZero) {
        fAudioClock = fVideoClock = 0;
        return 0;
    }
    // Keeps the distance between the clocks: audio at 5.0 and video at 4.5 become 0.5 and 0, and
    // 0.5 is returned.
    const double smaller = std::min(fAudioClock, fVideoClock);
    fAudioClock -= smaller;
    fVideoClock -= smaller;
    return std::max(fAudioClock, fVideoClock);
}

// Drops everything queued and starts a new fill thread with the same format. The clocks keep their
// values.
int32_t FWDV_Converter::Flush()
{
    std::lock_guard lock(fLock);
    CloseSoundAndEmpty();
    return OpenSound(fSampleSize, fSampleRate);
}

int32_t FWDV_Converter::ChangeAudioPars(int32_t bitsPerSample, int32_t sampleRate)
{
    std::lock_guard lock(fLock);
    if (!fSoundOpen)
        return kErrParam;
    if (bitsPerSample == fSampleSize && sampleRate == fSampleRate)
        return kNoErr;
    // The sound converted before stays queued and plays first.
    CloseSound();
    // Packets not yet converted stay in fAudioQueue for the new thread. If opening fails, the
    // sound stays closed and EnqueueDataPacket answers kErrParam.
    if (int32_t error = OpenSound(bitsPerSample, sampleRate)) {
        fSampleSize = 0;
        fSampleRate = 0;
        return error;
    }
    fSampleSize = bitsPerSample;
    fSampleRate = sampleRate;
    return kNoErr;
}

// ---- The DV kind ----------------------------------------------------------------------------------

FWDV_DVConverter::FWDV_DVConverter(bool pal, QImage* port, const QRect& destination, int32_t bitsPerSample,
                                   int32_t sampleRate)
    : FWDV_Converter(port, destination, bitsPerSample, sampleRate, pal ? kFrameRatePAL : kFrameRateNTSC,
                     pal ? kBufferFramesPAL : kBufferFramesNTSC),
      fPAL(pal)
{
}

int32_t FWDV_DVConverter::EnqueueDataPacket(packet* p, PacketKind kind)
{
    if (kind != kPacketAudioVideo || !p)
        return kErrParam;
    int32_t seconds = 0, frames = 0, rate = 0, bits = 0;
    if (int32_t error =
            DVF_ExtractPars(p->data, seconds, frames, rate, bits, !fParsed, nullptr, nullptr, nullptr))
        return error;
    // Comes before queueing, so that a failure here leaves the packet with the caller. An
    // unchanged format returns at once without restarting the fill thread.
    if (int32_t error = ChangeAudioPars(bits, rate))
        return error;
    fParsed = true;
    return FWDV_Converter::EnqueueDataPacket(p, kPacketAudioVideo);
}
