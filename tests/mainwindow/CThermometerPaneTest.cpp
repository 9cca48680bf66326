#include "mainwindow/CThermometerPane.h"
#include "core/LException.h"
#include "framework/app/Globals.h"
#include "mainwindow/ProgressMath.h"
#include "platform/Errors.h"
#include "recording/CThreadSafeProgressIndicator.h"
#include "support/ThreadLayer.h"
#include "support/ui/XDisplay.h"
#include "views/compositions/TZivaProgressView.h"

#include <QLabel>
#include <QProgressBar>
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

namespace keys = composition_keys;

namespace {

constexpr int64_t kDualLayerSectors = 4'173'824;

// A composition that keeps what it was given and counts its frames.
class RecordingComposition : public IBurnProgressComposition {
public:
    void SetStringInput(const char* key, const TCFString& value) override { strings[key] = value.Ref(); }
    void SetNumberInput(const char* key, double value) override { numbers[key] = value; }
    TCFString GetStringInput(const char* key) const override
    {
        const auto found = strings.find(key);
        return found != strings.end() ? TCFString(found->second) : TCFString();
    }
    std::optional<double> GetNumberOutput(const char* key) const override
    {
        if (std::string(key) == keys::kAnimationDone)
            return animationDone;
        return std::nullopt;
    }
    void SpendTime() override
    {
        ++frames;
        if (numbers[keys::kStartSignal] == 1)
            ++slides;
    }
    void SetTurboButtonEnabled(bool enabled) override { turboButton = enabled; }

    std::map<std::string, QString> strings;
    std::map<std::string, double> numbers;
    std::optional<double> animationDone = 1;
    int frames = 0;
    int slides = 0;
    bool turboButton = false;
};

class Thermometer : public testing::Test {
protected:
    void SetUp() override
    {
        CThermometerPane::SetMicrosecondClock([this] { return fNow; });
        const TRect frame(0, 0, 480, 90);
        fPane = CreateTViewPlus<CThermometerPane>(&frame, &fWindow);
        fPane->Reset();
    }
    void TearDown() override { CThermometerPane::SetMicrosecondClock(nullptr); }

    // One progress report of `sectors` written after `microseconds`.
    void Wrote(int64_t sectors, int64_t microseconds)
    {
        fNow += microseconds;
        fPane->UpdateProgress(sectors);
    }

    QWidget fWindow;
    CThermometerPane* fPane = nullptr;
    int64_t fNow = 1'000'000;
};

}  // namespace

TEST_F(Thermometer, TheBarAndTheTimeLeftFollowADualLayerWrite)
{
    fPane->SetTotalToDo(kDualLayerSectors);
    EXPECT_EQ(fPane->GetBar()->value(), 0);
    EXPECT_FALSE(fPane->GetTimeText()->isVisibleTo(&fWindow));
    // 2.4x DVD: ten hours would not fit a 16-bit count of seconds.
    fPane->SetTimer(700 * 0.16);
    fPane->SetProgress(kDualLayerSectors / 2);
    EXPECT_EQ(fPane->GetBar()->value(), 1000);
    EXPECT_TRUE(fPane->GetTimeText()->isVisibleTo(&fWindow));
    EXPECT_EQ(fPane->GetTimeText()->text(), QStringLiteral("310:33 left"));
    fPane->SetProgress(kDualLayerSectors + 100);
    EXPECT_EQ(fPane->GetBar()->value(), 2000);
    EXPECT_EQ(fPane->GetTimeText()->text(), QStringLiteral("00:00 left"));
    // A rate of 0 is no rate.
    fPane->SetTimer(0);
    EXPECT_FALSE(fPane->GetTimeText()->isVisibleTo(&fWindow));
}

TEST_F(Thermometer, TotalsOfZeroAndUnknownTotals)
{
    fPane->SetTotalToDo(0);
    EXPECT_EQ(fPane->GetBar()->value(), 2000);
    fPane->SetTotalToDo(-1);
    EXPECT_EQ(fPane->GetBar()->maximum(), 0);  // indeterminate
    fPane->UpdateProgress(10);
    EXPECT_EQ(fPane->Levels().front().done, 0);
    // Nested levels: the outer one shows again after Pop.
    fPane->SetTotalToDo(100);
    fPane->SetProgress(50);
    fPane->Push();
    fPane->SetTotalToDo(10);
    fPane->SetProgress(1);
    EXPECT_EQ(fPane->GetBar()->value(), 200);
    fPane->Pop();
    EXPECT_EQ(fPane->GetBar()->value(), 1000);
}

