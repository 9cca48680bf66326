#pragma once

#include "core/CProgressIndicator.h"
#include "core/ui/UCarbon.h"
#include "mainwindow/IBurnProgressComposition.h"
#include "views/hiview/TViewRegistrar.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class QLabel;
class TQuartzComposerView;
class QProgressBar;
class QTimer;

// The main window's progress view: a status line, an optional stage line, the time left, the bar and,
// while a disc is written, the current and average write speed. With a burn-progress composition
// attached it feeds the composition instead of its own controls. It also shows the progress on the
// launcher icon. Main thread only: workers reach it through a CThreadSafeProgressIndicator.
class CThermometerPane : public TContainerView, public CProgressIndicator {
public:
    static constexpr const char* kClassID = "com.belka.vesko.CThermometerPane";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Vesk")),
                                              uint32_t(platform::FourCharCode("Thrm"))};

    // Texts of the pane (string list 8162) and the prefixes of the disc writer (list 204).
    static constexpr int16_t kStringsID = 8162;
    static constexpr int16_t kStrCompleted = 1;
    static constexpr int16_t kStrRemaining = 2;
    // The current speed is that of the last seconds written, once the first have gone by.
    static constexpr int64_t kSpeedSettleMicroseconds = 2'000'000;
    static constexpr int64_t kSpeedWindowMicroseconds = 3'000'000;
    static constexpr int16_t kStrAverageSpeed = 4;
    static constexpr int16_t kStrCurrentSpeed = 5;
    static constexpr int16_t kStrSpeedLine = 9;
    static constexpr int16_t kStrTimeLeft = 10;
    static constexpr int16_t kStrReadingSpeedLine = 11;
    // The longest status text handed to the composition.
    static constexpr int kMaxCompositionText = 50;
    // Ticks: a text stays at least this long, and the cancel and event tests run at most this often.
    static constexpr uint32_t kTextVisibleTicks = 20;
    static constexpr uint32_t kKeyboardCancelTicks = 30;
    static constexpr uint32_t kPeriodicTicks = 2;
    // Medium kinds of SetMediaStructureType.
    static constexpr uint8_t kMediaDVD = 0;
    static constexpr uint8_t kMediaBD = 1;
    static constexpr uint8_t kMediaCD = 2;

    // One level of progress; the front of the stack is the current one.
    struct tThermoInfo {
        int64_t totalToDo = 0;
        int64_t done = 0;
        double rate = 0;
        bool hasRate = false;
        int64_t lastShownSeconds = 0;  // -1 once a rate is set, so that the next update shows the time
        TCFString text;
    };

    // Once at start-up, so that window nibs can name the class.
    static OSStatus RegisterClass();

    explicit CThermometerPane(QWidget* view);
    ~CThermometerPane() override;

    void InitializeSelf(TCarbonEvent& event) override;

    // Hides the view and tears it down; the window keeps owning it.
    void Destroy() override;
    // Starts a new job: counters, cancel, redraw, progress, speeds and pending text go back to start.
    virtual void Reset();
    // Leaves exactly one fresh level and restores the launcher icon.
    virtual void Teardown();
    // Lets the application handle events during a long step; throws LException 1 when a cancel was
    // asked while the program is in front.
    virtual void PeriodicCheck();

    // CProgressIndicator.
    void CheckCancelCondition() override;
    void Cancel() override;
    void ShowStopping() override;
    bool IsShowingStopping() const { return fStopping; }
    void SetTotalToDo(int64_t total) override;
    void UpdateProgress(int64_t delta) override;
    void SetProgress(int64_t done) override;
    void DelayProgressUpdate() override;
    void UpdateQtzString() override;
    void Update() override;
    void Push() override;
    void Pop() override;
    void SetString(const TCFString& text, bool writing) override;
    void SetIndString(int16_t list, int16_t index) override;
    void WaitUntilStringWasVisible() override;
    void SetMediaStructureType(uint8_t type) override;
    void SetTimer(double unitsPerSecond) override;

    // Every later status text gets this in front of it; an empty text clears it.
    virtual void SetPrefixString(int16_t list, int16_t index);
    virtual void SetPrefixString(const TCFString& prefix);
    virtual void SetStageString(const TCFString& text);
    // The composition that takes over the display; null goes back to the pane's own controls. Not owned.
    virtual void SetCompositionView(IBurnProgressComposition* composition);
    // The window's burn-progress view takes over where compositions can be played; elsewhere, and for
    // null, the pane's own controls show. The window keeps the view.
    virtual void SetQuartzComposerView(TQuartzComposerView* view);
    // Verification reads the medium back: its speed is shown as a reading speed, measured afresh.
    void SetVerifyStatus(bool verifying) override;
    // No speeds are measured while a disc image is written.
    virtual void SetIsDiscImage(bool image) { fIsDiscImage = image; }
    // True starts timing the write at once; false forgets the two measurement times (the accumulated
    // time stays).
    virtual void SetIsWriting(bool writing);
    virtual void SetIsTurboTask(bool is);
    virtual void SetCouldBeTurboTask(bool could);
    // Small (1) or regular (0) bar.
    virtual void SetControlSize(uint16_t size);

    // What the view shows, for the window's tests and accessibility.
    bool IsCancelRequested() const { return fCancelRequested; }
    const std::deque<tThermoInfo>& Levels() const { return fLevels; }
    QProgressBar* GetBar() const { return fBar; }
    QLabel* GetStatusText() const { return fStatusText; }
    QLabel* GetTimeText() const { return fTimeText; }
    QLabel* GetStageText() const { return fStageText; }
    QLabel* GetSpeedText() const { return fSpeedText; }
    // Whether a disc is being written, or read back when verifying, whose speeds are measured.
    bool IsWriting() const { return fWriting; }
    bool IsVerifying() const { return fVerifying; }
    // The speeds shown, in multiples of the medium's base speed; 0 while none is.
    int16_t GetCurrentSpeed() const { return fLastCurrentSpeed; }
    int16_t GetAverageSpeed() const { return fLastAverageSpeed; }
    // The times, in microseconds, of the latest speed measurement and of the one before it.
    int64_t GetThisMeasurement() const { return fThisMeasurement; }
    int64_t GetPreviousMeasurement() const { return fPreviousMeasurement; }
    uint8_t GetMediaStructureType() const { return fMediaStructureType; }

    // The clock of the speed measurement, in microseconds; tests give their own.
    static void SetMicrosecondClock(std::function<int64_t()> clock);
    // Whether the user wants to use the hardware encoder when there is one.
    static void SetTurboPreference(std::function<bool()> preference);

