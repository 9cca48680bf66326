/*
 * Asks the user whether a running job should stop, and turns the way the sheet ended into one of
 * RunDialog's answers. RunDialog checks the type, takes the shared mutex and has RunOnMainThread
 * executed on the main thread, directly or through a switcher. There the sheet runs modally until
 * ProcessHICommand ends it for a stop button or SpendTime ends it because the job can no longer be
 * cancelled. Since the mutex is held for the whole exchange, sCurrent refers to one running sheet
 * at a time.
 */
#include "app/CCancelDiscZivaDLOG.h"

#include "core/LException.h"
#include "core/threads/LXMainThreadSwitcher.h"
#include "core/threads/LXTimeStamp.h"
#include "core/ui/UMessenger.h"
#include "framework/app/CApplication.h"
#include "framework/app/CDesktop.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "platform/Errors.h"
#include "platform/MainLoop.h"
#include "recording/RecordableDisc.h"

#include <array>
#include <memory>

namespace {

constexpr const char* kCancelNib = "RecorderSettings";
constexpr THIViewID kContinueButtonID{0x62436F6E, 0};  // 'bCon'
constexpr double kCheckSeconds = 1.0;
constexpr int32_t kInteractionTimeout = -2;

// Indexed by EZivaCancelType.
constexpr std::array<const char*, 7> kWindowNames{"CancelImport", "CancelEncode", "CancelWrite", "CancelZiva",
                                                  "CancelVerify", "SkipVerify",   "CancelExport"};

bool IsVerification(EZivaCancelType type)
{
    return type == EZivaCancelType::kVerify || type == EZivaCancelType::kSkipVerify;
}

// A worker's question, asked on the main thread.
class AskOnMainThread : public LXMainThreadSwitcher {
public:
    AskOnMainThread(int32_t (*ask)(CRecordableDisc*, EZivaCancelType), CRecordableDisc* disc,
                    EZivaCancelType type)
        : fAsk(ask), fDisc(disc), fType(type)
    {
    }
    int Run() override { return fAsk(fDisc, fType); }

private:
    int32_t (*fAsk)(CRecordableDisc*, EZivaCancelType) = nullptr;
    CRecordableDisc* fDisc = nullptr;
    EZivaCancelType fType = EZivaCancelType::kBurn;
};

// Holds the sheet's turn. The main thread waits for another caller's sheet while it serves that
// caller's requests, for that sheet is one of them: blocking there would stop both for ever.
class StDialogTurn {
public:
    explicit StDialogTurn(LXMutex& mutex) : fMutex(mutex)
    {
        if (!platform::IsMainThread()) {
            fMutex.Lock(LXTimeStamp::sForever);
            return;
        }
        // Each failed attempt lasts up to 20 ms before the queued requests are served and the lock
        // is tried again.
        while (!fMutex.Lock(LXTimeStamp::MillisecondsFromNow(kMainWaitMilliseconds)))
            LXMainThreadSwitcher::ProcessRequestsToMain();
    }
    ~StDialogTurn() { fMutex.Unlock(); }
    StDialogTurn(const StDialogTurn&) = delete;
    StDialogTurn& operator=(const StDialogTurn&) = delete;

private:
    static constexpr long long kMainWaitMilliseconds = 20;
    LXMutex& fMutex;
};

}  // namespace

LXMutex CCancelDiscZivaDLOG::sDialogMutex;

const char* CCancelDiscZivaDLOG::WindowNameFor(int32_t type)
{
    // The seven names serve types 0 to 6, so 7 throws just as -1 does.
    if (type < 0 || size_t(type) >= kWindowNames.size())
        LException::Throw(kErrParam);
    return kWindowNames[size_t(type)];
}

CCancelDiscZivaDLOG::CCancelDiscZivaDLOG(CRecordableDisc* disc, EZivaCancelType type)
    : fDisc(disc), fType(type)
{
}

CCancelDiscZivaDLOG::~CCancelDiscZivaDLOG()
{
    // Destroying a director that never became the current one must leave the registered sheet
    // alone.
    if (sCurrent == this)
        sCurrent = nullptr;
}

int32_t CCancelDiscZivaDLOG::RunDialog(CRecordableDisc* disc, int32_t type)
{
    WindowNameFor(type);  // refuses a type out of range before anything shows
    // Held until the answer is back, also while a worker waits for the main thread, so the next
    // caller's sheet cannot open over this one.
    const StDialogTurn turn(sDialogMutex);
    const auto cancelType = EZivaCancelType(type);
    if (platform::IsMainThread())
        return RunOnMainThread(disc, cancelType);
    AskOnMainThread ask(&CCancelDiscZivaDLOG::RunOnMainThread, disc, cancelType);
    return ask.RunAsMain(false);
}

int32_t CCancelDiscZivaDLOG::RunOnMainThread(CRecordableDisc* disc, EZivaCancelType type)
{
    UMessenger::RequestInteraction(false, kInteractionTimeout);
    auto dialog = std::make_unique<CCancelDiscZivaDLOG>(disc, type);
    CNibDialog* window = dialog->INibDialogDirector(TCFString(kCancelNib),
                                                    TCFString(WindowNameFor(int32_t(type))), gApplication);
    // The new window may already be the top one, and it must not become its own parent.
    if (gDesktop != nullptr && gDesktop->GetTopWindow() != window)
        window->SetSheetWindowParent(gDesktop->GetTopWindow());
    // Going on is what an accidental Return or Escape must do; stopping takes a deliberate choice.
    window->SetDefaultHIButton(kContinueButtonID);
    window->SetCancelHIButton(kContinueButtonID);
    sCurrent = dialog.get();
    dialog->StartRepeating(kCheckSeconds);
    const int32_t ending = dialog->DoModalDialog(cmdOK);
    dialog->StopRepeating();
    // Destroying the director also clears sCurrent, so nobody can reach the sheet once its answer
    // is being worked out.
    dialog.reset();
    // Only the two stop commands stop anything. Every other ending, including kCmdContinue from
    // SpendTime, falls through to kAnswerContinue.
    if (ending == int32_t(kCmdStop))
        return kAnswerStop;
    if (ending == int32_t(kCmdStopAll))
        return kAnswerStopAll;
    return kAnswerContinue;
}

int32_t CCancelDiscZivaDLOG::ProcessHICommand(uint32_t command)
{
    if (command == kCmdStop || command == kCmdStopAll) {
        EndDialog(int32_t(command), false);
        return 0;
    }
    return CNibDialogDirector::ProcessHICommand(command);
}

void CCancelDiscZivaDLOG::SpendTime(const EventRecord& /*event*/)
{
    // The repeating starts before DoModalDialog and stops after it, so a call may come when there
    // is no modal loop to end. Without a disc there is nothing to ask, and the sheet waits for the
    // user.
    if (IsVerification(fType) || fDisc == nullptr || !IsInModal())
        return;
    if (!fDisc->CanCancelZiva())
        EndDialog(int32_t(kCmdContinue), false);
}
