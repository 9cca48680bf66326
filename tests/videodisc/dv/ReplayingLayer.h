/*
 * Plays a tape held in memory to the code above the device layer, without a camera. Read leaves
 * one request in a slot; the worker thread takes it, copies the next frame and calls the
 * completion, and CancelPendingIO empties the slot. AV/C commands are logged and answered on the
 * calling thread from public fields that a test sets. Configuration ROM reads have a lock of their
 * own, so a hanging one does not hold up the tape.
 */
#pragma once

// A FireWire layer for the tests of the camera chain, with a camcorder whose tape holds the frames of
// a DV file that ffmpeg made.

#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "videodisc/dv/FWDV_Reader.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

constexpr uint8_t kAccepted = 0x09;
constexpr uint8_t kStable = 0x0C;

// A FireWire layer with a camcorder whose tape holds the frames of a DV file: reads complete on a
// thread of their own, and the tape subunit answers AV/C commands as a camera does.
class ReplayingLayer : public FWDV_DeviceLayer {
public:
    explicit ReplayingLayer(std::vector<uint8_t> tape, int32_t frameBytes)
        : fTape(std::move(tape)), fFrame(frameBytes)
    {
        // Started in the body, once the locks and conditions declared below exist, as the thread
        // uses them at once.
        fWorker = std::thread([this] { Work(); });
    }
    ~ReplayingLayer() override
    {
        {
            // A check that gave up on the configuration ROM still waits in it: it returns first.
            std::unique_lock rom(fROMLock);
            fROMAnswers = true;
            fROMWake.notify_all();
            fROMWake.wait(rom, [this] { return fROMReads == 0; });
        }
        {
            // fEnd is set under the lock so that the worker cannot miss it between testing its
            // condition and falling asleep. A read still in the slot is dropped without a
            // completion.
            std::lock_guard lock(fLock);
            fEnd = true;
        }
        fWake.notify_all();
        fWorker.join();
    }

    int32_t OpenComponent() override { return fHasComponent ? kNoErr : -1; }
    void CloseComponent() override { ++fComponentCloses; }
    int32_t RegisterNotification(Notify notify) override
    {
        fNotify = std::move(notify);
        return kNoErr;
    }
    void CancelNotification() override { fNotify = nullptr; }
    void RenewNotification() override { ++fRenewals; }
    int32_t GetDeviceList(std::vector<FWDV_DeviceEntry>& devices) override
    {
        devices = fDevices;
        return kNoErr;
    }
    int32_t SetDeviceConfiguration(const FWDV_DeviceEntry& device, int32_t mode) override
    {
        fConfigured = device.name;
        fMode = mode;
        return kNoErr;
    }
    int32_t OpenDevice() override
    {
        ++fDeviceOpens;
        if (fOpenDeviceResult != kNoErr)
            return fOpenDeviceResult;
        fDeviceOpen = true;
        return kNoErr;
    }
    // A camera that hangs answers only once fROMAnswers is set again.
    int32_t ReadQuadlet(uint32_t, uint16_t high, uint32_t low, uint32_t& value) override
    {
        // The count of reads inside lets the destructor wait until they have left this object; the
        // notify after the decrement wakes it.
        std::unique_lock rom(fROMLock);
        ++fROMReads;
        fROMWake.wait(rom, [this] { return bool(fROMAnswers); });
        --fROMReads;
        fROMWake.notify_all();
        value = high == 0xFFFF && low == 0xF0000400 ? 0x04040404 : 0;
        return kNoErr;
    }
    int32_t BusReset() override
    {
        ++fBusResets;
        return kNoErr;
    }
    void SetROMAnswers(bool answers)
    {
        std::lock_guard rom(fROMLock);
        fROMAnswers = answers;
        fROMWake.notify_all();
    }
    int32_t CloseDevice() override
    {
        fDeviceOpen = false;
        return kNoErr;
    }
    int32_t Read(uint8_t* buffer, int32_t count, Completion completion) override
    {
        std::lock_guard lock(fLock);
        // A new read replaces one that the worker has not taken yet, so a caller keeps one
        // outstanding.
        fPending = {buffer, count, std::move(completion)};
        fWake.notify_all();
        return kNoErr;
    }
    int32_t CancelPendingIO() override
    {
        std::unique_lock lock(fLock);
        fPending = {};
        // Waits out a completion under way. Calling this from a completion would hang, because
        // fCompleting is cleared after the completion returns.
        fIdle.wait(lock, [this] { return !fCompleting; });
        return kNoErr;
    }
    int32_t AVCTransaction(const uint8_t* command, uint8_t* response, int32_t length) override
    {
        // Logged before the busy answer, so a command that is tried again appears again. With
        // fBusyAnswers at 2, two commands fail and the third is answered.
        fCommands.emplace_back(command, command + length);
        if (fBusyAnswers > 0) {
            --fBusyAnswers;
            return kErrAVCBusy;
        }
        // The answer starts as an echo of the command with the response code in byte 0, so
        // response needs room for length bytes. A transport state query then gets the tape's
        // opcode and mode in bytes 2 and 3.
        std::copy(command, command + length, response);
        response[0] = fResponseCode;
        if (command[2] == kAVCTransportState && length >= 4) {
            response[2] = fTapeOpcode;
            response[3] = fTapeMode;
        }
        if (command[2] == kAVCTimeCode && length >= 8) {
            response[4] = 0x12;  // frames, seconds, minutes of the tape's time code, BCD
            response[5] = fTimeCodeSeconds;
            response[6] = 0x05;
        }
        return kNoErr;
    }

