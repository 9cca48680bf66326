// The checks of the medium before a write, and the disc-at-once decision.

#include "app/CZivaCommonDoc.h"
#include "app/WriteFlowDialogs.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/CArray.h"
#include "core/ui/UMessenger.h"
#include "core/ui/UStandardAlerts.h"
#include "disc/CDisc.h"
#include "disc/CTrack.h"
#include "disc/CTrackData.h"
#include "disc/UDisc.h"
#include "framework/app/Globals.h"
#include "platform/Errors.h"
#include "recording/CRecorder.h"

#include <QApplication>

namespace {

// Decides whether the medium in the drive can take the document's disc, and asks for another as
// long as the one in it has to be ejected. PrepareToWrite tests the drive and runs CheckDisk; when
// that ejects the medium, WaitForDisc puts the question to the user and checks again. They share
// sEjectReason: CheckDisk leaves its reason there and the next question shows it. fNeedsBlankMedia
// has to be set before PrepareToWrite runs, because both the check and the question depend on it.
// UseDAO stands apart and makes the disc-at-once choice for audio discs.
constexpr int16_t kWriteFlowList = 8118;
constexpr int16_t kTextDiscFull = 2;
constexpr int16_t kDiscCopyList = 8186;
constexpr int16_t kTextOriginalRead = 1;
constexpr int16_t kCouldNotAcquireIndex = 5;
constexpr int32_t kStandardPause = 150;

// Why the last medium was ejected, for the next request to insert one.
TCFString sEjectReason;

bool WarnBeforeWritingDVDRAM()
{
    AlertStdCFStringAlertParamRec params;
    params.defaultText = TCFString(QStringLiteral("Write"));
    params.cancelText = TCFString(QStringLiteral("Cancel"));
    params.cancelButton = kAlertStdAlertCancelButton;
    // Cancel is the default button too, so confirming by habit keeps the data on the disc.
    params.defaultButton = kAlertStdAlertCancelButton;
    const int16_t answer = UStandardAlerts::StandardAlert(
        0, TCFString(QStringLiteral("The DVD-RAM disc in the recorder already holds data.")),
        TCFString(QStringLiteral("Writing replaces everything on it.")), true, &params, true, 0, nullptr);
    return answer == kAlertStdAlertOKButton;
}

}  // namespace

bool CZivaCommonDoc::PrepareToWrite(bool receivedProject)
{
    if (gRecorder == nullptr)
        return false;
    // A reason left by an earlier write must not turn up in this write's first question.
    sEjectReason = TCFString();
    int16_t ready = gRecorder->TestUnitReady();
    // A drive can report a changed medium once before it tells its real state, so the first answer
    // is dropped, and a change still reported here earns a third test.
    ready = gRecorder->TestUnitReady();
    if (ready == kUnitMediumChanged)
        ready = gRecorder->TestUnitReady();
    int32_t status = kMediumDeclined;
    switch (ready) {
    case kUnitReady:
        status = CheckDisk();
        // Ready and declined are final; an ejected or unobtainable medium goes on to the question
        // below.
        if (status != kMediumUnavailable && status != kMediumEjected)
            break;
        [[fallthrough]];
    case kUnitNoMedium:
    case kUnitNotReady:
    case kUnitBusy:
        // Until a usable medium is in, or the user gives up (which throws the quiet code).
        do
            status = WaitForDisc(receivedProject);
        while (status == kMediumEjected);
        break;
    default: gRecorder->ReportSenseData(); return false;
    }
    if (status < 0)
        return false;
    // Only a check made after the question can bring this result here, since the first CheckDisk's
    // sends the flow to the question instead.
    if (status == kMediumUnavailable) {
        QApplication::beep();
        UMessenger::PostError(kRecorderPaneList, kCouldNotAcquireIndex);
        return false;
    }
    return status > 7;
}

