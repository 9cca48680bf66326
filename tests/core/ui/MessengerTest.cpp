/*
 * Alerts are followed here from their resource text to the answer the caller gets. Most tests put
 * a test answerer on the stack, call one of the alert functions and then read the AlertRequest the
 * answerer kept; others let the real dialog come up and drive it from a timer with keys or clicks.
 * Worker threads raise alerts too, and those need the main thread to keep taking turns, which
 * ServeUntil does. The answerer, the error presenter and the log sink are shared by the whole
 * program, so what a test installs has to be taken out again before the next one runs.
 */
#include "core/Failure.h"
#include "core/threads/LXThread.h"
#include "core/types/Formatting.h"
#include "core/types/UHFS.h"
#include "core/ui/UAliases.h"
#include "core/ui/UMessenger.h"
#include "core/ui/UStandardAlerts.h"
#include "platform/Errors.h"
#include "platform/MainLoop.h"
#include "platform/media/MovieSound.h"
#include "support/DamagedMovie.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gmock/gmock.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

// Answers every alert with a fixed button and keeps what it was shown, and on which thread.
class RecordingAnswerer : public IAlertAnswerer {
public:
    // Installing is the last step of construction because fBefore is the last member declared, so
    // the list of requests and the answer exist before an alert can arrive.
    explicit RecordingAnswerer(int16_t answer) : fAnswer(answer), fBefore(SetAlertAnswerer(this)) {}
    // Puts back the answerer found at construction. Nested instances therefore have to go in the
    // reverse order of their making, as objects on the stack do.
    ~RecordingAnswerer() override { SetAlertAnswerer(fBefore); }
    // The answer is the button's position in the request's row, counted from 1, and not its item
    // number in the resource.
    std::optional<int16_t> AnswerAlert(const AlertRequest& request) override
    {
        fShown.push_back(request);
        fOnMain = platform::IsMainThread();
        return fAnswer;
    }
    std::vector<AlertRequest> fShown;
    // Tells of the latest alert; each new one overwrites it.
    bool fOnMain = false;

private:
    int16_t fAnswer = 0;
    IAlertAnswerer* fBefore = nullptr;
};

// A failed parse is noted with EXPECT, since ASSERT cannot be used in a function that returns a
// value. The test is then marked failed but goes on with whatever the alert holds.
AlertResource Parsed(const std::string& text)
{
    AlertResource alert;
    EXPECT_EQ(ParseAlertResource(text, alert), 0);
    return alert;
}

// Items are numbered over texts and buttons together, without the default line, so the buttons are
// items 3, 4 and 5. Item 2 is a text, which is why the tests set defaultItem to a button before
// they build a request.
const char* const kThreeButtons = "default: 2\n"
                                  "text: Save changes to ^0?\n"
                                  "text: Your changes are lost if you do not save them.\n"
                                  "button: Don't Save\n"
                                  "button: Save\n"
                                  "button: Cancel\n";

}  // namespace

TEST(Messenger, ParameterTextsAreSubstitutedInOnePass)
{
    // The first text holds a marker itself. Substituting again in the result would make "Report
    // 100%.txt" of it, and the "^0" put in for ^2 would be replaced too. The empty text for ^3
    // leaves nothing behind, while ^x and the lone ^ at the end are no markers and stay.
    const AlertParams params{TCFString("Report ^1.txt"), TCFString("100%"), TCFString("^0"), TCFString()};
    EXPECT_EQ(SubstituteParams(TCFString("Cannot open \"^0\" (^1) ^3^2 ^x ^"), params).UTF8(),
              "Cannot open \"Report ^1.txt\" (100%) ^0 ^x ^");
}

TEST(Messenger, ParamTextKeepsTheTextsOfEmptyArgumentsAndBelongsToItsThread)
{
    UMessenger::ParamText("one", "two", "", "");
    // An empty argument leaves its slot as it was: slot 0 keeps "one" while slot 1 changes from
    // "two" to "zwei". Calls on one thread therefore build on each other.
    UMessenger::ParamText("", "zwei", "", "");
    EXPECT_EQ(UMessenger::Param(0).UTF8(), "one");
    EXPECT_EQ(UMessenger::Param(1).UTF8(), "zwei");
    // Starts with a word so that the empty string found afterwards must have come from the other
    // thread. The join comes before the check, so the plain string needs no lock.
    std::string onOther = "unset";
    std::thread([&] { onOther = UMessenger::Param(0).UTF8(); }).join();
    EXPECT_EQ(onOther, "");
}

