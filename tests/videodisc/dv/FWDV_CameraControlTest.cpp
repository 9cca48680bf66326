/*
 * Drives the camera playback code without a camera, a sound device or a real tape. ReplayingLayer
 * plays the bus: a test sets the fields it answers from, such as fTapeOpcode or fTimeCodeSeconds,
 * calls the widget, reader or dialog, and then checks the state, the picture or the recorded
 * commands. Times are mostly passed in as arguments, so a second of settling needs no real second.
 * Where other threads take part, the tests poll with a bounded number of tries. Layer, port and
 * buttons are declared ahead of the object that points to them, and several tests rely on a
 * scope's end to run a destructor.
 */
#include "videodisc/dv/CTimedAction.h"
#include "videodisc/dv/FWDV_Synchronizer.h"
#include "videodisc/dv/FWDV_TransportIcons.h"
#include "videodisc/dv/FWDV_VideoWidget.h"
#include "videodisc/dv/FWDV_VirtualControlDialog.h"

#include "ReplayingLayer.h"
#include "media/streams/video/DVFrameParameters.h"
#include "platform/media/SoundSink.h"
#include "support/ErrorOf.h"

#include <QCoreApplication>
#include <QImage>

#include <gmock/gmock.h>

#include <condition_variable>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using T = FWDV_Transport;
using C = FWDV_TransportConsole;

// Throws the samples away, so muting is checked through the player's own flag and not through
// anything heard.
class SilentSink : public platform::media::SoundSink {
public:
    void Write(std::span<const int16_t>, int32_t, int32_t) override {}
    void Halt() override {}
};

// The widget draws into the caller's image through the pointer, so the port has to outlive the
// widget.
std::unique_ptr<FWDV_VideoWidget> Widget(QImage& port)
{
    return std::make_unique<FWDV_VideoWidget>(&port, port.rect(), true, std::make_unique<SilentSink>(),
                                              false);
}

// Remembers what was last set, so a test can read back the look a button was given. It starts with
// the play icon, so only a pause icon proves by itself that somebody set it.
class Console : public C::Button {
public:
    C::IconCode GetIcon() const override { return fIcon; }
    void SetIcon(const C::IconCode& icon) override { fIcon = icon; }
    void SetActiveState(bool active) override { fActive = active; }
    C::IconCode fIcon = C::kIconPlay;
    bool fActive = true;
};

}  // namespace

TEST(FWDVTransportIcons, EachCodeHasItsPictureStateAndPressedLook)
{
    struct Case {
        int32_t code;
        const char* image;
        bool enabled, pressed;
    };
    // The pictures do not follow one pattern: codes 6 to 9 switch between play and pause, and stop
    // has no pressed look. The last three rows lie outside 1 to 12 and must give an empty name
    // with an enabled, unpressed look.
    const Case cases[] = {
        {1, "V6FR", false, false},   {2, "V6FR", true, true},    {3, "V6FR", true, false},
        {4, "V6Stop", false, false}, {5, "V6Stop", true, false}, {6, "V6Play", false, false},
        {7, "V6Pause", true, false}, {8, "V6Pause", true, true}, {9, "V6Play", true, false},
        {10, "V6FF", false, false},  {11, "V6FF", true, true},   {12, "V6FF", true, false},
        {0, "", true, false},        {13, "", true, false},      {-1, "", true, false},
    };
    for (const Case& c : cases) {
        const FWDV_TransportIconLook look = LookOfTransportIcon(c.code);
        // Compares the text, not the pointers. A null image would fail the last rows too, because
        // EXPECT_STREQ tells null from an empty string.
        EXPECT_STREQ(look.image, c.image) << c.code;
        EXPECT_EQ(look.enabled, c.enabled) << c.code;
        EXPECT_EQ(look.pressed, c.pressed) << c.code;
    }
}

