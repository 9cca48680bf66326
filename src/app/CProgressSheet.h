#pragma once

#include "core/CProgressIndicator.h"
#include "views/dialogs/CNibDialog.h"

#include <cstdint>

class CWindow;

// A progress indicator shown as a sheet on a window: a title, a bar, a counter or the time left, and
// a Stop button. A caller computing on the main thread reports through the indicator interface; the
// sheet keeps the program responsive by running single event cycles from those calls, at most every
// 2 ticks, and turns a confirmed stop into the quiet exception inside the caller's loop.
class CProgressSheet : public CNibDialogDirector, public CProgressIndicator {
public:
    static constexpr int32_t kCmdStop = 101;
    // The question that confirms Stop, for callers whose work is costly to redo: Stop is item 1.
    static constexpr int16_t kStopConfirmAlert = 4511;
    static constexpr int16_t kStopConfirmItem = 1;

    CProgressSheet();
    ~CProgressSheet() override;

    // Builds the sheet from the nib window and attaches it to `parent`, or to the front window when
    // there is none.
    void IProgressSheet(CWindow* parent, const TCFString& nibName, const TCFString& windowName,
                        bool stringIsDescriptor);

    // ---- the indicator
    // The sheet belongs to its maker, which deletes it: Destroy only takes it off the screen.
    void Destroy() override { HideProgressSheet(); }
    void CheckCancelCondition() override;
    void SetTotalToDo(int64_t total) override;  // below 1: an indeterminate bar
    void UpdateProgress(int64_t delta) override;
    void SetProgress(int64_t done) override;
    void SetString(const TCFString& text, bool writing) override;
    void SetIndString(int16_t list, int16_t index) override;
    void WaitUntilStringWasVisible() override;
    void StartCounting(int64_t start, int64_t step) override;
    void SetCounter(int64_t value) override;
    void UpdateCounter(int64_t delta) override;
    void StopCounting() override;
    void SetTimer(double unitsPerSecond) override;  // 0 hides the time
    void BringUp() override { ShowProgressSheet(true); }
    void BringDown() override { HideProgressSheet(); }

    // ---- the sheet
    virtual void EnableStopButton(bool enable);
    virtual void RequestInteractionWhenDone(bool request) { fInteractionWhenDone = request; }
    virtual void ShowProgressSheet(bool modal);
    virtual void HideProgressSheet();
    virtual int64_t GetTotalDone() const { return fDone; }
    virtual int64_t GetTotalToDo() const { return fTotal; }
    virtual void SetCanBackground(bool can) { fCanBackground = can; }
    virtual void SetStopButtonText(const TCFString& text);
    // True when an abort key press waits; it then presses the Stop button too.
    virtual bool UserWantsToStop();
    virtual void UseStandardEventProcessing(bool standard) { fStandardEvents = standard; }
    // The alert that confirms Stop, and its item that means "stop"; 0 stops at once.
    virtual void SetCancelConfirmationAlert(int16_t alert, int16_t confirmItem);
    virtual void PeriodicCheck();
    // Whole seconds left at the timer's rate; negative once the progress passed the total.
    virtual int32_t CalcTimerValue() const;
    virtual void UpdateTimer();

    void DoCommand(int32_t command) override;
    void Dawdle(int32_t* maxSleep) override;

    bool IsShown() const { return fShown; }
    bool IsStopRequested() const { return fStopRequested; }
    bool IsIndeterminate() const;
    // What the counter field shows, and whether it is visible.
    TCFString GetCounterText() const;
    bool IsCounterVisible() const;
    TCFString GetTitleText() const;

private:
    void ShowCounterText(const TCFString& text);

    uint32_t fLastCheck = 0;
    bool fWaitingForIdle = false;
    bool fStopRequested = false;
    bool fCanBackground = true;
    bool fStringIsDescriptor = true;
    bool fInteractionWhenDone = false;
    bool fModal = false;
    int16_t fConfirmAlert = 0;
    int16_t fConfirmItem = 0;
    int64_t fCounter = 0;
    int64_t fCounterStep = 0;
    int64_t fLastShownCounter = 0;
    uint32_t fStringTime = 0;
    int64_t fTotal = 0;
    int64_t fDone = 0;
    int32_t fLastShownSeconds = -1;
    double fTimerRate = 0.0;
    bool fStandardEvents = false;
    CHIView fPicture;
    CHIView fStopButton;
    CHIView fCounterView;
    CHIView fTitle;
    CHIView fBar;
    bool fShown = false;
};