TEST_F(Thermometer, StatusTextsTakeThePrefixAndAreCutOnlyForTheComposition)
{
    const QString sixty(60, u'x');
    fPane->SetString(TCFString(sixty), false);
    EXPECT_EQ(fPane->GetStatusText()->text(), sixty);
    EXPECT_EQ(fPane->Levels().front().text.Ref(), sixty.left(47) + QStringLiteral("..."));
    fPane->SetPrefixString(TCFString(QStringLiteral("Disc 2 of 3:")));
    fPane->SetString(TCFString(QStringLiteral("Writing")), true);
    EXPECT_EQ(fPane->GetStatusText()->text(), QStringLiteral("Disc 2 of 3: Writing"));
    fPane->SetPrefixString(TCFString());
    fPane->SetString(TCFString(QStringLiteral("Writing")), true);
    EXPECT_EQ(fPane->GetStatusText()->text(), QStringLiteral("Writing"));
    fPane->SetStageString(TCFString(QStringLiteral("Layer 1")));
    EXPECT_TRUE(fPane->GetStageText()->isVisibleTo(&fWindow));
    fPane->SetStageString(TCFString());
    EXPECT_FALSE(fPane->GetStageText()->isVisibleTo(&fWindow));
}

// The current speed is that of the last three seconds written, measured once the first two have gone by;
// none shows before. However the progress comes (steps or done counts), it measures the same.
TEST_F(Thermometer, TheCurrentSpeedIsThatOfTheLastSecondsWritten)
{
    fPane->SetMediaStructureType(CThermometerPane::kMediaDVD);
    fPane->SetTotalToDo(kDualLayerSectors);
    fPane->SetString(TCFString(QStringLiteral("Writing")), true);
    for (int second = 1; second <= 4; ++second) {
        Wrote(5600, 1'000'000);  // 8x
        EXPECT_FALSE(fPane->GetSpeedText()->isVisibleTo(&fWindow)) << second;
    }
    // Progress given as done counts measures the same.
    fNow += 1'000'000;
    fPane->SetProgress(fPane->Levels().front().done + 5600);
    EXPECT_TRUE(fPane->GetSpeedText()->isVisibleTo(&fWindow));
    EXPECT_EQ(fPane->GetCurrentSpeed(), 8);
    EXPECT_EQ(fPane->GetAverageSpeed(), 8);
    EXPECT_EQ(fPane->GetSpeedText()->text(), QStringLiteral("Writing at 8x, 8x on average"));
    // A drop to 4x shows once the last three seconds were all written at it.
    Wrote(2800, 1'000'000);
    EXPECT_GT(fPane->GetCurrentSpeed(), 4);
    Wrote(2800, 1'000'000);
    Wrote(2800, 1'000'000);
    EXPECT_EQ(fPane->GetCurrentSpeed(), 4);
    // Nothing is measured while a disc image is written.
    fPane->SetIsDiscImage(true);
    Wrote(5600, 1'000'000);
    Wrote(5600, 1'000'000);
    EXPECT_FALSE(fPane->GetSpeedText()->isVisibleTo(&fWindow));
    fPane->SetIsDiscImage(false);
    // A string-list text ends the measurement.
    fPane->SetIndString(CThermometerPane::kStringsID, CThermometerPane::kStrCompleted);
    Wrote(5600, 1'000'000);
    EXPECT_FALSE(fPane->GetSpeedText()->isVisibleTo(&fWindow));
}

