/*
 * Keeps the burn documents in one shared list whose front is the main document, and gives each of
 * them its recorder handling, cancel logic and idle work. InitializeDoc enters a document in the
 * list, activation moves it to the front, and the destructor takes it out. Commands and idle time
 * lead to DoScan, which tells the application when the current recorder has changed. Cancelling
 * only requests a stop: fWriting stays set until the job itself ends, and SpendTime watches for
 * that to finish a close the user asked for.
 */
#include "app/CZivaCommonDoc.h"

#include "app/CWindowWriteFlowDialogs.h"
#include "app/CZivaCommonApp.h"

#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/ui/UMessenger.h"
#include "core/ui/UVeskoGUI.h"
#include "disc/CDisc.h"
#include "disc/CTrack.h"
#include "disc/CTrackData.h"
#include "framework/views/CWindow.h"
#include "mainwindow/CV5UIController.h"
#include "platform/Errors.h"
#include "platform/media/SoundSink.h"
#include "recording/CDiscWriteThread.h"
#include "recording/CHardDiskCache.h"
#include "recording/CRecorder.h"
#include "recording/URecorder.h"
#include "recording/devices/DriveHolders.h"
#include "recording/devices/UDevices.h"
#include "sharing/CTindrelwaveHub.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// Every burn document, the most recently activated (the main one) first.
std::vector<CZivaCommonDoc*>& Documents()
{
    // Built on first use. GetDocuments hands out this same vector, so a loop over it must not
    // open, close or activate documents.
    static std::vector<CZivaCommonDoc*> documents;
    return documents;
}

// The scanning text stays up at least this long, so that a quick search does not just flicker.
constexpr int kScanningShownMilliseconds = 20 * 1000 / 60;
// Holding Shift when the document first idles skips its look for recorders.
constexpr uint16_t kShiftKeyMask = 0x0200;

}  // namespace

CZivaCommonDoc::CZivaCommonDoc() : CDocument(false) {}

CZivaCommonDoc::~CZivaCommonDoc()
{
    // A document that goes while it holds the recorder gives it back.
    CZivaCommonDoc::ReleaseRecorder();
    StopRepeating();
    // Does nothing for a document that never got as far as InitializeDoc.
    std::erase(Documents(), this);
}

// ---- registry

CZivaCommonDoc* CZivaCommonDoc::GetMain(bool mustExist)
{
    if (Documents().empty()) {
        if (mustExist)
            LException::Throw(kErrNilPointer);
        return nullptr;
    }
    return Documents().front();
}

void CZivaCommonDoc::ThrowNotOfClass()
{
    LException::Throw(kErrNilPointer);
}

CWindow* CZivaCommonDoc::GetMainWindow(bool mustExist)
{
    // With `mustExist`, a missing document throws inside GetMain and a missing window throws
    // below; without it, both give null.
    CZivaCommonDoc* main = GetMain(mustExist);
    CWindow* window = main != nullptr ? main->GetWindow() : nullptr;
    if (window == nullptr && mustExist)
        LException::Throw(kErrNilPointer);
    return window;
}

bool CZivaCommonDoc::MainIsWriting()
{
    const CZivaCommonDoc* main = GetMain(false);
    return main != nullptr && main->fWriting;
}

const std::vector<CZivaCommonDoc*>& CZivaCommonDoc::GetDocuments()
{
    return Documents();
}

void CZivaCommonDoc::SendCommandToEachZivaCommonDoc(int32_t command)
{
    // A command may close a document; work on a copy and skip the ones gone meanwhile.
    const std::vector<CZivaCommonDoc*> documents = Documents();
    // The copy also holds the order still when a command activates a document. With A, B and C
    // listed, if A's command closes B, B is skipped and C still gets its turn; a document opened
    // meanwhile gets nothing.
    for (CZivaCommonDoc* document : documents)
        if (std::find(Documents().begin(), Documents().end(), document) != Documents().end())
            document->DoCommand(command);
}

// ---- document

void CZivaCommonDoc::InitializeDoc(CZivaCommonApp* application, bool printable)
{
    IDocument(application, printable);
    // Recorders that other computers share are looked for from the first document on.
    CTindrelwaveHub::Get().Init();
    fDocumentSuffix = TCFString(QStringLiteral(".disc"));
    // Registered before BecomeMainDoc, which ignores a document that is not in the list.
    Documents().push_back(this);
    BecomeMainDoc();
}