TEST(FWDVVideoWidget, TheSoundFollowsTheTapesStateChanges)
{
    struct Case {
        T::State from, to;
        FWDV_VideoWidget::UnmuteMode mode;
        bool mutedAfterIdle;
    };
    using W = FWDV_VideoWidget;
    // The last column is the mute flag after one Unmute call made right after the change. Only
    // kUnmuteAtIdle lifts the mute there: kUnmuteAtTime still has its delay to run, and
    // kUnmuteWhenTrackGrows has no reader to take a time code from.
    const Case cases[] = {
        {T::kTransportStopped, T::kTransportPlaying, W::kUnmuteAtIdle, false},
        {T::kTransportStopped, T::kTransportRewind, W::kUnmuteNone, true},
        {T::kTransportPlaying, T::kTransportPaused, W::kUnmuteNone, true},
        {T::kTransportPlaying, T::kTransportCue, W::kUnmuteNone, true},
        {T::kTransportCue, T::kTransportPlaying, W::kUnmuteAtTime, true},
        {T::kTransportReview, T::kTransportPlaying, W::kUnmuteWhenTrackGrows, true},
        {T::kTransportPaused, T::kTransportPlaying, W::kUnmuteAtIdle, false},
        {T::kTransportFastForward, T::kTransportPlaying, W::kUnmuteAtIdle, false},
    };
    QImage port(180, 144, QImage::Format_RGB32);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        // A new widget for each row keeps the unmute mode and the picture count of one row out of
        // the next.
        auto widget = Widget(port);
        widget->SetTransportState(T::kTransportRewind);  // muted
        widget->SetTransportState(c.from);
        // Any number but 0 would do; it makes a restarted count differ from one left alone.
        widget->GetPlayer().SetFramesDrawn(7);
        widget->SetTransportState(c.to);
        EXPECT_EQ(widget->GetTransportState(), c.to);
        EXPECT_EQ(widget->GetUnmuteMode(), c.mode);
        // Still muted even where the tape now plays: SetTransportState only chooses how the sound
        // will return, and Unmute brings it back.
        EXPECT_TRUE(widget->GetPlayer().IsMuted() || c.from == T::kTransportUnknown);
        // Play after stop starts counting the pictures afresh.
        EXPECT_EQ(widget->GetPlayer().GetFramesDrawn(),
                  c.from == T::kTransportStopped && c.to == T::kTransportPlaying ? 0 : 7);
        // The same state again changes nothing.
        widget->SetTransportState(c.to);
        EXPECT_EQ(widget->GetUnmuteMode(), c.mode);
        // The next idle step brings the sound back at once only where nothing needs to settle.
        widget->Unmute(FWDV_VideoWidget::Clock::now());
        EXPECT_EQ(widget->GetPlayer().IsMuted(), c.mutedAfterIdle);
    }
}

TEST(FWDVVideoWidget, SoundComesBackOnceThePictureIsSteady)
{
    QImage port(180, 144, QImage::Format_RGB32);
    // Read before the state changes, so the widget's one-second delay ends slightly after now +
    // 1s. The checks at 900ms and 1100ms leave 100ms on either side for the time the calls
    // themselves take.
    const auto now = FWDV_VideoWidget::Clock::now();

    // After a fast play forward: a second later.
    auto widget = Widget(port);
    widget->SetTransportState(T::kTransportCue);
    widget->SetTransportState(T::kTransportPlaying);
    widget->Unmute(now + 900ms);
    EXPECT_TRUE(widget->GetPlayer().IsMuted());
    widget->Unmute(now + 1100ms);
    EXPECT_FALSE(widget->GetPlayer().IsMuted());
    EXPECT_EQ(widget->GetUnmuteMode(), FWDV_VideoWidget::kUnmuteNone);

    // After a backwards play: once the tape's time code grows, and a second after that.
    ReplayingLayer layer({}, kDVFrameBytesPAL);
    layer.fDevices = {Camera("camera", 2, 1, {kDVMediaTypeVideo})};
    FWDV_Reader reader(nullptr, &layer);
    ASSERT_EQ(reader.Open(), kNoErr);
    widget = Widget(port);
    // The reader has to be set before Unmute is called, since the growing time code is read
    // through it.
    widget->SetReader(&reader);
    widget->SetTransportState(T::kTransportReview);
    widget->SetTransportState(T::kTransportPlaying);
    widget->Unmute(now);            // the first number is only remembered
    layer.fTimeCodeSeconds = 0x33;  // still running backwards
    widget->Unmute(now + 2s);
    EXPECT_EQ(widget->GetUnmuteMode(), FWDV_VideoWidget::kUnmuteWhenTrackGrows);
    layer.fTimeCodeSeconds = 0x35;  // forward again
    // 0x35 is above the 0x33 seen by the previous call, so the wait changes to a timed one. Its
    // second counts from the time passed in, not from the real clock: 3s + 1s = 4s, hence still
    // muted at 3900ms and audible at 4100ms.
    widget->Unmute(now + 3s);
    EXPECT_EQ(widget->GetUnmuteMode(), FWDV_VideoWidget::kUnmuteAtTime);
    EXPECT_TRUE(widget->GetPlayer().IsMuted());
    widget->Unmute(now + 3900ms);
    EXPECT_TRUE(widget->GetPlayer().IsMuted());
    widget->Unmute(now + 4100ms);
    EXPECT_FALSE(widget->GetPlayer().IsMuted());
    reader.Close();
}