private:
    void BuildControls();
    tThermoInfo& FrontLevel();
    void PushFreshLevel() { fLevels.emplace_front(); }
    void ShowRemaining(tThermoInfo& level, int64_t shownDone);
    void AnimateText(const tThermoInfo& level);
    void RetryTextLater();
    void MeasureSpeeds(const tThermoInfo& level);
    // Speeds are measured afresh from `measuredFrom` (microseconds; 0: from the next report).
    void RestartSpeeds(int64_t measuredFrom);
    void ShowSpeeds(int16_t current, int16_t average);
    int16_t SpeedFactor(uint32_t kilobytesPerSecond) const;
    void RenderNow();
    // The launcher icon hears of the progress only when it moved by a visible step.
    void ShowDockProgress(double fraction);
    void RestoreDockIcon();

    std::deque<tThermoInfo> fLevels;
    IBurnProgressComposition* fComposition = nullptr;
    std::unique_ptr<IBurnProgressComposition> fOwnedComposition;
    QProgressBar* fBar = nullptr;
    QLabel* fStatusText = nullptr;
    QLabel* fTimeText = nullptr;
    QLabel* fStageText = nullptr;
    QLabel* fSpeedText = nullptr;
    QWidget* fPlainForm = nullptr;
    uint32_t fLastKeyboardCheck = 0;
    uint32_t fTextSetTick = 0;
    uint32_t fLastPeriodicCheck = 0;
    bool fCancelRequested = false;
    bool fStopping = false;
    bool fRedrawOnProgress = true;
    TCFString fPrefix;
    TCFString fStage;
    QString fDockLine;  // the status line, which the launcher's menu shows with the time left
    DockProgressBar fDockProgress{TCFString("quilvar0001.png")};
    double fDockFraction = -1;  // none shown
    int64_t fThisMeasurement = 0;
    int64_t fPreviousMeasurement = 0;
    int64_t fAccumulatedWriting = 0;
    // Units reported since the last speed measurement, and the done count when writing began.
    int64_t fUnitsSinceMeasurement = 0;
    int64_t fDoneAtWritingStart = 0;
    // The units written since writing began, and when they had been written, over the last seconds.
    struct SpeedSample {
        int64_t time = 0;
        int64_t written = 0;
    };
    int64_t fWrittenSinceStart = 0;
    std::deque<SpeedSample> fSpeedWindow;
    int16_t fLastCurrentSpeed = 0;
    int16_t fLastAverageSpeed = 0;
    bool fVerifying = false;
    bool fIsDiscImage = false;
    bool fWriting = false;
    uint8_t fMediaStructureType = kMediaDVD;
    bool fTextChangePending = false;
    std::unique_ptr<QTimer> fTextRetry;
};