void CZivaCommonDoc::BecomeMainDoc()
{
    std::vector<CZivaCommonDoc*>& documents = Documents();
    const auto found = std::find(documents.begin(), documents.end(), this);
    if (found == documents.end() || found == documents.begin())
        return;
    // Moves this document to the front and keeps the order of the rest: with A, B, C, D and this
    // one C, the result is C, A, B, D.
    std::rotate(documents.begin(), found, found + 1);
}

void CZivaCommonDoc::Activate()
{
    BecomeMainDoc();
    CDocument::Activate();
}

void CZivaCommonDoc::Resume()
{
    BecomeMainDoc();
    CDocument::Resume();
}

void CZivaCommonDoc::OpenFile(const TFSSpec&)
{
    LException::Throw(kErrUnimplemented);
}

void CZivaCommonDoc::DoCommand(int32_t command)
{
    switch (command) {
    case cmdUpdateRecorderPane: UpdateRecorderPane(); return;
    case cmdScanForRecorders: DoScan(); return;
    case cmdRecorderChanged: DoRecorderChanged(); return;
    case cmdRecorderInfo: DoRecorderSettings(); return;
    default: CDocument::DoCommand(command); return;
    }
}

void CZivaCommonDoc::DoRecorderSettings()
{
    // The sheet can change the current recorder: never under a write.
    if (fWriting) {
        QApplication::beep();
        return;
    }
    CWindowWriteFlowDialogs::RunRecorderSettingsSheet(fDisc, false);
}

bool CZivaCommonDoc::GetChanged()
{
    return CDocument::GetChanged() || (fDisc != nullptr && fDisc->WasChanged(GetFile() != nullptr));
}

void CZivaCommonDoc::SetChanged(bool changed)
{
    CDocument::SetChanged(changed);
    if (fDisc == nullptr)
        return;
    fDisc->SetChanged(changed);
    // Clearing goes down to the tracks' data, while setting marks only the document and its disc.
    // Tracks count from 1, and those without data are passed over.
    if (!changed)
        for (int16_t n = 1; n <= fDisc->GetNumTracks(); ++n)
            if (CTrackData* data = fDisc->NthTrack(n)->GetTrackData())
                data->RestoreChangedFlag(false);
}

// ---- the recorder

int32_t CZivaCommonDoc::AcquireRecorder(bool report)
{
    if (gRecorder == nullptr)
        LException::Throw(kErrParam);
    DriveHolders::ReleaseDrive(gRecorder->GetDeviceRef(), false);
    const int32_t result = UDevices::AcquireDevice(gRecorder->GetDeviceRef(), true);
    // Follows the latest attempt, since ReleaseRecorder gives the device back only while this is
    // set. With `report` false the caller has to look at the result itself.
    fRecorderAcquired = result == kNoErr;
    if (!fRecorderAcquired && report) {
        UMessenger::PostError(kDocumentMessagesList, kRecorderBusyIndex);
        LException::Throw(kErrQuietCancel);
    }
    return result;
}

void CZivaCommonDoc::ReleaseRecorder()
{
    // The device given back is the one gRecorder names now, so the current recorder has to stay
    // the same while it is held. Clearing the flag makes a repeated call do nothing.
    if (gRecorder != nullptr && fRecorderAcquired)
        UDevices::ReleaseDevice(gRecorder->GetDeviceRef(), true);
    fRecorderAcquired = false;
}

bool CZivaCommonDoc::IsReadyToWrite()
{
    return gRecorder != nullptr && fDisc != nullptr && fDisc->IsReadyToWrite();
}

bool CZivaCommonDoc::CheckCanWrite()
{
    if (IsReadyToWrite())
        return true;
    // A missing recorder is told first; the other message covers both a missing disc and one that
    // is not ready.
    if (gRecorder == nullptr)
        AlertNoRecorder();
    else
        UMessenger::PostError(kDocumentMessagesList, kDiscNotReadyIndex);
    return false;
}

