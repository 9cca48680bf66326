/*
 * Drives the Qt versions of the UI helpers through real widgets, the event queue, environment
 * variables and the mount table. Most cases are self-contained: they build a widget or menu, call
 * one static helper and look at the widget afterwards. The helpers for the busy cursor, waiting
 * cancel keys, held keys and eject presses keep state between calls, so those cases check a
 * starting state or catch up with it first. Sinks and answerers are installed as process-wide
 * pointers, and each is put back before the local object behind it is gone.
 */
#include "core/LException.h"
#include "core/threads/EventRecord.h"
#include "core/ui/UCarbon.h"
#include "platform/Errors.h"
#include "platform/windowing/Answering.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QWidget>
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>

TEST(Carbon, TheSystemVersionIsTheKernelRelease)
{
    // The expected value puts the major number above a four-bit minor, and the shift drops the
    // lowest four bits of the result from the comparison. Kernel 6.8 gives (6 << 4) | 8 = 104. A
    // minor above 15 saturates, so 6.17 compares as 6.15 and does not spill into the major.
    unsigned major = 0;
    unsigned minor = 0;
    // Both numbers must be read before going on, or zeros would be compared. Text after the second
    // number, such as a distribution suffix, is ignored by sscanf.
    ASSERT_EQ(std::sscanf(ShellOutput("uname -r").c_str(), "%u.%u", &major, &minor), 2);
    EXPECT_EQ(UCarbon::GetSystemVersion() >> 4, int32_t((std::min(major, 255u) << 4) | std::min(minor, 15u)));
}

TEST(Carbon, ShakingMovesTheWindowBackToWhereItWas)
{
    struct Case {
        bool vertical;
        bool horizontal;
        size_t moves;
    };
    for (const Case& c :
         {Case{true, false, 8}, Case{false, true, 8}, Case{true, true, 20}, Case{false, false, 0}}) {
        const auto moves = UCarbon::ShakeMoves(c.vertical, c.horizontal);
        EXPECT_EQ(moves.size(), c.moves);
        // A move is an offset from the last position, vertical first and horizontal second. The
        // window ends where it began only if both sums are zero, whatever the path between.
        int dv = 0;
        int dh = 0;
        for (const auto& move : moves) {
            dv += move[0];
            dh += move[1];
            // An axis that was not asked for must stay at zero in every single move, not merely
            // cancel out in the sum.
            EXPECT_TRUE(c.vertical || move[0] == 0);
            EXPECT_TRUE(c.horizontal || move[1] == 0);
        }
        EXPECT_EQ(dv, 0);
        EXPECT_EQ(dh, 0);
    }
    // The window is never shown; position can be set and read on a hidden widget, so no window
    // manager can shift it during the check.
    QWidget window;
    window.move(100, 120);
    const QPoint before = window.pos();
    UCarbon::ShakeWindow(&window, true, true);
    EXPECT_EQ(window.pos(), before);
}

TEST(Carbon, MenusGrowAndShrinkToACount)
{
    QMenu menu;
    menu.addAction("One");
    UCarbon::AdjustMacMenuItemCount(&menu, 3);
    // The size is asserted, not just expected, because the next lines index into the list.
    ASSERT_EQ(menu.actions().size(), 3);
    // Items added to reach the count carry a single space as their text until someone names them.
    EXPECT_EQ(menu.actions()[2]->text(), " ");
    // Item numbers start at 1 here, while the action list starts at 0: item 2 is actions()[1].
    UCarbon::SetMenuItemVisible(&menu, 2, false);
    EXPECT_FALSE(menu.actions()[1]->isVisible());
    // Shrinking takes items from the end, so the first one keeps its text.
    UCarbon::AdjustMacMenuItemCount(&menu, 1);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), "One");
}

