#pragma once

#include "framework/app/CDocument.h"

#include "core/threads/LPeriodical.h"
#include "platform/AsideFile.h"
#include "views/hiview/CHIView.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDisc;
class CDiscSpanner;
class LException;
struct tWriteOptions;
class CPane;
class CProgressIndicator;
class CV5UIController;
class CTindrelwaveRecorder;
class CZivaCommonApp;
namespace platform::media {
class SoundSink;
}

// String lists of the document's messages.
constexpr int16_t kDocumentMessagesList = 8101;
constexpr int16_t kDiscNotReadyIndex = 2;
constexpr int16_t kNoRecorderNameIndex = 14;
constexpr int16_t kRecorderBusyIndex = 39;
constexpr int16_t kRecorderPaneList = 204;
constexpr int16_t kScanningIndex = 1;
constexpr int16_t kSimulationIndex = 25;
constexpr int16_t kDetailSeparatorIndex = 26;

// A note: ^0 says what happened, ^1 what the user can do.
constexpr int16_t kNoteAlertID = 4431;
// The question of stopping a running burn, and its texts.
constexpr int16_t kStopAlertID = 4510;
constexpr int16_t kStopAlertStop = 1;
constexpr int16_t kStopAlertContinue = 2;
constexpr int16_t kStopQuestionsList = 8172;
// Closing the window while a job runs.
constexpr int16_t kStopAndCloseAlertID = 4512;
constexpr int16_t kStopAndCloseStop = 1;
constexpr int16_t kStopAndCloseKeepGoing = 2;

// The commands the document base takes.
constexpr int32_t cmdUpdateRecorderPane = 24907;
constexpr int32_t cmdScanForRecorders = 25000;
constexpr int32_t cmdRecorderChanged = 25089;

// The base of the burn documents. The most recently activated one is the main document; a document
// owns its disc, holds the recorder while it writes, shows the recorder in its window's recorder pane,
// looks for recorders at its first idle moment and offers the cancel of a running burn.
class CZivaCommonDoc : public CDocument, public LPeriodical {
public:
    CZivaCommonDoc();
    ~CZivaCommonDoc() override;

    // ---- the registry of burn documents, most recently activated first
    // With `mustExist` and none, throws kErrNilPointer.
    static CZivaCommonDoc* GetMain(bool mustExist);
    // The main document when it is of that class; kErrNilPointer when it is another, or with
    // `mustExist` and none.
    template <class T>
    static T* GetMain(bool mustExist)
    {
        CZivaCommonDoc* main = GetMain(mustExist);
        if (main == nullptr)
            return nullptr;
        T* typed = dynamic_cast<T*>(main);
        if (typed == nullptr)
            ThrowNotOfClass();
        return typed;
    }
    static CWindow* GetMainWindow(bool mustExist);
    static bool MainIsWriting();
    static const std::vector<CZivaCommonDoc*>& GetDocuments();
    static void SendCommandToEachZivaCommonDoc(int32_t command);

    // ---- document
    virtual void InitializeDoc(CZivaCommonApp* application, bool printable);
    virtual void BecomeMainDoc();
    void Activate() override;
    void Resume() override;
    void DoCommand(int32_t command) override;
    bool GetChanged() override;
    void SetChanged(bool changed) override;
    void ClearDirtyState() { SetChanged(false); }
    void NewFile() override {}
    void OpenFile(const TFSSpec& spec) override;

    CDisc* GetDisc() const { return fDisc; }
    bool IsWriting() const { return fWriting; }
    bool IsRecorderAcquired() const { return fRecorderAcquired; }
    bool IsRecorderPaneScanning() const { return fRecorderPaneScanning; }
    bool IsRescanPending() const { return fRescanPending; }

