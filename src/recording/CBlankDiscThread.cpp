#include "recording/CBlankDiscThread.h"
#include "recording/Installed.h"

#include "core/Failure.h"
#include "core/GivenUpFailure.h"
#include "core/LException.h"
#include "platform/Errors.h"
#include "platform/Log.h"
#include "platform/scsi/Mmc.h"
#include "recording/CRecorder.h"
#include "recording/WorkerThread.h"
#include "recording/devices/CMMC3Drive.h"

namespace {

IBlankingQuestions* sQuestions = nullptr;

}  // namespace

IBlankingQuestions* CBlankDiscThread::SetQuestions(IBlankingQuestions* questions)
{
    return ExchangeInstalled(sQuestions, questions);
}

int32_t CBlankDiscThread::BlankDiscWithProgressDisplayAskForBlankingType(bool bdFormat,
                                                                         CProgressIndicator* progress)
{
    if (!gRecorder)
        return kErrNoRecorder;
    uint8_t kind = 1;
    if (sQuestions && !sQuestions->AskBlankingType(bdFormat, kind))
        return kErrUserCanceled;
    return BlankDisc(kind, bdFormat, progress);
}

int32_t CBlankDiscThread::BlankDisc(uint8_t kind, bool bdFormat, CProgressIndicator* progress)
{
    CRecorder* recorder = gRecorder;
    if (!recorder)
        return kErrNoRecorder;
    if (!bdFormat && !recorder->CanBlank())
        return kErrUnimplemented;
    std::optional<GivenUpFailure> failure;
    const int32_t result = RunWhileMainServes(
        [&](CProgressIndicator* workerProgress) {
            Erase(*recorder, kind, bdFormat, workerProgress);
            return kNoErr;
        },
        progress, &failure);
    // A recorder that has no such erase answers as one that cannot blank.
    if (result == kNoErr || result == kErrUserCanceled || result == kErrUnimplemented)
        return result;
    // Raised again with the words and the place that raised it on the erase's thread.
    RaiseGivenUpFailure(result, failure);
}

bool CBlankDiscThread::EraseCanStop(CRecorder& recorder)
{
    // A DVD+RW is erased by a format that the drive breaks off when told; a blank and the other media's
    // formats run to their end once begun.
    auto* const drive = dynamic_cast<CMMC3Drive*>(&recorder);
    return drive != nullptr && drive->GetCurrentProfile() == platform::mmc::kProfileDvdPlusRw;
}

void CBlankDiscThread::Erase(CRecorder& recorder, uint8_t kind, bool bdFormat, CProgressIndicator* progress)
{
    // Only a Stop of this erase ends it, not one left from a job before.
    recorder.BeginJob();
    platform::Log("erase settings: drive " + recorder.GetName().UTF8() + ", medium class " +
                  std::to_string(recorder.GetMediaType()) + ", " +
                  (bdFormat    ? "formatting"
                   : kind == 0 ? "the whole disc"
                               : "quickly"));
    try {
        if (bdFormat)
            recorder.FormatBD(progress);
        else
            recorder.Blank(kind, progress);
    } catch (const LException& e) {
        platform::Log("erase ended: result " + std::to_string(e.GetErrorCode()) +
                      (e.GetErrorString().IsEmpty() ? std::string() : ": " + e.GetErrorString().UTF8()) +
                      (*e.GetWhere().file_name() == '\0' ? std::string() : ", raised at " + e.GetPlace()));
        throw;
    }
    platform::Log("erase ended: result 0");
}

int32_t UDiscTattoo::TattooDisc()
{
    if (!gRecorder)
        return kErrNoRecorder;
    return gRecorder->TattooDisc(nullptr);
}
