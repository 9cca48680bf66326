/*
 * Runs a chain of asynchronous reads against a device layer and passes the frames to a receiver
 * through two queues. Open picks a device and fills the free queue, StartReading issues the first
 * read, and each successful completion files its buffer as filled and issues the next one.
 * SpendTime drains the filled queue into the receiver and recycles the buffers. After an
 * interruption the reader must be closed and opened again before it reads or takes commands. Tape
 * control goes through AVCCommand, while the console works out the wanted state from the icons its
 * buttons show.
 */
#include "videodisc/dv/FWDV_Reader.h"

#include "core/Log.h"
#include "media/streams/video/DVFrameParameters.h"
#include "platform/Errors.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr int32_t kInitialBuffers = 16;
constexpr uint8_t kAVCNotImplemented = 0x08;
constexpr uint8_t kAVCRejectedResponse = 0x0A;
constexpr int32_t kAVCHeaderBytes = 4;
// Offsets into a response: byte 2 repeats the opcode position of the command, byte 3 holds operand
// 0, and the remaining operands start at byte 4.
constexpr int32_t kAVCResponseOpcode = 2;
constexpr int32_t kAVCResponseOperands = 4;
constexpr auto kAVCDeadline = std::chrono::milliseconds(5);
constexpr auto kAVCRetrySleep = std::chrono::milliseconds(1);
constexpr auto kNotifyLockWait = std::chrono::seconds(2);
constexpr uint8_t kAVCTransportStateOperand = 0x7F;
constexpr uint8_t kAVCTimeCodeOperand = 0x71;
constexpr int32_t kTimeCodeOperandBytes = 4;
constexpr int16_t kStandardNTSC = 0;
constexpr int16_t kStandardPAL = 1;

// Not owned. A reader copies this pointer when it is constructed, so a later install does not
// reach readers that already exist.
FWDV_DeviceLayer* sInstalledLayer = nullptr;

// These four results mean that the same command may succeed shortly after, so AVCCommand repeats
// it; other errors end the command at once.
bool IsBusy(int32_t result)
{
    return result == kErrAVCBusy || result == kErrAVCTimeout || result == kErrAVCOffline ||
           result == kErrAVCNotReady;
}

}  // namespace

// ---- FWDV_Queue ------------------------------------------------------------------------------------

void FWDV_Queue::Put(std::unique_ptr<FWDV_Buffer> buffer)
{
    std::lock_guard lock(fLock);
    fBuffers.push_back(std::move(buffer));
}

// The null for an empty queue is an ordinary answer: it ends the loop in SpendTime and makes
// FetchFreeBuffer allocate.
std::unique_ptr<FWDV_Buffer> FWDV_Queue::Get()
{
    std::lock_guard lock(fLock);
    if (fBuffers.empty())
        return nullptr;
    std::unique_ptr<FWDV_Buffer> buffer = std::move(fBuffers.front());
    fBuffers.pop_front();
    return buffer;
}

void FWDV_Queue::Clear()
{
    std::lock_guard lock(fLock);
    fBuffers.clear();
}

// The count is a snapshot; another thread may change the queue as soon as the lock is released.
size_t FWDV_Queue::Count() const
{
    std::lock_guard lock(fLock);
    return fBuffers.size();
}

// ---- FWDV_Reader -----------------------------------------------------------------------------------

void FWDV_Reader::InstallDeviceLayer(FWDV_DeviceLayer* layer)
{
    sInstalledLayer = layer;
}

FWDV_Reader::FWDV_Reader(Receiver* receiver, FWDV_DeviceLayer* layer)
    : fLayer(layer ? layer : sInstalledLayer), fReceiver(receiver)
{
}

FWDV_Reader::~FWDV_Reader()
{
    // The layer holds callbacks that capture this object, so an open reader has to cancel them
    // before it goes away.
    if (fOpen)
        Close();
}

