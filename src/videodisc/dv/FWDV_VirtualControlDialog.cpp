/*
 * Ties a camera reader, the widget's live picture and four transport buttons together. The
 * constructor checks the camera, starts a timer and the reading, and adjusts once; from then on
 * each tick lets the reader work and the widget draw. Adjust carries the camera's state to the
 * console and the widget, while DoButton sends a press the other way. Failures in ticks and
 * adjustments wait in fError, where the first one blocks further adjustment until FlushErrors
 * clears it.
 */
#include "videodisc/dv/FWDV_VirtualControlDialog.h"

#include "core/LException.h"
#include "core/Log.h"
#include "platform/Errors.h"
#include "videodisc/dv/FWDV_VideoWidget.h"

#include <QTimer>

#include <new>

FWDV_VirtualControlDialog::FWDV_VirtualControlDialog(FWDV_VideoWidget* widget, Button* rewind, Button* stop,
                                                     Button* playPause, Button* fastForward,
                                                     FWDV_DeviceLayer* layer, FWDV_ImportWindows* windows)
    : fWidget(widget), fReader(std::make_unique<FWDV_Reader>(widget, layer)),
      fConsole(std::make_unique<FWDV_TransportConsole>(rewind, stop, playPause, fastForward)),
      fTransport(std::make_unique<FWDV_CameraTransport>(*fReader))
{
    if (fWidget != nullptr)
        fWidget->SetReader(fReader.get());
    // A constructor that throws runs no destructor, so the widget has to forget the reader here,
    // before the reader is freed.
    const auto fail = [this](int32_t error) {
        if (fWidget != nullptr)
            fWidget->SetReader(nullptr);
        fTimer.reset();
        fReader->Close();
        LException::Throw(error);
    };
    FWDV_CameraCheck check(*fReader, fError);
    const bool ready = check.ComputeState() == FWDV_CameraCheck::kReady ||
                       (windows != nullptr && windows->WaitForCamera(check));
    if (!ready)
        fail(kErrNoCamera);
    fTimer = std::make_unique<QTimer>();
    fTimer->setInterval(kTimerMilliseconds);
    QObject::connect(fTimer.get(), &QTimer::timeout, fTimer.get(), [this] { Timer(); });
    fTimer->start();
    if (const int32_t error = fReader->StartReading())
        fail(error);
    Adjust();
    // Adjust only records its failure, so the slot is read here to turn it into a throw.
    if (const int32_t error = fError.GetError()) {
        fReader->StopReading();
        fail(error);
    }
}

FWDV_VirtualControlDialog::~FWDV_VirtualControlDialog()
{
    if (fWidget != nullptr)
        fWidget->SetReader(nullptr);
    // The timer goes before the reader closes, so that no tick reaches a closed reader.
    fTimer.reset();
    if (fReader->IsOpen()) {
        // A tape left playing would run on with nobody watching.
        fConsole->AdjustState(FWDV_Transport::kTransportStopped);
        fTransport->Set(FWDV_Transport::kTransportStopped);
        fReader->Close();
    }
}

void FWDV_VirtualControlDialog::Timer()
{
    if (fWidget == nullptr)
        return;
    try {
        fReader->SpendTime();
        fWidget->BlitTime(kNoWait);
    } catch (const std::bad_alloc&) {
        Record(kErrNotEnoughMemory);
    } catch (const LException& error) {
        // Recording a bad frame would hold up the buttons until the next flush, so it is left out,
        // like code 0.
        if (error.GetErrorCode() != 0 && error.GetErrorCode() != kErrBadDVFrame)
            Record(error.GetErrorCode());
    } catch (...) {
        LogCaught();
        Record(kErrParam);
    }
}

void FWDV_VirtualControlDialog::Adjust()
{
    if (fError.GetError() != 0)
        return;
    FWDV_Transport::State state = FWDV_Transport::kTransportUnknown;
    if (const int32_t error = fTransport->Get(state)) {
        Record(error);
        return;
    }
    if (!fReader->IsOpen() || fReader->IsInterrupted()) {
        Record(kErrNoCamera);
        return;
    }
    fConsole->AdjustState(state);
    if (fWidget != nullptr)
        fWidget->SetTransportState(state);
}

void FWDV_VirtualControlDialog::FlushErrors(bool adjust)
{
    // With an error already recorded, Adjust returns at once and the slot is cleared below, so the
    // camera is asked again only at the following flush. An error that Adjust itself records is
    // cleared in the same call.
    if (adjust)
        Adjust();
    const std::lock_guard lock(fError.Lock());
    const int32_t error = fError.GetError();
    if (error != 0)
        fError.DoSetError(0, error);
}

void FWDV_VirtualControlDialog::DoButton(const FWDV_TransportConsole::ButtonCode& code)
{
    const FWDV_Transport::State state = fConsole->ButtonAction(code);
    fTransport->Set(state);  // the camera's own state follows at the next adjustment
    if (fWidget != nullptr)
        fWidget->SetTransportState(state);
    FlushErrors(true);
}

void FWDV_VirtualControlDialog::DawdleTime()
{
    Timer();
    const Clock::time_point now = Clock::now();
    // fNextFlush starts at the clock's minimum, so the first call flushes at once.
    if (now >= fNextFlush) {
        fNextFlush = now + kFlushInterval;
        FlushErrors(true);
    }
}
