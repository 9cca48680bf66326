/*
 * Queues a camcorder's DV frames and passes them on idle to a player that decodes, draws and
 * sounds them. Frames enter through ReceiveData, wait in fQueue and leave in IdleForward, which
 * hands them to the player or releases them according to the transport state last set. A change of
 * that state empties the queue, resynchronises the player and picks the mode by which Unmute later
 * brings the sound back. The blitter at the end drives the drawing from a timer through a bare
 * pointer, so the widget must outlive it.
 */
#include "videodisc/dv/FWDV_VideoWidget.h"

#include "core/LException.h"
#include "core/Log.h"
#include "platform/Errors.h"
#include "platform/media/SoundSink.h"

#include <QTimer>

FWDV_VideoWidget::FWDV_VideoWidget(QImage* port, const QRect& rect, bool pal,
                                   std::unique_ptr<platform::media::SoundSink> sink, bool startChannel)
    : fConverter(std::make_unique<FWDV_DVConverter>(pal, port, rect, kCameraSampleBits, kCameraSampleRate))
{
    fPlayer = std::make_unique<FWDV_Player>(fConverter.get(), FWDV_Player::kBlitByOwner,
                                            FWDV_Converter::kOutputRate, kLatency,
                                            std::chrono::nanoseconds(0), std::move(sink), startChannel);
}

FWDV_VideoWidget::~FWDV_VideoWidget()
{
    // The queued frames belong to the converter: they go back before it does.
    DropQueued();
    // The player was given a bare pointer to the converter, so it has to go first.
    fPlayer.reset();
    fConverter.reset();
}

void FWDV_VideoWidget::DropQueued()
{
    while (FWDV_Converter::packet* packet = fQueue.Get(kNoWait))
        FWDV_Converter::ReleasePacket(packet);
}

bool FWDV_VideoWidget::ReceiveData(const unsigned char* data, int32_t length)
{
    // Without a packet this frame is lost, but the answer stays true so that the reader goes on
    // with the next.
    if (FWDV_Converter::packet* packet = FWDV_Converter::AllocatePacket(data, length))
        ReceiveData(packet);
    return true;
}

void FWDV_VideoWidget::ReceiveData(FWDV_Converter::packet* packet)
{
    fQueue.Put(packet);
    IdleForward(kNoWait);
}

void FWDV_VideoWidget::IdleForward(FWDV_Deadline deadline)
{
    Unmute(Clock::now());
    for (;;) {
        // Both special deadlines skip the clock and run until the queue is empty. A real one is
        // checked before a packet is taken, so none is lost at the timeout.
        if (deadline != kNoWait && deadline != kWaitForever && Clock::now() >= deadline)
            return;
        FWDV_Converter::packet* packet = fQueue.Get(kNoWait);
        if (packet == nullptr)
            return;
        switch (fState) {
        case FWDV_Transport::kTransportPlaying:
        case FWDV_Transport::kTransportCue:
        case FWDV_Transport::kTransportReview:
            if (const int32_t result = fPlayer->ReceiveDataPacket(packet, FWDV_Converter::kPacketAudioVideo);
                result != kNoErr) {
                // A refused packet still belongs to this method, so it is released before the
                // throw; later ones stay queued.
                FWDV_Converter::ReleasePacket(packet);
                LException::Throw(result);
            }
            break;
        default:
            // A still or winding tape's frames are not shown: they go, and the picture resynchronises.
            FWDV_Converter::ReleasePacket(packet);
            fPlayer->ClearSynced();
            fConverter->Flush();
            break;
        }
    }
}

int32_t FWDV_VideoWidget::BlitTime(FWDV_Deadline deadline)
{
    IdleForward(kNoWait);
    const int32_t result = fPlayer->DoFrame(deadline);
    BroadcastMessage(kBlitMessage, this);
    return result;
}

void FWDV_VideoWidget::ReSync(bool flush)
{
    if (flush) {
        DropQueued();
        fConverter->Flush();
    }
    fPlayer->ClearSynced();
}

void FWDV_VideoWidget::SetTransportState(FWDV_Transport::State state)
{
    // The control repeats the state at each adjustment; without this return a playing tape would
    // lose its queued frames and restart its unmute delay each time.
    if (state == fState)
        return;
    using T = FWDV_Transport;
    if (fState == T::kTransportStopped && state == T::kTransportPlaying) {
        fPlayer->SetFramesDrawn(0);
        fUnmuteMode = kUnmuteAtIdle;
    } else if (fState == T::kTransportStopped || state != T::kTransportPlaying) {
        fUnmuteMode = kUnmuteNone;
        fPlayer->Mute();
    } else if (fState == T::kTransportCue) {
        fUnmuteMode = kUnmuteAtTime;
        fUnmuteTime = Clock::now() + kSteadyDelay;
    } else if (fState == T::kTransportReview) {
        fUnmuteMode = kUnmuteWhenTrackGrows;
        fTrackNumber = -1;
    } else {
        // Play from any other state, the unknown first one included, unmutes at the next idle.
        fUnmuteMode = kUnmuteAtIdle;
    }
    fState = state;
    ReSync(true);
}

void FWDV_VideoWidget::Unmute(Clock::time_point now)
{
    switch (fUnmuteMode) {
    case kUnmuteAtTime:
        if (now >= fUnmuteTime) {
            fPlayer->Unmute();
            fUnmuteMode = kUnmuteNone;
        }
        break;
    case kUnmuteWhenTrackGrows: {
        if (fReader == nullptr)
            break;
        const int32_t track = fReader->AVCGetCurrentTrackNumber();
        // With numbers 500, 498 and 499 the first is stored, the second replaces it as the tape
        // still runs back, and the third is larger, which starts the delay.
        if (fTrackNumber < 0 || fTrackNumber >= track) {
            fTrackNumber = track;
        } else {
            // The tape runs forward again: the sound follows once the picture has settled.
            fUnmuteMode = kUnmuteAtTime;
            fUnmuteTime = now + kSteadyDelay;
        }
        break;
    }
    case kUnmuteAtIdle:
        fPlayer->Unmute();
        fUnmuteMode = kUnmuteNone;
        break;
    default: break;
    }
}

FWDV_VideoBlitter::FWDV_VideoBlitter(FWDV_VideoWidget* widget)
    : fWidget(widget), fTimer(std::make_unique<QTimer>())
{
    fTimer->setInterval(kIntervalMilliseconds);
    QObject::connect(fTimer.get(), &QTimer::timeout, fTimer.get(), [this] {
        if (fWidget == nullptr)
            return;
        // Qt does not support exceptions that leave a slot, so they end here.
        try {
            fWidget->BlitTime(kNoWait);
        } catch (...) {
            LogCaught();
            // A frame that cannot be drawn is passed over; the next tick draws the next.
        }
    });
    fTimer->start();
}

FWDV_VideoBlitter::~FWDV_VideoBlitter()
{
    fWidget = nullptr;
    fTimer->stop();
}