void CZivaCommonDoc::DoScan()
{
    // Remembered so that the application hears of a scan only when it changed the device. The
    // invalid reference stands for having no recorder, before or after.
    const DeviceRef before =
        gRecorder != nullptr ? gRecorder->GetDeviceRef() : UDevices::SafeInvalidDeviceRef();
    QElapsedTimer shown;
    shown.start();
    SetRecorderPaneScanning(true);
    try {
        URecorder::FindRecorder();
    } catch (...) {
        // Without this, a failed search would leave the pane marked as scanning.
        SetRecorderPaneScanning(false);
        throw;
    }
    SetRecorderPaneScanning(false);
    // The minimum is 20 * 1000 / 60 = 333 ms. A search of 100 ms sleeps another 233 on the calling
    // thread; one of 400 ms leaves -67 and does not wait.
    if (const qint64 left = kScanningShownMilliseconds - shown.elapsed(); left > 0)
        QThread::msleep(uint64_t(left));
    const DeviceRef after =
        gRecorder != nullptr ? gRecorder->GetDeviceRef() : UDevices::SafeInvalidDeviceRef();
    if (!UDevices::SameDevice(before, after))
        if (auto* application = dynamic_cast<CZivaCommonApp*>(gApplication))
            application->DoRecorderChanged();
}

void CZivaCommonDoc::DoRecorderChanged()
{
    UpdateRecorderPane();
    UpdateWriteButton();
}

void CZivaCommonDoc::UpdateRecorderPane() {}

void CZivaCommonDoc::SetRecorderPaneScanning(bool scanning)
{
    // Set before the refresh, so that an override of UpdateRecorderPane sees the new state.
    fRecorderPaneScanning = scanning;
    UpdateRecorderPane();
}

// ---- the window

CHIView CZivaCommonDoc::GetHIView(const THIViewID&, bool required)
{
    // The base has no views to find. The three helpers below ask with `required` set, so they
    // throw unless a derived document overrides this.
    if (required)
        LException::Throw(kErrNilPointer);
    return CHIView();
}

void CZivaCommonDoc::SetHIViewVisible(const THIViewID& id, bool visible)
{
    GetHIView(id, true).SetVisible(visible);
}

bool CZivaCommonDoc::IsHIViewVisible(const THIViewID& id)
{
    return GetHIView(id, true).IsVisible();
}

bool CZivaCommonDoc::IsHIViewEnabled(const THIViewID& id)
{
    return GetHIView(id, true).IsEnabled();
}

CDisc* CZivaCommonDoc::GetDiscForType(int16_t)
{
    LException::Throw(kErrParam);
}

CV5UIController* CZivaCommonDoc::GetCurrentUIController()
{
    LException::Throw(kErrParam);
}

void CZivaCommonDoc::DisableUIForWriting()
{
    UVeskoGUI::UpdateGUI(UVeskoGUI::kGUIWriting);
}

bool CZivaCommonDoc::CanCloseDisc(int16_t)
{
    // A disc without tracks can be closed even when it was changed, and the type is not looked at
    // here.
    return !(fDisc != nullptr && fDisc->GetNumTracks() > 0 && fDisc->WasChanged(GetFile() != nullptr));
}

void CZivaCommonDoc::UpdateWindowModified()
{
    CWindow* window = GetWindow();
    if (window == nullptr || window->GetMacWindow() == nullptr)
        return;
    const bool modified = fDisc != nullptr && !CanCloseDisc(fDisc->GetDiscType());
    QWidget* widget = window->GetMacWindow();
    // This runs on every SpendTime call, so an unchanged mark leaves the window alone.
    if (widget->isWindowModified() == modified)
        return;
    // The title carries the place of the mark, which the desktop shows only while modified.
    if (!widget->windowTitle().contains(QStringLiteral("[*]")))
        widget->setWindowTitle(widget->windowTitle() + QStringLiteral("[*]"));
    widget->setWindowModified(modified);
}

// ---- cancel

int16_t CZivaCommonDoc::AskToStop(ECancelKind kind)
{
    if (fStoppingWithoutAsking)
        return kStopAlertStop;
    AlertParams params;
    // Each kind owns two neighbouring strings, counted from 1: kImport (0) takes 1 and 2, kBurn
    // (3) takes 7 and 8.
    params[0] = TCFString(kStopQuestionsList, int16_t(2 * int(kind) + 1));
    params[1] = TCFString(kStopQuestionsList, int16_t(2 * int(kind) + 2));
    return UMessenger::PresentAlert(kStopAlertID, kStopAlertContinue, params);
}

