// The write flow: one entry that turns the document's disc into one or more written discs.

#include "app/CCompletionNotices.h"
#include "app/CDeferredWriteChore.h"
#include "app/CPlainSpanningQuestion.h"
#include "app/CZivaCommonDoc.h"
#include "app/DiscWriteSupport.h"
#include "app/WriteFlowDialogs.h"

#include "core/CProgressIndicator.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/ScopeExit.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/threads/EventRecord.h"
#include "core/ui/UMessenger.h"
#include "core/ui/UStandardAlerts.h"
#include "disc/CDisc.h"
#include "disc/CDiscSpanner.h"
#include "disc/UDisc.h"
#include "dvdcopy/CQuilvarDisc.h"
#include "framework/app/CBartender.h"
#include "framework/app/Globals.h"
#include "mainwindow/CDiscWrittenDLOG.h"
#include "mainwindow/CV5UIController.h"
#include "platform/Errors.h"
#include "platform/Log.h"
#include "platform/windowing/Events.h"
#include "platform/windowing/WindowNotice.h"
#include "recording/CDiscWriteThread.h"
#include "recording/CRecorder.h"
#include "recording/URecorder.h"
#include "sharing/CTindrelwaveRecorder.h"
#include "videodisc/disc/CVideoDisc.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <memory>

namespace {

constexpr int16_t kWriteFlowList = 8118;
enum EWriteFlowText : int16_t {
    kTextNoMedium = 1,
    kTextDiscFull,
    kTextMediumTooSmall,
    kTextWriteError,
    kTextVerifyMismatch,
    kTextSetIncomplete,
    kTextNoRecorder,
    kTextAudioConversion,
    kTextTooManyTracks,
    kTextSpanningNeedsBlank,
    kTextCopyStage,
    kTextDiscStage,
    kTextLabelDisc,
    kTextLabelCopy,
    kTextWriteAgain,
    kTextInsertBlank,
    kTextInsertDisc,
    kTextEjecting,
    kTextWriting,
    kTextSetComplete,
    kTextNotWritten,
    kTextLabelReminder,
    kTextWriteStopped = 26,
    kTextStoppedWriteOnce,
    kTextStoppedRewritable,
};
constexpr int16_t kMostTracks = 99;

TCFString Text(int16_t index, std::initializer_list<QString> params = {})
{
    QString text = TCFString(kWriteFlowList, index).Ref();
    int n = 0;
    for (const QString& param : params)
        text.replace(QStringLiteral("^%1").arg(n++), param);
    return TCFString(text);
}

// What the user is told for a failed write that brought no sentence of its own.
TCFString SentenceFor(int32_t code)
{
    switch (code) {
    case kErrNoMedium: return Text(kTextNoMedium);
    case kErrBlankCheck:
    case kErrDiskFull: return Text(kTextDiscFull);
    case kErrMediumTooSmall: return Text(kTextMediumTooSmall);
    case kErrDriveWriteError:
    case kErrWriteAddress: return Text(kTextWriteError);
    case kErrVerifyMismatch: return Text(kTextVerifyMismatch);
    case kErrNoRecorder: return Text(kTextNoRecorder);
    default: return TCFString();
    }
}

bool IsCancel(int32_t code)
{
    return code == kErrUserCanceled || code == kErrQuietCancel || !IsShownError(code);
}

// The notices of the write thread while the flow runs: the disc-written dialog, and the text of the
// last failure, which the flow reports itself once the write is over.
class StFlowNotices : public StWriteFailureText {
public:
    // The window whose user is told when the disc is written, and its document.
    void SetWindow(QWidget* window) { fWindow = window; }
    void SetDocument(CZivaCommonDoc* document) { fDocument = document; }

