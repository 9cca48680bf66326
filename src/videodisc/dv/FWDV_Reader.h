#pragma once

// A DV camcorder reached over FireWire: the reader opens the first DV device that offers a video
// mode, reads its frames asynchronously into a pool of frame buffers, hands each received frame on the
// main thread to a receiver, and sends AV/C commands to the device's tape subunit. The transport turns
// the program's transport states into tape commands and back; the console maps the four transport
// buttons of a camera view to states and icons.
//
// The device layer (device list, configuration, asynchronous reads, notifications, AV/C
// transactions) is an interface: this system installs none, so no camcorder reaches the program and
// Open answers kErrNoDVComponent; the tests give the reader a layer that replays a DV file.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Open: no DV device layer; a device entry lacks an expected item or has no isochronous mode; the
// device's input standard is neither NTSC nor PAL; no device, or the last one offered no video mode.
constexpr int32_t kErrNoDVComponent = -2003;
constexpr int32_t kErrDVDeviceIncomplete = -2101;
constexpr int32_t kErrDVUnknownStandard = -2114;
constexpr int32_t kErrNoDVDevice = -3;
// Not open, already open, or already reading.
constexpr int32_t kErrDVReaderState = -4;
// The device was removed or changed, or reading was disabled.
constexpr int32_t kErrDVInterrupted = -2;
// The device refused an AV/C command: it has no such command, or it turned it down.
constexpr int32_t kErrAVCNotImplemented = -5;
constexpr int32_t kErrAVCRejected = -6;
// Device busy, timeout, offline, not ready.
constexpr int32_t kErrAVCBusy = int32_t(0xE00002D5);
constexpr int32_t kErrAVCTimeout = int32_t(0xE00002D6);
constexpr int32_t kErrAVCOffline = int32_t(0xE00002D7);
constexpr int32_t kErrAVCNotReady = int32_t(0xE00002D8);

constexpr uint32_t kDVMediaTypeVideo = 0x76696465;  // 'vide'

// Notification kinds of the device layer.
enum FWDV_EventKind : int32_t {
    kDVEventDeviceRemoved = 2,
    kDVEventDeviceChanged = 4,
    kDVEventFrameDropped = 16,
    kDVEventReadDisabled = 32,
};

// One device of the layer's list. A missing item leaves its `has` flag clear.
struct FWDV_DeviceEntry {
    bool hasUniqueID = false, hasName = false, hasDeviceID = false, hasStatus = false, hasIsoc = false;
    std::array<uint8_t, 8> uniqueID{};
    std::string name;
    uint32_t deviceID = 0;
    int16_t inputStandard = 0;             // 0: 525 lines at 60 Hz, 1: 625 lines at 50 Hz
    std::vector<uint32_t> modeMediaTypes;  // the media type of each isochronous mode
};

class FWDV_DeviceLayer {
public:
    using Completion = std::function<void(int32_t result, int32_t actualCount)>;
    using Notify = std::function<void(uint32_t deviceID, int32_t kind)>;

    virtual ~FWDV_DeviceLayer() = default;
    virtual int32_t OpenComponent() = 0;
    virtual void CloseComponent() = 0;
    virtual int32_t RegisterNotification(Notify notify) = 0;
    virtual void CancelNotification() = 0;
    // Asks for the next notification after one was delivered.
    virtual void RenewNotification() = 0;
    virtual int32_t GetDeviceList(std::vector<FWDV_DeviceEntry>& devices) = 0;
    // Chooses the device and its isochronous mode (an index of modeMediaTypes).
    virtual int32_t SetDeviceConfiguration(const FWDV_DeviceEntry& device, int32_t mode) = 0;
    virtual int32_t OpenDevice() = 0;
    virtual int32_t CloseDevice() = 0;
    // Starts one asynchronous read of at most `count` bytes; the completion may run on any thread.
    virtual int32_t Read(uint8_t* buffer, int32_t count, Completion completion) = 0;
    virtual int32_t CancelPendingIO() = 0;
    virtual int32_t AVCTransaction(const uint8_t* command, uint8_t* response, int32_t length) = 0;
    // One quadlet of a device's address space (its configuration ROM); may block until the device
    // answers. A layer without such reads answers kErrNoDVComponent.
    virtual int32_t ReadQuadlet(uint32_t /*deviceID*/, uint16_t /*addressHigh*/, uint32_t /*addressLow*/,
                                uint32_t& /*value*/)
    {
        return kErrNoDVComponent;
    }
    // Resets the bus, which makes a device that hangs in a transaction give it up.
    virtual int32_t BusReset() { return kErrNoDVComponent; }
};

