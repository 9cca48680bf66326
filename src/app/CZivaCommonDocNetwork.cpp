// The write flow on a recorder that another computer shares: the disc travels as its image over the
// network, with the write settings and a word on who sent it.

#include "app/CCompletionNotices.h"
#include "app/CWindowSharingServices.h"
#include "app/CZivaCommonDoc.h"
#include "app/DiscWriteSupport.h"

#include "core/CProgressIndicator.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/threads/CDNSSDParser.h"
#include "core/ui/UMessenger.h"
#include "disc/CDisc.h"
#include "disc/CTrack.h"
#include "framework/app/CBartender.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"
#include "platform/Errors.h"
#include "platform/UserIdentity.h"
#include "platform/media/SoundSink.h"
#include "platform/windowing/WindowNotice.h"
#include "recording/CDemoRecorder.h"
#include "recording/CRecorderSettings.h"
#include "sharing/CTindrelwaveExchanger.h"
#include "sharing/CTindrelwaveRecorder.h"
#include "videodisc/disc/CVideoDisc.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Sends the document's disc to a shared recorder and settles how the attempt ended.
// DoTindrelwaveZiva prepares the disc, passes the settings from NetworkBurnHints and the sender
// from NetworkBurnRequest to the recorder's Connect, and then either sounds PlayBing and posts a
// notice or reports the failure. It changes the document's writing state, fDiscToWrite and
// fCurrentProgress, and puts them in order itself on success and on failure, because DoWrite
// returns straight after it without EndWriteJob. A burn that failed or was stopped leaves as a
// quiet cancel, so the caller shows no second alert.
constexpr int16_t kCannotSendAlert = 641;
// The kind of the hints that carry the burn settings.
constexpr int32_t kSettingsHints = 1;
// Every audio disc is described to the other computer as this type.
constexpr int16_t kAudioDiscType = 6;

// The keys of the request record and of the hints.
constexpr char kKeyDiscName[] = "DiscName";
constexpr char kKeyUserName[] = "UserName";
constexpr char kKeyHostName[] = "HostName";
constexpr char kKeyDiscType[] = "DiscType";
constexpr char kKeyDiscSubtype[] = "DiscSubtype";

// Folds the pairs into one parser, a tuple at a time in the order given, and returns its formatted
// text.
TCFString Record(std::initializer_list<std::pair<const char*, TCFString>> entries)
{
    CDNSSDParser record;
    for (const auto& [key, value] : entries)
        record = record + CDNSSDParser(CDNSSDParser::Tuple(TCFString(key), value));
    return record.Format();
}

}  // namespace

// The result is two texts joined without a separator: the serialized settings first, then the
// record of name, type and subtype. One audio track is enough to send type 6, so a disc mixing
// audio and data is sent as 6 whatever its own type; the subtype is sent unchanged.
TCFString CZivaCommonDoc::NetworkBurnHints(CDisc& disc)
{
    CDiscCopies copies(disc);
    const int16_t type = disc.GetNumAudioTracks() > 0 ? kAudioDiscType : disc.GetDiscType();
    return TCFString(CRecorderSettings(true, &copies).Serialize().Ref() +
                     Record({{kKeyDiscName, disc.GetDiscName()},
                             {kKeyDiscType, TCFString(QString::number(type))},
                             {kKeyDiscSubtype, TCFString(QString::number(disc.GetDiscSubtype()))}})
                         .Ref());
}

TCFString CZivaCommonDoc::NetworkBurnRequest(CDisc& disc)
{
    return Record({{kKeyDiscName, disc.GetDiscName()},
                   {kKeyUserName, TCFString(QString::fromStdString(platform::UserFullName()))},
                   {kKeyHostName, TCFString(QString::fromStdString(platform::MachineName()))}});
}

// Without preferences the sound plays; only a preference that turns it off, or an unfinished job,
// keeps it silent.
void CZivaCommonDoc::PlayBing(bool finished)
{
    if (!finished || (gPrefs != nullptr && !gPrefs->GetPlayBing()))
        return;
    // Two short rising notes that fade out: heard over other programs without startling anyone.
    constexpr int32_t kRate = 44100;
    constexpr double kNotes[] = {880.0, 1318.5};
    // 44100 * 18 / 100 is 7938 samples, or 0.18 seconds a note; multiplying first keeps the
    // integer division exact.
    constexpr int kNoteSamples = kRate * 18 / 100;
    std::vector<int16_t> samples;
    samples.reserve(std::size(kNotes) * kNoteSamples);
    for (const double pitch : kNotes)
        for (int i = 0; i < kNoteSamples; ++i) {
            // Falls from 1 towards 0 within each note: at sample 3969 it is 0.5, so the peak there
            // is 4500. The 9000 ceiling stays well inside the range of int16_t.
            const double fade = 1.0 - double(i) / kNoteSamples;
            samples.push_back(
                int16_t(9000.0 * fade * std::sin(2.0 * std::numbers::pi * pitch * double(i) / kRate)));
        }
    // The sink is made at the first sound and kept in fBing for later ones.
    if (!fBing)
        fBing = platform::media::MakeDefaultSoundSink();
    fBing->Write(samples, kRate, 1);
}