TEST(Carbon, TheBusyCursorSpinsUntilStopped)
{
    // Spinning is one state for the whole program, asked through static calls, so an earlier case
    // that left it running would fail here.
    EXPECT_FALSE(CACurs::IsSpinning());
    gACurs.StartSpinning(0);
    EXPECT_TRUE(CACurs::IsSpinning());
    // Gives anything the start has queued a chance to run before the stop.
    QApplication::processEvents();
    CACurs::StopSpinning();
    EXPECT_FALSE(CACurs::IsSpinning());
    // Null means that Qt's stack of override cursors is empty. One push left unmatched would keep
    // the busy cursor on every window of the program.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(Carbon, AMissingPictureIsAnErrorOnlyWhenAskedFor)
{
    StPICTResource picture;
    // With all flags false, a missing picture is an ordinary answer: false is returned, nothing is
    // thrown and the width reads 0.
    EXPECT_FALSE(picture.LoadPicture(31999, false, false, false));
    EXPECT_EQ(StPICTResource::PictureWidth(picture), 0);
    // A try block instead of EXPECT_THROW, because the error code inside the exception is checked
    // as well. If the constructor returns, ADD_FAILURE reports it.
    try {
        StPICTResource missing(31999, true);
        ADD_FAILURE() << "a missing picture loaded";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), kErrResourceNotFound);
    }
}

TEST(Carbon, LauncherProgressGoesToTheInstalledSink)
{
    struct Sink : ILauncherProgress {
        void SetLauncherProgress(double progress, bool visible) override
        {
            calls.emplace_back(progress, visible);
        }
        int32_t SetLauncherMenuText(const TCFString&) override { return 0; }
        std::vector<std::pair<double, bool>> calls;
    } sink;
    ILauncherProgress* const before = SetLauncherProgressSink(&sink);
    {
        // The inner scope ends the bar's life before the calls are compared. Its destructor sends
        // the last pair, {0.0, false}, which hides the progress.
        DockProgressBar bar("progress");
        bar.Create(0.25);
        // A value above the range is clamped: 1.5 reaches the sink as 1.0.
        bar.Update(1.5);
    }
    // The sink is a local object, so the old pointer must be back before it goes out of scope.
    SetLauncherProgressSink(before);
    EXPECT_EQ(sink.calls, (std::vector<std::pair<double, bool>>{{0.25, true}, {1.0, true}, {0.0, false}}));
}

TEST(Carbon, ACancelKeyWaitingInTheQueueIsFoundOnce)
{
    QWidget window;
    EXPECT_FALSE(UEvents::AbortInQueue());
    // Either key counts as cancel: Escape alone, or a period with Control held.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Escape, Qt::NoModifier}, std::pair{Qt::Key_Period, Qt::ControlModifier}}) {
        // postEvent takes ownership of the event, so it must come from the heap and is not deleted
        // here.
        QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, key, modifiers));
        EXPECT_TRUE(UEvents::AbortInQueue()) << key;
        // The first call took the key out of the queue, so a second one finds nothing.
        EXPECT_FALSE(UEvents::AbortInQueue()) << key;
    }
    // A period without Control is plain typing. If it is still posted at the end, Qt drops it when
    // the window is destroyed.
    QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Period, Qt::NoModifier));
    EXPECT_FALSE(UEvents::AbortInQueue());
}

TEST(Carbon, AKeptCancelCountsOnceForTheNextAbortAndKeysAreFollowedWhileDown)
{
    QWidget window;
    EXPECT_FALSE(UEvents::AbortInQueueNoFlush());
    QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    // The no-flush form reports the cancel and keeps it, so asking twice gives true twice. The
    // ordinary form then uses it up: true once, false after that.
    EXPECT_TRUE(UEvents::AbortInQueueNoFlush());
    EXPECT_TRUE(UEvents::AbortInQueueNoFlush());
    EXPECT_TRUE(UEvents::AbortInQueue());
    EXPECT_FALSE(UEvents::AbortInQueue());

    // KeyIsDown takes key codes of its own, not Qt's key values. Code 0 is a real key, A, so zero
    // cannot serve as "no key".
    struct Case {
        Qt::Key key;
        int16_t code;
    };
    for (const Case& test : {Case{Qt::Key_Period, 47}, Case{Qt::Key_Space, 49}, Case{Qt::Key_A, 0}}) {
        // sendEvent delivers at once and does not take ownership, so these events can live on the
        // stack.
        QKeyEvent press(QEvent::KeyPress, test.key, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &press);
        EXPECT_TRUE(UEvents::KeyIsDown(test.code)) << test.code;
        QKeyEvent release(QEvent::KeyRelease, test.key, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &release);
        EXPECT_FALSE(UEvents::KeyIsDown(test.code)) << test.code;
    }
    // Codes outside the known range, negative or too large, answer false.
    EXPECT_FALSE(UEvents::KeyIsDown(-1));
    EXPECT_FALSE(UEvents::KeyIsDown(200));
}