    EDiscWrittenResult DoDiscWrittenDialog(int32_t afterWriting, const TCFString& message,
                                           bool canVerify) override
    {
        // A test burn wrote nothing: the dialog must not say that the disc was written.
        const TCFString shown = CRecorder::GetSimulationMode()
                                    ? TCFString(writeentries::kList, writeentries::kTestWriteDone)
                                    : message;
        // A user who looks at another window hears of it from the desktop; the dialog waits for them.
        if (!IsWindowInFront(fWindow))
            CCompletionNotices::Get().Post(TCFString(kNoticesList, kNoticeDiscWritten).Ref(), shown.Ref());
        // The write is over: its Cancel, behind the dialog, has nothing left to stop unless a verify
        // follows.
        if (fDocument != nullptr)
            fDocument->DeactivateCancelZivaButton();
        const EDiscWrittenResult result =
            CDiscWrittenDLOG::RunDialog(afterWriting, shown, canVerify, TCFString(), TCFString());
        if (fDocument != nullptr && result == kDiscWrittenVerify)
            fDocument->ReactivateCancelZivaButton();
        return result;
    }

private:
    QWidget* fWindow = nullptr;
    CZivaCommonDoc* fDocument = nullptr;
};

StFlowNotices* sFlowNotices = nullptr;

template <class T>
class StRestore {
public:
    explicit StRestore(T& value) : fValue(value), fOld(value) {}
    ~StRestore() { fValue = fOld; }
    StRestore(const StRestore&) = delete;
    StRestore& operator=(const StRestore&) = delete;

private:
    T& fValue;
    T fOld;
};

void SetPaneText(tWriteOptions& options, int16_t index)
{
    if (options.fProgress)
        options.fProgress->SetString(Text(index), false);
}

void EjectMedium(tWriteOptions& options)
{
    SetPaneText(options, kTextEjecting);
    if (gRecorder != nullptr)
        gRecorder->EjectSynchronous();
}

TCFString NextLabel(const TCFString& line1, int32_t copy, int32_t copies)
{
    if (copies <= 1)
        return Text(kTextLabelDisc, {line1.Ref()});
    return Text(kTextLabelCopy, {line1.Ref(), QString::number(copy), QString::number(copies)});
}

// The date and the time of a write, each in the short style, one per line.
TCFString WrittenAt(const QDateTime& when)
{
    const QLocale locale;
    return TCFString(locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral("\n") +
                     locale.toString(when.time(), QLocale::ShortFormat));
}

[[noreturn]] void ThrowWithText(int32_t code, const TCFString& text)
{
    throw LException(code, text);
}

}  // namespace

// ---- dialogs of the flow

namespace {

// Without an answerer: a plain question for the medium, and no recorder settings to change.
class CPlainFlowDialogs : public IWriteFlowDialogs {
public:
    bool RunRecorderSettings(CDisc* /*disc*/) override { return true; }
    EWaitAnswer WaitForRecorder(EWaitKind kind, const WaitTexts& texts) override
    {
        QString message = Text(kind == kWaitBlankMedium ? kTextInsertBlank : kTextInsertDisc).Ref();
        QString explanation = texts.stage.Ref();
        for (const TCFString* line : {&texts.nextLabel, &texts.problem})
            if (!line->Ref().isEmpty())
                explanation += (explanation.isEmpty() ? QString() : QStringLiteral("\n")) + line->Ref();
        AlertStdCFStringAlertParamRec params;
        params.defaultText = TCFString(QStringLiteral("Continue"));
        params.cancelText = TCFString(QStringLiteral("Stop Writing"));
        params.cancelButton = kAlertStdAlertCancelButton;
        const int16_t answer = UStandardAlerts::StandardAlert(0, TCFString(message), TCFString(explanation),
                                                              true, &params, false, 0, nullptr);
        if (answer != kAlertStdAlertOKButton)
            LException::Throw(kErrQuietCancel);
        return gRecorder != nullptr ? kWaitReady : kWaitNoRecorder;
    }
    void LabelReminder(const TCFString& name, const TCFString& written) override
    {
        UMessenger::PostText(TCFString(Text(kTextLabelReminder).Ref() + QStringLiteral("\n") + name.Ref() +
                                       QStringLiteral("\n") + written.Ref()));
    }
    void DoneSpanning(const TCFString& label1, const TCFString& label2) override
    {
        QString text = Text(kTextSetComplete).Ref();
        if (!label1.Ref().isEmpty())
            text += QStringLiteral("\n") + label1.Ref();
        if (!label2.Ref().isEmpty())
            text += QStringLiteral("\n") + label2.Ref();
        UMessenger::PostText(TCFString(text));
    }
};

CPlainFlowDialogs sPlainDialogs;
IWriteFlowDialogs* sDialogs = nullptr;

}  // namespace

IWriteFlowDialogs& GetWriteFlowDialogs()
{
    return sDialogs ? *sDialogs : sPlainDialogs;
}

IWriteFlowDialogs* SetWriteFlowDialogs(IWriteFlowDialogs* dialogs)
{
    IWriteFlowDialogs* previous = sDialogs;
    sDialogs = dialogs;
    return previous;
}