TEST(Messenger, AlertResourcesGiveSortedButtonsAndTheirRoles)
{
    struct Case {
        // An item number goes in and a position in the sorted row comes out. Items 5, 4 and 3
        // stand at positions 1, 2 and 3; 0 asks for no cancel button, and 9 names no button of
        // this alert, so both give 0.
        int16_t cancelItem;
        int16_t expectedCancel;
    };
    // Items: 1, 2 texts; 3 Don't Save, 4 Save (default), 5 Cancel. Rightmost first: Cancel, Save, Don't Save.
    for (const Case& c : {Case{5, 1}, Case{4, 2}, Case{3, 3}, Case{0, 0}, Case{9, 0}}) {
        AlertResource alert = Parsed(kThreeButtons);
        alert.defaultItem = 4;
        std::vector<tAlertItemInfo> buttons;
        // The text for ^0 holds "^1", and a text for ^1 is given as well, so a second substitution
        // would show as "a X b" in the message.
        const AlertRequest request =
            BuildAlertRequest(alert, c.cancelItem, {TCFString("a ^1 b"), TCFString("X")}, &buttons);
        EXPECT_EQ(request.message.UTF8(), "Save changes to a ^1 b?");
        EXPECT_EQ(request.explanation.UTF8(), "Your changes are lost if you do not save them.");
        ASSERT_EQ(request.buttons.size(), 3u);
        EXPECT_EQ(request.buttons[0].UTF8(), "Cancel");
        EXPECT_EQ(request.buttons[2].UTF8(), "Don't Save");
        // Positions count from 1 and the vectors from 0. Default item 4 is Save, second in the
        // row, so it is position 2 here and buttons[1] below.
        EXPECT_EQ(request.defaultButton, 2);
        EXPECT_EQ(request.cancelButton, c.expectedCancel) << c.cancelItem;
        EXPECT_EQ(buttons[1].itemNumber, 4);
    }
    // With no text, no default line and no parameters the request is still usable: the texts are
    // empty and the single button is the default.
    const AlertRequest bare = BuildAlertRequest(Parsed("button: OK\n"), 0, {});
    EXPECT_TRUE(bare.message.IsEmpty());
    EXPECT_TRUE(bare.explanation.IsEmpty());
    EXPECT_EQ(bare.defaultButton, 1);
}

// Return chooses the default button: an alert whose default item is one of its texts could not be
// answered from the keyboard.
TEST(Messenger, EveryShippedAlertHasADefaultButton)
{
    for (const int16_t id : {129, 150, 151, 250, 251, 252, 511, 642, 643, 4422, 4429, 4430}) {
        AlertResource alert;
        if (LoadAlertResource(id, alert) != 0)
            continue;  // not every layer's alerts are in this program
        const AlertRequest request = BuildAlertRequest(alert, 0, {});
        EXPECT_GE(request.defaultButton, 1) << "alert " << id;
    }
    // The loop passes over whatever fails to load, so it could end without having looked at
    // anything. The error alert is therefore required to load, and its default has to be the first
    // button.
    AlertResource error;
    ASSERT_EQ(LoadAlertResource(kErrorAlertID, error), 0);
    EXPECT_EQ(BuildAlertRequest(error, 0, {}).defaultButton, 1);
}

TEST(Messenger, DamagedOrMissingAlertResourcesAreErrors)
{
    AlertResource alert;
    // Three kinds of damage share one code: a line without a colon, a default that is no number,
    // and a key the parser does not know. A resource that does not exist has a code of its own.
    EXPECT_EQ(ParseAlertResource("button OK\n", alert), kErrResourceMapDamaged);
    EXPECT_EQ(ParseAlertResource("default: zero\n", alert), kErrResourceMapDamaged);
    EXPECT_EQ(ParseAlertResource("slider: 3\n", alert), kErrResourceMapDamaged);
    EXPECT_EQ(LoadAlertResource(31999, alert), kErrResourceNotFound);
    RecordingAnswerer answerer(1);
    // For the caller a missing alert is an exception and not an answer, and nothing may have
    // reached the answerer by then.
    EXPECT_THROW(UMessenger::PresentAlert(31999, 0), LException);
    EXPECT_TRUE(answerer.fShown.empty());
}

TEST(Messenger, AnAlertNobodyAnswersNeverChoosesAButtonThatCanLoseData)
{
    AlertResource alert = Parsed(kThreeButtons);
    alert.defaultItem = 3;                                          // "Don't Save"
    // The cancel button wins over the default: Don't Save is the default at position 3, yet the
    // answer is 1, Cancel. Without a cancel item the same three buttons give 0, and a lone OK
    // gives 1.
    EXPECT_EQ(SafeSelfAnswer(BuildAlertRequest(alert, 5, {})), 1);  // Cancel
    EXPECT_EQ(SafeSelfAnswer(BuildAlertRequest(alert, 0, {})), 0);  // waits for the user
    EXPECT_EQ(SafeSelfAnswer(BuildAlertRequest(Parsed("button: OK\n"), 0, {})), 1);
}