// A Stop the user confirmed shows at once, and stays until the job ends, whatever the write still
// reports: a drive that no longer answers held "Writing 94 %" and its last speed on show for the
// 52 seconds its command took to fail, and a stopped DVD+R write's bar went back from 54% to 50%.
TEST_F(Thermometer, AStopShowsAtOnceAndStaysUntilTheJobEnds)
{
    fPane->SetMediaStructureType(CThermometerPane::kMediaDVD);
    fPane->SetTotalToDo(kDualLayerSectors);
    fPane->SetString(TCFString(QStringLiteral("Writing")), true);
    for (int second = 1; second <= 6; ++second)
        Wrote(5600, 1'000'000);
    ASSERT_TRUE(fPane->GetSpeedText()->isVisibleTo(&fWindow));
    const int64_t done = fPane->Levels().front().done;
    fPane->ShowStopping();
    EXPECT_EQ(fPane->GetStatusText()->text(), QStringLiteral("Stopping\u2026"));
    EXPECT_FALSE(fPane->GetSpeedText()->isVisibleTo(&fWindow));
    // Closing the track after the stop is no progress of the job: the bar stays where it was.
    fPane->SetString(TCFString(QStringLiteral("Writing")), true);
    fPane->SetTotalToDo(100);
    Wrote(5600, 1'000'000);
    Wrote(5600, 1'000'000);
    EXPECT_EQ(fPane->Levels().front().done, done);
    EXPECT_EQ(fPane->GetStatusText()->text(), QStringLiteral("Stopping\u2026"));
    EXPECT_FALSE(fPane->GetSpeedText()->isVisibleTo(&fWindow));
    // The next job starts afresh.
    fPane->Reset();
    fPane->SetString(TCFString(QStringLiteral("Writing")), true);
    EXPECT_EQ(fPane->GetStatusText()->text(), QStringLiteral("Writing"));
}

// A write begins with the drive taking sectors into its buffer far faster than the medium takes them,
// and a rewritable medium's formatting may end within the write's first report: neither is a speed.
// Cases: a buffer of 2 MB filled in a quarter second and 4 MB filled in half a second, each before a
// steady 3x reported twice a second, and a write reported in seconds with no burst; the reading speed of
// the verification after it is measured from the verification's own start in the same way.
TEST_F(Thermometer, TheFirstBurstOfAWriteIsNoSpeed)
{
    struct Case {
        int64_t burstSectors;
        int64_t burstMicroseconds;
        int64_t reportMicroseconds;
    };
    const Case cases[] = {{1024, 250'000, 500'000}, {2048, 500'000, 500'000}, {0, 0, 1'000'000}};
    // 3x of a DVD, 4,155 kB a second, in sectors of 2 kB.
    constexpr int64_t kThreeTimes = 2078;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.burstSectors);
        fPane->Reset();
        fPane->SetMediaStructureType(CThermometerPane::kMediaDVD);
        fPane->SetTotalToDo(kDualLayerSectors);
        fPane->SetString(TCFString(QStringLiteral("Writing")), true);
        if (each.burstSectors > 0)
            Wrote(each.burstSectors, each.burstMicroseconds);
        int64_t writing = each.burstMicroseconds;
        std::vector<int16_t> shown;
        while (writing < 12'000'000) {
            Wrote(kThreeTimes * each.reportMicroseconds / 1'000'000, each.reportMicroseconds);
            writing += each.reportMicroseconds;
            const bool visible = fPane->GetSpeedText()->isVisibleTo(&fWindow);
            EXPECT_TRUE(!visible || writing >= 5'000'000) << "nothing shown before a window, at " << writing;
            if (visible)
                shown.push_back(fPane->GetCurrentSpeed());
        }
        ASSERT_FALSE(shown.empty());
        for (const int16_t speed : shown)
            EXPECT_EQ(speed, 3);
        EXPECT_EQ(fPane->GetSpeedText()->text(), QStringLiteral("Writing at 3x, 3x on average"));

        fPane->SetVerifyStatus(true);
        Wrote(kThreeTimes * 4, 1'000'000);  // the drive's cache read back at once
        for (int second = 2; second <= 4; ++second) {
            Wrote(kThreeTimes * 2, 1'000'000);
            EXPECT_FALSE(fPane->GetSpeedText()->isVisibleTo(&fWindow)) << second;
        }
        Wrote(kThreeTimes * 2, 1'000'000);
        EXPECT_EQ(fPane->GetCurrentSpeed(), 6) << "read back at 6x";
        fPane->SetVerifyStatus(false);
        fPane->SetIsWriting(false);
    }
}

