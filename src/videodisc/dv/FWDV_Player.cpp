/*
 * Plays sound and pictures from one converter against wall-clock time. ReceiveDataPacket feeds the
 * converter and fixes both time bases at the first packet; Continue and DoFrame then set those
 * bases against the converter's clocks to choose between sound and silence and to find late
 * pictures. A nonzero fStatus, from an error or from Abort, ends both threads and refuses further
 * packets. Locks nest in the order fSoundLock, fTimeLock, converter lock. The player does not free
 * the converter, which must outlive it.
 */
#include "videodisc/dv/FWDV_Player.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "platform/media/SoundSink.h"

#include <algorithm>

namespace {

constexpr int32_t kUnsyncedSilence = 200;
constexpr int32_t kUnderrunSilence = 200;
// In frames, and also the size of fSilence, so a longer silence would read past its end.
constexpr int32_t kLongestSilence = 2048;
constexpr int32_t kFadeFrames = 16;
constexpr int32_t kMinQueuedPictures = 3;
constexpr int32_t kMinQueuedSound = 2;
constexpr int32_t kChannels = 2;
constexpr int32_t kAborted = 1;
constexpr auto kIdleDraw = std::chrono::milliseconds(3);

}  // namespace

FWDV_Player::FWDV_Player(FWDV_Converter* converter, BlitMode mode, int32_t sampleRate,
                         std::chrono::nanoseconds startDelay, std::chrono::nanoseconds audioOffset,
                         std::unique_ptr<platform::media::SoundSink> sink, bool startChannel)
    : fConverter(converter), fSampleRate(sampleRate), fStartDelay(startDelay), fAudioOffset(audioOffset),
      fMode(mode), fSink(std::move(sink)), fSilence(size_t(kLongestSilence) * kChannels, 0)
{
    if (!converter || FWDV_Converter::RateToCode(sampleRate) == 0)
        LException::Throw(kErrParam);
    if (mode == kBlitOnMainThread)
        LException::Throw(
            kErrUnimplemented,
            TCFString(
                "Drawing a camera's pictures on the main thread from a video thread is not available."));
    // Provisional bases, moved by the first packet. They are set before the threads start because
    // the video thread reads them at once.
    const Clock::time_point now = Clock::now();
    fVideoBase = now + startDelay;
    fAudioBase = now + startDelay + audioOffset;
    if (mode == kBlitInVideoThread)
        fVideo = std::thread([this] { VideoThread(); });
    if (startChannel)
        fChannel = std::thread([this] { ChannelThread(); });
}

FWDV_Player::~FWDV_Player()
{
    Abort();
    fEnd = true;
    if (fChannel.joinable())
        fChannel.join();
    if (fVideo.joinable())
        fVideo.join();
    // Freed only after both joins, since Continue works on this buffer in the channel thread.
    FWDV_Converter::DisposeAudioBuffer(fCurrent);
}

void FWDV_Player::DrawOverlayStatic(void* player)
{
    static_cast<FWDV_Player*>(player)->DrawOverlay();
}

// The present as a video clock value, less 10 ms of latency: 2 s after the base it is 1.99.
// DoFrame passes it as the upper limit, so pictures due before it are skipped while at least three
// wait.
double FWDV_Player::MinimumVideoClock() const
{
    std::lock_guard lock(fTimeLock);
    return std::chrono::duration<double>(Clock::now() - fLatency - fVideoBase).count();
}

FWDV_Player::Clock::time_point FWDV_Player::NextAudioStamp() const
{
    std::lock_guard lock(fTimeLock);
    // The audio clock counts the sound already dequeued, so base plus clock is when the next
    // buffer is due.
    return fAudioBase + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(fConverter->GetAudioClock()));
}

int32_t FWDV_Player::ReceiveDataPacket(FWDV_Converter::packet* p, FWDV_Converter::PacketKind kind)
{
    if (fStatus != 0)
        return fStatus;
    if (!fSynced) {
        {
            std::lock_guard lock(fTimeLock);
            const Clock::time_point start = Clock::now() + fStartDelay;
            // Both bases move by the same amount, which keeps the audio offset between them.
            fAudioBase += start - fVideoBase;
            fVideoBase = start;
        }
        fConverter->ResetClocks(false);
        // Set after the bases, because Continue relies on them as soon as it sees the flag.
        fSynced = true;
    }
    return fConverter->EnqueueDataPacket(p, kind);
}

int32_t FWDV_Player::DoFrame(FWDV_Deadline deadline)
{
    const int32_t result = fConverter->DequeueVideoFrame(0.0, MinimumVideoClock(), kMinQueuedPictures,
                                                         deadline, DrawOverlayStatic, this);
    if (result == 1)
        ++fFramesDrawn;
    return result;
}

int32_t FWDV_Player::Play(const int16_t* samples, int32_t frames)
{
    if (!fSink || frames <= 0)
        return kNoErr;
    if (fSuspended || fMuted) {
        // Zeros go out in place of the sound, so the output stays fed and time runs on.
        const std::vector<int16_t> quiet(size_t(frames) * kChannels, 0);
        fSink->Write(quiet, fSampleRate, kChannels);
    } else {
        fSink->Write(std::span(samples, size_t(frames) * kChannels), fSampleRate, kChannels);
    }
    return kNoErr;
}