TEST(Messenger, TheAlertAnswerIsTheItemNumberOfTheChosenButton)
{
    StartThreadLayer();
    // Position 1 goes in and item 3 has to come out, so an answer passed on without translation
    // would be noticed.
    RecordingAnswerer answerer(1);
    UMessenger::ParamText("Disk \"My ^1 disk\" is full", "", "", "");
    EXPECT_EQ(UMessenger::PresentAlert(kErrorAlertID, 0), 3);  // its one button is item 3
    ASSERT_EQ(answerer.fShown.size(), 1u);
    EXPECT_EQ(answerer.fShown[0].message.UTF8(), "Disk \"My ^1 disk\" is full");
}

// An error alert has the stop icon. Its number is shown only for an error without a sentence of its
// own, and never as the four letters some codes are made of.
TEST(Messenger, TheErrorAlertShowsTheMessageAndANumberOnlyWhereItHelps)
{
    StartThreadLayer();
    // A code is told by number only when neither it nor the failure has a sentence: a code with a text
    // of its own, or one that came with the failure's sentence, needs none.
    struct Case {
        int32_t code;
        int16_t alertID;     // with the failure's sentence
        int16_t bareID;      // without one
        const char* number;  // in the explanation of the alert without a sentence, or null for none
    };
    for (const Case& c :
         {Case{-4242, kKnownStartupErrorAlertID, kStartupErrorAlertID, "-4242"},
          Case{-36, kKnownStartupErrorAlertID, kKnownStartupErrorAlertID, nullptr},
          Case{kErrMediumTooSmall, kKnownStartupErrorAlertID, kKnownStartupErrorAlertID, nullptr}}) {
        // A new answerer for each code starts with an empty list, so the indexes 0 and 1 below
        // belong to this code alone.
        RecordingAnswerer answerer(1);
        UMessenger::InstallErrorPresenter();
        const TCFString text("The file \"notes ^1.txt\" could not be read.");
        ErrorAlert(c.code, &text);
        // The quiet cancel shows nothing even with a sentence. Of the three calls two alerts are
        // left: the first with the failure's sentence, the second without one.
        ErrorAlert(kErrQuietCancel, &text);
        ErrorAlert(c.code, nullptr);
        // Removed before the ASSERT below, which would leave the test at once and keep the
        // presenter installed for the tests after it.
        UMessenger::RemoveErrorPresenter();
        ASSERT_EQ(answerer.fShown.size(), 2u) << c.code;
        for (const AlertRequest& shown : answerer.fShown) {
            EXPECT_EQ(shown.alertType, 0) << c.code << ": the stop icon";
            const std::string all = shown.message.UTF8() + " " + shown.explanation.UTF8();
            // Matches four letters between straight or curly single quotes, in the message as well
            // as in the explanation.
            EXPECT_THAT(all, testing::Not(testing::ContainsRegex("'[A-Za-z]{4}'|\u2018[A-Za-z]{4}\u2019")));
        }
        EXPECT_EQ(answerer.fShown[0].alertID, c.alertID) << c.code;
        // Digits are looked for in the explanation alone, because the file name in the message has
        // a 1 of its own.
        EXPECT_THAT(answerer.fShown[0].explanation.UTF8(), testing::Not(testing::ContainsRegex("[0-9]")));
        EXPECT_EQ(answerer.fShown[1].alertID, c.bareID) << c.code;
        if (c.number != nullptr)
            EXPECT_THAT(answerer.fShown[1].explanation.UTF8(), testing::HasSubstr(c.number));
        else
            EXPECT_THAT(answerer.fShown[1].explanation.UTF8(), testing::Not(testing::ContainsRegex("[0-9]")));
        EXPECT_THAT(answerer.fShown[0].message.UTF8(), testing::HasSubstr("\"notes ^1.txt\""));
        EXPECT_FALSE(answerer.fShown[1].message.IsEmpty()) << "the code's own text";
    }
}

TEST(Messenger, StandardAlertButtonsFollowTheirArguments)
{
    RecordingAnswerer answerer(2);
    // A standard alert gives the position back as it is: the answerer's 2 is the caller's 2, with
    // no item numbers in between.
    EXPECT_EQ(UStandardAlerts::StandardAlert(kAlertCautionAlert, "Erase the disc?", "", true, nullptr, false,
                                             0, nullptr),
              2);
    // The buttons come as default, cancel, other, whatever order a resource alert would use. The
    // cancel button is asked for with an empty text and then reads "Cancel".
    EXPECT_EQ(UStandardAlerts::StandardAlertCustomButtons(kAlertNoteAlert, "Quit?", "Copies stop.", "Quit",
                                                          true, "", 1, 2, "Later", 0, 0, nullptr),
              2);
    ASSERT_EQ(answerer.fShown.size(), 2u);
    EXPECT_EQ(answerer.fShown[0].buttons.size(), 2u);
    EXPECT_EQ(answerer.fShown[0].cancelButton, 2);
    EXPECT_EQ(answerer.fShown[1].buttons[0].UTF8(), "Quit");
    EXPECT_EQ(answerer.fShown[1].buttons[1].UTF8(), "Cancel");
    EXPECT_EQ(answerer.fShown[1].buttons[2].UTF8(), "Later");
}