TEST_F(Thermometer, OnlyTheEndOfWritingForgetsTheMeasurementTimes)
{
    fPane->SetMediaStructureType(CThermometerPane::kMediaCD);
    EXPECT_EQ(fPane->GetMediaStructureType(), CThermometerPane::kMediaCD);
    fPane->SetTotalToDo(kDualLayerSectors);
    fPane->SetIsWriting(true);
    Wrote(5600, 1'000'000);
    Wrote(5600, 1'000'000);
    const int64_t latest = fPane->GetThisMeasurement();
    ASSERT_EQ(latest, fNow);
    ASSERT_EQ(fPane->GetPreviousMeasurement(), fNow);
    // Saying again that the disc is being written changes nothing, however late it comes.
    fNow += 5'000'000;
    fPane->SetIsWriting(true);
    EXPECT_EQ(fPane->GetThisMeasurement(), latest);
    EXPECT_EQ(fPane->GetPreviousMeasurement(), latest);
    fPane->SetIsWriting(false);
    EXPECT_EQ(fPane->GetThisMeasurement(), 0);
    EXPECT_EQ(fPane->GetPreviousMeasurement(), 0);
    // Progress after the end measures nothing.
    Wrote(5600, 1'000'000);
    EXPECT_EQ(fPane->GetThisMeasurement(), 0);
}

TEST_F(Thermometer, ACompositionGetsItsInputsAndSlidesNewTexts)
{
    RecordingComposition picture;
    fPane->SetCompositionView(&picture);
    EXPECT_FALSE(fPane->GetBar()->isVisibleTo(&fWindow));
    EXPECT_EQ(picture.strings[keys::kCompleted],
              TCFString(CThermometerPane::kStringsID, CThermometerPane::kStrCompleted).Ref());
    EXPECT_EQ(picture.numbers[keys::kCurrentItem], 0);
    fPane->SetTotalToDo(kDualLayerSectors);
    fPane->SetProgress(kDualLayerSectors + 5);
    EXPECT_EQ(picture.numbers[keys::kElapsed], double(kDualLayerSectors));
    EXPECT_EQ(picture.numbers[keys::kTotal], double(kDualLayerSectors));

    fPane->SetString(TCFString(QStringLiteral("Converting title 1: 45%")), false);
    EXPECT_EQ(picture.slides, 1);
    fPane->SetString(TCFString(QStringLiteral("Converting title 1: 46%")), false);
    EXPECT_EQ(picture.slides, 1);  // a percentage that moved on is replaced directly
    EXPECT_EQ(picture.strings[keys::kCurrentString], QStringLiteral("Converting title 1: 46%"));
    picture.animationDone = 0;
    fPane->SetString(TCFString(QStringLiteral("Writing the disc")), true);
    EXPECT_EQ(picture.strings[keys::kNextString], QStringLiteral("Converting title 1: 46%"));
    picture.animationDone = 1;
    fPane->UpdateQtzString();
    EXPECT_EQ(picture.strings[keys::kNextString], QStringLiteral("Writing the disc"));
    EXPECT_EQ(picture.slides, 1);  // the text that waited goes in directly

    // A text that waits for the slide comes in once it ends, though no progress follows: a failed
    // verification's alert stands over the view.
    picture.animationDone = 0;
    fPane->SetString(TCFString(QStringLiteral("Verifying the disc")), true);
    EXPECT_EQ(picture.strings[keys::kNextString], QStringLiteral("Writing the disc"));
    picture.animationDone = 1;
    EXPECT_TRUE(
        xdisplay::WaitUntil([&] { return picture.strings[keys::kNextString] == "Verifying the disc"; }));

    fPane->SetVerifyStatus(true);
    EXPECT_EQ(picture.numbers[keys::kCurrentItem], 4);
    EXPECT_EQ(picture.strings[keys::kRemaining], QString());
    EXPECT_EQ(picture.numbers[keys::kCurrentWriteSpeed], 0);
    fPane->SetCouldBeTurboTask(true);
    EXPECT_EQ(picture.numbers[keys::kTurbo], 1);
    EXPECT_TRUE(picture.turboButton);
    fPane->SetCompositionView(nullptr);
    EXPECT_TRUE(fPane->GetBar()->isVisibleTo(&fWindow));
}