bool NeedsAudioConversion(CDisc* disc)
{
    return disc != nullptr && disc->GetNumAudioTracks() > 0;
}

void ConvertAudioTracks(CDisc* /*disc*/)
{
    ThrowWithText(kErrUnimplemented, Text(kTextAudioConversion));
}

// ---- the flow

CProgressIndicator* CZivaCommonDoc::CreateV5ThermometerPane(bool /*forImage*/)
{
    LException::Throw(kErrParam);
}

void CZivaCommonDoc::ReportBurningException(const LException& failure)
{
    const int32_t code = failure.GetErrorCode();
    if (IsCancel(code))
        return;
    TCFString text = failure.GetErrorString();
    const TCFString sentence = SentenceFor(code);
    // The drive's own words say what happened; ours add what to do.
    if (!sentence.Ref().isEmpty() && !text.Ref().contains(sentence.Ref()))
        text =
            text.Ref().isEmpty() ? sentence : TCFString(sentence.Ref() + QStringLiteral("\n\n") + text.Ref());
    if (text.Ref().isEmpty())
        text = Text(kTextNotWritten);
    // The alert keeps the place that raised the failure, under its details.
    ErrorAlert(LException(code, text, failure.GetWhere()));
}

void CZivaCommonDoc::AlertNoRecorder()
{
    const TCFString text = Text(kTextNoRecorder);
    ErrorAlert(kErrNoRecorder, &text);
}

void CZivaCommonDoc::ReadWritePreferences(tWriteOptions& options)
{
    if (gPrefs != nullptr) {
        options.fVerify = gPrefs->GetVerifyData();
        options.fAfterWriting = gPrefs->GetAfterWriteOption();
    }
    options.fEject = options.fAfterWriting == kAfterWritingEject;
}

CZivaCommonDoc::WriteSettings CZivaCommonDoc::AskWriteSettings(tWriteOptions& options)
{
    // Option held as the write starts shows the settings even to a user who turned them off.
    const bool optionHeld = (MakeCurrentEvent().modifiers & optionKey) != 0;
    if (gPrefs == nullptr || gPrefs->GetDisplayRecorderSettings() || optionHeld) {
        if (!GetWriteFlowDialogs().RunRecorderSettings(fDisc))
            LException::Throw(kErrQuietCancel);
        ReadWritePreferences(options);
    }
    if (gRecorder == nullptr)
        ThrowWithText(kErrNoRecorder, Text(kTextNoRecorder));
    if (CRecorder::GetSimulationMode() && options.fAfterWriting == kAfterWritingMount) {
        options.fAfterWriting = kAfterWritingEject;
        options.fEject = true;
    }
    // The other computer checks its medium and writes: nothing here touches a drive.
    if (auto* remote = dynamic_cast<CTindrelwaveRecorder*>(gRecorder)) {
        DoTindrelwaveZiva(remote);
        return WriteSettings::kWrittenElsewhere;
    }
    return WriteSettings::kWriteHere;
}

void CZivaCommonDoc::HandBackMedium(int32_t result, tWriteOptions& options)
{
    if (result == kNoErr && options.fEject) {
        EjectMedium(options);
    } else if (gRecorder != nullptr) {
        if (gRecorder->CanRead())
            gRecorder->SelectBlockSize(2048);
        gRecorder->RezeroUnit();
        gRecorder->MediumRemoval(0);
    }
}