namespace {

// Lets a test run a lambda on a thread of the program's own kind. The tests create it with new,
// start it with Resume on its thread and do not delete it. The lambdas use the test's locals by
// reference, so the last thing each one does is set the value the test waits for.
class FunctionRunner : public LXThread::Runner {
public:
    explicit FunctionRunner(std::function<void()> body)
        : Runner(LXThread::Group::kFreeLevel, nullptr, nullptr), fBody(std::move(body))
    {
    }
    void Run() override { fBody(); }

private:
    std::function<void()> fBody;
};

// The main thread takes its turns until `done` or ten seconds.
bool ServeUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    // A plain join would not do here: a worker's alert is shown by the main thread, so each would
    // wait for the other. Every round gives the other threads a turn and then lets events be
    // handled.
    while (!done() && timer.elapsed() < 10000) {
        LXThread::Yield(nullptr);
        platform::WaitForEvents(5);
    }
    // Asks once more, so that a condition met during the last round counts even though the time
    // has run out.
    return done();
}

}  // namespace

TEST(MessengerThread, AnAlertFromAWorkerIsShownOnTheMainThreadWithTheWorkersTexts)
{
    StartThreadLayer();
    RecordingAnswerer answerer(1);
    // The main thread gets a text of its own so that the check at the end can tell whose text was
    // shown. The worker's text also holds a marker, which has to come through unchanged.
    UMessenger::ParamText("main thread's text", "", "", "");
    // Zero stands for no answer yet; the expected item number is 3, so the two cannot be confused.
    std::atomic<int> answer{0};
    auto* const worker = new FunctionRunner([&] {
        UMessenger::ParamText("worker's ^1 text", "", "", "");
        answer = UMessenger::PresentAlert(kErrorAlertID, 0);
    });
    worker->GetThread()->Resume();
    ASSERT_TRUE(ServeUntil([&] { return answer != 0; }));
    EXPECT_EQ(answer, 3);
    EXPECT_TRUE(answerer.fOnMain);
    ASSERT_EQ(answerer.fShown.size(), 1u);
    EXPECT_EQ(answerer.fShown[0].message.UTF8(), "worker's ^1 text");
}

TEST(MessengerThread, TooLittleRoomIsToldToTheUserAndTheCallerStopsQuietly)
{
    StartThreadLayer();
    RecordingAnswerer answerer(1);
    UMessenger::InstallErrorPresenter();
    const TFSSpec here = TFSSpec::FromPOSIXPath(std::filesystem::temp_directory_path().string());
    // 2 to the power 60 bytes is an exbibyte, far beyond the free space of an ordinary temporary
    // folder, so the check has to fail. The 1 is widened first because shifting a 32-bit int that
    // far is undefined.
    const int64_t needed = int64_t(1) << 60;
    std::atomic<int32_t> code{0};
    auto* const worker = new FunctionRunner([&] {
        // The exception is caught on the worker and its code handed over in the atomic. If nothing
        // were thrown, the code would stay 0 and the wait below would end by its time limit.
        try {
            FileUtilities::CheckVolumeFreeSpace(needed, nullptr, here.GetVolume(), 8127, 1);
        } catch (const LException& failure) {
            code = failure.GetErrorCode();
        }
    });
    worker->GetThread()->Resume();
    // The result is kept rather than asserted on the spot, so that the presenter is removed even
    // when the wait fails.
    const bool ended = ServeUntil([&] { return code != 0; });
    UMessenger::RemoveErrorPresenter();
    ASSERT_TRUE(ended);
    // The user has been told by then, and this code makes ErrorAlert show nothing, so a caller
    // that reports the failure does not bring up a second alert.
    EXPECT_EQ(code, kErrQuietCancel);
    ASSERT_EQ(answerer.fShown.size(), 1u);
    EXPECT_EQ(answerer.fShown[0].kind, AlertRequest::Kind::kMessage);
    // The amount is formatted with the program's own function, so the check follows its choice of
    // units instead of fixing them.
    EXPECT_THAT(answerer.fShown[0].message.UTF8(),
                testing::HasSubstr(BytesToSmartMBString(Int64(needed), true).UTF8()));
}