TEST(FWDVVideoWidget, FramesOfAStillTapeAreDroppedAndThoseOfAPlayingOneDrawn)
{
    const std::vector<uint8_t> tape = PALTape(6);
    QImage port(180, 144, QImage::Format_RGB32);
    // A new QImage has undefined contents. Black gives the brightness check at the end a known
    // start of 0.
    port.fill(Qt::black);
    auto widget = Widget(port);
    // Fast forward belongs here as well: the tape moves, but its frames are dropped like those of
    // a stopped one.
    for (const T::State still : {T::kTransportStopped, T::kTransportPaused, T::kTransportFastForward}) {
        widget->SetTransportState(still);
        for (size_t i = 0; i < 3; ++i) {
            const std::vector<uint8_t> frame = CameraFrame(tape, i);
            widget->ReceiveData(frame.data(), int32_t(frame.size()));
        }
        EXPECT_EQ(widget->QueuedFrames(), 0u);
        EXPECT_EQ(widget->BlitTime(kNoWait), 0);  // nothing to draw
    }
    widget->SetTransportState(T::kTransportPlaying);
    for (size_t i = 0; i < 6; ++i) {
        const std::vector<uint8_t> frame = CameraFrame(tape, i);
        widget->ReceiveData(frame.data(), int32_t(frame.size()));
    }
    int32_t drawn = 0;
    // The picture need not be ready at the first call. Each try waits at most about 10ms and then
    // sleeps 5ms, so 200 tries give up after roughly 3 seconds instead of hanging.
    for (int tries = 0; tries < 200 && drawn == 0; ++tries) {
        drawn = widget->BlitTime(FWDV_VideoWidget::Clock::now() + 10ms);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(drawn, 1);
    // The centre of the 180 by 144 port. A sum above 60 shows that something was painted over the
    // black; it does not check which picture it was.
    const QColor middle = port.pixelColor(90, 72);
    EXPECT_GT(middle.red() + middle.green() + middle.blue(), 60);
}

namespace {

// An action that ends only when released, counting the slices it was waited for.
class Hanging : public CTimedAction {
public:
    explicit Hanging(int slices) : fSlices(slices) {}
    void Run() override
    {
        std::unique_lock lock(fLock);
        // The predicate covers a spurious wake-up and also a Release that comes before the wait
        // has begun.
        fWake.wait(lock, [this] { return fReleased; });
        fRan = true;
    }
    // Returning false means give up. With fSlices at 3 the calls compare 1 < 3, 2 < 3 and 3 < 3,
    // so the third one ends the wait and fWaited stays at 3.
    bool TimeOut() override { return ++fWaited < fSlices; }
    Clock::time_point NextTimeOut() override { return Clock::now() + 10ms; }
    void Release()
    {
        // The notify happens with the lock held. The waiting thread therefore cannot leave Run and
        // drop the last reference, destroying fWake, while notify_all is still using it.
        std::lock_guard lock(fLock);
        fReleased = true;
        fWake.notify_all();
    }
    int fSlices = 0;
    int fWaited = 0;
    // Atomic because the action's thread writes it while the test may read it from another.
    std::atomic<bool> fRan{false};
    std::mutex fLock;
    std::condition_variable fWake;
    bool fReleased = false;
};

class Quick : public CTimedAction {
public:
    void Run() override { fRan = true; }
    std::atomic<bool> fRan{false};
};

}  // namespace

TEST(CTimedAction, WaitsInSlicesAndGivesUpWhenToldTo)
{
    auto quick = std::make_shared<Quick>();
    EXPECT_TRUE(quick->Do());
    EXPECT_TRUE(quick->fRan);
    EXPECT_FALSE(quick->IsGivenUp());

    auto hanging = std::make_shared<Hanging>(3);
    std::weak_ptr<Hanging> alive = hanging;
    EXPECT_FALSE(hanging->Do());
    EXPECT_EQ(hanging->fWaited, 3);
    EXPECT_TRUE(hanging->IsGivenUp());
    // The action's thread keeps it after the caller let go, until the action returns.
    Hanging* action = hanging.get();
    // From here the raw pointer is valid only because the action's thread still owns the object,
    // which is what the next check proves.
    hanging.reset();
    EXPECT_FALSE(alive.expired());
    // The last use of the raw pointer; after this the object may be gone at any moment. The loop
    // below allows about a second for that.
    action->Release();
    for (int i = 0; i < 500 && !alive.expired(); ++i)
        std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(alive.expired());
}

namespace {

// Static counters, because the maker hands each notice away and the test has no object to ask.
// shown counts the notices made, open those still alive.
struct Notices {
    static inline int shown = 0;
    static inline int open = 0;
    struct One : FWDV_AliveCheck::Notice {
        One()
        {
            ++shown;
            ++open;
        }
        ~One() override { --open; }
    };
};

}  // namespace

TEST(FWDVBusCamera, OnlyTheUnreliableModelIsAskedAndOneThatNeverAnswersIsGivenUp)
{
    Notices::shown = 0;
    FWDV_AliveCheck::SetNoticeMaker([] { return std::make_unique<Notices::One>(); });
    ReplayingLayer layer({}, kDVFrameBytesPAL);

    FWDV_BusCamera other(layer, 2, TCFString("Handycam"), true);
    // From here on the ROM gives no answer, so an IsAlive that did ask this camera would not get
    // its quick yes.
    layer.SetROMAnswers(false);
    EXPECT_TRUE(other.IsAlive());
    EXPECT_EQ(layer.fDeviceOpens, 0);  // the bus was not touched

    FWDV_BusCamera camera(layer, 2, TCFString(FWDV_BusCamera::kUnreliableModel), true);
    // Three slices of 20ms, so the hanging case below takes about 60ms.
    camera.SetCheckTimingForTesting(20ms, 3);
    // A busy camera counts as alive although the ROM is silent.
    camera.SetIsBusy(true);
    EXPECT_TRUE(camera.IsAlive());
    camera.SetIsBusy(false);
    // Exclusive access refused means somebody else is using the camera, so it must be there. The
    // plain I/O error that follows counts as gone.
    layer.fOpenDeviceResult = FWDV_BusCamera::kErrExclusiveAccess;
    EXPECT_TRUE(camera.IsAlive());
    layer.fOpenDeviceResult = kErrIO;
    EXPECT_FALSE(camera.IsAlive());
    layer.fOpenDeviceResult = kNoErr;

    // A camera that hangs: a bus reset every slice, the notice once, and then it counts as gone
    // instead of holding the program.
    EXPECT_FALSE(camera.IsAlive());
    // Three slices, three resets. The total also shows that the earlier calls caused none.
    EXPECT_EQ(layer.fBusResets, 3);
    EXPECT_EQ(Notices::shown, 1);
    EXPECT_EQ(Notices::open, 0);

    layer.SetROMAnswers(true);
    // Giving up is not remembered: once the ROM answers, the same object reports the camera alive
    // again, without another reset.
    EXPECT_TRUE(camera.IsAlive());
    EXPECT_EQ(layer.fBusResets, 3);
    // The maker is shared by the whole program, so it is put back to empty for the tests that
    // follow.
    FWDV_AliveCheck::SetNoticeMaker({});
}

TEST(FWDVSynchronizer, ResetKeepsTheLeadOfOneClockAndMovesTheOrigins)
{
    const std::vector<uint8_t> tape = PALTape(4);
    QImage port(128, 96, QImage::Format_RGB32);
    FWDV_DVConverter converter(true, &port, port.rect(), 16, 48000);
    const auto start = FWDV_Synchronizer::Clock::now();
    FWDV_Synchronizer sync(&converter, 10ms, 200ms, 5ms, start);
    // The audio origin lies the third duration behind the video origin: 10ms + 5ms = 15ms.
    EXPECT_EQ(sync.GetVideoOrigin(), start + 10ms);
    EXPECT_EQ(sync.GetAudioOrigin(), start + 15ms);
    // 1210ms less the 10ms origin and the 200ms allowance leaves 1000ms, thus 1.0 second.
    EXPECT_NEAR(sync.GetMinimumVideoClock(start + 1210ms), 1.0, 1e-9);
    sync.Adjust(-5ms);
    EXPECT_EQ(sync.NextVideoStamp(), start + 5ms);

    for (size_t i = 0; i < 4; ++i)
        ASSERT_EQ(converter.EnqueueDataPacket(
                      FWDV_Converter::AllocatePacket(CameraFrame(tape, i).data(), kDVFrameBytesPAL),
                      FWDV_Converter::kPacketAudioVideo),
                  kNoErr);
    while (converter.DequeueVideoFrame(0.0, 0.0, 0, kNoWait) == 1) {
    }
    FWDV_Converter::audioBuf* buffer = nullptr;
    for (int tries = 0; tries < 200 && buffer == nullptr; ++tries)
        converter.DequeueAudioBuffer(buffer, 0.0, 0.0, 0, FWDV_Synchronizer::Clock::now() + 10ms);
    ASSERT_NE(buffer, nullptr);
    FWDV_Converter::DisposeAudioBuffer(buffer);
    // A PAL frame lasts 0.04 seconds. Four pictures were taken out but only one sound buffer, so
    // the clocks stand at 0.16 and 0.04.
    ASSERT_NEAR(converter.GetVideoClock(), 0.16, 1e-9);
    ASSERT_NEAR(converter.GetAudioClock(), 0.04, 1e-9);

    const auto now = start + 2s;
    // The smaller clock goes to zero and the other keeps the difference, 0.16 - 0.04 = 0.12, which
    // is also returned. The origins start again from now: the 5ms audio offset stays, but the
    // earlier Adjust of -5ms no longer counts.
    EXPECT_NEAR(sync.Reset(30ms, now, false), 0.12, 1e-9);
    EXPECT_NEAR(converter.GetVideoClock(), 0.12, 1e-9);
    EXPECT_NEAR(converter.GetAudioClock(), 0.0, 1e-9);
    EXPECT_EQ(sync.GetVideoOrigin(), now + 30ms);
    EXPECT_EQ(sync.GetAudioOrigin(), now + 35ms);
    // With true the lead is dropped as well, so the 0.12 left on the video clock becomes 0.
    EXPECT_EQ(sync.Reset(0ms, now, true), 0.0);
    EXPECT_EQ(converter.GetVideoClock(), 0.0);
}

TEST(FWDVVirtualControlDialog, ButtonsFollowTheTapeAndEndingTheControlStopsIt)
{
    ReplayingLayer none({}, kDVFrameBytesPAL);
    Console rewind, stop, play, forward;
    // The constructor reports a missing camera by throwing, and ErrorOf turns that into a value to
    // compare.
    EXPECT_EQ(ErrorOf([&] { FWDV_VirtualControlDialog(nullptr, &rewind, &stop, &play, &forward, &none); }),
              FWDV_VirtualControlDialog::kErrNoCamera);

    ReplayingLayer layer(PALTape(8), kDVFrameBytesPAL);
    layer.fDevices = {Camera("camera", 2, 1, {kDVMediaTypeVideo})};
    // Set before the dialog is built, because the checks right after construction expect it to
    // have found the tape playing.
    layer.fTapeOpcode = kAVCPlay;
    layer.fTapeMode = kAVCPlayForward;
    QImage port(180, 144, QImage::Format_RGB32);
    auto widget = Widget(port);
    {
        FWDV_VirtualControlDialog control(widget.get(), &rewind, &stop, &play, &forward, &layer);
        EXPECT_TRUE(control.HasTimer());
        EXPECT_EQ(widget->GetReader(), &control.GetReader());
        // The tape plays: the play button offers pause, and the picture is let through.
        EXPECT_EQ(play.fIcon, C::kIconPause);
        EXPECT_EQ(widget->GetTransportState(), T::kTransportPlaying);

        // The camera's own stop shows within a flush.
        layer.fTapeOpcode = kAVCWind;
        layer.fTapeMode = kAVCWindStop;
        control.FlushErrors(true);
        EXPECT_EQ(play.fIcon, C::kIconPlay);

        // Unplugged: the error is recorded, the buttons keep their look, and nothing is thrown.
        layer.Send(2, kDVEventDeviceRemoved);
        control.Adjust();
        EXPECT_NE(control.GetError(), 0);
        layer.fTapeOpcode = kAVCPlay;
        layer.fTapeMode = kAVCPlayForward;
        // The layer claims to play again, which would turn the icon to pause if the state were
        // still taken over. It stays at play because the recorded error stops the update.
        control.Adjust();
        EXPECT_EQ(play.fIcon, C::kIconPlay);
        control.DawdleTime();
        layer.fCommands.clear();
    }
    // The widget was using the dialog's own reader, so the dialog has to detach it as it ends, or
    // the widget would keep a dangling pointer.
    EXPECT_EQ(widget->GetReader(), nullptr);
}

TEST(FWDVVirtualControlDialog, APressGoesToTheCameraAndTheEndStopsAPlayingTape)
{
    ReplayingLayer layer(PALTape(8), kDVFrameBytesPAL);
    layer.fDevices = {Camera("camera", 2, 1, {kDVMediaTypeVideo})};
    Console rewind, stop, play, forward;
    QImage port(180, 144, QImage::Format_RGB32);
    auto widget = Widget(port);
    {
        FWDV_VirtualControlDialog control(widget.get(), &rewind, &stop, &play, &forward, &layer);
        // Drops whatever the constructor sent, so that front() below is the command of the button
        // press.
        layer.fCommands.clear();
        control.DoButton(C::kButtonPlayPause);
        // An ASSERT, since front() on an empty list would be undefined.
        ASSERT_FALSE(layer.fCommands.empty());
        EXPECT_EQ(layer.fCommands.front()[2], kAVCPlay);
        EXPECT_EQ(layer.fCommands.front()[3], kAVCPlayForward);
        layer.fTapeOpcode = kAVCPlay;
        layer.fTapeMode = kAVCPlayForward;
        // Frames come while the control lives; its timer and idle calls draw them.
        for (int i = 0; i < 100; ++i) {
            // No event loop runs in a test, so the dialog's timer fires only when events are
            // processed here.
            QCoreApplication::processEvents();
            control.DawdleTime();
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_EQ(control.GetError(), 0);
        // Leaves only what is sent while the control ends, so that back() cannot be an older
        // command.
        layer.fCommands.clear();
    }
    // Ending the control stopped the tape.
    ASSERT_FALSE(layer.fCommands.empty());
    EXPECT_EQ(layer.fCommands.back()[2], kAVCWind);
    EXPECT_EQ(layer.fCommands.back()[3], kAVCWindStop);
    EXPECT_EQ(play.fIcon, C::kIconPlay);
}