// The three parts are read one after another, not under a common lock, so the sum can be off while
// buffers move. A buffer that SpendTime is just handing to the receiver is in none of them.
size_t FWDV_Reader::GetPoolSize() const
{
    return fFreeQueue.Count() + fFilledQueue.Count() + (fBufferInFlight ? 1 : 0);
}

int32_t FWDV_Reader::Open()
{
    std::lock_guard lock(fLock);
    if (fOpen)
        return kErrDVReaderState;
    // Whatever code the layer gives for a failed component, the caller sees kErrNoDVComponent.
    if (!fLayer || fLayer->OpenComponent() != kNoErr)
        return kErrNoDVComponent;
    // Set before registering, because Notify renews its request only while this flag is set.
    fComponentOpen = true;
    if (int32_t error =
            fLayer->RegisterNotification([this](uint32_t device, int32_t kind) { Notify(device, kind); })) {
        fLayer->CancelNotification();
        fLayer->CloseComponent();
        fComponentOpen = false;
        return error;
    }
    std::vector<FWDV_DeviceEntry> devices;
    int32_t error = fLayer->GetDeviceList(devices);
    if (error == kNoErr && devices.empty())
        error = kErrNoDVDevice;
    if (error == kNoErr) {
        // The first device that passes all steps is opened. A failing one leaves its error behind
        // and the search goes on, so the caller gets the error of the last device tried: an
        // incomplete entry followed by one without a video mode ends as kErrNoDVDevice.
        for (const FWDV_DeviceEntry& device : devices) {
            if (!device.hasUniqueID || !device.hasName || !device.hasDeviceID || !device.hasStatus ||
                !device.hasIsoc || device.modeMediaTypes.empty()) {
                error = kErrDVDeviceIncomplete;
                continue;
            }
            // Stored before the device is accepted, so these fields may describe a rejected
            // candidate; they count only once fOpen is set.
            fDevice = device;
            fDeviceID = device.deviceID;
            fDeviceName = device.name.substr(0, 255);
            if (device.inputStandard == kStandardNTSC)
                fFrameSize = kDVFrameBytesNTSC;
            else if (device.inputStandard == kStandardPAL)
                fFrameSize = kDVFrameBytesPAL;
            else {
                error = kErrDVUnknownStandard;
                continue;
            }
            // Buffers of an earlier session or candidate may have the other standard's size. Reads
            // ask for fFrameSize bytes, so a smaller buffer left in the pool would be overrun.
            fFilledQueue.Clear();
            fFreeQueue.Clear();
            for (int32_t i = 0; i < kInitialBuffers; ++i)
                fFreeQueue.Put(std::make_unique<FWDV_Buffer>(fFrameSize));
            // The last video mode wins.
            int32_t mode = -1;
            for (size_t m = 0; m < device.modeMediaTypes.size(); ++m)
                if (device.modeMediaTypes[m] == kDVMediaTypeVideo)
                    mode = int32_t(m);
            if (mode < 0) {
                // Having no video mode is not kept as an error of its own; the check after the
                // loop turns it into kErrNoDVDevice.
                error = kNoErr;
                continue;
            }
            error = fLayer->SetDeviceConfiguration(device, mode);
            if (error != kNoErr)
                continue;
            fOpen = true;
            return kNoErr;
        }
    }
    if (error == kNoErr)
        error = kErrNoDVDevice;
    fLayer->CancelNotification();
    fLayer->CloseComponent();
    fComponentOpen = false;
    return error;
}

int32_t FWDV_Reader::Close()
{
    std::lock_guard lock(fLock);
    if (!fOpen)
        return kErrDVReaderState;
    // StopReading takes fLock again, which works because the mutex is recursive. Its result is
    // dropped, and closing goes on regardless.
    if (fReading)
        StopReading();
    CloseLocked();
    return kNoErr;
}