namespace {

// Chooses the other button at the first key press, as a caller's filter may.
class OtherOnKey : public UStandardAlerts::Filter {
public:
    // Returning true ends the alert with the button put in itemHit; false leaves the event to the
    // dialog, as for everything here but a key press.
    bool FilterEvent(QDialog*, QEvent* event, int16_t* itemHit) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        *itemHit = kAlertStdAlertOtherButton;
        return true;
    }
};

}  // namespace

TEST(Messenger, AStandardAlertsFilterSeesItsKeysFirst)
{
    OtherOnKey filter;
    // Has to be set before the alert, since the call below returns only with an answer. The timer
    // fires inside the alert's own event loop, when the dialog is the active modal widget.
    QTimer::singleShot(0, [] {
        QWidget* const alert = QApplication::activeModalWidget();
        ASSERT_NE(alert, nullptr);
        QTest::keyClick(alert, Qt::Key_Return);
    });
    // Return would choose Quit, the default. Getting the other button instead shows that the
    // filter had the key before the dialog.
    EXPECT_EQ(UStandardAlerts::StandardAlertCustomButtons(kAlertNoteAlert, "Quit?", "", "Quit", true, "", 1,
                                                          2, "Later", 0, 0, &filter),
              kAlertStdAlertOtherButton);
}

TEST(Messenger, ASheetAlertOnAWindowAnswersDefaultOtherOrCancel)
{
    StartThreadLayer();
    QWidget window;
    window.resize(400, 300);
    window.show();
    struct Case {
        Qt::Key key;
        // A sheet answers with the button's role and not its item: 1 for the default, 3 for
        // cancel. Return is the telling case, as Continue is item 4 and still gives 1.
        int16_t answer;
    };
    // Alert 250: Cancel (item 3) and Continue (item 4, the default).
    for (const Case& c : {Case{Qt::Key_Return, 1}, Case{Qt::Key_Escape, 3}}) {
        QTimer::singleShot(50, [&] {
            QWidget* const sheet = QApplication::activeModalWidget();
            ASSERT_NE(sheet, nullptr);
            // The alert has to belong to the window it was asked for, which is what makes it a
            // sheet of that window.
            EXPECT_EQ(sheet->parentWidget(), &window);
            QTest::keyClick(sheet, c.key);
        });
        EXPECT_EQ(UMessenger::PresentSheetAlert(250, 3, &window), c.answer) << c.key;
    }
}

namespace {

// While it answers an alert the main thread takes further turns, as a modal loop does; it notes
// whether another alert came up meanwhile.
class NestingAnswerer : public IAlertAnswerer {
public:
    // Installs itself for its lifetime, just as RecordingAnswerer does, and needs the same order
    // of destruction.
    NestingAnswerer() : fBefore(SetAlertAnswerer(this)) {}
    ~NestingAnswerer() override { SetAlertAnswerer(fBefore); }
    std::optional<int16_t> AnswerAlert(const AlertRequest&) override
    {
        // If another alert were let through during the turns below, this method would be entered
        // again before fUp is lowered, and fMostUp would reach 2.
        ++fUp;
        fMostUp = std::max(fMostUp, fUp);
        // The turns give the other workers the chance to ask for their alerts while this one is
        // still up; without them the test could pass with no overlap ever tried.
        for (int turn = 0; turn < 20; ++turn) {
            LXThread::Yield(nullptr);
            platform::WaitForEvents(2);
        }
        --fUp;
        ++fAnswered;
        return int16_t(1);
    }
    int fUp = 0;
    int fMostUp = 0;
    std::atomic<int> fAnswered{0};

private:
    IAlertAnswerer* fBefore = nullptr;
};

}  // namespace

TEST(MessengerThread, AlertsOfSeveralWorkersComeOneAfterAnother)
{
    StartThreadLayer();
    NestingAnswerer answerer;
    std::atomic<int> done{0};
    for (int i = 0; i < 3; ++i) {
        // The number is captured by value because the loop moves on, and may have ended, before
        // the worker reads it. The rest is shared by reference and outlives the wait.
        auto* const worker = new FunctionRunner([&, i] {
            // One worker posts a message and two present an alert, so both kinds have to wait for
            // each other.
            if (i == 0)
                UMessenger::PostText("A message");
            else
                UMessenger::PresentAlert(kErrorAlertID, 0, {TCFString("Alert"), TCFString("1")});
            ++done;
        });
        worker->GetThread()->Resume();
    }
    // A worker counts itself done after its call has returned, so by then all three alerts have
    // been answered.
    ASSERT_TRUE(ServeUntil([&] { return done == 3; }));
    EXPECT_EQ(answerer.fAnswered, 3);
    EXPECT_EQ(answerer.fMostUp, 1);
}