class FWDV_Transport {
public:
    enum State : int32_t {
        kTransportUnknown = 0,
        kTransportNoControl = 1,
        kTransportStopped = 2,
        kTransportPlaying = 3,
        kTransportPaused = 4,
        kTransportFastForward = 5,
        kTransportRewind = 6,
        kTransportCue = 7,
        kTransportReview = 8,
    };
    virtual ~FWDV_Transport() = default;
    virtual int32_t Get(State& state) = 0;
    virtual int32_t Set(State state) = 0;
};

// One frame's memory, reused from read to read.
struct FWDV_Buffer {
    explicit FWDV_Buffer(int32_t size) : memory(size_t(size)) {}
    std::vector<uint8_t> memory;
    int32_t actualSize = 0;
};

// A locked FIFO of buffers, shared by the read completion and the main thread.
class FWDV_Queue {
public:
    void Put(std::unique_ptr<FWDV_Buffer> buffer);
    std::unique_ptr<FWDV_Buffer> Get();  // null when empty
    void Clear();
    size_t Count() const;

private:
    mutable std::mutex fLock;
    std::deque<std::unique_ptr<FWDV_Buffer>> fBuffers;
};

// AV/C opcodes and operands of the tape subunit.
constexpr uint8_t kAVCControl = 0x00;
constexpr uint8_t kAVCStatus = 0x01;
constexpr uint8_t kAVCTapeSubunit = 0x20;
constexpr uint8_t kAVCWind = 0xC4;
constexpr uint8_t kAVCPlay = 0xC3;
constexpr uint8_t kAVCTransportState = 0xD0;
constexpr uint8_t kAVCTimeCode = 0x51;
constexpr uint8_t kAVCWindStop = 0x60;
constexpr uint8_t kAVCWindFastForward = 0x75;
constexpr uint8_t kAVCWindRewind = 0x65;
constexpr uint8_t kAVCPlayForward = 0x75;
constexpr uint8_t kAVCPlayForwardPause = 0x7D;
constexpr uint8_t kAVCPlayFastForward4 = 0x3C;
constexpr uint8_t kAVCPlayFastReverse4 = 0x4C;
constexpr int32_t kAVCMaxOperands = 28;

class FWDV_Reader {
public:
    class Receiver {
    public:
        virtual ~Receiver() = default;
        // True to go on receiving.
        virtual bool ReceiveData(const unsigned char* data, int32_t length) = 0;
        virtual void SetTransportState(FWDV_Transport::State) {}
        virtual FWDV_Transport::State GetTransportState() { return FWDV_Transport::kTransportUnknown; }
    };

    // Without a layer the installed one is used (none in this system).
    explicit FWDV_Reader(Receiver* receiver, FWDV_DeviceLayer* layer = nullptr);
    ~FWDV_Reader();
    FWDV_Reader(const FWDV_Reader&) = delete;
    FWDV_Reader& operator=(const FWDV_Reader&) = delete;

    static void InstallDeviceLayer(FWDV_DeviceLayer* layer);

