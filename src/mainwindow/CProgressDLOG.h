#pragma once

#include "core/CProgressIndicator.h"
#include "framework/dialogs/CDLOGDialog.h"

#include <cstdint>
#include <memory>

class CButton;
class CCaption;
class CProgressBar;
class CStaticTextControl;

// Asks the user whether a running operation should stop; true stops it.
class CCancelConfirmation {
public:
    virtual ~CCancelConfirmation() = default;
    virtual bool ConfirmCancel() = 0;
};

// The modal progress window of long operations that have no progress view of their own: a status
// text, a bar, a Stop button and one caption that shows either a counter or the time left. Built from
// a dialog resource whose item 1 is the text, 2 the bar (required), 3 the Stop button and 4 the
// caption. Main thread only.
class CProgressDLOG : public CDLOGDirector, public CProgressIndicator {
public:
    static constexpr int16_t kDefaultDLOG = 7200;
    static constexpr int32_t kItemText = 1;
    static constexpr int32_t kItemBar = 2;
    static constexpr int32_t kItemStop = 3;
    static constexpr int32_t kItemCaption = 4;
    static constexpr uint32_t kTextVisibleTicks = 20;
    static constexpr uint32_t kPeriodicTicks = 2;
    static constexpr int32_t kStopCountingPauseTicks = 5;

    CProgressDLOG();
    ~CProgressDLOG() override;

    // Id 0 opens the standard dialog. processEvents: the application's events are handled while the
    // work runs (else only Ctrl+period and Escape are looked for); truncateMiddle: long texts lose
    // their middle.
    void IProgressDLOG(int16_t dlogID, bool processEvents, bool truncateMiddle);

    virtual void EnableStopButton(bool enable);
    virtual void RequestInteractionWhenDone(bool request) { fRequestInteraction = request; }
    bool GetRequestInteractionWhenDone() const { return fRequestInteraction; }
    virtual void ShowProgressDLOG(bool modal);
    virtual void HideProgressDLOG();
    virtual int64_t GetTotalDone() const;
    virtual int64_t GetTotalToDo() const { return fTotalToDo; }
    // Looks for Ctrl+period or Escape in the queue, and flashes the Stop button when one is there.
    virtual bool UserWantsToStop();
    virtual void UseStandardEventProcessing(bool use) { fStandardEvents = use; }
    bool GetUseStandardEventProcessing() const { return fStandardEvents; }
    // Takes ownership; the previous one is deleted.
    virtual void SetCancelConfirmation(CCancelConfirmation* confirmation);
    // Handles events now and then and throws LException 1 once a stop was asked.
    virtual void PeriodicCheck();
    // Seconds left at the rate; 0 without a rate.
    virtual int64_t CalcTimerValue() const;
    virtual void UpdateTimer();

    // CProgressIndicator.
    void CheckCancelCondition() override;
    // The job itself stops: no confirmation is asked, and the work sees it at its next check.
    void Cancel() override { fStopRequested = true; }
    void SetTotalToDo(int64_t total) override;
    void UpdateProgress(int64_t delta) override;
    void SetProgress(int64_t done) override;
    void SetString(const TCFString& text, bool writing) override;
    void SetIndString(int16_t list, int16_t index) override;
    void WaitUntilStringWasVisible() override;
    void StartCounting(int64_t start, int64_t step) override;
    void SetCounter(int64_t value) override;
    void UpdateCounter(int64_t delta) override;
    void StopCounting() override;
    void SetTimer(double unitsPerSecond) override;

    void DoCommand(int32_t command) override;
    void Dawdle(int32_t* maxSleep) override;

    bool IsStopRequested() const { return fStopRequested; }
    CStaticTextControl* GetTextItem() const { return fText; }
    CProgressBar* GetBar() const { return fBar; }
    CButton* GetStopButton() const { return fStop; }
    CCaption* GetCaption() const { return fCaption; }

private:
    void UpdateWindow();

    CStaticTextControl* fText = nullptr;
    CProgressBar* fBar = nullptr;
    CButton* fStop = nullptr;
    CCaption* fCaption = nullptr;
    bool fProcessEvents = false;
    bool fTruncateMiddle = false;
    bool fStandardEvents = false;
    bool fRequestInteraction = false;
    bool fModal = false;
    bool fStopRequested = false;
    bool fWaitingForFirstIdle = false;
    uint32_t fLastPeriodicCheck = 0;
    uint32_t fTextSetTick = 0;
    std::unique_ptr<CCancelConfirmation> fConfirmation;
    int64_t fCounter = 0;
    int64_t fCounterStep = 1;
    int64_t fLastShownCounter = 0;
    int64_t fTotalToDo = 0;
    int64_t fLastShownSeconds = 0;
    double fRate = 0;
};