namespace {

// A small volume of its own name, where the system lets this test mount one.
class NamedVolume {
public:
    // fPoint is built from fFolder, which therefore has to be declared before it.
    explicit NamedVolume(const std::string& name) : fPoint(fFolder / name)
    {
        std::filesystem::create_directory(fPoint);
        // Mounting usually takes rights that a test run may not have. A failure is no error here:
        // Mounted() stays false, and the test leaves out what needs the volume. The path is quoted
        // because the name may hold spaces.
        fMounted =
            Shell("mount -t tmpfs -o size=1m quilvar-test " + Quoted(fPoint.string()) + " 2>&1").status == 0;
    }
    // Unmounts in the destructor's body, which runs before the members are destroyed, so fFolder
    // is no longer holding a mounted volume when it goes.
    ~NamedVolume()
    {
        if (fMounted)
            Shell("umount " + Quoted(fPoint.string()));
    }
    bool Mounted() const { return fMounted; }
    const std::filesystem::path& Point() const { return fPoint; }

private:
    TempFolder fFolder;
    std::filesystem::path fPoint;
    bool fMounted = false;
};

}  // namespace

TEST(Messenger, ANameHoldingMarkersStaysItselfInEveryAlertPath)
{
    StartThreadLayer();
    RecordingAnswerer answerer(1);
    UMessenger::InstallErrorPresenter();
    // Two markers inside a name. Where "closing" is the second text, a repeated substitution would
    // turn it into "Report closing and", which the loop below looks for.
    const std::string name = "Report ^1 and ^2";
    QWidget window;
    window.show();
    const NamedVolume volume(name);
    struct Case {
        const char* path;
        std::function<void()> request;
    };
    // The order matters: the checks after the loop find the message at index 0 and the free space
    // alert at index 5.
    const std::vector<Case> cases = {
        {"message",
         [&] {
             // The name fills ^1 and the sizes ^2 and ^3, so a second pass over the message would
             // put the name and a size into the name itself.
             UMessenger::PostMessage(8127, 1, {TCFString(), TCFString(name), "5 MB", "1 MB"});
         }},
        {"alert",
         [&] {
             UMessenger::ParamText(TCFString(name), "closing", "", "");
             UMessenger::PresentAlert(151, 3);
         }},
        {"stop alert",
         [&] {
             UMessenger::ParamText(TCFString(name), "quitting", "", "");
             UMessenger::PresentStopAlert(151, 3);
         }},
        {"sheet",
         [&] {
             UMessenger::ParamText(TCFString(name), "closing", "", "");
             UMessenger::PresentSheetAlert(151, 3, &window);
         }},
        {"error alert",
         [&] {
             const TCFString text("The file \"" + name + "\" could not be read.");
             ErrorAlert(-36, &text);
         }},
        {"free space",
         [&] {
             if (!volume.Mounted())
                 return;
             const TFSSpec spec = TFSSpec::FromPOSIXPath(volume.Point().string());
             // Asks for 1 GiB on a volume of 1 MB, so the check has to fail. The exception is
             // expected here, which lets the loop go on to the alert it showed.
             EXPECT_THROW(
                 FileUtilities::CheckVolumeFreeSpace(int64_t(1) << 30, nullptr, spec.GetVolume(), 8127, 1),
                 LException);
         }},
        {"unresolvable alias",
         [&] { UAliases::ReportUnresolvableAlias(TFSSpec::FromPOSIXPath("/tmp/" + name)); }},
    };
    for (const Case& test : cases) {
        const size_t before = answerer.fShown.size();
        test.request();
        if (std::string(test.path) == "free space" && !volume.Mounted())
            continue;  // this system lets no test mount a volume
        // Each path has to show exactly one alert, which also keeps the indexes used after the
        // loop right.
        ASSERT_EQ(answerer.fShown.size(), before + 1) << test.path;
        const std::string shown = answerer.fShown.back().message.UTF8();
        EXPECT_THAT(shown, testing::HasSubstr(name)) << test.path;
        EXPECT_THAT(shown, testing::Not(testing::HasSubstr("Report closing"))) << test.path;
    }
    UMessenger::RemoveErrorPresenter();
    EXPECT_THAT(answerer.fShown[0].message.UTF8(), testing::HasSubstr("needs 5 MB, but only 1 MB"));
    // Without the volume no free space alert was shown, and index 5 would be the alias alert
    // instead.
    if (volume.Mounted()) {
        EXPECT_THAT(answerer.fShown[5].message.UTF8(),
                    testing::HasSubstr("\"" + name + "\": the operation needs"));
    }
}