TEST(Carbon, TheEjectKeyIsCountedFromTheFirstCall)
{
    QWidget window;
    int32_t count = 0;
    // The answer is dropped: this call only brings count up to the present, whatever was counted
    // before. From here on, true means a press since the last call with this count.
    UEjectKey::WasEjectKeyPressed(count);
    EXPECT_FALSE(UEjectKey::WasEjectKeyPressed(count));
    for (int i = 0; i < 2; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Eject, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &press);
    }
    // Two presses between calls give a single true, since count catches up with both at once.
    EXPECT_TRUE(UEjectKey::WasEjectKeyPressed(count));
    EXPECT_FALSE(UEjectKey::WasEjectKeyPressed(count));
}

TEST(Carbon, ResourcesAreFoundInTheirFoldersAndNamesNeverLeaveThem)
{
    const TempFolder folder;
    std::filesystem::create_directories(folder / "share/quilvar/Images");
    WriteText(folder / "share/quilvar/Images/logo.png", "png");
    WriteText(folder / "share/quilvar/manual.html", "html");
    WriteText(folder / "share/secret.txt", "no");
    const char* const before = getenv("XDG_DATA_DIRS");
    // Copied before setenv, which may invalidate the pointer from getenv. Afterwards that pointer
    // only tells whether the variable was set at all.
    const std::string kept = before ? before : "";
    setenv("XDG_DATA_DIRS", (folder / "share").c_str(), 1);
    struct Case {
        const char* name;
        const char* subfolder;
        const char* found;  // null: -43
    };
    // A bare name is not searched for in subfolders, so logo.png alone fails. The secret file does
    // exist one level up, so those failures come from refusing the name. Any ".." is refused, even
    // in Images/../manual.html, which would end inside the folder.
    for (const Case& test :
         {Case{"Images/logo.png", "", "Images/logo.png"}, Case{"logo.png", "Images", "Images/logo.png"},
          Case{"manual.html", "", "manual.html"}, Case{"logo.png", "", nullptr},
          Case{"../secret.txt", "", nullptr}, Case{"secret.txt", "..", nullptr},
          Case{"Images/../manual.html", "", nullptr}, Case{"", "", nullptr}}) {
        std::string path;
        const int32_t result = UCarbon::GetResourcePath(test.name, test.subfolder, path);
        if (test.found) {
            EXPECT_EQ(result, 0) << test.name;
            EXPECT_EQ(path, (folder / "share/quilvar" / test.found).string()) << test.name;
        } else {
            EXPECT_EQ(result, kErrFileNotFound) << test.name;
            EXPECT_TRUE(path.empty()) << test.name;
        }
    }
    TFSSpec spec;
    EXPECT_EQ(UCarbon::GetResourceSpec("manual.html", "", spec), 0);
    EXPECT_EQ(spec.GetPOSIXPath(), (folder / "share/quilvar/manual.html").string());
    // Unset and empty are different states of the variable, so an unset one is removed again
    // rather than set to an empty text.
    if (before)
        setenv("XDG_DATA_DIRS", kept.c_str(), 1);
    else
        unsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(UCarbon::RevealFileInFinder(TFSSpec::FromPOSIXPath((folder / "gone").string())),
              kErrFileNotFound);
}

TEST(Carbon, ARenderedWindowIsDrawnBeforeTheCallReturns)
{
    struct Counting : QWidget {
        void paintEvent(QPaintEvent*) override { ++paints; }
        int paints = 0;
    } window;
    window.resize(50, 50);
    window.show();
    // Lets the paints caused by showing the window happen now, so that they fall into the count
    // taken next.
    QCoreApplication::processEvents();
    const int before = window.paints;
    UCarbon::RenderRootView(&window);
    // No events are processed between the call and this check, so the count can grow only if the
    // painting was done inside the call.
    EXPECT_GT(window.paints, before);
    // A null window is accepted; returning at all is the check.
    UCarbon::RenderRootView(nullptr);
}