int32_t CZivaCommonDoc::DoWrite(tWriteOptions* callerOptions, bool receivedProject,
                                const TCFString& /*requestInfo*/)
{
    // Logged once the document is the user's again, every copy, verify and eject behind it: what
    // waits for the write's end (a quit, a script) waits for this line.
    int32_t ended = kErrParam;
    ScopeExit logEnd([&ended] { platform::Log("write job ended: result " + std::to_string(ended)); });
    const StMenuBarState menus;
    if (!receivedProject) {
        if (gRecorder == nullptr) {
            AlertNoRecorder();
            return kErrParam;
        }
        // A video disc's size is known once the trial encodes of its estimate have ended.
        if (fDisc == nullptr || fDisc->GetNumTracks() == 0 || !CVideoDisc::HasSomethingToWrite(fDisc) ||
            fDisc->CalcDiscSize(true, true) == 0)
            return kErrParam;
    }

    StFlowNotices notices;
    CWindow* const window = GetWindow();
    QWidget* const shownWindow = window != nullptr ? window->GetMacWindow() : nullptr;
    notices.SetWindow(shownWindow);
    notices.SetDocument(this);
    sFlowNotices = &notices;
    ScopeExit clearNotices([] { sFlowNotices = nullptr; });
    CDiscSpanner spanner;
    fDiscToWrite = fDisc;
    fNeedsBlankMedia = false;
    fZivaCancelled = false;

    tWriteOptions options;
    if (callerOptions)
        options = *callerOptions;
    else
        options.fShowDiscWrittenDialog = true;
    options.fBlankFirst = false;
    options.fBlankKind = 1;
    if (!callerOptions)
        ReadWritePreferences(options);

    bool ownProgress = false;
    int32_t result = kNoErr;
    bool writingStarted = false;
    const StRestore<bool> keepWriting(fWriting);
    try {
        if (!receivedProject && AskWriteSettings(options) == WriteSettings::kWrittenElsewhere)
            return kNoErr;
        CDisc* disc = fDiscToWrite;
        if (disc->GetNumTracks() > kMostTracks) {
            if (options.fShowDiscWrittenDialog)
                UMessenger::PostErrorText(Text(kTextTooManyTracks));
            LException::Throw(kErrQuietCancel);
        }
        // Reading a source disc aside is the first part of the write: while it runs, nothing may
        // re-check, replace or eject the source that is being read.
        fWriting = true;
        if (!receivedProject) {
            if (CV5UIController* controller = GetCurrentUIController())
                controller->PrepareToPreCache();
            UDisc::PreCache(disc, nullptr);
        }

        writingStarted = true;
        DisableUIForWriting();
        RefreshContentsPane(false, false);
        fNeedsBlankMedia = disc->RequiresBlankMedia() || receivedProject || disc->GetNumCopies() > 1;
        if (!PrepareToWrite(receivedProject))
            LException::Throw(kErrQuietCancel);
        if (!fRecorderAcquired)
            AcquireRecorder(true);
        // The recorder serves this job from here on: a Stop from now is the job's, kept to its end.
        gRecorder->BeginJob();
        gRecorder->MediumRemoval(1);

        bool highQualityAudio = false;
        CRecorder::cPreferDAO = true;
        CRecorder::cPreferDAO = UseDAO(disc, highQualityAudio);
        if (NeedsAudioConversion(disc)) {
            const StRestore<bool> converting(fConvertingAudio);
            fConvertingAudio = true;
            ConvertAudioTracks(disc);
        }
        if (disc->AdjustTrackPauses(false))
            RefreshContentsPane(false, false);

        FitOnMedium(*disc, spanner, options);

        std::string catalogApp;
        const bool sendCatalog = ShouldSendCatalogToExternalApp(&catalogApp);
        UpdateFillIndicatorForWriting();
        if (highQualityAudio && disc->GetUseHQAudio())
            CRecorder::cPreferDAO = true;

        if (!options.fProgress)
            ownProgress = CreateOwnProgress(options);
        SetPaneText(options, kTextWriting);
        result = DoWriteInnerLoop(options, nullptr, spanner);

        const bool catalogSent =
            sendCatalog && result == kNoErr && SendDiscSpannerXMLToCatalogApp(spanner, catalogApp);
        HandBackMedium(result, options);
        // A disc in the catalog is found again by its label: its name and when it was written.
        if (catalogSent && !receivedProject && gPrefs != nullptr && gPrefs->GetShowLabelReminder() &&
            spanner.GetNumSpannedDiscs() == 0)
            GetWriteFlowDialogs().LabelReminder(disc->GetDiscName(), WrittenAt(QDateTime::currentDateTime()));
        if (result != kNoErr && !IsCancel(result))
            notices.Throw(result);
        if (IsCancel(result) && fZivaCancelled)
            TellWriteStopped(*disc);
        // The written dialog tells of each disc; a series that shows none tells at its end.
        if (result == kNoErr && !options.fShowDiscWrittenDialog)
            CCompletionNotices::Get().PostJobEnded(shownWindow, IsWindowInFront(shownWindow),
                                                   kNoticeDiscWritten, disc->GetDiscName().Ref());
    } catch (const LException& failure) {
        result = failure.GetErrorCode();
        DeactivateCancelZivaButton();
        ReportBurningException(failure);
        if (writingStarted && gRecorder != nullptr)
            gRecorder->MediumRemoval(0);
    }
    EndWriteJob(ownProgress);
    // A stop by the user is no failure to return; anything else is.
    ended = result == kErrUserCanceled ? kErrQuietCancel : result;
    return ended;
}

