#pragma once

#include "core/threads/LPeriodical.h"
#include "core/threads/LXMutex.h"
#include "views/dialogs/CNibDialog.h"

#include <cstdint>

class CRecordableDisc;

// What is running when the user asks to stop it; each has a sheet of its own.
enum class EZivaCancelType : int32_t {
    kImport = 0,
    kEncode = 1,
    kWrite = 2,  // an image, a virtual recorder or a simulated write
    kBurn = 3,
    kVerify = 4,
    kSkipVerify = 5,
    kExport = 6
};

// The sheet that confirms stopping a running job. One at a time: callers on several threads wait
// their turn, and the sheet itself always runs on the main thread.
class CCancelDiscZivaDLOG : public CNibDialogDirector, public LPeriodical {
public:
    // The answers of RunDialog.
    static constexpr int32_t kAnswerStop = 1;
    static constexpr int32_t kAnswerContinue = 2;
    static constexpr int32_t kAnswerStopAll = 3;
    // The commands of the sheets' buttons.
    static constexpr uint32_t kCmdStop = 0x64537470;      // 'dStp'
    static constexpr uint32_t kCmdStopAll = 0x64537441;   // 'dStA'
    static constexpr uint32_t kCmdContinue = 0x64436F6E;  // 'dCon'

    // Shows the sheet for `type` over the front window and waits for the answer. While the job can
    // no longer be stopped (`disc` says so) the sheet closes by itself and answers kAnswerContinue;
    // the verification sheets wait for the user. A type outside the enumeration throws kErrParam and
    // shows nothing.
    static int32_t RunDialog(CRecordableDisc* disc, int32_t type);
    // The nib window of a type; kErrParam outside the enumeration.
    static const char* WindowNameFor(int32_t type);

    CCancelDiscZivaDLOG(CRecordableDisc* disc, EZivaCancelType type);
    ~CCancelDiscZivaDLOG() override;

    int32_t ProcessHICommand(uint32_t command) override;
    // Once a second: a job past the point of no return closes the sheet.
    void SpendTime(const EventRecord& event) override;

    // The sheet on screen now, else null; for whoever must answer it from outside the modal loop.
    static CCancelDiscZivaDLOG* GetCurrent() { return sCurrent; }

private:
    static int32_t RunOnMainThread(CRecordableDisc* disc, EZivaCancelType type);

    static LXMutex sDialogMutex;
    static inline CCancelDiscZivaDLOG* sCurrent = nullptr;
    CRecordableDisc* fDisc = nullptr;  // borrowed; may be null
    EZivaCancelType fType = EZivaCancelType::kBurn;
};
