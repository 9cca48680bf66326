/*
 * Runs FWDV_Reader, the camera transport and the button console against a ReplayingLayer, which
 * stands in for the camera: it lists devices, plays back a tape, records commands and gives the
 * answers a test sets. A reader has to be opened before it reads or sends commands, and frames
 * reach the receiver while the test keeps calling SpendTime. The transport turns states into tape
 * commands and tape answers back into states. The console works on states alone, choosing icons
 * and the state a button press asks for.
 */
#include "videodisc/dv/FWDV_Reader.h"

#include "ReplayingLayer.h"

#include "media/streams/video/DVFrameParameters.h"
#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <thread>

namespace {

// Takes frames until it has `wanted`, then refuses.
class Importer : public FWDV_Reader::Receiver {
public:
    explicit Importer(size_t wanted) : fWanted(wanted) {}
    bool ReceiveData(const unsigned char* data, int32_t length) override
    {
        // The frame is stored before the answer is given, so the refused frame is kept too: with
        // `wanted` at 5, the fifth call stores its frame and returns false.
        fFrames.emplace_back(data, data + length);
        return fFrames.size() < fWanted;
    }
    size_t fWanted = 0;
    std::vector<std::vector<uint8_t>> fFrames;
};

TEST(FWDVReaderTest, OpenFindsTheFirstCameraWithAVideoMode)
{
    struct Case {
        const char* name;
        std::vector<FWDV_DeviceEntry> devices;
        int32_t result;
        const char* opened;
    };
    // Only the name is marked absent; the entry still has a video mode, so the result comes from
    // the incomplete entry and not from a missing camera.
    FWDV_DeviceEntry incomplete = Camera("no name", 9, 1, {kDVMediaTypeVideo});
    incomplete.hasName = false;
    const Case cases[] = {
        {"sound only, then a camera",
         {Camera("deck", 1, 0, {kSound}), Camera("camera", 2, 1, {kSound, kDVMediaTypeVideo})},
         kNoErr,
         "camera"},
        {"sound only", {Camera("deck", 1, 0, {kSound})}, kErrNoDVDevice, ""},
        {"unknown standard", {Camera("odd", 3, 2, {kDVMediaTypeVideo})}, kErrDVUnknownStandard, ""},
        {"incomplete entry", {incomplete}, kErrDVDeviceIncomplete, ""},
        {"nothing", {}, kErrNoDVDevice, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own layer and reader, so the close counter and the configured name
        // start afresh. No frames are read here, so the tape is empty.
        ReplayingLayer layer({}, kDVFrameBytesPAL);
        layer.fDevices = c.devices;
        FWDV_Reader reader(nullptr, &layer);
        EXPECT_EQ(reader.Open(), c.result);
        EXPECT_EQ(reader.IsOpen(), c.result == kNoErr);
        EXPECT_EQ(layer.fConfigured, c.opened);
        if (c.result == kNoErr) {
            // The camera lists sound at index 0 and video at index 1, so the reader has to pick
            // mode 1 and not simply the first.
            EXPECT_EQ(layer.fMode, 1);
            EXPECT_EQ(reader.GetFrameSize(), kDVFrameBytesPAL);
            // A second Open is refused and leaves the reader open, as the successful Close after
            // it shows.
            EXPECT_EQ(reader.Open(), kErrDVReaderState);
            EXPECT_EQ(reader.Close(), kNoErr);
        } else {
            // A failed Open gives the component back itself. The reader counts as closed
            // afterwards, so Close is refused and the caller has nothing to undo.
            EXPECT_EQ(layer.fComponentCloses, 1);
            EXPECT_EQ(reader.Close(), kErrDVReaderState);
        }
    }
    ReplayingLayer none({}, kDVFrameBytesPAL);
    none.fHasComponent = false;
    EXPECT_EQ(FWDV_Reader(nullptr, &none).Open(), kErrNoDVComponent);
    // The program itself installs no layer: no camcorder reaches it.
    EXPECT_EQ(FWDV_Reader(nullptr).Open(), kErrNoDVComponent);
}

TEST(FWDVReaderTest, FramesReachTheReceiverInOrderUntilItRefuses)
{
    // The tape holds more frames than the importer wants, so reading ends by the refusal and not
    // because the tape runs out.
    const std::vector<uint8_t> tape = PALTape(12);
    ASSERT_EQ(tape.size(), size_t(12 * kDVFrameBytesPAL));
    ReplayingLayer layer(tape, kDVFrameBytesPAL);
    layer.fDevices = {Camera("camera", 7, 1, {kDVMediaTypeVideo})};
    Importer importer(5);
    FWDV_Reader reader(&importer, &layer);
    ASSERT_EQ(reader.Open(), kNoErr);
    ASSERT_EQ(reader.StartReading(), kNoErr);
    EXPECT_EQ(reader.StartReading(), kErrDVReaderState);
    // Delivery depends on SpendTime being called, so the loop goes on until reading has stopped
    // and five frames are in. The 5000 turns of at least a millisecond keep a stalled reader from
    // hanging the test.
    for (int spins = 0; spins < 5000 && (reader.IsReading() || importer.fFrames.size() < 5); ++spins) {
        reader.SpendTime();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    reader.SpendTime();
    EXPECT_FALSE(reader.IsReading());
    EXPECT_FALSE(layer.fDeviceOpen);  // the completion closed the device
    // Five is a lower bound: the importer also stores a frame that reaches it after its refusal,
    // and the loop below checks those as well.
    ASSERT_GE(importer.fFrames.size(), 5u);
    EXPECT_LE(layer.FramesRead(), 12u);
    for (size_t i = 0; i < importer.fFrames.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(importer.fFrames[i].size(), size_t(kDVFrameBytesPAL));
        // Frame i must equal the tape from i frame sizes onward, so a lost, repeated or swapped
        // frame shows up at its index.
        EXPECT_TRUE(std::equal(importer.fFrames[i].begin(), importer.fFrames[i].end(),
                               tape.begin() + long(i * kDVFrameBytesPAL)));
        EXPECT_EQ(DVF_IsThisPAL(importer.fFrames[i]), 1);
    }
    EXPECT_LE(reader.GetPoolSize(), 17u);  // no frame is copied: the buffers go round
    EXPECT_EQ(reader.Close(), kNoErr);
}

TEST(FWDVReaderTest, CommandsToTheTapeSubunit)
{
    ReplayingLayer layer({}, kDVFrameBytesNTSC);
    layer.fDevices = {Camera("camera", 7, 0, {kDVMediaTypeVideo})};
    FWDV_Reader reader(nullptr, &layer);
    uint8_t operands[29] = {};
    EXPECT_EQ(reader.AVCCommand(kAVCPlay, kAVCPlayForward, true, 0, nullptr, nullptr, false),
              kErrDVReaderState);
    ASSERT_EQ(reader.Open(), kNoErr);
    // A command is four bytes (type, subunit, opcode, first operand) plus the extra operands. 28
    // extras make the 32 bytes seen below; 29 would make 33 and are refused before anything
    // reaches the layer.
    EXPECT_EQ(reader.AVCCommand(kAVCPlay, 0, true, 29, nullptr, operands, false), kErrParam);
    EXPECT_TRUE(layer.fCommands.empty());
    ASSERT_EQ(reader.AVCCommand(kAVCPlay, 0, true, 28, nullptr, operands, false), kNoErr);
    ASSERT_EQ(layer.fCommands.size(), 1u);
    EXPECT_EQ(layer.fCommands[0].size(), 32u);
    EXPECT_EQ(layer.fCommands[0][1], kAVCTapeSubunit);

    // A busy device is asked again for a few milliseconds. How many tries fit in that time is the
    // machine's to decide, so the answer is judged against the tries that were made: the command
    // succeeds exactly when the device was asked once more after its last busy answer, and gives up
    // only once its time is over.
    layer.fCommands.clear();
    layer.fBusyAnswers = 2;
    auto start = std::chrono::steady_clock::now();
    const int32_t recovered = reader.AVCCommand(kAVCWind, kAVCWindStop, true, 0, nullptr, nullptr, false);
    // Two busy answers and the try that succeeds make three commands.
    if (layer.fCommands.size() == 3u) {
        EXPECT_EQ(recovered, kNoErr);
    } else {
        EXPECT_EQ(recovered, kErrAVCTimeout);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));
    }
    EXPECT_LE(layer.fCommands.size(), 3u);
    // Each try waits a millisecond or more after the last, so the device is never asked in a spin.
    layer.fCommands.clear();
    // Far more busy answers than can be used up in the time allowed, so the command has to end by
    // timeout.
    layer.fBusyAnswers = 1000000;
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(reader.AVCCommand(kAVCWind, kAVCWindStop, true, 0, nullptr, nullptr, false), kErrAVCTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));
    EXPECT_GE(layer.fCommands.size(), 1u);
    EXPECT_LE(layer.fCommands.size(), 7u);
    layer.fBusyAnswers = 0;
    // The device's response code decides the error: 0x08 is reported as not implemented, 0x0A as
    // rejected.
    layer.fResponseCode = 0x08;
    EXPECT_EQ(reader.AVCCommand(kAVCWind, kAVCWindStop, true, 0, nullptr, nullptr, false),
              kErrAVCNotImplemented);
    layer.fResponseCode = 0x0A;
    EXPECT_EQ(reader.AVCCommand(kAVCWind, kAVCWindStop, true, 0, nullptr, nullptr, false), kErrAVCRejected);
    layer.fResponseCode = kStable;
    EXPECT_EQ(reader.AVCGetCurrentTrackNumber(), 0x053412);