// Expects fLock to be held and reading to be stopped. Clearing fInterrupted here is what lets a
// reopened reader start again. Filled buffers stay queued until SpendTime takes them or the next
// Open clears them.
void FWDV_Reader::CloseLocked()
{
    fInterrupted = false;
    fFreeQueue.Clear();
    fBufferInFlight.reset();
    fLayer->CancelNotification();
    fLayer->CloseComponent();
    fComponentOpen = false;
    fOpen = false;
}

int32_t FWDV_Reader::StartReading()
{
    std::lock_guard lock(fLock);
    if (!fOpen || fReading)
        return kErrDVReaderState;
    if (fInterrupted)
        return kErrDVInterrupted;
    if (int32_t error = fLayer->OpenDevice())
        return error;
    // Both flags must be set before the first read is issued: the completion may run on another
    // thread at once and would otherwise end the chain after one frame.
    fKeepReading = true;
    fReading = true;
    if (int32_t error = IssueRead()) {
        fReading = false;
        fLayer->CloseDevice();
        return error;
    }
    return kNoErr;
}

int32_t FWDV_Reader::StopReading()
{
    std::lock_guard lock(fLock);
    if (!fOpen)
        return kErrDVReaderState;
    if (!fReading)
        return kNoErr;
    // Cleared before the cancel, so that a completion arriving meanwhile does not issue another
    // read.
    fReading = false;
    const int32_t cancel = fLayer->CancelPendingIO();
    const int32_t close = fLayer->CloseDevice();
    // Both calls are made whatever the first returns; the cancel error takes precedence over the
    // close error.
    return cancel != kNoErr ? cancel : close;
}

// Takes a buffer from the pool and parks it in fBufferInFlight, which owns the memory while the
// layer writes through the raw pointer. A buffer still parked there would be destroyed, so
// ReadCallback files it away before the next read.
uint8_t* FWDV_Reader::FetchFreeBuffer()
{
    std::unique_ptr<FWDV_Buffer> buffer = fFreeQueue.Get();
    if (!buffer)
        buffer = std::make_unique<FWDV_Buffer>(fFrameSize);  // the consumer fell behind: the pool grows
    buffer->actualSize = 0;
    fBufferInFlight = std::move(buffer);
    return fBufferInFlight->memory.data();
}

int32_t FWDV_Reader::IssueRead()
{
    uint8_t* memory = FetchFreeBuffer();
    return fLayer->Read(memory, fFrameSize,
                        [this](int32_t result, int32_t actual) { ReadCallback(result, actual); });
}

// Runs on the layer's thread when a read ends. It files the buffer, then either continues the
// chain with IssueRead or closes the device. A completion without a buffer in flight, as after
// Close, is refused with kErrParam.
int32_t FWDV_Reader::ReadCallback(int32_t result, int32_t actualCount)
{
    if (!fBufferInFlight)
        return kErrParam;
    // The count is held within 0 and the frame size, so the receiver is not told of more bytes
    // than the buffer has.
    fBufferInFlight->actualSize = result == kNoErr ? std::clamp(actualCount, 0, fFrameSize) : 0;
    if (result == kNoErr)
        fFilledQueue.Put(std::move(fBufferInFlight));
    else
        fFreeQueue.Put(std::move(fBufferInFlight));
    int32_t kept = kNoErr;
    // The chain goes on only if nobody stopped it, the receiver still wants data, the device was
    // not interrupted and this read succeeded. One failed read therefore ends reading.
    if (fReading && fKeepReading && !fInterrupted && result == kNoErr) {
        kept = IssueRead();
        if (kept != kNoErr)
            fReading = false;
    } else {
        fReading = false;
    }
    if (!fReading) {
        const int32_t close = fLayer->CloseDevice();
        return kept != kNoErr ? kept : close;
    }
    return kNoErr;
}

