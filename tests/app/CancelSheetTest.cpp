// The sheet that confirms stopping a job: which sheet each job gets, the answers it maps, closing by
// itself once a burn can no longer be stopped, and, on a real display, Escape and a click on Stop.
#include "app/CCancelDiscZivaDLOG.h"

#include "core/LException.h"
#include "core/threads/LXThread.h"
#include "core/threads/LXTimeStamp.h"
#include "framework/app/CApplication.h"
#include "framework/app/CDesktop.h"
#include "framework/views/CWindow.h"
#include "platform/Errors.h"
#include "platform/MainLoop.h"
#include "recording/RecordableDisc.h"
#include "support/ThreadLayer.h"
#include "support/ui/XDisplay.h"

#include "DisplayWindows.h"

#include <QAbstractButton>
#include <QTimer>
#include <gmock/gmock.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

using namespace xdisplay;

// A disc whose write can be stopped until the test says it has passed that point.
class StoppableDisc : public CRecordableDisc {
public:
    int16_t GetNumTracks() override { return 0; }
    CRecordableTrack* NthRecordableTrack(int16_t) override { return nullptr; }
    int16_t GetDiscType() override { return 0; }
    int16_t GetTOCType() override { return kDataTOC; }
    bool CanCancelZiva() override { return fCanCancel; }
    bool fCanCancel = true;
};

// A job that runs until it is stopped, and counts how often it was.
struct RunningJob {
    void AskToStop(CRecordableDisc* disc, EZivaCancelType type)
    {
        fAnswers.push_back(CCancelDiscZivaDLOG::RunDialog(disc, int32_t(type)));
        if (fAnswers.back() == CCancelDiscZivaDLOG::kAnswerStop) {
            fRunning = false;
            ++fStops;
        }
    }
    bool fRunning = true;
    int fStops = 0;
    std::vector<int32_t> fAnswers;
};

// Answers the sheet from a timer, the way its buttons do.
// Answers the sheet with `command` once it is up, however long a loaded machine takes to show it: a
// timer that answered after a fixed time found no sheet, and the sheet then waited for ever.
void AnswerWhenShown(uint32_t command)
{
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, command] {
        CCancelDiscZivaDLOG* sheet = CCancelDiscZivaDLOG::GetCurrent();
        if (!sheet)
            return;
        poll->stop();
        poll->deleteLater();
        sheet->ProcessHICommand(command);
    });
    poll->start();
}

class CancelSheet : public testing::Test {
protected:
    void SetUp() override { fApp->InitializeApp(); }
    std::unique_ptr<CApplication> fApp = std::make_unique<CApplication>();
};

TEST_F(CancelSheet, EachJobHasItsSheetAndATypeOutOfRangeShowsNothing)
{
    const char* expected[] = {"CancelImport", "CancelEncode", "CancelWrite", "CancelZiva",
                              "CancelVerify", "SkipVerify",   "CancelExport"};
    for (int32_t type = 0; type < 7; ++type)
        EXPECT_STREQ(CCancelDiscZivaDLOG::WindowNameFor(type), expected[type]);
    for (int32_t bad : {-1, 7, 1000}) {
        try {
            CCancelDiscZivaDLOG::RunDialog(nullptr, bad);
            ADD_FAILURE() << bad;
        } catch (const LException& failure) {
            EXPECT_EQ(failure.GetErrorCode(), kErrParam);
        }
        EXPECT_EQ(CCancelDiscZivaDLOG::GetCurrent(), nullptr);
    }
    // The refusal left the turn free: the next caller gets its sheet.
    AnswerWhenShown(CCancelDiscZivaDLOG::kCmdStopAll);
    EXPECT_EQ(CCancelDiscZivaDLOG::RunDialog(nullptr, int32_t(EZivaCancelType::kExport)),
              CCancelDiscZivaDLOG::kAnswerStopAll);
}

TEST_F(CancelSheet, EveryNibSheetBuildsWithItsStopAndContinueButtons)
{
    for (int32_t type = 0; type < 7; ++type) {
        AnswerWhenShown(CDialogDirector::kHICommandCancel);  // Continue
        EXPECT_EQ(CCancelDiscZivaDLOG::RunDialog(nullptr, type), CCancelDiscZivaDLOG::kAnswerContinue)
            << type;
    }
}

TEST_F(CancelSheet, ABurnPastThePointOfNoReturnClosesTheSheetButAVerificationWaits)
{
    StoppableDisc disc;
    RunningJob job;
    QTimer::singleShot(200, [&disc] { disc.fCanCancel = false; });
    job.AskToStop(&disc, EZivaCancelType::kBurn);
    EXPECT_THAT(job.fAnswers, testing::ElementsAre(CCancelDiscZivaDLOG::kAnswerContinue));
    EXPECT_TRUE(job.fRunning);

    // The same disc under the verification sheet: still open after two checks, until the user stops.
    bool openAfterChecks = false;
    QTimer::singleShot(2300, [&] {
        openAfterChecks = CCancelDiscZivaDLOG::GetCurrent() != nullptr;
        AnswerWhenShown(CCancelDiscZivaDLOG::kCmdStop);
    });
    job.AskToStop(&disc, EZivaCancelType::kVerify);
    EXPECT_TRUE(openAfterChecks);
    EXPECT_EQ(job.fStops, 1);
}