    // The transport, state by state, and what the tape reports back.
    FWDV_CameraTransport transport(reader);
    struct SetCase {
        FWDV_Transport::State state;
        uint8_t opcode, operand;
    };
    // Operands have meaning only together with their opcode: 0x75 is normal play under kAVCPlay
    // but fast forward under kAVCWind. Stop is a wind command, while pause, cue and review are
    // play commands.
    for (const SetCase c : {SetCase{FWDV_Transport::kTransportStopped, kAVCWind, 0x60},
                            SetCase{FWDV_Transport::kTransportPlaying, kAVCPlay, 0x75},
                            SetCase{FWDV_Transport::kTransportPaused, kAVCPlay, 0x7D},
                            SetCase{FWDV_Transport::kTransportFastForward, kAVCWind, 0x75},
                            SetCase{FWDV_Transport::kTransportRewind, kAVCWind, 0x65},
                            SetCase{FWDV_Transport::kTransportCue, kAVCPlay, 0x3C},
                            SetCase{FWDV_Transport::kTransportReview, kAVCPlay, 0x4C}}) {
        layer.fCommands.clear();
        ASSERT_EQ(transport.Set(c.state), kNoErr);
        ASSERT_EQ(layer.fCommands.size(), 1u);
        EXPECT_EQ(layer.fCommands[0][0], kAVCControl);
        EXPECT_EQ(layer.fCommands[0][2], c.opcode);
        EXPECT_EQ(layer.fCommands[0][3], c.operand);
    }
    layer.fCommands.clear();
    // Unknown is accepted as a request to do nothing, NoControl is an error; neither sends a
    // command.
    EXPECT_EQ(transport.Set(FWDV_Transport::kTransportUnknown), kNoErr);
    EXPECT_EQ(transport.Set(FWDV_Transport::kTransportNoControl), kErrParam);
    EXPECT_TRUE(layer.fCommands.empty());