    // ---- the recorder
    // Acquires the current recorder's device for this document alone. Answers the device layer's
    // result; with `report` a refusal is told to the user and thrown as the quiet code. Without a
    // recorder, kErrParam.
    virtual int32_t AcquireRecorder(bool report);
    virtual void ReleaseRecorder();
    virtual bool IsReadyToWrite();
    // Tells the user why not when it cannot.
    virtual bool CheckCanWrite();
    // The one alert of a write asked for with no recorder, from a menu, a button or the write flow.
    static void AlertNoRecorder();
    virtual void DoScan();
    virtual void DoRecorderChanged();
    // The recorder settings sheet outside a write: the choices, and the copies of this document's disc.
    virtual void DoRecorderSettings();
    virtual void UpdateRecorderPane();
    virtual void SetRecorderPaneScanning(bool scanning);
    virtual bool CanShowRecorderPaneIcon() { return true; }
    virtual void UpdateWriteButton() {}

    // ---- the window, through the hooks of the derived documents
    virtual CHIView GetHIView(const THIViewID& id, bool required);
    virtual CPane* GetCenterPane() { return nullptr; }
    virtual void SetHIViewVisible(const THIViewID& id, bool visible);
    virtual bool IsHIViewVisible(const THIViewID& id);
    virtual bool IsHIViewEnabled(const THIViewID& id);
    // kErrParam in the base: a document without disc types.
    virtual CDisc* GetDiscForType(int16_t type);
    virtual CV5UIController* GetCurrentUIController();
    virtual void DisableUIForWriting();
    virtual void RefreshContentsPane(bool /*recreate*/, bool /*refreshController*/) {}
    virtual bool CanCloseDisc(int16_t discType);
    virtual void UpdateWindowModified();

    // ---- cancel
    // What a running burn is doing when the user asks to stop it.
    enum class ECancelKind { kImport = 0, kEncode = 1, kWrite = 2, kBurn = 3 };
    // 0 when it cancelled or there was nothing to ask; else the answer of the question minus one.
    virtual int32_t DoCancelZiva();
    // Tells the user that the write of `disc` was stopped on their word, and what that left.
    void TellWriteStopped(CDisc& disc);
    bool WasCancelled() const { return fZivaCancelled; }
    virtual void DoCancelQuilvarExport() {}
    virtual void DeactivateCancelZivaButton() {}
    // Cancel again for what follows a finished write, the verify the user asked for.
    virtual void ReactivateCancelZivaButton() {}
    // Stops the running job as a confirmed Stop does, without asking: the program is told to end.
    void StopJobWithoutAsking();
    // The window is closed while a job runs: asks whether to stop it and close. On yes the job stops,
    // and the window closes once the job has ended and removed what it wrote. Nothing closes meanwhile.
    void AskToStopAndClose();

