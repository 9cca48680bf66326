#pragma once

#include "audio/pipeline/CSoundQueueSocket.h"
#include "audio/player/CSoundData.h"
#include "audio/player/CSoundOutputUnit.h"
#include "audio/player/ISoundLevelMeter.h"
#include "core/threads/LXMutex.h"
#include "core/threads/LXThreadController.h"
#include "core/threads/LXTimeStamp.h"
#include "core/types/LListener.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// Broadcast by a player that starts, with itself: every other player stops.
constexpr int32_t kMsgPlayerStarts = 0x53686821;  // 'Shh!'
// Broadcast with a pointer to an LXTimeStamp: until then the main thread may not come round.
constexpr int32_t kMsgAnticipateLatency = 0x534C416E;  // 'SLAn'

enum tScanDirection : int32_t { kScanBackward = 1, kScanForward = 2 };

// Plays a stream of CD-audio sectors. A feed thread keeps a pipe a little ahead of what is heard; the
// output's render callback takes what the pipe holds and plays silence for the rest. Positions are in
// sectors at the interface and in frames inside.
class CASoundPlayer : public LListener {
public:
    enum State : int32_t { kStopped = 0, kPaused = 1, kStarting = 2, kPlaying = 3 };

    // Device 0: the chosen device (USound::sDeviceID), else the default one. -50 when sound has nowhere
    // to go, or the output's set-up error.
    CASoundPlayer(CSoundData* data, bool ownsData, uint32_t deviceId);
    ~CASoundPlayer() override;
    CASoundPlayer(const CASoundPlayer&) = delete;
    CASoundPlayer& operator=(const CASoundPlayer&) = delete;

    void ListenToMessage(int32_t message, void* param) override;
    // The player stops; an output that cannot be made leaves it without one and is thrown.
    virtual void UseSoundOutDevice(uint32_t deviceId);
    virtual void SetSoundData(CSoundData* data, bool owns);
    virtual CSoundData* GetSoundData() { return fData; }
    virtual void StartPlaying();
    virtual void StopPlaying();
    virtual bool IsPlaying() { return fState == kPlaying; }
    virtual bool DonePlaying();
    virtual void PausePlaying();
    virtual void ResumePlaying() { StartPlaying(); }
    virtual bool IsPaused() { return fState == kPaused; }
    virtual void SetFramePosition(int32_t sector);
    virtual int32_t GetFramePosition();
    virtual int32_t GetNumFrames();
    // Called often from the main thread: feeds, serves the meters and notices the end.
    virtual void PlayerTime();
    virtual void Scan(tScanDirection direction);
    virtual void Step(tScanDirection direction);
    virtual void AddVUMeter(ISoundLevelMeter* meter);
    virtual void RemoveVUMeter(ISoundLevelMeter* meter);
    virtual void AnticipateLatency(const LXTimeStamp& until);

    // Broadcasts 'SLAn': every player keeps more sound queued until then.
    static void AnticipatePlayerLatency(int milliseconds);
    static void AnticipatePlayerLatency(const LXTimeStamp& until);
    // The application tells the players whether it is in the background, where it comes round less often.
    static void SetApplicationInBackground(bool background);

    // Sectors the feed keeps queued now.
    int32_t HighWaterSectors() const;
    bool HasOutputUnit() const { return fUnit != nullptr; }
    // The error of the last device change that a message asked for and that failed; 0 otherwise.
    int32_t LastDeviceError() const { return fLastDeviceError; }
    static constexpr int32_t kFramesPerSector = CSoundData::kCDAudioSectorSize / 4;
    static constexpr int32_t kForegroundSectors = 10;
    static constexpr int32_t kBackgroundSectors = 100;
    static constexpr int32_t kMostQueuedSectors = 225;

    void FeedQueue();

protected:
    virtual void AccumulateVUMeterInfo(const uint8_t* buffer, int32_t frames);
    virtual void VUMeterTime();
    virtual int32_t CoreAudioCallback(SoundOutputBuffer& buffer);

private:
    class FeedThread;
    static int32_t StaticCoreAudioCallback(void* ref, SoundOutputBuffer& buffer);

    void OpenUnit(uint32_t deviceId);
    int32_t ReadFrames(uint8_t* buffer, int32_t frames);
    void FeedSectors();
    // Back to the play position with nothing queued; under the feed lock, so no pass writes meanwhile.
    void ResetFeed();
    void SetPositions(int64_t frame);
    int32_t SectorSize() const;

    CSoundData* fData = nullptr;
    bool fOwnsData = false;
    SoundStreamFormat fFormat;
    std::unique_ptr<CSoundOutputUnit> fUnit;
    std::atomic<int32_t> fState{kStopped};
    std::atomic<int64_t> fPlayPosition{0};
    int64_t fTotal = 0;
    std::vector<uint8_t> fScratch;
    int64_t fFeedPosition = 0;
    TRackPtr<CSoundPipe> fPipe;
    std::unique_ptr<TXControllerAutoPtr<LXThreadController>> fFeedController;
    LXMutex fFeedLock;
    bool fFeeding = false;
    std::atomic<int64_t> fAnticipation{0};
    bool fDone = false;
    int64_t fLastScanTick = 0;
    int64_t fScanStartTick = 0;
    std::vector<ISoundLevelMeter*> fMeters;
    std::atomic<int32_t> fMeterCount{0};
    std::atomic<bool> fLevelsFresh{false};
    std::array<std::atomic<int32_t>, ISoundLevelMeter::kMaxChannels> fPeaks{};
    std::array<std::atomic<int32_t>, ISoundLevelMeter::kMaxChannels> fClips{};
    int32_t fLastDeviceError = 0;
};