    struct GetCase {
        uint8_t opcode, mode;
        FWDV_Transport::State state;
        size_t commands;  // a status inquiry, and a wind stop for a mode the program does not know
    };
    // The opcode is judged before the mode: 0x75 means fast forward after kAVCWind, but under
    // opcode 0xC2 it gives NoControl. Play mode 0x50 is not recognised, so Get sends a wind stop
    // as a second command and reports Stopped.
    for (const GetCase c : {GetCase{kAVCWind, 0x45, FWDV_Transport::kTransportRewind, 1},
                            GetCase{kAVCWind, 0x75, FWDV_Transport::kTransportFastForward, 1},
                            GetCase{kAVCPlay, 0x38, FWDV_Transport::kTransportPlaying, 1},
                            GetCase{kAVCPlay, 0x39, FWDV_Transport::kTransportCue, 1},
                            GetCase{kAVCPlay, 0x65, FWDV_Transport::kTransportReview, 1},
                            GetCase{kAVCPlay, 0x6D, FWDV_Transport::kTransportPaused, 1},
                            GetCase{kAVCPlay, 0x50, FWDV_Transport::kTransportStopped, 2},
                            GetCase{0xC2, 0x75, FWDV_Transport::kTransportNoControl, 1}}) {
        SCOPED_TRACE(int(c.mode));
        layer.fCommands.clear();
        layer.fTapeOpcode = c.opcode;
        layer.fTapeMode = c.mode;
        // No case expects Unknown, so a matching state proves that Get wrote it.
        FWDV_Transport::State state = FWDV_Transport::kTransportUnknown;
        ASSERT_EQ(transport.Get(state), kNoErr);
        EXPECT_EQ(state, c.state);
        ASSERT_EQ(layer.fCommands.size(), c.commands);
        EXPECT_EQ(layer.fCommands[0][0], kAVCStatus);
        EXPECT_EQ(layer.fCommands[0].size(), 4u);
        if (c.commands == 2) {
            EXPECT_EQ(layer.fCommands[1][3], kAVCWindStop);
        }
    }
}

