#include "recording/CBlankDiscThread.h"
#include "recording/Installed.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "platform/Errors.h"
#include "recording/CRecorder.h"
#include "recording/WorkerThread.h"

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
    return RunWhileMainServes(
        [&](CProgressIndicator* workerProgress) {
            if (bdFormat)
                recorder->FormatBD(workerProgress);
            else
                recorder->Blank(kind, workerProgress);
            return kNoErr;
        },
        progress);
}

int32_t UDiscTattoo::TattooDisc()
{
    if (!gRecorder)
        return kErrNoRecorder;
    return gRecorder->TattooDisc(nullptr);
}