    // ---- writing (CZivaCommonDocWrite.cpp, CZivaCommonDocMedium.cpp, CZivaCommonDocCatalog.cpp)
    // Writes the document's disc once per copy and per disc of a spanned set. kErrParam when there is
    // nothing to write; else 0 when every disc was written, or the first failure's code after it was
    // reported (kErrQuietCancel when the user stopped or declined).
    virtual int32_t DoWrite(tWriteOptions* options, bool receivedProject, const TCFString& requestInfo);
    virtual int32_t DoWriteInnerLoop(tWriteOptions& options, CDisc* referenceDisc, CDiscSpanner& spanner);
    // The write's options as the preferences set them.
    static void ReadWritePreferences(tWriteOptions& options);
    enum class WriteSettings { kWriteHere, kWrittenElsewhere };
    // Shows the recorder settings when the user wants them (or holds Option) and settles the options;
    // a recorder that another computer shares writes the disc there and then. Throws on a cancel.
    WriteSettings AskWriteSettings(tWriteOptions& options);
    // Ejects the medium when the write asked for it and succeeded, else gives it back unlocked.
    void HandBackMedium(int32_t result, tWriteOptions& options);
    // Sizes the disc against the medium and spans it when it must; throws what the user must hear.
    void FitOnMedium(CDisc& disc, CDiscSpanner& spanner, tWriteOptions& options);
    // The document's progress pane as the write's display; false when the document has no window.
    bool CreateOwnProgress(tWriteOptions& options);
    // Puts the disc and the window back after a write and releases the recorder; `ownProgress` when the
    // write made its own display, which goes then.
    void EndWriteJob(bool ownProgress);
    // True when a usable medium is in the recorder.
    virtual bool PrepareToWrite(bool receivedProject);
    // A medium status: kMediumReady, kMediumEjected, kMediumUnavailable or kMediumDeclined.
    virtual int32_t CheckDisk();
    virtual int32_t WaitForDisc(bool receivedProject);
    // Whether the medium checks ask for a new, blank medium (several copies, a set of discs).
    void SetNeedsBlankMedia(bool needed) { fNeedsBlankMedia = needed; }
    virtual bool UseDAO(CDisc* disc, bool& highQualityAudio);
    // The catalog of a written data disc, for the desktop's catalog application `app`.
    virtual bool ShouldSendCatalogToExternalApp(std::string* app);
    virtual bool SendDiscSpannerXMLToCatalogApp(CDiscSpanner& spanner, const std::string& app);
    virtual void ReportBurningException(const LException& failure);
    // The progress display of a write; kErrParam in the base, which has no window.
    virtual CProgressIndicator* CreateV5ThermometerPane(bool forImage);
    virtual void DoneWriting() {}
    virtual void UpdateFillIndicatorForWriting() {}
    // Writes the document's disc on a recorder that another computer shares (CZivaCommonDocNetwork.cpp).
    // A failure leaves as an exception, the quiet code once the user has been told.
    virtual void DoTindrelwaveZiva(CTindrelwaveRecorder* recorder);
    // What the other computer is told of a network burn: the write settings and the disc (the hints),
    // and the disc with who sends it (the request).
    static TCFString NetworkBurnHints(CDisc& disc);
    static TCFString NetworkBurnRequest(CDisc& disc);
    // The sound of a finished write, when the preferences want it.
    virtual void PlayBing(bool finished);

    static constexpr int32_t kMediumDeclined = -1;
    static constexpr int32_t kMediumUnavailable = 5;
    static constexpr int32_t kMediumEjected = 6;
    static constexpr int32_t kMediumReady = 8;

    // The idle step: the modified mark, and the first look for recorders.
    void SpendTime(const EventRecord& event) override;

protected:
    [[noreturn]] static void ThrowNotOfClass();
    // Asks whether to stop; answers kStopAlertStop or kStopAlertContinue.
    virtual int16_t AskToStop(ECancelKind kind);
    // The current disc, borrowed: the derived document owns its discs.
    void SetDisc(CDisc* disc) { fDisc = disc; }

    CDisc* fDisc = nullptr;
    CProgressIndicator* fCurrentProgress = nullptr;
    bool fWriting = false;
    bool fNeedsBlankMedia = false;
    bool fZivaCancelled = false;
    bool fRecorderAcquired = false;
    bool fReceivingProject = false;
    bool fBusyFlag = false;
    bool fConvertingAudio = false;
    bool fRecorderPaneScanning = false;
    bool fRescanPending = true;
    // Set while a stop asks nothing: every question of the stop answers Stop.
    bool fStoppingWithoutAsking = false;
    // The user chose to stop the job and close: the window closes once the job has ended.
    bool fCloseWhenStopped = false;
    // The job was stopped for the program to end: its stop is not told.
    bool fStoppedToEnd = false;
    CDisc* fDiscToWrite = nullptr;
    bool fInitialized = false;
    std::unique_ptr<platform::media::SoundSink> fBing;
    // The folder of the catalog last handed to the catalog application, which reads it after the
    // launch: it stays until the next catalog or the document goes.
    platform::TemporaryFolder fCatalogFolder;
};