// The disc fits the medium as it is, or is spread over several blank ones as the user agrees, or the
// write is refused with what is wrong; a disc that leaves no room for more is closed.
void CZivaCommonDoc::FitOnMedium(CDisc& disc, CDiscSpanner& spanner, tWriteOptions& options)
{
    spanner.SetOriginalDisc(&disc);
    const bool canSpan = spanner.CanSpanDisc();
    const int32_t fit = disc.CheckDiscSize(false);
    if (fit == 0) {
        // A copy says itself what is wrong with the medium: no DVD, or too small for a copy at
        // full size, with both sizes.
        if (!canSpan && dynamic_cast<CQuilvarDisc*>(&disc) != nullptr) {
            int64_t room = 0;
            if (gRecorder->IsDVDMedia() && gRecorder->GetFreeSpace(&room) == kNoErr && room <= 0)
                ThrowWithText(kErrDiskFull, Text(kTextDiscFull));
            disc.CheckDiscSize(true);
            LException::Throw(kErrQuietCancel);
        }
        if (!canSpan)
            ThrowWithText(kErrMediumTooSmall, Text(kTextMediumTooSmall));
        if (!gRecorder->IsNewDisc()) {
            EjectMedium(options);
            ThrowWithText(kErrMediumTooSmall, Text(kTextSpanningNeedsBlank));
        }
        int64_t free = 0;
        gRecorder->GetFreeSpace(&free);
        spanner.SetDestinationDiscSizeSectors(int32_t(std::min<int64_t>(free, INT32_MAX)));
        spanner.CreateDiscsToWrite(gRecorder);
        const StSpanningQuestion question;
        if (!spanner.GetUserConfirmation() || spanner.GetNumSpannedDiscs() == 0)
            LException::Throw(kErrQuietCancel);
        fNeedsBlankMedia = true;
    }
    if (fit == 1 || spanner.GetNumSpannedDiscs() > 0)
        disc.SetForceCloseDisc(true);
    options.fCloseDisc = disc.GetForceCloseDisc() || !disc.CanWriteSession() || fit < 2;
}

// However the write ended: the disc and the window are the user's again, and the recorder is let go.
void CZivaCommonDoc::EndWriteJob(bool ownProgress)
{
    CRecorder::cPreferDAO = true;
    if (fDiscToWrite)
        fDiscToWrite->DoneWriting();
    fDiscToWrite = nullptr;
    RefreshContentsPane(false, true);
    fWriting = false;
    DoneWriting();
    if (ownProgress && fCurrentProgress) {
        fCurrentProgress->Destroy();
        fCurrentProgress = nullptr;
    }
    ReleaseRecorder();
}

// The write's own progress display, when the caller gave none.
bool CZivaCommonDoc::CreateOwnProgress(tWriteOptions& options)
{
    try {
        options.fProgress = CreateV5ThermometerPane(false);
    } catch (const LException&) {
        options.fProgress = nullptr;  // a document without a window writes without a display
    }
    if (options.fProgress == nullptr)
        return false;
    fCurrentProgress = options.fProgress;
    return true;
}

void CZivaCommonDoc::TellWriteStopped(CDisc& disc)
{
    // Stopped so that the program could end, by the user's close or by a signal: nobody waits to hear.
    if (fStoppedToEnd)
        return;
    // What is on the medium now is a volume cut short: the user hears that it cannot be used, and
    // whether the disc can take another write.
    bool appendable = false, blank = false, erasable = false;
    if (gRecorder != nullptr)
        gRecorder->GetDiscStatus(appendable, blank, erasable);
    AlertParams params;
    params[0] = Text(kTextWriteStopped, {disc.GetDiscName().Ref()});
    params[1] = Text(erasable ? kTextStoppedRewritable : kTextStoppedWriteOnce);
    UMessenger::PresentAlert(kNoteAlertID, 1, params);
}