TEST_F(Thermometer, ATextStaysAThirdOfASecondAndTheEndLeavesOneFreshLevel)
{
    fPane->SetString(TCFString(QStringLiteral("Closing the disc")), false);
    const auto before = std::chrono::steady_clock::now();
    fPane->WaitUntilStringWasVisible();
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(300));
    fPane->Push();
    fPane->SetTotalToDo(5);
    // The window owns the view: an owner that is done with it only hides it.
    static_cast<CProgressIndicator*>(fPane)->Destroy();
    EXPECT_FALSE(fPane->GetView()->isVisible());
    ASSERT_EQ(fPane->Levels().size(), 1u);
    EXPECT_EQ(fPane->Levels().front().totalToDo, 0);
}

TEST_F(Thermometer, ACancelIsReportedAsTheSilentFailure)
{
    fPane->CheckCancelCondition();
    fPane->Cancel();
    try {
        fPane->CheckCancelCondition();
        ADD_FAILURE() << "a cancel was not reported";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), 1);
    }
    // Between steps of a long job: in the background events are handled but no cancel is raised.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    gInBackground = true;
    EXPECT_NO_THROW(fPane->PeriodicCheck());
    gInBackground = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_THROW(fPane->PeriodicCheck(), LException);
    fPane->Reset();
    EXPECT_FALSE(fPane->IsCancelRequested());
}

// The way a write reports: a worker thread through the thread-safe proxy, the main thread replaying
// its calls into the view. A cancel asked in the window reaches the worker as a cancel, not as the end.
// A worker's reports reach the view in batches. A new stage's total in the same batch as the end of the
// stage before starts its count afresh: the write after a copy does not begin at the copy's count, with
// its rate.
TEST_F(Thermometer, ANewStageReportedInTheSameBatchStartsFromNothing)
{
    CThreadSafeProgressIndicator proxy(fPane);
    proxy.SetString(TCFString(QStringLiteral("Copying and compressing")), false);
    proxy.SetTotalToDo(10000);
    proxy.SetProgress(2000);
    proxy.Replay();
    proxy.SetProgress(10000);
    proxy.SetTimer(900);
    proxy.SetString(TCFString(QStringLiteral("Writing the disc")), true);
    proxy.SetTotalToDo(20000);
    proxy.UpdateProgress(100);
    proxy.Replay();
    const auto& level = fPane->Levels().front();
    EXPECT_EQ(level.totalToDo, 20000);
    EXPECT_EQ(level.done, 100) << "the write counts its own sectors only";
    EXPECT_FALSE(level.hasRate) << "the copy's rate says nothing of the write";
    EXPECT_EQ(fPane->GetStatusText()->text(), QStringLiteral("Writing the disc"));
    EXPECT_EQ(fPane->GetBar()->value(), progress::BarValue(100, 20000));
}