TEST(Carbon, AVolumeThatStaysMountedIsNotReportedAsPutAway)
{
    EXPECT_EQ(UCarbon::AskFinderToPutAwayVol(0), kErrNoSuchVolume);
    const TempFolder folder;
    // The space and the ^1 in the name test that the path survives as one piece; every shell
    // command here has to quote it.
    const std::string point = (folder / "Disc ^1").string();
    std::filesystem::create_directory(point);
    if (Shell("mount -t tmpfs -o size=1m quilvar-test " + Quoted(point) + " 2>&1").status != 0)
        GTEST_SKIP() << "this system lets no test mount a volume";
    // The desktop knows nothing of this mount and leaves it be.
    const int32_t result = UCarbon::AskFinderToPutAwayVol(TFSSpec::FromPOSIXPath(point).GetVolume());
    // Looked up before the unmount below, which would otherwise make every volume look put away.
    const bool mounted = Shell("mountpoint -q " + Quoted(point)).status == 0;
    // Needed so that the temporary folder can be removed. If the volume is already gone this
    // fails, and its status is ignored.
    Shell("umount " + Quoted(point));
    // Either outcome passes as long as the report is true: success exactly when the mount is gone.
    EXPECT_EQ(result == kNoErr, !mounted);
}

TEST(Carbon, TheCreditsScrollAfterAPauseComeBackFromBelowAndEndOnAKey)
{
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 3);
    bar.setValue(2);
    CSecretScroller scroller(&bar, 0xFFFFFFF0u);
    struct Step {
        uint32_t now;
        bool optionDown;
        int value;
    };
    // The start time lies just below the 32-bit limit. One tick early nothing moves; at the start
    // time the option key holds the text at 2, and without it the bar goes to 3, its maximum. The
    // next step comes back to 0. Time 5 is 20 ticks later, past the wrap, and must still count as
    // later although the number is smaller.
    for (const Step& step : {Step{0xFFFFFFEFu, false, 2}, Step{0xFFFFFFF0u, true, 2},
                             Step{0xFFFFFFF0u, false, 3}, Step{0xFFFFFFF1u, false, 0}, Step{5, false, 1}}) {
        scroller.SpendTime(step.now, step.optionDown);
        EXPECT_EQ(bar.value(), step.value) << step.now;
    }

    // Stands in for the user in a modal dialog: it reads the text, then presses a key. The
    // constructor keeps the former answerer and the destructor puts it back.
    struct Reader : IModalAnswerer {
        Reader() : before(SetModalAnswerer(this)) {}
        ~Reader() override { SetModalAnswerer(before); }
        void Answer(QWidget& window, const ModalRequest&) override
        {
            text = window.findChild<QTextBrowser*>()->toPlainText().toStdString();
            // The key ends the box and lets ShowSecretAboutBox return, so the text has to be read
            // first.
            QTest::keyClick(&window, Qt::Key_Q);
        }
        IModalAnswerer* before = nullptr;
        std::string text;
    } reader;
    ShowSecretAboutBox();
    EXPECT_THAT(reader.text, testing::HasSubstr("Quilvar"));
}

TEST(Carbon, AnInputEventBecomesANullRecordWithItsTimePlaceAndModifiers)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(300, 40000), Qt::NoButton, Qt::LeftButton,
                     Qt::ShiftModifier);
    move.setTimestamp(2510);  // milliseconds
    EventRecord record;
    // Filled with something else first, to show that the call resets it to 0.
    record.message = 7;
    const uint16_t modifiers = UCarbon::MakeOldEventRecord(move, record);
    EXPECT_EQ(record.what, kNullEvent);
    EXPECT_EQ(record.message, 0u);
    // 2510 ms at 60 ticks a second is 150.6, rounded to the nearest tick and not cut off.
    EXPECT_EQ(record.when, 151u);  // 150.6 ticks
    // The point holds the vertical value first. It comes from the global position, not the local
    // (5, 5), and 40000 does not fit in 16 bits, so it is clamped to 32767 instead of turning
    // negative.
    EXPECT_EQ(record.where, (Point{INT16_MAX, 300}));
    EXPECT_EQ(modifiers, record.modifiers);
    EXPECT_TRUE(modifiers & 0x200);  // shift
}