// Empties the filled queue in order of arrival. Without a receiver the frames are simply recycled.
void FWDV_Reader::SpendTime()
{
    while (std::unique_ptr<FWDV_Buffer> buffer = fFilledQueue.Get()) {
        if (fReceiver) {
            try {
                // A refusal does not stop this loop: frames already queued are still delivered,
                // and the reading ends at the next completion, which checks fKeepReading.
                if (!fReceiver->ReceiveData(buffer->memory.data(), buffer->actualSize))
                    fKeepReading = false;
            } catch (...) {
                LogCaught();
                // A receiver's failure is its own; the frames keep coming.
            }
        }
        // Reached after an exception too, so a throwing receiver does not drain the pool.
        fFreeQueue.Put(std::move(buffer));
    }
}

void FWDV_Reader::Notify(uint32_t deviceID, int32_t kind)
{
    std::unique_lock lock(fLock, std::defer_lock);
    // The bounded wait keeps the layer's notification thread from hanging behind a long holder of
    // fLock.
    if (!lock.try_lock_for(kNotifyLockWait))
        return;
    if (fOpen && deviceID == fDeviceID) {
        // This only raises a flag. ReadCallback sees it at the next completion and closes the
        // device, while StartReading and AVCCommandLow refuse from now on.
        if (kind == kDVEventDeviceRemoved || kind == kDVEventDeviceChanged || kind == kDVEventReadDisabled)
            fInterrupted = true;
        else if (kind == kDVEventFrameDropped)
            ++fDroppedFrames;
    }
    // Renewed for other devices' events as well, since a delivered notification uses up the
    // request.
    if (fComponentOpen)
        fLayer->RenewNotification();
}

// Sends one command without retrying. The lock is held for a single transaction, so between
// AVCCommand's attempts other threads can get in.
int32_t FWDV_Reader::AVCCommandLow(const void* command, void* response, int32_t length)
{
    std::lock_guard lock(fLock);
    if (!fOpen)
        return kErrDVReaderState;
    if (fInterrupted)
        return kErrDVInterrupted;
    return fLayer->AVCTransaction(static_cast<const uint8_t*>(command), static_cast<uint8_t*>(response),
                                  length);
}

// Builds the command, repeats it while the device is busy, and copies the answer out. A time code
// query with four operands goes out as 01 20 51 71 FF FF FF FF. With withOpcode the caller's
// buffer must hold length + 2 bytes, otherwise length bytes.
int32_t FWDV_Reader::AVCCommand(int32_t opcode, int32_t operand0, bool control, int32_t length, void* out,
                                const void* in, bool withOpcode)
{
    if (length > kAVCMaxOperands || length < 0)
        return kErrParam;
    uint8_t command[kAVCHeaderBytes + kAVCMaxOperands];
    // Operands that the caller does not supply go out as 0xFF.
    std::memset(command, 0xFF, sizeof command);
    command[0] = control ? kAVCControl : kAVCStatus;
    command[1] = kAVCTapeSubunit;
    command[2] = uint8_t(opcode);
    command[3] = uint8_t(operand0);
    if (in)
        std::memcpy(command + kAVCHeaderBytes, in, size_t(length));
    const int32_t commandLength = kAVCHeaderBytes + length;
    uint8_t response[kAVCHeaderBytes + kAVCMaxOperands] = {};
    const auto deadline = std::chrono::steady_clock::now() + kAVCDeadline;
    int32_t result = AVCCommandLow(command, response, commandLength);
    // There is at least one attempt. With a device that stays busy, attempts follow about 1 ms
    // apart until 5 ms have passed, and the last busy code is replaced by kErrAVCTimeout.
    while (IsBusy(result)) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return kErrAVCTimeout;
        // The last sleep is cut short so that it does not run past the deadline.
        std::this_thread::sleep_until(std::min(now + kAVCRetrySleep, deadline));
        result = AVCCommandLow(command, response, commandLength);
    }
    if (result != kNoErr)
        return result;
    if (response[0] == kAVCNotImplemented)
        return kErrAVCNotImplemented;
    if (response[0] == kAVCRejectedResponse)
        return kErrAVCRejected;
    if (out) {
        // Starts two bytes earlier to include opcode and operand 0. With the maximum of 28
        // operands this reads bytes 2 to 31, exactly to the end of the 32-byte response.
        if (withOpcode)
            std::memcpy(out, response + kAVCResponseOpcode, size_t(length + 2));
        else if (length > 0)
            std::memcpy(out, response + kAVCResponseOperands, size_t(length));
    }
    return kNoErr;
}