int32_t CZivaCommonDoc::DoWriteInnerLoop(tWriteOptions& options, CDisc* referenceDisc, CDiscSpanner& spanner)
{
    CDisc* const original = fDiscToWrite;
    const int32_t copies = std::max<int32_t>(1, original->GetNumCopies());
    const int32_t spanned = spanner.GetNumSpannedDiscs();
    const int32_t discs = std::max<int32_t>(1, spanned);
    const int32_t total = copies * discs;
    TCFString stage;
    const auto stageText = [&](int32_t n) {
        return Text(discs > 1 ? kTextDiscStage : kTextCopyStage,
                    {QString::number(n), QString::number(total)});
    };
    if (total > 1) {
        stage = stageText(1);
        options.fSeries = true;
        options.fShowDiscWrittenDialog = false;
        options.fAfterWriting = kAfterWritingEject;
    }
    const auto setStage = [&](const TCFString& text) {
        if (CProgressIndicator* progress = options.fProgress) {
            progress->SetTotalToDo(100);
            progress->SetString(Text(kTextWriting), false);
            if (!text.Ref().isEmpty())
                progress->SetString(TCFString(Text(kTextWriting).Ref() + QStringLiteral(" ") + text.Ref()),
                                    true);
        }
    };
    // Between discs the medium changes: the document lets the drive go while the user swaps it, and
    // takes it again, checked, before the next write.
    const auto askForMedium = [&](const IWriteFlowDialogs::WaitTexts& texts) {
        EjectMedium(options);
        ReleaseRecorder();
        if (GetWriteFlowDialogs().WaitForRecorder(IWriteFlowDialogs::kWaitBlankMedium, texts) !=
                IWriteFlowDialogs::kWaitReady ||
            gRecorder == nullptr)
            return false;
        fNeedsBlankMedia = true;
        if (!PrepareToWrite(false))
            LException::Throw(kErrQuietCancel);
        if (!fRecorderAcquired)
            AcquireRecorder(true);
        // The recorder taken again serves the same job, and carries its stop.
        if (fZivaCancelled)
            gRecorder->CancelZiva();
        else
            gRecorder->BeginJob();
        return true;
    };

    int32_t result = kNoErr;
    int32_t written = 0;
    for (int32_t i = 1; i <= discs; ++i) {
        CDisc* disc = original;
        if (spanned > 0) {
            disc = spanner.GetSpannedDisc(i - 1);
            fDiscToWrite = disc;
        }
        TCFString line1, line2;
        disc->GetDiscLabelDescriptions(line1, line2);
        bool recorderGone = false;
        for (int32_t c = 1; c <= copies; ++c) {
            setStage(stage);
            const tWriteOptions kept = options;
            result = CDiscWriteThread::WriteDisc(disc, options);
            if (referenceDisc && result == kNoErr && !fZivaCancelled) {
                options = kept;
                referenceDisc->PrepareToWriteAgain(nullptr);
                result = CDiscWriteThread::WriteDisc(referenceDisc, options);
            }
            if (result == kNoErr)
                ++written;
            if (fZivaCancelled || result == kErrUserCanceled)
                return kErrUserCanceled;
            const bool retry = result != kNoErr && total > 1;
            if (result != kNoErr && !retry)
                return result;
            if (retry)
                --c;
            if (c >= copies)
                break;
            stage = stageText(c + copies * (i - 1) + 1);
            original->SetNumCopies(copies - c);
            IWriteFlowDialogs::WaitTexts texts;
            texts.stage = stage;
            texts.label1 = line1;
            texts.label2 = line2;
            texts.spanning = spanned > 0;
            if (spanned > 0)
                texts.nextLabel = NextLabel(line1, c + 1, copies);
            if (retry)
                texts.problem = Text(kTextWriteAgain);
            if (!askForMedium(texts)) {
                recorderGone = true;
                break;
            }
        }
        // The rest of a set cannot be written without a recorder: the user must know the set is
        // incomplete, and the flow must not carry on as if it were.
        if (recorderGone && (spanned > 0 || written < total))
            ThrowWithText(kErrNoRecorder,
                          Text(kTextSetIncomplete, {QString::number(written + 1), QString::number(total)}));
        if (spanned > 0 && i < discs) {
            stage = stageText(i * copies + 1);
            TCFString next1, next2;
            spanner.GetSpannedDisc(i)->GetDiscLabelDescriptions(next1, next2);
            IWriteFlowDialogs::WaitTexts texts;
            texts.stage = stage;
            texts.label1 = line1;
            texts.label2 = line2;
            texts.nextLabel = NextLabel(next1, 1, copies);
            texts.spanning = true;
            if (!askForMedium(texts))
                ThrowWithText(kErrNoRecorder, Text(kTextSetIncomplete,
                                                   {QString::number(written + 1), QString::number(total)}));
        } else if (spanned > 0) {
            EjectMedium(options);
            GetWriteFlowDialogs().DoneSpanning(line1, line2);
        }
    }
    fDiscToWrite = original;
    return result;
}