    int32_t Open();
    int32_t Close();
    int32_t StartReading();
    int32_t StopReading();
    // `operands` (at most 28 bytes, `length` of them) follow operand 0, or 28 bytes 0xFF when null.
    int32_t AVCCommand(int32_t opcode, int32_t operand0, bool control, int32_t length, void* out,
                       const void* in, bool withOpcode);
    int32_t AVCCommandLow(const void* command, void* response, int32_t length);
    int32_t AVCGetTransportState(int32_t& opcode, int32_t& mode);
    // The tape's time code as frames, seconds and minutes bytes, minutes most significant; minus the
    // error's magnitude on failure.
    int32_t AVCGetCurrentTrackNumber();
    // On the main thread: hands received frames to the receiver.
    void SpendTime();

    void SetReceiver(Receiver* receiver) { fReceiver = receiver; }
    Receiver* GetReceiver() const { return fReceiver; }
    // The opened camera records 625 lines at 50 Hz.
    bool IsPALDevice() const { return fOpen && fDevice.inputStandard == 1; }
    bool IsOpen() const { return fOpen; }
    bool IsReading() const { return fReading; }
    bool IsInterrupted() const { return fInterrupted; }
    int32_t GetFrameSize() const { return fFrameSize; }
    int32_t GetDroppedFrames() const { return fDroppedFrames; }
    std::string GetDeviceName() const { return fDeviceName; }
    size_t GetPoolSize() const;

private:
    uint8_t* FetchFreeBuffer();
    int32_t IssueRead();
    int32_t ReadCallback(int32_t result, int32_t actualCount);
    void Notify(uint32_t deviceID, int32_t kind);
    void CloseLocked();

    std::recursive_timed_mutex fLock;
    FWDV_DeviceLayer* fLayer = nullptr;
    bool fComponentOpen = false;
    uint32_t fDeviceID = 0;
    FWDV_DeviceEntry fDevice;
    int32_t fFrameSize = 0;
    std::string fDeviceName;
    bool fOpen = false;
    std::atomic<bool> fReading{false};
    std::atomic<bool> fInterrupted{false};
    Receiver* fReceiver = nullptr;
    std::atomic<int32_t> fDroppedFrames{0};
    FWDV_Queue fFreeQueue;
    FWDV_Queue fFilledQueue;
    std::unique_ptr<FWDV_Buffer> fBufferInFlight;
    std::atomic<bool> fKeepReading{true};
};

class FWDV_CameraTransport : public FWDV_Transport {
public:
    explicit FWDV_CameraTransport(FWDV_Reader& reader) : fReader(reader) {}
    int32_t Get(State& state) override;
    int32_t Set(State state) override;

private:
    FWDV_Reader& fReader;
};

class FWDV_TransportConsole {
public:
    enum ButtonCode : int32_t {
        kButtonRewind = 1,
        kButtonStop = 2,
        kButtonPlayPause = 3,
        kButtonFastForward = 4
    };
    enum IconCode : int32_t {
        kIconRewindDimmed = 1,
        kIconRewindLit = 2,
        kIconRewind = 3,
        kIconStopDimmed = 4,
        kIconStop = 5,
        kIconPlayDimmed = 6,
        kIconPause = 7,
        kIconPauseLit = 8,
        kIconPlay = 9,
        kIconFastForwardDimmed = 10,
        kIconFastForwardLit = 11,
        kIconFastForward = 12,
    };
    class Button {
    public:
        virtual ~Button() = default;
        virtual IconCode GetIcon() const = 0;
        virtual void SetIcon(const IconCode& icon) = 0;
        virtual void SetActiveState(bool active) = 0;
    };

    FWDV_TransportConsole(Button* rewind, Button* stop, Button* playPause, Button* fastForward)
        : fRewind(rewind), fStop(stop), fPlayPause(playPause), fFastForward(fastForward)
    {
    }
    virtual ~FWDV_TransportConsole() = default;
    virtual FWDV_Transport::State ButtonAction(const ButtonCode& code);
    virtual void AdjustState(const FWDV_Transport::State& state);

private:
    Button* fRewind = nullptr;
    Button* fStop = nullptr;
    Button* fPlayPause = nullptr;
    Button* fFastForward = nullptr;
};