int32_t FWDV_Player::Continue()
{
    std::lock_guard lock(fSoundLock);
    FWDV_Converter::audioBuf* previous = std::exchange(fCurrent, nullptr);
    const int32_t previousFrames = std::exchange(fCurrentFrames, 0);
    const bool wasSilent = fSilent;
    FWDV_Converter::audioBuf* next = nullptr;
    int32_t n = kUnsyncedSilence;
    if (fSynced) {
        const auto wait = NextAudioStamp() - Clock::now();
        const int64_t w =
            std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count() * fSampleRate / 1000000000;
        // w is the wait in frames: 10 ms at 44,100 Hz are 441. This limit only keeps the cast in
        // range; a long wait is cut to 2048 frames further down and filled over several calls.
        if (w > 0) {
            n = int32_t(std::min<int64_t>(w, INT32_MAX));
        } else {
            const int32_t frames = fConverter->DequeueAudioBuffer(next, 0.0, 0.0, kMinQueuedSound, kNoWait);
            if (frames > 0) {
                n = frames;
            } else {
                next = nullptr;
                // Nothing converted in time: the picture waits for the sound.
                const auto later = std::chrono::duration_cast<Clock::duration>(
                    std::chrono::nanoseconds(int64_t(kUnderrunSilence) * 1000000000 / fSampleRate));
                std::lock_guard time(fTimeLock);
                // n still holds kUnsyncedSilence here, so the shift matches the silence played
                // only while that constant equals kUnderrunSilence.
                fVideoBase += later;
                fAudioBase += later;
            }
        }
    }
    const int16_t* samples = fSilence.data();
    bool keptPrevious = false;
    if (next) {
        fCurrent = next;
        fSilent = false;
        if (wasSilent) {
            const int32_t m = std::max(n, kFadeFrames);
            for (int32_t i = 0; i < std::min(n, m); ++i)
                for (int32_t c = 0; c < kChannels; ++c) {
                    int16_t& s = next->samples[size_t(i) * kChannels + size_t(c)];
                    s = int16_t(int32_t(s) * i / m);
                }
        }
        samples = next->samples.data();
    } else {
        fSilent = true;
        n = std::min(n, kLongestSilence);
        if (!wasSilent && previous && n >= kFadeFrames && previousFrames >= kFadeFrames) {
            FWDV_Converter::audioBuf* fade =
                previousFrames >= n ? previous : FWDV_Converter::ObtainAudioBuffer(n);
            // The last 16 frames played are repeated backwards, falling from full strength to
            // 1/16, so that sound runs into silence without a jump. They are gathered apart
            // because fade may be the same buffer as previous, which is zeroed next.
            std::vector<int16_t> tail(size_t(kFadeFrames) * kChannels);
            for (int32_t k = 0; k < kFadeFrames; ++k)
                for (int32_t c = 0; c < kChannels; ++c)
                    tail[size_t(k) * kChannels + size_t(c)] = int16_t(
                        int32_t(previous->samples[size_t(previousFrames - 1 - k) * kChannels + size_t(c)]) *
                        (kFadeFrames - k) / kFadeFrames);
            std::fill(fade->samples.begin(), fade->samples.begin() + long(n) * kChannels, int16_t(0));
            std::copy(tail.begin(), tail.end(), fade->samples.begin());
            fade->frames = n;
            keptPrevious = fade == previous;
            fCurrent = fade;
            samples = fade->samples.data();
        }
    }
    fCurrentFrames = n;
    if (int32_t error = Play(samples, n); error != kNoErr)
        fStatus = error;
    // A previous buffer reused for the fade is now fCurrent and must not be freed here.
    if (!keptPrevious)
        FWDV_Converter::DisposeAudioBuffer(previous);
    return n;
}

// fEnd is looked at once per buffer, so joining this thread can take as long as a buffer plays: 40
// ms for 1764 frames at 44,100 Hz.
void FWDV_Player::ChannelThread()
{
    while (!fEnd && fStatus == 0) {
        const int32_t n = Continue();
        // The output takes the buffer now; the next is asked for once this one has played.
        std::this_thread::sleep_for(std::chrono::nanoseconds(int64_t(n) * 1000000000 / fSampleRate));
    }
}

void FWDV_Player::VideoThread()
{
    while (!fEnd && fStatus == 0) {
        // The short deadline lets the loop look at fEnd and fStatus again when no picture comes.
        const int32_t result = DoFrame(Clock::now() + kIdleDraw);
        if (result < 0) {
            fStatus = result;
            return;
        }
    }
}

// Continue goes on taking buffers meanwhile, so sound that falls in a suspension is lost, not
// played after Resume. The flag is separate from fMuted, so Resume does not undo Mute.
int32_t FWDV_Player::Suspend()
{
    fSuspended = true;
    return kNoErr;
}

int32_t FWDV_Player::Resume()
{
    fSuspended = false;
    return kNoErr;
}

int32_t FWDV_Player::Mute()
{
    fMuted = true;
    return kNoErr;
}

int32_t FWDV_Player::Unmute()
{
    fMuted = false;
    return kNoErr;
}

int32_t FWDV_Player::Abort()
{
    int32_t expected = 0;
    // Only the first stop counts: an error code already in fStatus stays there. The threads are
    // not joined here; the destructor does that.
    if (!fStatus.compare_exchange_strong(expected, kAborted))
        return kNoErr;
    if (fSink)
        fSink->Halt();
    fEnd = true;
    return kNoErr;
}