// Returns silently when there is nothing to send; otherwise it returns only after a successful
// burn, and a failure or a stop leaves as an exception.
void CZivaCommonDoc::DoTindrelwaveZiva(CTindrelwaveRecorder* recorder)
{
    CDisc* const disc = fDisc;
    if (recorder == nullptr || disc == nullptr || disc->GetNumTracks() == 0 ||
        !CVideoDisc::HasSomethingToWrite(disc) || disc->NthTrack(1)->GetNumSectors() == 0)
        return;
    fDiscToWrite = disc;
    if (!CImageFileRecorder::CanCreateImage(disc)) {
        // cleanUp does not exist yet at this point, so the pointer is cleared by hand before the
        // throw.
        fDiscToWrite = nullptr;
        UMessenger::PresentAlert(kCannotSendAlert, 0);
        LException::Throw(kErrQuietCancel);
    }
    fZivaCancelled = false;
    const bool wasWriting = fWriting;
    CWindow* const window = GetWindow();
    QWidget* const shownWindow = window != nullptr ? window->GetMacWindow() : nullptr;
    bool ownProgress = false;
    // Runs once on either way out. fWriting gets its earlier value back before DoneWriting is
    // called, and the progress display is destroyed only if this method installed it.
    const auto cleanUp = [&] {
        if (fDiscToWrite != nullptr)
            fDiscToWrite->DoneWriting();
        fDiscToWrite = nullptr;
        RefreshContentsPane(false, true);
        fWriting = wasWriting;
        DoneWriting();
        if (ownProgress && fCurrentProgress != nullptr) {
            fCurrentProgress->Destroy();
            fCurrentProgress = nullptr;
        }
    };
    try {
        const StMenuBarState menus(true);
        fWriting = true;
        DisableUIForWriting();
        // The pauses are adjusted and the disc prepared before the hints are built and Connect
        // reads the disc.
        if (disc->AdjustTrackPauses(false))
            RefreshContentsPane(false, false);
        disc->PrepareToWrite(nullptr);
        RefreshContentsPane(false, true);

        CProgressIndicator* pane = nullptr;
        try {
            pane = CreateV5ThermometerPane(false);
        } catch (const LException&) {
            pane = nullptr;  // a document without a window sends without a display
        }
        if (pane != nullptr) {
            // The display being replaced is destroyed first, unless it is the very pane just
            // returned, which would then be used after its end.
            if (fCurrentProgress != nullptr && fCurrentProgress != pane)
                fCurrentProgress->Destroy();
            fCurrentProgress = pane;
            ownProgress = true;
            pane->SetString(TCFString(kSharingWindowList, kSharingSending), false);
            pane->Update();
        }

        CTindrelwaveExchanger exchanger(CTindrelwaveHints(kSettingsHints, NetworkBurnHints(*disc)));
        const CWindowSharingServices::StOneFailurePerBurn oneFailure;
        // Both counters are only compared with their later values: if 2 errors had been shown
        // before and 3 after, this burn has already told the user and the closing alert is
        // skipped.
        const int32_t errorsBefore = CWindowSharingServices::ErrorsShown();
        const int32_t declinedBefore = CWindowSharingServices::MediaChecksDeclined();
        bool failed = false;
        try {
            recorder->Connect(disc, pane, nullptr, &exchanger, NetworkBurnRequest(*disc),
                              LXSocketAddress::sInvalid, TCFString());
            // Connect can return normally from a burn that failed, so the recorder is asked as
            // well.
            failed = recorder->LastBurnFailed();
        } catch (const LException& failure) {
            failed = true;
            // The two cancel codes join the common failure path below; other errors go to the
            // outer handler, which cleans up and passes them to the caller.
            if (failure.GetErrorCode() != kErrQuietCancel && failure.GetErrorCode() != kErrUserCanceled)
                throw;
        }
        if (failed) {
            // A medium check the user declined ends without a word; a stop says that the write was
            // stopped, as a local one does, unless the program is ending. Anything else that ended the
            // burn says so once, even when the session could not tell why.
            const bool declined = CWindowSharingServices::MediaChecksDeclined() != declinedBefore;
            const bool stopped = fZivaCancelled || recorder->IsCancelled();
            if (stopped && !declined && !fStoppedToEnd) {
                AlertParams params;
                QString text = TCFString(kSharingWindowList, kSharingWriteStopped).Ref();
                params[0] = TCFString(text.replace(QStringLiteral("^0"), disc->GetDiscName().Ref()));
                params[1] = TCFString(kSharingWindowList, kSharingCheckTheDisc);
                UMessenger::PresentAlert(kNoteAlertID, 1, params);
            }
            // A stop made to end the program lands here too: it skipped the note above and,
            // counting as cancelled, gets no error alert either.
            const bool cancelled = stopped || declined;
            if (!cancelled && CWindowSharingServices::ErrorsShown() == errorsBefore) {
                const TCFString text(TCFString(kSharingWindowList, kSharingNotWritten).Ref() +
                                     QStringLiteral("\n\n") +
                                     TCFString(kSharingWindowList, kSharingConnectionEnded).Ref());
                ErrorAlert(kErrSocketIO, &text);
            }
            // The user has been told whatever there is to tell; DoWrite's report ignores this code
            // but still sees that the write did not succeed.
            LException::Throw(kErrQuietCancel);
        }
        PlayBing(true);
        CCompletionNotices::Get().PostJobEnded(shownWindow, IsWindowInFront(shownWindow), kNoticeDiscWritten,
                                               disc->GetDiscName().Ref());
    } catch (...) {
        // Cancel goes dead before the cleanup, as there is no longer a burn for it to stop.
        DeactivateCancelZivaButton();
        cleanUp();
        throw;
    }
    cleanUp();
}
