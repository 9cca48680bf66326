#pragma once

// The remote control of a camcorder from its row: while it lives, a reader on the camera feeds the
// live picture to the widget, which draws every 5 ms; the row's four transport buttons follow the
// tape's real state (also changes made on the camera itself, a fifth of a second late at most) and
// send the user's presses to the camera. Errors after the start are recorded, never thrown: while one
// is recorded the buttons keep their look, and each flush clears it so that the camera is asked again.

#include "videodisc/dv/FWDV_Reader.h"
#include "videodisc/dv/FWDV_TapeImport.h"

#include <chrono>
#include <cstdint>
#include <memory>

class FWDV_VideoWidget;
class QTimer;

class FWDV_VirtualControlDialog {
public:
    using Clock = std::chrono::steady_clock;
    using Button = FWDV_TransportConsole::Button;
    // No camera is ready for the reader.
    static constexpr int32_t kErrNoCamera = 1;
    // A DV frame whose parameters cannot be read: passed over.
    static constexpr int32_t kErrBadDVFrame = -27345;
    static constexpr int kTimerMilliseconds = 5;
    static constexpr std::chrono::milliseconds kFlushInterval{200};

    // Starts the control; throws LException with the failing step's code, and then leaves no timer.
    // Without a layer the installed one is used; without windows no dialog waits for a camera.
    FWDV_VirtualControlDialog(FWDV_VideoWidget* widget, Button* rewind, Button* stop, Button* playPause,
                              Button* fastForward, FWDV_DeviceLayer* layer = nullptr,
                              FWDV_ImportWindows* windows = nullptr);
    virtual ~FWDV_VirtualControlDialog();
    FWDV_VirtualControlDialog(const FWDV_VirtualControlDialog&) = delete;
    FWDV_VirtualControlDialog& operator=(const FWDV_VirtualControlDialog&) = delete;

    void DoButton(const FWDV_TransportConsole::ButtonCode& code);
    // From the owner's idle time.
    void DawdleTime();

    void Timer();
    void Adjust();
    void FlushErrors(bool adjust);

    int32_t GetError() const { return fError.GetError(); }
    FWDV_Reader& GetReader() { return *fReader; }
    bool HasTimer() const { return fTimer != nullptr; }

private:
    void Record(int32_t error) { fError.DoSetError(error); }

    FWDV_ErrorSlot fError;
    FWDV_VideoWidget* fWidget = nullptr;
    std::unique_ptr<FWDV_Reader> fReader;
    std::unique_ptr<FWDV_TransportConsole> fConsole;
    std::unique_ptr<FWDV_CameraTransport> fTransport;
    std::unique_ptr<QTimer> fTimer;
    Clock::time_point fNextFlush = Clock::time_point::min();
};