int32_t CZivaCommonDoc::WaitForDisc(bool /*receivedProject*/)
{
    if (!fRecorderAcquired)
        AcquireRecorder(true);
    // The user swaps the medium: the document lets the drive go while the question is up.
    ReleaseRecorder();
    IWriteFlowDialogs::WaitTexts texts;
    texts.problem = sEjectReason;
    const auto answer = GetWriteFlowDialogs().WaitForRecorder(
        fNeedsBlankMedia ? IWriteFlowDialogs::kWaitBlankMedium : IWriteFlowDialogs::kWaitAnyMedium, texts);
    if (answer != IWriteFlowDialogs::kWaitReady || gRecorder == nullptr)
        return kMediumDeclined;
    AcquireRecorder(true);
    // Three tests at most give a newly inserted medium time to become ready; CheckDisk runs even
    // if none succeeds.
    for (int attempt = 0; attempt < 3 && gRecorder->TestUnitReady() != kUnitReady; ++attempt) {
    }
    return CheckDisk();
}

// Has a side effect: a medium that cannot be used is ejected, and sEjectReason is set for the next
// question.
int32_t CZivaCommonDoc::CheckDisk()
{
    if (gRecorder == nullptr)
        return kMediumDeclined;
    bool appendable = false, blank = false, erasable = false;
    const int32_t read = gRecorder->GetDiscStatus(appendable, blank, erasable);
    bool swap = read != kNoErr;
    // A copy read from this very drive: a disc in it that is not blank is the original, which must make
    // room for a blank one.
    const bool holdsSource =
        read == kNoErr && !blank && fDisc != nullptr && fDisc->ReadsFromDrive(gRecorder->GetDeviceRef());
    if (holdsSource)
        swap = true;
    if (!swap) {
        int64_t free = 0;
        // An appendable disc with 0 bytes free, or whose free space cannot be read, counts as
        // full; if it is not blank either, it is swapped or, as DVD-RAM, offered for overwriting.
        if (appendable && (gRecorder->GetFreeSpace(&free) != kNoErr || free <= 0))
            appendable = false;
        if (appendable || blank) {
            if (!fNeedsBlankMedia || gRecorder->IsNewDisc())
                return kMediumReady;
            swap = true;
        } else if (gRecorder->GetMediaType() == kMediaDVDRAM) {
            return WarnBeforeWritingDVDRAM() ? kMediumReady : kMediumDeclined;
        } else {
            swap = true;
        }
    }
    // Out with it, so that a usable one can go in.
    const bool acquiredHere = !fRecorderAcquired;
    // The drive is let go afterwards only if it was taken here; when WaitForDisc already holds it,
    // it stays held.
    if (acquiredHere && AcquireRecorder(false) != kNoErr)
        return kMediumUnavailable;
    if (holdsSource)
        sEjectReason = TCFString(kDiscCopyList, kTextOriginalRead);
    else
        sEjectReason = read == kNoErr ? TCFString(kWriteFlowList, kTextDiscFull) : TCFString();
    gRecorder->EjectSynchronous();
    if (acquiredHere)
        ReleaseRecorder();
    return kMediumEjected;
}

bool CZivaCommonDoc::UseDAO(CDisc* disc, bool& highQualityAudio)
{
    highQualityAudio = false;
    if (disc == nullptr || !disc->IsAudioDisc() || gRecorder == nullptr ||
        !gRecorder->CanWriteDiscAtOnce(disc))
        return false;
    CArray offline(sizeof(uint32_t), 4);
    UDisc::GetOfflineDiscs(disc, offline);
    // Disc-at-once needs a new disc and no tracks whose source disc is offline; highQualityAudio
    // keeps this answer even if no reason for disc-at-once is found below.
    bool result = offline.GetNumItems() == 0 && gRecorder->IsNewDisc();
    highQualityAudio = result;
    if (result) {
        result = (gPrefs != nullptr && gPrefs->GetPreferDAO()) || disc->GetWriteCDText();
        // One unusual pause is enough: pauses of 150, 150 and 0 give true, while three of 150
        // leave the choice to the preference and the CD text.
        for (int16_t n = 1; n <= disc->GetNumTracks(); ++n)
            if (disc->NthTrack(n)->GetRecordableData()->GetTrackPause() != kStandardPause)
                result = true;
    }
    for (int16_t n = 1; n <= disc->GetNumTracks(); ++n) {
        auto* data = dynamic_cast<CTrackData*>(disc->NthTrack(n)->GetRecordableData());
        // A single data track that is not available overrules both answers, whatever was decided
        // above.
        if (data != nullptr && !data->IsAvailable())
            highQualityAudio = result = false;
    }
    return result;
}