int32_t CZivaCommonDoc::DoCancelZiva()
{
    auto* disc = dynamic_cast<CDisc*>(CDiscWriteThread::CurrentDisc());
    if (disc == nullptr)
        disc = fDiscToWrite;
    // Without a running write, its progress and a disc, the request is passed to the export hook
    // instead.
    if (!fWriting || fCurrentProgress == nullptr || disc == nullptr) {
        DoCancelQuilvarExport();
        return 0;
    }
    // Phases before the write itself stop at once, through their progress.
    if (fReceivingProject || fBusyFlag || fConvertingAudio) {
        fCurrentProgress->Cancel();
        fZivaCancelled = true;
        return 0;
    }
    // For the phases that end through the progress and not the recorder. Continue is 2, so
    // declining returns 1; a stop returns 0.
    const auto stopThroughProgress = [this](int16_t answer) {
        if (answer != kStopAlertStop)
            return int32_t(answer - 1);
        fCurrentProgress->Cancel();
        fZivaCancelled = true;
        return int32_t(0);
    };
    if (CDiscWriteThread::IsImporting())
        return stopThroughProgress(AskToStop(ECancelKind::kImport));
    if (CDiscWriteThread::IsEncoding())
        return stopThroughProgress(AskToStop(ECancelKind::kEncode));
    if (gRecorder == nullptr)
        return 0;
    // Caching is stopped through the recorder without a question.
    if (UCacheSupport::IsCaching()) {
        gRecorder->CancelZiva();
        fZivaCancelled = true;
        return 0;
    }
    int16_t answer = kStopAlertStop;
    if (gRecorder->IsVirtual()) {
        if (disc->IsVerifying()) {
            disc->DoCancelVerification();
            fZivaCancelled = true;
            return 0;
        }
        answer = AskToStop(ECancelKind::kWrite);
    } else {
        // Stopping the verification on a real recorder leaves fZivaCancelled as it was, so
        // WasCancelled does not report it; on a virtual recorder it does.
        if (disc->IsVerifying()) {
            disc->DoCancelVerification();
            return 0;
        }
        // A simulated write gets the plain write question. The button is switched off only once
        // the user has confirmed.
        answer = AskToStop(CRecorder::GetSimulationMode() ? ECancelKind::kWrite : ECancelKind::kBurn);
        if (answer == kStopAlertStop)
            DeactivateCancelZivaButton();
    }
    if (answer != kStopAlertStop)
        return answer - 1;
    gRecorder->CancelZiva();
    fZivaCancelled = true;
    // Told at once: a drive that has stopped answering holds the write until its command is given up.
    fCurrentProgress->ShowStopping();
    return 0;
}

void CZivaCommonDoc::StopJobWithoutAsking()
{
    if (!fWriting)
        return;
    fStoppedToEnd = true;
    // While this is set, AskToStop answers Stop at once. The old value is put back afterwards, so
    // a later cancel by the user asks again.
    const bool before = std::exchange(fStoppingWithoutAsking, true);
    DoCancelZiva();
    fStoppingWithoutAsking = before;
}

void CZivaCommonDoc::AskToStopAndClose()
{
    // A second attempt to close while the first stop is still under way asks nothing.
    if (fCloseWhenStopped)
        return;
    if (UMessenger::PresentAlert(kStopAndCloseAlertID, kStopAndCloseKeepGoing, AlertParams()) !=
        kStopAndCloseStop)
        return;
    // The job may have ended while the question was up; the window then closes all the same.
    fCloseWhenStopped = true;
    // Returns at once when no job is running; the flag set above is enough for SpendTime to close
    // the window.
    StopJobWithoutAsking();
}

// ---- idle

void CZivaCommonDoc::SpendTime(const EventRecord& event)
{
    UpdateWindowModified();
    if (event.what != kNullEvent)
        return;
    // Back from the stopped job, the close the user chose goes on as any close does.
    if (fCloseWhenStopped && !fWriting) {
        // Both are cleared before the close is queued, so it is tried once and a later job starts
        // without them.
        fCloseWhenStopped = false;
        fStoppedToEnd = false;
        // After this turn: the close takes the document, whose idle time this is, with it.
        if (CWindow* window = GetWindow()) {
            const QPointer<QWidget> widget(window->GetMacWindow());
            // The widget is the timer's context, so the call is dropped if the widget is destroyed
            // first. The CWindow is looked up again at that point, not kept.
            QTimer::singleShot(0, widget, [widget] {
                if (CWindow* closing = CWindow::FromWidget(widget))
                    closing->Close();
            });
        }
        // Leaves before the recorder search, which would hold up a document about to close.
        return;
    }
    if (fRescanPending) {
        // Cleared whether or not a search follows: holding Shift, or having a recorder already,
        // gives up this first look for good. Later searches come through cmdScanForRecorders.
        fRescanPending = false;
        if (gRecorder == nullptr && (event.modifiers & kShiftKeyMask) == 0)
            DoScan();
    }
}
