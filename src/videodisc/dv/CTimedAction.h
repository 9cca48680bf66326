#pragma once

// A blocking action run on a thread of its own while the caller waits for it in slices, asking after
// each slice whether to go on waiting; and the check built on it that asks a camcorder whether it still
// answers on the bus.

#include "core/types/TCFString.h"
#include "videodisc/dv/FWDV_Reader.h"
#include "videodisc/dv/VeskoMediaAssetCamera.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class CTimedAction : public std::enable_shared_from_this<CTimedAction> {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kDefaultSlice{100};

    virtual ~CTimedAction() = default;
    // The blocking action, on the action's thread. A given-up action runs on until it returns; it may
    // look at IsGivenUp to end early.
    virtual void Run() = 0;
    // At the end of each slice: whether to go on waiting.
    virtual bool TimeOut() { return false; }
    virtual Clock::time_point NextTimeOut() { return Clock::now() + kDefaultSlice; }

    // True when the action finished, false when the waiting was given up. The action must be held by a
    // shared pointer: the action's thread keeps it until Run returns, also when the waiting was given up.
    // Throws -50 when no thread can be started.
    bool Do();
    bool IsGivenUp() const { return fGivenUp; }

private:
    std::atomic<bool> fGivenUp{false};
};

// Reads one quadlet of a camera's configuration ROM. A camera that does not answer within a slice gets
// a bus reset and the notice that it does not answer; after `slices` slices the check gives up and the
// camera counts as not answering.
class FWDV_AliveCheck : public CTimedAction {
public:
    static constexpr uint16_t kConfigROMHigh = 0xFFFF;
    static constexpr uint32_t kConfigROMLow = 0xF0000400;
    static constexpr std::chrono::milliseconds kSlice{2500};
    static constexpr int32_t kSlices = 4;  // ten seconds

    // Told that a camera does not answer, once per check; closes when it goes.
    class Notice {
    public:
        virtual ~Notice() = default;
    };
    using NoticeMaker = std::function<std::unique_ptr<Notice>()>;
    // The window layer installs the notice; without one nothing is shown.
    static void SetNoticeMaker(NoticeMaker maker);

    FWDV_AliveCheck(FWDV_DeviceLayer& layer, uint32_t deviceID, std::chrono::milliseconds slice = kSlice,
                    int32_t slices = kSlices);
    ~FWDV_AliveCheck() override;

    void Run() override;
    bool TimeOut() override;
    Clock::time_point NextTimeOut() override { return Clock::now() + fSlice; }
    // The read's result: kErrAVCTimeout until it returns.
    int32_t GetResult() const { return fResult; }
    int32_t GetBusResets() const { return fResets; }
    bool NoticeShown() const { return fNotice != nullptr; }
    // Once the waiting ends, also when it was given up and the read still hangs.
    void CloseNotice() { fNotice.reset(); }

private:
    FWDV_DeviceLayer& fLayer;
    uint32_t fDeviceID = 0;
    std::chrono::milliseconds fSlice{kSlice};
    int32_t fSlices = kSlices;
    int32_t fWaited = 0;
    std::atomic<int32_t> fResult{kErrAVCTimeout};
    std::atomic<int32_t> fResets{0};
    std::unique_ptr<Notice> fNotice;
};

// A camcorder on the bus, reached through the device layer.
class FWDV_BusCamera : public FWDV_Camera {
public:
    // The model that can stop answering on the bus while it still looks connected.
    static constexpr char kUnreliableModel[] = "Canon MV600i";
    static constexpr int32_t kErrExclusiveAccess = int32_t(0xE00002C5);

    FWDV_BusCamera(FWDV_DeviceLayer& layer, uint32_t deviceID, TCFString model, bool pal);

    uint32_t GetDevice() const override { return fDeviceID; }
    bool IsPAL() const override { return fPAL; }
    TCFString GetName() const override { return fModel; }
    // A busy camera, one that another program holds and any model but the unreliable one count as
    // alive; the unreliable one is asked, and one that never answers counts as not alive.
    bool IsAlive() const override;
    void SetIsBusy(bool busy) override { fBusy = busy; }
    bool IsBusy() const { return fBusy; }
    // Tests: the waiting of the check.
    void SetCheckTimingForTesting(std::chrono::milliseconds slice, int32_t slices);

private:
    FWDV_DeviceLayer& fLayer;
    uint32_t fDeviceID = 0;
    TCFString fModel;
    bool fPAL = false;
    std::atomic<bool> fBusy{false};
    std::chrono::milliseconds fSlice{FWDV_AliveCheck::kSlice};
    int32_t fSlices = FWDV_AliveCheck::kSlices;
};