int32_t FWDV_Reader::AVCGetTransportState(int32_t& opcode, int32_t& mode)
{
    opcode = 0;
    mode = 0;
    uint8_t out[2] = {};
    // No further operands are sent; the answer is read from the opcode and operand 0 positions,
    // hence length 0 and two bytes of output.
    if (int32_t error =
            AVCCommand(kAVCTransportState, kAVCTransportStateOperand, false, 0, out, nullptr, true))
        return error;
    opcode = out[0];
    mode = out[1];
    return kNoErr;
}

int32_t FWDV_Reader::AVCGetCurrentTrackNumber()
{
    uint8_t out[kTimeCodeOperandBytes] = {};
    if (int32_t error =
            AVCCommand(kAVCTimeCode, kAVCTimeCodeOperand, false, kTimeCodeOperandBytes, out, nullptr, false))
        return error < 0 ? error : -error;
    // Bytes 10 05 02 (hex) give 0x020510. The fourth byte is left out.
    return int32_t(out[0]) | int32_t(out[1]) << 8 | int32_t(out[2]) << 16;
}

// ---- FWDV_CameraTransport --------------------------------------------------------------------------

int32_t FWDV_CameraTransport::Set(State state)
{
    struct Command {
        uint8_t opcode, operand;
    };
    Command command{};
    switch (state) {
    case kTransportUnknown: return kNoErr;
    case kTransportStopped: command = {kAVCWind, kAVCWindStop}; break;
    case kTransportPlaying: command = {kAVCPlay, kAVCPlayForward}; break;
    case kTransportPaused: command = {kAVCPlay, kAVCPlayForwardPause}; break;
    case kTransportFastForward: command = {kAVCWind, kAVCWindFastForward}; break;
    case kTransportRewind: command = {kAVCWind, kAVCWindRewind}; break;
    case kTransportCue: command = {kAVCPlay, kAVCPlayFastForward4}; break;
    case kTransportReview: command = {kAVCPlay, kAVCPlayFastReverse4}; break;
    default: return kErrParam;
    }
    return fReader.AVCCommand(command.opcode, command.operand, true, 0, nullptr, nullptr, false);
}

// Translates the reported opcode and mode into a state. The same mode byte can differ by opcode:
// 0x75 is fast forward under wind but playing under play. The values that Set sends read back as
// the state that was set.
int32_t FWDV_CameraTransport::Get(State& state)
{
    state = kTransportUnknown;
    int32_t opcode = 0, mode = 0;
    if (int32_t error = fReader.AVCGetTransportState(opcode, mode))
        return error;
    if (opcode == kAVCWind) {
        if (mode == 0x45 || mode == 0x65)
            state = kTransportRewind;
        else if (mode == 0x60)
            state = kTransportStopped;
        else if (mode == 0x75)
            state = kTransportFastForward;
    } else if (opcode == kAVCPlay) {
        if ((mode >= 0x30 && mode <= 0x38) || mode == 0x75)
            state = kTransportPlaying;
        else if (mode >= 0x39 && mode <= 0x3F)
            state = kTransportCue;
        else if ((mode >= 0x40 && mode <= 0x4F) || mode == 0x65)
            state = kTransportReview;
        else if (mode == 0x6D || mode == 0x7D)
            state = kTransportPaused;
    } else {
        // With an opcode other than wind or play the tape is left alone; no stop command is sent.
        state = kTransportNoControl;
        return kNoErr;
    }
    if (state == kTransportUnknown) {
        // A mode the program does not know: the tape is stopped so that it is in one it does.
        state = kTransportStopped;
        return fReader.AVCCommand(kAVCWind, kAVCWindStop, true, 0, nullptr, nullptr, false);
    }
    return kNoErr;
}