    void Send(uint32_t device, int32_t kind)
    {
        if (fNotify)
            fNotify(device, kind);
    }
    size_t FramesRead() const { return fNext; }

    std::vector<FWDV_DeviceEntry> fDevices;
    bool fHasComponent = true;
    std::string fConfigured;
    int32_t fMode = -1;
    std::atomic<bool> fDeviceOpen{false};
    int fComponentCloses = 0;
    int fRenewals = 0;
    std::vector<std::vector<uint8_t>> fCommands;
    int fBusyAnswers = 0;
    uint8_t fResponseCode = kAccepted;
    uint8_t fTapeOpcode = kAVCWind;
    uint8_t fTapeMode = kAVCWindStop;
    uint8_t fTimeCodeSeconds = 0x34;
    int32_t fOpenDeviceResult = kNoErr;
    std::atomic<int> fDeviceOpens{0};
    std::atomic<int> fBusResets{0};

private:
    struct PendingRead {
        uint8_t* buffer = nullptr;
        int32_t count = 0;
        Completion completion;
    };
    void Work()
    {
        std::unique_lock lock(fLock);
        for (;;) {
            fWake.wait(lock, [this] { return fEnd || fPending.completion; });
            if (fEnd)
                return;
            PendingRead read = std::move(fPending);
            // A moved-from std::function may still hold its target, so the slot is emptied
            // explicitly; otherwise the wait above could fire twice for one read.
            fPending = {};
            const size_t at = fNext * size_t(fFrame);
            // Past the last whole frame n is 0 and the read completes with kErrIO: with 30 frames,
            // the 31st read fails. fNext then stays put, so the offset does not run past the end.
            // A count below a frame still uses up the whole frame.
            const int32_t n = at + size_t(fFrame) <= fTape.size() ? std::min(read.count, fFrame) : 0;
            std::copy_n(fTape.begin() + long(at), n, read.buffer);
            if (n > 0)
                ++fNext;
            fCompleting = true;
            // The completion runs unlocked because it may queue the next read, and Read takes this
            // same lock. fCompleting is set before unlocking, so a cancel in between still waits.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // one frame's time, much shortened
            read.completion(n > 0 ? kNoErr : kErrIO, n);
            lock.lock();
            fCompleting = false;
            fIdle.notify_all();
        }
    }

    std::vector<uint8_t> fTape;
    int32_t fFrame = 0;
    size_t fNext = 0;
    Notify fNotify;
    std::mutex fLock;
    std::condition_variable fWake, fIdle;
    std::mutex fROMLock;
    std::condition_variable fROMWake;
    bool fROMAnswers = true;
    int fROMReads = 0;
    PendingRead fPending;
    bool fCompleting = false;
    bool fEnd = false;
    std::thread fWorker;
};

inline FWDV_DeviceEntry Camera(const std::string& name, uint32_t id, int16_t standard,
                               std::vector<uint32_t> modes)
{
    FWDV_DeviceEntry device;
    device.hasUniqueID = device.hasName = device.hasDeviceID = device.hasStatus = device.hasIsoc = true;
    device.name = name;
    device.deviceID = id;
    device.inputStandard = standard;
    device.modeMediaTypes = std::move(modes);
    return device;
}

constexpr uint32_t kSound = 0x736F756E;  // 'soun'

inline std::vector<uint8_t> PALTape(int frames)
{
    // The bytes are in memory before the folder goes out of scope. At 25 frames a second 130
    // frames are 5.2 seconds; both sources are endless, so -t sets the length.
    const TempFolder folder;
    const auto file = folder / "tape.dv";
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25,noise=alls=18:allf=t -f lavfi -i "
        "anoisesrc=sample_rate=48000:amplitude=0.2 -t " +
        std::to_string(frames * 0.04) + " -target pal-dv -shortest " + Quoted(file.string()));
    return ReadBytes(file);
}

// Frame `index` of a tape, with the colour-frame bit of its time code set as a camera writes it
// (ffmpeg leaves it clear, which the strict reading of a first frame refuses).
inline std::vector<uint8_t> CameraFrame(const std::vector<uint8_t>& tape, size_t index,
                                        size_t frameBytes = 144000)
{
    std::vector<uint8_t> frame(tape.begin() + long(index * frameBytes),
                               tape.begin() + long((index + 1) * frameBytes));
    // at + 6 is the header of the first pack in a subcode block, and the byte after it holds the
    // flag 0x40 beside the frame digits.
    for (size_t at = 0; at + 80 <= frame.size(); at += 80)
        if (frame[at] >> 5 == 1)
            for (size_t k = 0; k < 6; ++k)
                if (frame[at + 6 + 8 * k] == 0x13)
                    frame[at + 7 + 8 * k] |= 0x40;
    return frame;
}