TEST_F(Thermometer, AWorkerReportsThroughTheProxyAndSeesACancelAsACancel)
{
    StartThreadLayer();
    CThreadSafeProgressIndicator proxy(fPane);
    constexpr int kSteps = 400;
    std::atomic<bool> finished = false;
    std::atomic<int32_t> failure = 0;
    std::atomic<int> stepsDone = 0;
    std::thread worker([&] {
        try {
            proxy.SetTotalToDo(kDualLayerSectors);
            proxy.SetString(TCFString(QStringLiteral("Writing the disc")), true);
            for (int step = 0; step < kSteps; ++step) {
                proxy.UpdateProgress(kDualLayerSectors / kSteps);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                proxy.CheckCancelCondition();
                ++stepsDone;
            }
        } catch (const LException& error) {
            failure = error.GetErrorCode();
        }
        finished = true;
    });
    bool cancelled = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!finished && std::chrono::steady_clock::now() < giveUp) {
        proxy.Replay();
        const auto& level = fPane->Levels().front();
        if (!cancelled && level.totalToDo == kDualLayerSectors && level.done >= kDualLayerSectors / 2) {
            EXPECT_EQ(fPane->GetBar()->value(), progress::BarValue(level.done, level.totalToDo));
            EXPECT_EQ(fPane->GetStatusText()->text(), QStringLiteral("Writing the disc"));
            fPane->Cancel();
            cancelled = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(failure.load(), kErrUserCanceled);
    EXPECT_LT(stepsDone.load(), kSteps);
}

// The toolkit's burn-progress view behind the seam: the pane's inputs reach the composition it plays.
TEST_F(Thermometer, TheBurnProgressViewTakesThePanesInputs)
{
    TQuartzComposerView::InitializeQuartzComposer();
    const TRect frame(0, 0, 480, 90);
    auto* burn = CreateTViewPlus<TZivaProgressView>(&frame, &fWindow);
    ASSERT_TRUE(burn->LoadCompositionResource(QStringLiteral("ZivaProgress.qtz")));
    fPane->SetQuartzComposerView(burn);
    if (!TQuartzComposerView::IsQuartzComposerSupported()) {
        EXPECT_TRUE(fPane->GetBar()->isVisibleTo(&fWindow));
        return;
    }
    EXPECT_FALSE(fPane->GetBar()->isVisibleTo(&fWindow));
    TCFString completed;
    burn->GetStringValueForInputKey(TCFString(keys::kCompleted), &completed);
    EXPECT_EQ(completed, TCFString(CThermometerPane::kStringsID, CThermometerPane::kStrCompleted));
    fPane->SetTotalToDo(kDualLayerSectors);
    fPane->SetProgress(kDualLayerSectors / 4);
    TCFNumber total, elapsed;
    burn->GetNumberValueForInputKey(TCFString(keys::kTotal), &total);
    burn->GetNumberValueForInputKey(TCFString(keys::kElapsed), &elapsed);
    double value = 0;
    ASSERT_TRUE(total.GetValueAs(kCFNumberDoubleType, &value));
    EXPECT_EQ(value, double(kDualLayerSectors));
    ASSERT_TRUE(elapsed.GetValueAs(kCFNumberDoubleType, &value));
    EXPECT_EQ(value, double(kDualLayerSectors / 4));
    fPane->SetTimer(700 * 4);
    fPane->SetProgress(kDualLayerSectors / 2);
    TCFString remaining;
    burn->GetStringValueForInputKey(TCFString(keys::kRemainingString), &remaining);
    EXPECT_EQ(remaining.Ref(), QStringLiteral("12:25"));
    fPane->SetQuartzComposerView(nullptr);
    EXPECT_TRUE(fPane->GetBar()->isVisibleTo(&fWindow));
}

namespace {

class LauncherLog : public ILauncherProgress {
public:
    LauncherLog() { fBefore = SetLauncherProgressSink(this); }
    ~LauncherLog() override { SetLauncherProgressSink(fBefore); }
    void SetLauncherProgress(double progress, bool visible) override
    {
        last = progress;
        shown = visible;
        ++updates;
    }
    int32_t SetLauncherMenuText(const TCFString& text) override
    {
        menu = text.Ref();
        return 0;
    }
    double last = 0;
    bool shown = false;
    int updates = 0;
    QString menu;

private:
    ILauncherProgress* fBefore = nullptr;
};

}  // namespace

TEST_F(Thermometer, TheLauncherIconFollowsInVisibleStepsAndIsRestoredAtTheEnd)
{
    LauncherLog launcher;
    fPane->SetTotalToDo(kDualLayerSectors);
    fPane->SetString(TCFString(QStringLiteral("Writing the disc")), true);
    EXPECT_EQ(launcher.menu, QStringLiteral("Writing the disc"));
    const int before = launcher.updates;
    for (int report = 0; report < 20'000; ++report)
        fPane->UpdateProgress(16);  // a 32 KB chunk at a time
    EXPECT_LT(launcher.updates - before, 100);
    EXPECT_TRUE(launcher.shown);
    EXPECT_NEAR(launcher.last, 320'000.0 / kDualLayerSectors, 0.001);
    fPane->Teardown();
    EXPECT_FALSE(launcher.shown);
}