// ---- FWDV_TransportConsole -------------------------------------------------------------------------

FWDV_Transport::State FWDV_TransportConsole::ButtonAction(const ButtonCode& code)
{
    // AdjustState shows the play icon when the tape is stopped or winding without picture, so the
    // icon tells whether winding should be plain or with picture. A paused tape shows the lit
    // pause icon and counts as with picture.
    const bool showsPlay = fPlayPause && fPlayPause->GetIcon() == kIconPlay;
    switch (code) {
    case kButtonRewind:
        // A lit button switches its winding off: back to stopped from rewind, back to playing from
        // review.
        if (fRewind && fRewind->GetIcon() == kIconRewindLit)
            return showsPlay ? FWDV_Transport::kTransportStopped : FWDV_Transport::kTransportPlaying;
        return showsPlay ? FWDV_Transport::kTransportRewind : FWDV_Transport::kTransportReview;
    case kButtonStop: return FWDV_Transport::kTransportStopped;
    case kButtonPlayPause:
        // Only the unlit pause icon asks for a pause; from the lit one, the next press resumes
        // playing.
        return fPlayPause && fPlayPause->GetIcon() == kIconPause ? FWDV_Transport::kTransportPaused
                                                                 : FWDV_Transport::kTransportPlaying;
    case kButtonFastForward:
        if (fFastForward && fFastForward->GetIcon() == kIconFastForwardLit)
            return showsPlay ? FWDV_Transport::kTransportStopped : FWDV_Transport::kTransportPlaying;
        return showsPlay ? FWDV_Transport::kTransportFastForward : FWDV_Transport::kTransportCue;
    default: return FWDV_Transport::kTransportUnknown;
    }
}

void FWDV_TransportConsole::AdjustState(const FWDV_Transport::State& state)
{
    // The order must match the dimmed icons below, which are assigned by index. Entries may be
    // null where a view lacks a button.
    Button* const all[] = {fPlayPause, fFastForward, fRewind, fStop};
    if (state == FWDV_Transport::kTransportUnknown || state == FWDV_Transport::kTransportNoControl) {
        const IconCode dimmed[] = {kIconPlayDimmed, kIconFastForwardDimmed, kIconRewindDimmed,
                                   kIconStopDimmed};
        for (size_t i = 0; i < 4; ++i)
            if (all[i])
                all[i]->SetIcon(dimmed[i]);
        for (Button* button : all)
            if (button)
                button->SetActiveState(false);
        return;
    }
    for (Button* button : all)
        if (button)
            button->SetActiveState(true);
    if (fStop)
        fStop->SetIcon(kIconStop);
    if (fPlayPause) {
        // Stopped, fast forward and rewind keep the play icon, which ButtonAction later reads as a
        // tape without picture.
        IconCode icon = kIconPlay;
        if (state == FWDV_Transport::kTransportPaused)
            icon = kIconPauseLit;
        else if (state == FWDV_Transport::kTransportPlaying || state == FWDV_Transport::kTransportCue ||
                 state == FWDV_Transport::kTransportReview)
            icon = kIconPause;
        fPlayPause->SetIcon(icon);
    }
    if (fFastForward)
        fFastForward->SetIcon(state == FWDV_Transport::kTransportFastForward ||
                                      state == FWDV_Transport::kTransportCue
                                  ? kIconFastForwardLit
                                  : kIconFastForward);
    if (fRewind)
        fRewind->SetIcon(state == FWDV_Transport::kTransportRewind ||
                                 state == FWDV_Transport::kTransportReview
                             ? kIconRewindLit
                             : kIconRewind);
}
