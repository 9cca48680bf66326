#pragma once

// Plays a DV converter: a sound channel thread hands the converter's sound to the output one buffer
// at a time, as each has played, filling gaps with short silences and fading at the joins; the
// pictures are drawn when the video clock gives them, by the owner (blit mode 0) or a video thread of
// the player. The two clocks are tied to wall-clock time: the first packet fixes their time bases, and
// an empty sound queue moves both later so that the picture waits for the sound.

#include "videodisc/dv/FWDV_Converter.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::media {
class SoundSink;
}

class FWDV_Player {
public:
    enum BlitMode : int32_t { kBlitByOwner = 0, kBlitInVideoThread = 1, kBlitOnMainThread = 2 };
    using Clock = std::chrono::steady_clock;

    // Throws -50 for a sample rate the conversion does not take, and kErrUnimplemented for blit mode 2
    // (nothing here hands drawings to the main thread). Without `startChannel` the owner calls
    // Continue itself each time a buffer has played.
    FWDV_Player(FWDV_Converter* converter, BlitMode mode, int32_t sampleRate,
                std::chrono::nanoseconds startDelay, std::chrono::nanoseconds audioOffset,
                std::unique_ptr<platform::media::SoundSink> sink, bool startChannel = true);
    virtual ~FWDV_Player();
    FWDV_Player(const FWDV_Player&) = delete;
    FWDV_Player& operator=(const FWDV_Player&) = delete;

    // Called after every picture drawn, so that a derived player can draw over it.
    virtual void DrawOverlay() {}

    int32_t ReceiveDataPacket(FWDV_Converter::packet* p, FWDV_Converter::PacketKind kind);
    int32_t DoFrame(FWDV_Deadline deadline);
    // The next buffer for the output: sound when it is due and converted, else silence. Answers the
    // frames handed to the output.
    int32_t Continue();
    int32_t Suspend();
    int32_t Resume();
    int32_t Mute();
    int32_t Unmute();
    int32_t Abort();

    int32_t GetStatus() const { return fStatus; }
    int32_t GetFramesDrawn() const { return fFramesDrawn; }
    void SetFramesDrawn(int32_t count) { fFramesDrawn = count; }
    void ClearSynced() { fSynced = false; }
    bool IsSilent() const { return fSilent; }
    bool IsMuted() const { return fMuted; }

private:
    static void DrawOverlayStatic(void* player);
    int32_t Play(const int16_t* samples, int32_t frames);
    void ChannelThread();
    void VideoThread();
    double MinimumVideoClock() const;
    Clock::time_point NextAudioStamp() const;

    FWDV_Converter* fConverter = nullptr;
    std::atomic<int32_t> fStatus{0};
    int32_t fSampleRate = 44100;
    std::atomic<int32_t> fFramesDrawn{0};
    std::chrono::nanoseconds fStartDelay{0};
    std::chrono::nanoseconds fAudioOffset{0};
    std::chrono::nanoseconds fLatency{10000000};
    Clock::time_point fVideoBase;
    Clock::time_point fAudioBase;
    std::atomic<bool> fSynced{false};
    std::atomic<bool> fSilent{true};
    std::atomic<bool> fSuspended{false};
    std::atomic<bool> fMuted{false};
    BlitMode fMode = kBlitByOwner;
    std::unique_ptr<platform::media::SoundSink> fSink;
    FWDV_Converter::audioBuf* fCurrent = nullptr;
    int32_t fCurrentFrames = 0;
    std::vector<int16_t> fSilence;
    mutable std::mutex fTimeLock;
    std::mutex fSoundLock;
    std::atomic<bool> fEnd{false};
    std::thread fChannel;
    std::thread fVideo;
};
