#pragma once

// The live picture and sound of a camcorder's tape. The DV reader hands each frame to the widget,
// which queues it; on idle the queued frames go to a DV player that decodes and draws the pictures and
// plays the sound, while the tape plays (also fast or backwards); stopped, paused or winding, they are
// dropped. The sound is muted as the tape changes state and comes back once the picture is steady
// again: at once after stop and play, a second after a fast forward play, and after a backwards play
// only once the tape's time code grows again and a further second has passed.

#include "core/types/LBroadcaster.h"
#include "videodisc/dv/FWDV_Converter.h"
#include "videodisc/dv/FWDV_Player.h"
#include "videodisc/dv/FWDV_Reader.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <memory>

namespace platform::media {
class SoundSink;
}
class QImage;
class QRect;
class QTimer;

class FWDV_VideoWidget : public FWDV_Reader::Receiver, public LBroadcaster {
public:
    using Clock = std::chrono::steady_clock;
    // Broadcast after every drawing, with the widget.
    static constexpr int32_t kBlitMessage = int32_t(0x626C6974);  // 'blit'
    enum UnmuteMode : int32_t {
        kUnmuteNone = 0,
        kUnmuteAtTime = 1,
        kUnmuteWhenTrackGrows = 2,
        kUnmuteAtIdle = 3
    };
    // The sound of a camera records 12 bits at 32 kHz until its frames say otherwise.
    static constexpr int32_t kCameraSampleBits = 12;
    static constexpr int32_t kCameraSampleRate = 32000;
    static constexpr std::chrono::nanoseconds kLatency{200000000};
    static constexpr std::chrono::seconds kSteadyDelay{1};

    // Draws into `port` within `rect`; the sound goes to `sink`. Throws what the converter or the
    // player throw.
    FWDV_VideoWidget(QImage* port, const QRect& rect, bool pal,
                     std::unique_ptr<platform::media::SoundSink> sink, bool startChannel = true);
    ~FWDV_VideoWidget() override;
    FWDV_VideoWidget(const FWDV_VideoWidget&) = delete;
    FWDV_VideoWidget& operator=(const FWDV_VideoWidget&) = delete;

    // FWDV_Reader::Receiver: always goes on receiving.
    bool ReceiveData(const unsigned char* data, int32_t length) override;
    void SetTransportState(FWDV_Transport::State state) override;
    FWDV_Transport::State GetTransportState() override { return fState; }

    void ReceiveData(FWDV_Converter::packet* packet);
    // Hands the queued frames on until the deadline; throws LException when the player refuses one.
    void IdleForward(FWDV_Deadline deadline);
    // Forwards, draws the frame that is due and tells the listeners; the player's result.
    int32_t BlitTime(FWDV_Deadline deadline);
    void Suspend() { fPlayer->Suspend(); }
    void Resume() { fPlayer->Resume(); }
    // With `flush` the queued frames are dropped; the player resynchronises with the next.
    void ReSync(bool flush);
    // The reader that tells the tape's time code, while a control has the camera.
    void SetReader(FWDV_Reader* reader) { fReader = reader; }
    FWDV_Reader* GetReader() const { return fReader; }

    // The sound's step at `now`; IdleForward runs it with the clock's time.
    void Unmute(Clock::time_point now);
    UnmuteMode GetUnmuteMode() const { return fUnmuteMode; }
    size_t QueuedFrames() const { return fQueue.Count(); }
    FWDV_Player& GetPlayer() { return *fPlayer; }
    FWDV_Converter& GetConverter() { return *fConverter; }

private:
    void DropQueued();

    std::unique_ptr<FWDV_DVConverter> fConverter;
    std::unique_ptr<FWDV_Player> fPlayer;
    FWDV_SharedQueue<FWDV_Converter::packet*> fQueue;
    FWDV_Transport::State fState = FWDV_Transport::kTransportUnknown;
    UnmuteMode fUnmuteMode = kUnmuteNone;
    Clock::time_point fUnmuteTime{};
    FWDV_Reader* fReader = nullptr;
    int32_t fTrackNumber = -1;
};

// Makes the widget draw every 5 ms on the main loop while no control of the camera does (during an
// import). Failures of a drawing are dropped: the next one tries again.
class FWDV_VideoBlitter {
public:
    static constexpr int kIntervalMilliseconds = 5;

    explicit FWDV_VideoBlitter(FWDV_VideoWidget* widget);
    ~FWDV_VideoBlitter();
    FWDV_VideoBlitter(const FWDV_VideoBlitter&) = delete;
    FWDV_VideoBlitter& operator=(const FWDV_VideoBlitter&) = delete;

private:
    FWDV_VideoWidget* fWidget = nullptr;
    std::unique_ptr<QTimer> fTimer;
};