// A worker of the thread layer that runs one body.
class Worker : public LXThread::Runner {
public:
    explicit Worker(std::function<void()> body)
        : Runner(LXThread::Group::kFreeLevel, nullptr, nullptr), fBody(std::move(body))
    {
    }
    void Run() override { fBody(); }
    static void Start(std::function<void()> body) { (new Worker(std::move(body)))->GetThread()->Resume(); }

private:
    std::function<void()> fBody;
};

TEST_F(CancelSheet, TwoWorkersAskInTurnOnTheMainThreadAndEachGetsItsOwnAnswer)
{
    if (LXThread::sGlo.load() == nullptr)  // an application of an earlier test may have started it
        StartThreadLayer();
    std::atomic<int> finished{0};
    std::atomic<int32_t> answers[2] = {0, 0};
    for (int each = 0; each < 2; ++each)
        Worker::Start([&, each] {
            answers[each] = CCancelDiscZivaDLOG::RunDialog(nullptr, int32_t(EZivaCancelType::kExport));
            ++finished;
        });
    // The user answers each sheet as it comes, the first with Stop, the next with Stop All; a sheet
    // runs its own loop, so the answers come from a timer inside it.
    int shown = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        CCancelDiscZivaDLOG* sheet = CCancelDiscZivaDLOG::GetCurrent();
        if (sheet == nullptr || !sheet->IsInModal() || sheet->GetDismissCommand() != 0)
            return;
        sheet->ProcessHICommand(shown++ == 0 ? CCancelDiscZivaDLOG::kCmdStop
                                             : CCancelDiscZivaDLOG::kCmdStopAll);
    });
    user.start(20);
    const LXTimeStamp giveUp = LXTimeStamp::SecondsFromNow(20);
    while (finished < 2 && LXTimeStamp::Now() < giveUp)
        fApp->Process1Event();
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(shown, 2);
    std::vector<int32_t> got{answers[0], answers[1]};
    EXPECT_THAT(got, testing::UnorderedElementsAre(CCancelDiscZivaDLOG::kAnswerStop,
                                                   CCancelDiscZivaDLOG::kAnswerStopAll));
}

// ---- on a real display

TEST(OnCancelSheetDisplay, EscapeKeepsTheBurnGoingAndAClickOnStopStopsItOnce)
{
    if (!OnX())
        GTEST_SKIP();
    UseChildDisplay("CANCEL_SHEET_DISPLAY");
    auto app = std::make_unique<CApplication>();
    app->InitializeApp();
    CDirector* owner = ShowDocumentWindow(app.get(), "Holiday Disc");

    StoppableDisc disc;
    RunningJob job;
    // The user's side: look at the sheet, then answer it by a key or a click.
    auto answer = [](const char* shot, std::function<void(QWidget*)> act) {
        QTimer::singleShot(500, [shot, act = std::move(act)] {
            ASSERT_TRUE(WaitUntil([] { return CCancelDiscZivaDLOG::GetCurrent() != nullptr; }));
            QWidget* sheet = CCancelDiscZivaDLOG::GetCurrent()->GetNibDialog()->GetMacWindow();
            WaitUntil([sheet] { return sheet->isVisible(); });
            WaitUntilSettled(sheet);
            sheet->activateWindow();
            RunEventsFor(400);
            Screenshot(shot);
            act(sheet);
        });
        QTimer::singleShot(20000, [] {
            if (CCancelDiscZivaDLOG* sheet = CCancelDiscZivaDLOG::GetCurrent())
                sheet->EndDialog(-1, false);
        });
    };
    answer("cancel-burn.png", [](QWidget*) { PressKey("Escape"); });
    job.AskToStop(&disc, EZivaCancelType::kBurn);
    EXPECT_TRUE(job.fRunning);

    answer("cancel-export.png", [](QWidget* sheet) {
        auto* stop = sheet->findChild<QAbstractButton*>("bStp_2");
        ASSERT_NE(stop, nullptr);
        ClickAt(stop, stop->width() / 2, stop->height() / 2);
    });
    job.AskToStop(&disc, EZivaCancelType::kExport);
    EXPECT_FALSE(job.fRunning);
    EXPECT_EQ(job.fStops, 1);
    EXPECT_THAT(job.fAnswers,
                testing::ElementsAre(CCancelDiscZivaDLOG::kAnswerContinue, CCancelDiscZivaDLOG::kAnswerStop));
    delete owner;
}

TEST(CancelSheetDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnCancelSheetDisplay.*", "CANCEL_SHEET_DISPLAY", 1310, {"Xvfb", "openbox", "xdotool"});
}

}  // namespace