TEST(FWDVReaderTest, ARemovedCameraRefusesCommandsUntilClosed)
{
    ReplayingLayer layer({}, kDVFrameBytesNTSC);
    layer.fDevices = {Camera("camera", 7, 0, {kDVMediaTypeVideo})};
    FWDV_Reader reader(nullptr, &layer);
    ASSERT_EQ(reader.Open(), kNoErr);
    int32_t opcode = 0, mode = 0;
    layer.Send(8, kDVEventDeviceRemoved);  // another device
    EXPECT_EQ(reader.AVCGetTransportState(opcode, mode), kNoErr);
    EXPECT_EQ(layer.fRenewals, 1);
    layer.Send(7, kDVEventFrameDropped);
    // A dropped frame is only counted; it does not block the reader the way a removal does.
    EXPECT_EQ(reader.GetDroppedFrames(), 1);
    layer.Send(7, kDVEventDeviceRemoved);
    EXPECT_EQ(reader.AVCGetTransportState(opcode, mode), kErrDVInterrupted);
    EXPECT_EQ(reader.StartReading(), kErrDVInterrupted);
    // The track number and the error share one return value, so callers must tell them apart.
    EXPECT_EQ(reader.AVCGetCurrentTrackNumber(), kErrDVInterrupted);
    // Close still succeeds after the removal. Closing and opening again is what lets commands
    // through once more.
    EXPECT_EQ(reader.Close(), kNoErr);
    ASSERT_EQ(reader.Open(), kNoErr);
    EXPECT_EQ(reader.AVCGetTransportState(opcode, mode), kNoErr);
}