TEST(Messenger, ALetterChoosesAButtonAloneInAlertsAndWithCtrlInStandardAlerts)
{
    StartThreadLayer();
    struct Case {
        bool standard;
        Qt::KeyboardModifiers modifiers;
        Qt::Key letter;
        int16_t answer;  // after the letter, Escape ends an alert that the letter left up
    };
    // In the standard alert a bare L does nothing, so Escape gives Cancel, while Ctrl+L chooses
    // Later, the other button. In alert 151 a bare D chooses Don't Save, item 2. A bare S and
    // Ctrl+D leave that alert up, so Escape ends it with item 3.
    for (const Case& test :
         {Case{true, Qt::NoModifier, Qt::Key_L, kAlertStdAlertCancelButton},
          Case{true, Qt::ControlModifier, Qt::Key_L, kAlertStdAlertOtherButton},
          Case{true, Qt::ControlModifier, Qt::Key_C, kAlertStdAlertCancelButton},
          Case{false, Qt::NoModifier, Qt::Key_D, 2}, Case{false, Qt::NoModifier, Qt::Key_S, 3},
          Case{false, Qt::ControlModifier, Qt::Key_D, 3}}) {
        QTimer::singleShot(0, [&] {
            QWidget* const alert = QApplication::activeModalWidget();
            ASSERT_NE(alert, nullptr);
            QTest::keyClick(alert, test.letter, test.modifiers);
            // Sent only if the same alert is still up. A letter that chose a button has closed it
            // already, and an alert left open would keep the call below from returning.
            if (QApplication::activeModalWidget() == alert)
                QTest::keyClick(alert, Qt::Key_Escape);
        });
        // Alert 151: Save (item 1, the default), Don't Save (2) and Cancel (3, the cancel item).
        const int16_t answer =
            test.standard ? UStandardAlerts::StandardAlertCustomButtons(
                                kAlertNoteAlert, "Quit?", "", "Quit", true, "", 1, 2, "Later", 0, 0, nullptr)
                          : UMessenger::PresentAlert(151, 3, {TCFString("Notes"), "closing", "", ""});
        EXPECT_EQ(answer, test.answer) << test.standard << " " << test.letter;
    }
}

TEST(Messenger, WhileALogIsKeptAlertsAnswerThemselves)
{
    StartThreadLayer();
    // Collects the log in one string with a bar for each line end, so that text and line breaks
    // can be compared together.
    struct Sink : ILogSink {
        void Write(const std::string& text) override { written += text; }
        void EndLine() override { written += "|"; }
        std::string written;
    } sink;
    EXPECT_FALSE(ULog::IsLogging());
    // A Pascal string, whose first byte, 5, is its length. The letter after \x05 must not be a
    // hexadecimal digit, or it would be read as part of the escape. No sink is set yet, so "start"
    // must not turn up in the log.
    ULog::LogString(reinterpret_cast<const unsigned char*>("\x05start"), false);
    // Answers both messages at once, so no dialog comes up; whether alerts would answer themselves
    // is read from the timeout.
    RecordingAnswerer answerer(1);
    UMessenger::PostMessage(8127, 1, {});
    // Zero while no log is kept, and some other value once a sink is set.
    EXPECT_EQ(CMessenger::AlertTimeout(), 0u);
    // SetSink hands back the sink it replaces: none here, and this one when it is taken out below.
    EXPECT_EQ(ULog::SetSink(&sink), nullptr);
    ULog::LogString(reinterpret_cast<const unsigned char*>("\x05write"), false);
    ULog::LogBlank();
    ULog::FlushLine();
    UMessenger::PostMessage(8127, 1, {});
    EXPECT_NE(CMessenger::AlertTimeout(), 0u);
    EXPECT_EQ(ULog::SetSink(nullptr), &sink);
    // "write", the space from LogBlank and the end of line from FlushLine. The message posted
    // while the sink was set adds nothing.
    EXPECT_EQ(sink.written, "write |");
}

// What the media libraries say of a damaged file goes to the log, marked as theirs, a line at a time.
TEST(Messenger, TheLogTakesTheMediaLibrariesMessages)
{
    struct Sink : ILogSink {
        void Write(const std::string& text) override { written += text; }
        void EndLine() override { written += "|"; }
        std::string written;
    } sink;
    TempFolder folder;
    const std::filesystem::path movie = MakeDamagedSoundMovie(folder.Path());
    ULog::SetSink(&sink);
    std::unique_ptr<platform::media::MovieSound> sound;
    // Opening has to succeed in spite of the damage; the messages are collected while the sound is
    // read.
    ASSERT_EQ(platform::media::MovieSound::Open(movie.string(), sound), 0);
    std::vector<int16_t> block(4096 * 2);
    // Reads on until nothing more comes, moving by what was delivered, which may be less than the
    // 4096 asked for. The buffer has room for two samples for each of them.
    for (int64_t at = 0, got = 0; (got = sound->Read(at, block.data(), 4096)) > 0;)
        at += got;
    // The sink is a local of this test, so it has to be taken out before the test ends.
    ULog::SetSink(nullptr);
    // The pattern has to cover the whole log: one or more lines such as "media: [aac @ 0x5f] some
    // text|". As the text may hold no bar, two messages run together without the mark would not
    // match.
    EXPECT_THAT(sink.written, testing::MatchesRegex("(media: \\[[a-z0-9_,]+ @ 0x[0-9a-f]+\\] [^|]+\\|)+"));
}

