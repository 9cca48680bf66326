#include "core/threads/CThread.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "platform/Errors.h"

CThreadController* CThreadController::cDefaultController = nullptr;

CThreadController::CThreadController(LXThread::Group::Code code, bool firstIsMain)
    : LXThreadController(kDefaultCapacity, false), fGroupCode(code), fFirstIsMain(firstIsMain)
{
}

CThreadController::~CThreadController()
{
    StXCritical critical;
    if (cDefaultController == this)
        cDefaultController = nullptr;
}

CThreadController* CThreadController::MakeDefaultController()
{
    StXCritical critical;
    cDefaultController = this;
    return this;
}

CThreadController* CThreadController::GetDefaultController()
{
    StXCritical critical;
    return cDefaultController;
}

bool CThreadController::IsRealTime() const
{
    StXCritical critical;
    return fRealTime;
}

void CThreadController::SetRealTime(bool realTime)
{
    StXCritical critical;
    fRealTime = realTime;
}

LXThread::Group::Code CThread::GroupFor(LXThread::Group::Code code, CThreadController* controller)
{
    if (code != LXThread::Group::kKeep)
        return code;
    if (!controller)
        controller = CThreadController::GetDefaultController();
    return controller ? controller->GetGroupCode() : LXThread::Group::kFreeLevel;
}

CThread::CThread(LXThread::Group::Code code, CThreadController* controller)
    : LXThread::Runner(GroupFor(code, controller), nullptr, nullptr),
      fController(controller ? controller : CThreadController::GetDefaultController())
{
    StXCritical critical;
    if (!fController)
        return;
    fRealTime = fController->IsRealTime();
    const int32_t id = GetThread()->GetID();
    if (fController->AddThreadID(id) && fController->GetCount() == 1 && fController->IsFirstMain())
        fController->SetMainThreadID(id);
}

void CThread::Start()
{
    GetThread()->Resume();
}

void CThread::Run()
{
    if (fRealTime && GetThread()->GetGroup() != LXThread::Group::kTaskLevel)
        SetPriority({true, 100});
    GivenUpFailure failure;
    try {
        RunExceptionSafe();
        return;
    } catch (const LException& caught) {
        // Logged with its place, which the controller keeps for the side that waits for the threads.
        LogCaught();
        failure = GivenUpFailure{caught.GetErrorCode(), caught.GetErrorString(), caught.GetWhere()};
    }
    // Shown once the exception is gone: while it lives the thread cannot wait for the alert. A failure
    // without a code is still a failure, one the user does not need to be told about. The alert names
    // the place that raised it.
    ErrorAlert(failure);
    SetError(failure.code != kNoErr ? failure.code : kErrUserCanceled);
}

CThreadController* CThread::GetController() const
{
    return fController;
}

void CThread::RunExceptionSafe() {}