// A button held in memory: it keeps what the console last set, so that the test can read back the
// icon and the active state.
class IconButton : public FWDV_TransportConsole::Button {
public:
    explicit IconButton(FWDV_TransportConsole::IconCode icon) : fIcon(icon) {}
    FWDV_TransportConsole::IconCode GetIcon() const override { return fIcon; }
    void SetIcon(const FWDV_TransportConsole::IconCode& icon) override { fIcon = icon; }
    void SetActiveState(bool active) override { fActive = active; }
    FWDV_TransportConsole::IconCode fIcon;
    bool fActive = false;
};

TEST(FWDVReaderTest, TheConsoleFollowsTheTransport)
{
    using C = FWDV_TransportConsole;
    using T = FWDV_Transport;
    // The console takes four pointers of the same type in the order rewind, stop, play, forward,
    // so a swap would still compile. It works on these very objects, which must outlive it.
    IconButton rewind(C::kIconRewind), stop(C::kIconStop), play(C::kIconPlay), forward(C::kIconFastForward);
    C console(&rewind, &stop, &play, &forward);
    // The icons are listed as play, forward, rewind, which is not the order of the console's
    // constructor.
    struct Case {
        T::State state;
        C::IconCode play, forward, rewind;
        C::ButtonCode press;
        T::State requested;
    };
    // One console goes through all the rows, so each state must also undo the icons of the row
    // before: Cue lights fast forward, and a later Review has to put it out. A second press
    // reverses the first: fast forward leads from Playing to Cue and from Cue back to Playing, or
    // from Stopped to FastForward and back to Stopped.
    for (const Case c : {Case{T::kTransportStopped, C::kIconPlay, C::kIconFastForward, C::kIconRewind,
                              C::kButtonFastForward, T::kTransportFastForward},
                         Case{T::kTransportPlaying, C::kIconPause, C::kIconFastForward, C::kIconRewind,
                              C::kButtonFastForward, T::kTransportCue},
                         Case{T::kTransportCue, C::kIconPause, C::kIconFastForwardLit, C::kIconRewind,
                              C::kButtonFastForward, T::kTransportPlaying},
                         Case{T::kTransportFastForward, C::kIconPlay, C::kIconFastForwardLit, C::kIconRewind,
                              C::kButtonFastForward, T::kTransportStopped},
                         Case{T::kTransportReview, C::kIconPause, C::kIconFastForward, C::kIconRewindLit,
                              C::kButtonRewind, T::kTransportPlaying},
                         Case{T::kTransportPaused, C::kIconPauseLit, C::kIconFastForward, C::kIconRewind,
                              C::kButtonPlayPause, T::kTransportPlaying},
                         Case{T::kTransportPlaying, C::kIconPause, C::kIconFastForward, C::kIconRewind,
                              C::kButtonPlayPause, T::kTransportPaused},
                         Case{T::kTransportRewind, C::kIconPlay, C::kIconFastForward, C::kIconRewindLit,
                              C::kButtonStop, T::kTransportStopped}}) {
        SCOPED_TRACE(int(c.state));
        console.AdjustState(c.state);
        EXPECT_EQ(play.fIcon, c.play);
        EXPECT_EQ(forward.fIcon, c.forward);
        EXPECT_EQ(rewind.fIcon, c.rewind);
        EXPECT_EQ(stop.fIcon, C::kIconStop);
        EXPECT_TRUE(play.fActive && forward.fActive && rewind.fActive && stop.fActive);
        // The call returns the state to request; the row after it sets its own state through
        // AdjustState, whatever was returned here.
        EXPECT_EQ(console.ButtonAction(c.press), c.requested);
    }
    console.AdjustState(T::kTransportNoControl);
    EXPECT_EQ(play.fIcon, C::kIconPlayDimmed);
    EXPECT_EQ(stop.fIcon, C::kIconStopDimmed);
    EXPECT_FALSE(play.fActive || forward.fActive || rewind.fActive || stop.fActive);
    // A code that belongs to no button yields Unknown, which the camera transport accepts without
    // sending anything.
    EXPECT_EQ(console.ButtonAction(C::ButtonCode(9)), T::kTransportUnknown);
}

}  // namespace