TEST(Messenger, BringingTheProgramForwardKeepsTheWindowInFront)
{
    QWidget first;
    QWidget second;
    first.show();
    second.show();
    // The window shown last is made the active one, so raising the program by way of its first
    // window would change the outcome.
    QApplication::setActiveWindow(&second);
    ASSERT_EQ(QApplication::activeWindow(), &second);
    CMessenger messenger(0, 0);
    messenger.BringToFront();
    // Lets waiting events be handled first, so that a change of the active window still on its way
    // would be seen.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &second);
}

// Failures show the error icon and notices the notice's; a failure whose code has no words keeps its
// number out of the sentence, in the words under it, where a request for help can quote it.
TEST(Messenger, FailuresShowTheErrorIconAndTheirNumberUnderTheSentence)
{
    StartThreadLayer();
    struct Case {
        const char* what;
        std::function<void()> post;
        int16_t icon;
        // The code as text. It is expected in parentheses, so that "(-5)" cannot be found in
        // "(-50)".
        const char* number;  // under the sentence, or null for no explanation
    };
    const Case cases[] = {
        {"a failed copy", [] { UMessenger::PostError(8124, 98, AlertParams(), -4242); }, kAlertStopAlert,
         "-4242"},
        {"an unread free space", [] { UMessenger::PostError(8124, 171, AlertParams(), -5); }, kAlertStopAlert,
         "-5"},
        {"an unsaved image", [] { UMessenger::PostError(8170, 36, AlertParams(), -39); }, kAlertStopAlert,
         "-39"},
        {"a refusal of its own words",
         [] { UMessenger::PostErrorText(TCFString("That cannot be written.")); }, kAlertStopAlert, nullptr},
        {"a notice", [] { UMessenger::PostText(TCFString("The copy is finished.")); }, kAlertNoteAlert,
         nullptr},
        {"a notice of a list",
         [] { UMessenger::PostMessage(8170, 35, AlertParams{TCFString("Holiday.iso")}); }, kAlertNoteAlert,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so the single request it holds is the one this case posted.
        RecordingAnswerer answerer(1);
        c.post();
        ASSERT_EQ(answerer.fShown.size(), 1u);
        const AlertRequest& shown = answerer.fShown[0];
        EXPECT_EQ(shown.alertType, c.icon);
        EXPECT_FALSE(shown.message.IsEmpty());
        // No digit may stand in the sentence, so the cases' own texts, such as the file name, have
        // none either.
        EXPECT_THAT(shown.message.UTF8(), testing::Not(testing::ContainsRegex("[0-9]|error")));
        if (c.number != nullptr)
            EXPECT_THAT(shown.explanation.UTF8(), testing::HasSubstr(std::string("(") + c.number + ")"));
        else
            EXPECT_TRUE(shown.explanation.IsEmpty()) << shown.explanation.UTF8();
    }
}

// On screen the number stands in the explanation's own line under the bold sentence. With
// MESSENGER_SHOTS set to a folder the alert is left there as a picture.
TEST(Messenger, AFailuresNumberIsShownUnderItsSentence)
{
    StartThreadLayer();
    QString message;
    QString explanation;
    bool seen = false;
    // Repeats every 10 ms because the moment when the alert becomes visible is not known. No
    // answerer is installed, so PostError brings up the real dialog and returns once the button
    // has been clicked.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget* const alert = QApplication::activeModalWidget();
        // Passes over anything but a visible alert, and does nothing more once one has been
        // handled, so the texts are read and the button clicked a single time.
        if (alert == nullptr || alert->objectName() != QLatin1String("alert") || !alert->isVisible() || seen)
            return;
        seen = true;
        if (auto* const label = alert->findChild<QLabel*>("message"))
            message = label->text();
        if (auto* const label = alert->findChild<QLabel*>("explanation"))
            explanation = label->text();
        const QString shots = qEnvironmentVariable("MESSENGER_SHOTS");
        if (!shots.isEmpty())
            alert->grab().save(shots + QStringLiteral("/failure-alert.png"));
        if (auto* const ok = alert->findChild<QPushButton*>("button1"))
            ok->click();
    });
    look.start(10);
    UMessenger::PostError(8124, 98, AlertParams(), -4242);
    look.stop();
    ASSERT_TRUE(seen);
    // The string is fetched by the same two numbers that PostError was given, so the sentence has
    // to appear just as it is stored, with nothing added.
    EXPECT_EQ(message.toStdString(), TCFString(8124, 98).UTF8());
    EXPECT_THAT(explanation.toStdString(), testing::HasSubstr("(-4242)"));
}
