/*
 * Runs a live application object through menu choices, key events, the quit path and the event
 * loop, and checks which commands, keys and closings result. The fixture builds and initialises a
 * TestApp for each test and deletes it afterwards; directors and documents created in between note
 * what reaches them. gBartender, gDesktop, gClipboard, gApplication and gSleepTime are shared with
 * the code under test, so the tests act through them as well as through fApp. A director must
 * become the gopher and enable a command in UpdateMenus before a menu or shortcut sends it that
 * command. Tests that call Run end the loop by sending cmdQuit from an idle chore.
 */
#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/CDesktop.h"
#include "framework/app/CDirector.h"
#include "framework/app/CDocument.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CClipboard.h"
#include "framework/views/CWindow.h"

#include "core/ui/UMessenger.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// An application whose new-document command and failures can be watched.
class TestApp : public CApplication {
public:
    // Counts the call and makes no document, so a start-up can be checked without one being left
    // to close.
    void CreateDocument() override { ++fCreated; }
    int fCreated = 0;
};

// A director that records commands and enables the ones it is told, and may refuse to close.
class TestDirector : public CDirector {
public:
    // The flag is optional. When given, it must outlive the director, because the destructor
    // writes through it.
    explicit TestDirector(CDirectorOwner* owner, bool* destroyed = nullptr)
        : CDirector(owner), fDestroyed(destroyed)
    {
    }
    ~TestDirector() override
    {
        if (fDestroyed)
            *fDestroyed = true;
    }
    void DoCommand(int32_t command) override
    {
        // Fails before the command is recorded, so fSeen holds only the commands that got through.
        if (command == fThrowOn)
            Failure(-43, 0);
        fSeen.push_back(command);
        CDirector::DoCommand(command);
    }
    void UpdateMenus() override
    {
        // The base class goes first, so that the enables of this director have the last word. The
        // list is read at each update, so a test may change fEnables at any time and the next
        // update follows it.
        CDirector::UpdateMenus();
        for (int32_t command : fEnables)
            gBartender->EnableCmd(command);
    }
    // A refusal returns before the base class does anything, which leaves the director whole and
    // able to close on a later try.
    bool Close(bool quitting) override { return fRefuses ? false : CDirector::Close(quitting); }
    // Nothing is passed on to the base class, so the length of fRepeats is the number of repeats
    // delivered here.
    void DoAutoKey(char character, uint8_t, const EventRecord&) override { fRepeats.push_back(character); }

    std::vector<int32_t> fSeen;
    std::vector<char> fRepeats;
    std::vector<int32_t> fEnables;
    int32_t fThrowOn = 0;
    bool fRefuses = false;
    bool* fDestroyed = nullptr;
};

// A document whose saves are counted and can be made to fail, and which reports its own deletion.
// The flag is required here: the destructor writes through it without a test for null, so it must
// outlive the document.
class TestDocument : public CDocument {
public:
    explicit TestDocument(bool* destroyed) : CDocument(false), fDestroyed(destroyed) {}
    ~TestDocument() override { *fDestroyed = true; }
    void NewFile() override {}
    void OpenFile(const TFSSpec&) override {}
    bool DoSave() override
    {
        // Counted before the outcome is known, so a failed try counts too. Only a save that works
        // clears the changed mark; a false result makes Close give up and leave the document open.
        ++fSaves;
        if (fSaveWorks)
            SetChanged(false);
        return fSaveWorks;
    }
    int fSaves = 0;
    bool fSaveWorks = true;
    bool* fDestroyed = nullptr;
};

// Answers every alert with the button of one title (the first button when none has it) and keeps
// what was asked.
class Answerer : public IAlertAnswerer {
public:
    // Takes the place of the current answerer and remembers it for the destructor to put back.
    // Nested answerers must therefore go in the reverse order of their making, as locals do.
    explicit Answerer(QString title) : fTitle(std::move(title)) { fPrevious = SetAlertAnswerer(this); }
    ~Answerer() override { SetAlertAnswerer(fPrevious); }
    std::optional<int16_t> AnswerAlert(const AlertRequest& request) override
    {
        // Kept before it is answered, so fRequests counts alerts whether or not the title matched.
        // Buttons are numbered from 1: a title found at index 2 gives the answer 3.
        fRequests.push_back(request);
        for (size_t n = 0; n < request.buttons.size(); ++n)
            if (request.buttons[n].Ref() == fTitle)
                return int16_t(n + 1);
        return int16_t(1);
    }
    QString fTitle;
    std::vector<AlertRequest> fRequests;
    IAlertAnswerer* fPrevious = nullptr;
};

class Application : public testing::Test {
protected:
    void SetUp() override
    {
        fApp = new TestApp;
        fApp->InitializeApp();
    }
    // Deletes whatever fApp points to by then, so a test may put another application in its place.
    void TearDown() override { delete fApp; }
    TestApp* fApp = nullptr;
    bool fGone = false;  // outlives the documents that the application deletes at the end
};

}  // namespace

TEST_F(Application, MenuCommandIsSentOnlyWhenTheChainEnablesIt)
{
    auto* director = new TestDirector(fApp);
    ASSERT_TRUE(director->BecomeGopher(true));
    int16_t menu = 0;
    int16_t item = 0;
    ASSERT_TRUE(gBartender->FindMenuItem(cmdSave, &menu, &item));
    // No update is asked for here. The same choice fails with nothing enabled and works once
    // fEnables is filled, which shows that ChooseItem brings the enabling up to date itself.
    EXPECT_FALSE(gBartender->ChooseItem(menu, item));
    EXPECT_TRUE(director->fSeen.empty());
    director->fEnables = {cmdSave};
    EXPECT_TRUE(gBartender->ChooseItem(menu, item));
    EXPECT_EQ(director->fSeen, std::vector<int32_t>{cmdSave});
}

TEST_F(Application, ShortcutReachesTheCommandOnlyWhenEnabled)
{
    auto* director = new TestDirector(fApp);
    ASSERT_TRUE(director->BecomeGopher(true));
    // A plain widget that belongs to no director, so the command can find its way only through the
    // gopher and not through a window's owner.
    QWidget window;
    window.show();
    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(director->fSeen.empty());
    director->fEnables = {cmdSave};
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(director->fSeen, std::vector<int32_t>{cmdSave});
    // A key that is no item's shortcut goes nowhere as a command.
    QTest::keyClick(&window, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(director->fSeen.size(), 1u);
}

// A submenu inserted above items after the menu was read (as Open Recent is) moves them down. Each
// item still sends its own command, chosen from the menu and by its shortcut, also while a hosted menu
// bar has the focus, as after a menu was opened and left with Escape, when Qt matches the shortcut.
TEST_F(Application, ItemsBelowAnInsertedSubmenuSendTheirOwnCommands)
{
    auto* director = new TestDirector(fApp);
    ASSERT_TRUE(director->BecomeGopher(true));
    director->fEnables = {cmdSave, cmdSaveAs, cmdRevert, cmdPrint};
    constexpr int16_t kFileMenu = 2;
    constexpr int16_t kSubmenu = 16;
    // Command 0 gives the submenu's item no command of its own. The items behind it each move down
    // one place.
    gBartender->InsertHierMenu(kSubmenu, 0, kFileMenu, 2);
    // Needed before the actions are triggered directly: Qt ignores trigger() on a disabled action,
    // and it is this update that enables the four commands.
    gBartender->UpdateAllMenus();
    for (const int32_t command : {cmdSave, cmdSaveAs, cmdRevert, cmdPrint}) {
        int16_t menu = 0;
        int16_t item = 0;
        // Positions are looked up again after the insertion, as those from before it no longer
        // hold.
        ASSERT_TRUE(gBartender->FindMenuItem(command, &menu, &item));
        director->fSeen.clear();
        gBartender->FindAction(menu, item)->trigger();
        EXPECT_EQ(director->fSeen, std::vector<int32_t>{command}) << "chosen from the menu";
    }
    struct Case {
        int32_t command;
        const char* shortcut;
    };

    QWidget window;
    QMenuBar* bar = gBartender->MakeHostedMenuBar(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    // The round with the bar in focus comes second, because nothing gives the focus back to the
    // window afterwards.
    for (bool barFocused : {false, true}) {
        if (barFocused)
            bar->setFocus();
        for (const Case& each : {Case{cmdSaveAs, "Ctrl+Shift+S"}, Case{cmdPrint, "Ctrl+P"}}) {
            director->fSeen.clear();
            // Splits the text into what keyClick takes: "Ctrl+Shift+S" becomes the key S with the
            // control and shift modifiers.
            const QKeyCombination key = QKeySequence(QString::fromLatin1(each.shortcut))[0];
            QTest::keyClick(barFocused ? static_cast<QWidget*>(bar) : &window, key.key(),
                            key.keyboardModifiers());
            // The comparison is with a list of exactly one command, so a shortcut handled twice,
            // by Qt and by the application, fails as surely as one that is lost.
            EXPECT_EQ(director->fSeen, std::vector<int32_t>{each.command})
                << each.shortcut << (barFocused ? " with the menu bar in focus" : "");
        }
    }
}

TEST_F(Application, HeldKeysRepeatOnceAsKeysAndCommandEqualsIsCommandPlus)
{
    auto* director = new TestDirector(fApp);
    const Rect bounds{40, 40, 140, 240};
    director->SetWindow(new CWindow(&bounds, false, CWindow::kDocumentProc, true, true, director));
    director->GetWindow()->Select();
    ASSERT_TRUE(director->BecomeGopher(true));
    QWidget* widget = director->GetWindow()->GetMacWindow();
    QApplication::setActiveWindow(widget);
    widget->setFocus();
    auto press = [widget](Qt::Key key, Qt::KeyboardModifiers modifiers, quint32 scanCode, const char* text,
                          bool repeat) {
        // Built by hand because QTest::keyClick can set neither the native scan code nor the
        // repeat flag. sendEvent delivers before it returns, so the event may live on the stack.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, QString::fromLatin1(text), repeat);
        QApplication::sendEvent(widget, &event);
    };
    // Each repeat of a held key reaches the gopher once; with the command key it is no command.
    press(Qt::Key_A, Qt::NoModifier, 38, "a", true);
    EXPECT_EQ(director->fRepeats, std::vector<char>{'a'});
    director->fEnables = {cmdSave};
    // Save is enabled at this point, so an empty fSeen is owed to the repeat flag and not to a
    // disabled item. The key still arrives as a key, the second after "a".
    press(Qt::Key_S, Qt::ControlModifier, 39, "s", true);
    EXPECT_TRUE(director->fSeen.empty());
    EXPECT_EQ(director->fRepeats.size(), 2u);

    // An item whose shortcut is command-+ is reached by command-= on the "=" key alone.
    constexpr int32_t kZoomIn = 4321;
    constexpr int16_t kEditMenu = 3;
    gBartender->InsertMenuCmd(kZoomIn, TCFString(QStringLiteral("Zoom In")), kEditMenu, 0);
    int16_t menu = 0;
    int16_t item = 0;
    ASSERT_TRUE(gBartender->FindMenuItem(kZoomIn, &menu, &item));
    // The shortcut is set on the action itself, since the inserted text carries none.
    gBartender->FindAction(menu, item)->setShortcut(QKeySequence(QStringLiteral("Ctrl++")));
    director->fEnables = {kZoomIn};
    // This press and the next differ only in their scan codes, 21 and 35. Key, modifiers and text
    // are equal, so it is the place of the key that decides.
    press(Qt::Key_Equal, Qt::ControlModifier, 21, "=", false);
    EXPECT_EQ(director->fSeen, std::vector<int32_t>{kZoomIn});
    press(Qt::Key_Equal, Qt::ControlModifier, 35, "=", false);  // "=" elsewhere on another layout
    EXPECT_EQ(director->fSeen.size(), 1u);
}

TEST_F(Application, SystemEditorKeepsItsOwnEditingShortcuts)
{
    auto* director = new TestDirector(fApp);
    ASSERT_TRUE(director->BecomeGopher(true));
    // Enabled so that the command would be sent if the key got as far as the menus. The selected
    // text then shows that the field used the key itself.
    director->fEnables = {cmdSelectAll};
    QLineEdit field;
    field.setText(QStringLiteral("abc"));
    field.show();
    QApplication::setActiveWindow(&field);
    field.setFocus();
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(director->fSeen.empty());
    EXPECT_EQ(field.selectedText(), QStringLiteral("abc"));
}

// Gives a director a visible main window, in front of the windows before it.
template <class Director>
Director* Windowed(Director* director)
{
    const Rect bounds{40, 40, 140, 240};
    director->SetWindow(new CWindow(&bounds, false, CWindow::kDocumentProc, true, true, director));
    // Each new window comes to the front, so successive calls stack their windows from back to
    // front. The quit test depends on that order.
    gDesktop->SelectWind(director->GetWindow());
    return director;
}

TEST_F(Application, DirectorThatWillNotCloseEndsTheQuit)
{
    bool firstGone = false;
    bool secondGone = false;
    // From back to front the windows are "behind", "refusing" and an unnamed one. Quit starts at
    // the front: it closes the unnamed director, stops at the refusing one and never gets to the
    // last, which leaves two directors.
    auto* behind = Windowed(new TestDirector(fApp));
    auto* refusing = Windowed(new TestDirector(fApp, &secondGone));
    refusing->fRefuses = true;
    Windowed(new TestDirector(fApp, &firstGone));
    (void)behind;
    EXPECT_FALSE(fApp->Quit());
    EXPECT_TRUE(fApp->IsRunning());
    EXPECT_TRUE(firstGone);
    EXPECT_FALSE(secondGone);
    EXPECT_EQ(fApp->CountDirectors(), 2 + 1);  // and the clipboard, which stays for the whole run
    // The refusal leaves nothing behind that blocks a later quit. This second quit also deletes
    // the director that writes to secondGone while that local still exists.
    refusing->fRefuses = false;
    EXPECT_TRUE(fApp->Quit());
    EXPECT_FALSE(fApp->IsRunning());
    EXPECT_EQ(fApp->CountDirectors(), 1);
    // Directors are numbered from 1, so the only one left is number 1.
    EXPECT_EQ(fApp->NthDirector(1), static_cast<CDirector*>(gClipboard));
}

TEST_F(Application, ChangedDocumentAsksBeforeClosing)
{
    struct Case {
        const char* button;
        bool saveWorks;
        bool closes;
        int saves;
    };
    // In the second case DoSave counts one try and returns false, so Close returns false and the
    // document stays, just as it does after Cancel, where no save is tried.
    for (const Case& each : {Case{"Save", true, true, 1}, Case{"Save", false, false, 1},
                             Case{"Cancel", true, false, 0}, Case{"Don't Save", true, true, 0}}) {
        SCOPED_TRACE(each.button);
        bool gone = false;
        auto* document = new TestDocument(&gone);
        document->fSaveWorks = each.saveWorks;
        // Without the changed mark Close would not ask at all.
        document->SetChanged(true);
        Answerer answerer(QString::fromUtf8(each.button));
        // The argument says that the application is quitting, and the wording of the alert checked
        // below follows from it.
        const bool closed = document->Close(true);
        EXPECT_EQ(closed, each.closes);
        EXPECT_EQ(gone, each.closes);
        ASSERT_EQ(answerer.fRequests.size(), 1u);
        EXPECT_TRUE(answerer.fRequests[0].message.Ref().contains(QStringLiteral("quitting")));
        // fSaves can be read only while the document exists, so the count is compared in the cases
        // that stay open. Such a document must be deleted before the round ends, since its
        // destructor writes to the local flag.
        if (!gone) {
            EXPECT_EQ(document->fSaves, each.saves);
            delete document;
        }
    }
}

TEST_F(Application, UnchangedDocumentClosesWithoutAsking)
{
    bool gone = false;
    Windowed(new TestDocument(&gone));
    // Cancel is the answer that would stop the quit, so an alert shown by mistake would make Quit
    // fail as well as leave a request.
    Answerer answerer(QStringLiteral("Cancel"));
    EXPECT_TRUE(fApp->Quit());
    EXPECT_TRUE(gone);
    EXPECT_TRUE(answerer.fRequests.empty());
}

TEST_F(Application, OnlyDocumentsCountAsDocuments)
{
    new TestDirector(fApp);
    // Uses the fixture's flag and not a local one, because this document lives until TearDown
    // deletes the application.
    new TestDocument(&fGone);
    EXPECT_EQ(fApp->CountDirectors(), 2 + 1);  // and the clipboard
    EXPECT_EQ(fApp->CountDocuments(), 1);
}

TEST_F(Application, StartUpMakesADocumentAndTheLoopRunsUntilQuit)
{
    // An idle chore quits once the loop has gone round; the loop then ends after that cycle.
    class QuitChore : public CChore {
    public:
        void Perform(int32_t* maxSleep) override
        {
            ++fRuns;
            *maxSleep = 1;
            gApplication->DoCommand(cmdQuit);
        }
        int fRuns = 0;
    } chore;
    // The chore is a local object, so it has to be cancelled before the test returns, or the
    // application would keep a pointer to something gone.
    fApp->AssignIdleChore(&chore);
    fApp->Run();
    fApp->CancelIdleChore(&chore);
    // The start-up asked for one new document, as SetNewDocAtStartup was left alone.
    EXPECT_EQ(fApp->fCreated, 1);
    EXPECT_EQ(chore.fRuns, 1);
    EXPECT_EQ(fApp->GetPhase(), 2);
}

TEST_F(Application, FailingCommandShowsOneAlertAndTheLoopGoesOn)
{
    auto* director = new TestDirector(fApp);
    ASSERT_TRUE(director->BecomeGopher(true));
    director->fThrowOn = cmdSave;
    // The command must be enabled as well as set to fail. A disabled one would not be sent, and
    // nothing would be thrown.
    director->fEnables = {cmdSave};
    Answerer answerer(QStringLiteral("OK"));
    QWidget window;
    window.show();
    QApplication::setActiveWindow(&window);
    // The key arrives while the loop waits, as a user's would.
    QTimer::singleShot(0, &window, [&window] { QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier); });
    class QuitLater : public CChore {
    public:
        void Perform(int32_t* maxSleep) override
        {
            *maxSleep = 1;
            // Quits on the third run and not the first, so that the loop has to keep turning
            // around the failure. Three runs and one alert show that the exception did not end
            // Run.
            if (++fRuns == 3)
                gApplication->DoCommand(cmdQuit);
        }
        int fRuns = 0;
    } chore;
    fApp->SetNewDocAtStartup(false);
    fApp->AssignIdleChore(&chore);
    director->fRefuses = false;
    fApp->Run();
    fApp->CancelIdleChore(&chore);
    EXPECT_EQ(answerer.fRequests.size(), 1u);
    EXPECT_EQ(chore.fRuns, 3);
}

TEST_F(Application, ObjectsLeftForLaterGoOnceTheTurnThatLeftThemEnds)
{
    // The first turn leaves a widget for later, as a closed window leaves its own, and runs a loop of
    // its own (as a modal dialog does) while the widget is still its caller's; the widget must outlive
    // that inner loop and be gone by the next turn of the application's loop.
    class Leaves : public CChore {
    public:
        void Perform(int32_t* maxSleep) override
        {
            *maxSleep = 1;
            // Counted before the inner loop starts, so a call made from within that loop could not
            // enter the first branch again.
            ++fRuns;
            if (fRuns == 1) {
                // QPointer becomes null when the widget is destroyed, so later runs can ask about
                // the widget without touching freed memory.
                fWidget = new QWidget;
                fWidget->deleteLater();
                gApplication->Process1Event();
                fAliveAfterInnerLoop = !fWidget.isNull();
            } else if (fRuns == 3) {
                fAliveNextTurn = !fWidget.isNull();
                gApplication->DoCommand(cmdQuit);
            }
        }
        QPointer<QWidget> fWidget;
        int fRuns = 0;
        // Both flags start at the value that fails the test, so a branch that is never reached
        // cannot pass unnoticed.
        bool fAliveAfterInnerLoop = false;
        bool fAliveNextTurn = true;
    } chore;
    fApp->SetNewDocAtStartup(false);
    fApp->AssignIdleChore(&chore);
    fApp->Run();
    fApp->CancelIdleChore(&chore);
    EXPECT_TRUE(chore.fAliveAfterInnerLoop);
    EXPECT_FALSE(chore.fAliveNextTurn);
}

TEST_F(Application, IdleSleepIsTheLeastAnyoneAsks)
{
    EventRecord event;
    // With no chore to ask for less, the sleep time stays at its upper limit.
    fApp->Idle(event);
    EXPECT_EQ(gSleepTime, CApplication::cMaxSleepTime);
    class Asks : public CChore {
    public:
        void Perform(int32_t* maxSleep) override { *maxSleep = 7; }
    } chore;
    fApp->AssignIdleChore(&chore);
    // Assigning a chore drops the sleep time to 0, so the chore need not wait out a long sleep.
    // The next Idle starts from the limit again and takes the 7 asked for.
    EXPECT_EQ(gSleepTime, 0);
    fApp->Idle(event);
    EXPECT_EQ(gSleepTime, 7);
    fApp->CancelIdleChore(&chore);
}

TEST_F(Application, UrgentChoreThatThrowsIsDeletedAndTheRestRunNextCycle)
{
    // Static because a local class cannot use the automatic variables of its function. They keep
    // their values when the test is repeated in one process, hence the reset below.
    static int sRuns = 0;
    static int sDeleted = 0;
    class Urgent : public CChore {
    public:
        explicit Urgent(bool throws) : fThrows(throws) {}
        ~Urgent() override { ++sDeleted; }
        void Perform(int32_t*) override
        {
            ++sRuns;
            if (fThrows)
                Failure(-50, 0);
        }
        bool fThrows = false;
    };
    sRuns = sDeleted = 0;
    gSleepTime = 0;
    // Urgent chores are handed over for good: the application deletes each one after its run, even
    // when the run throws.
    fApp->AssignUrgentChore(new Urgent(true));
    fApp->AssignUrgentChore(new Urgent(false));
    // The first chore throws and is deleted, and the second is not reached, so both counts are 1.
    // The next cycle runs and deletes the second, which makes both 2.
    EXPECT_THROW(fApp->Process1Event(), LException);
    EXPECT_EQ(sRuns, 1);
    EXPECT_EQ(sDeleted, 1);
    gSleepTime = 0;
    fApp->Process1Event();
    EXPECT_EQ(sRuns, 2);
    EXPECT_EQ(sDeleted, 2);
}

TEST_F(Application, FailedCreateDeletesOnlyWhatItMade)
{
    // A create that fails before it makes anything must leave the user's document alone; one that
    // fails after loses only its own half-made document.
    class FailingApp : public TestApp {
    public:
        void CreateDocument() override
        {
            // The failure comes after the document is made, so there is something half finished to
            // clear away.
            if (fMakeFirst)
                new TestDocument(&fMadeGone);
            Failure(-108, 0);
        }
        bool fMakeFirst = false;
        bool fMadeGone = false;
    };
    // The fixture's application goes before its replacement is built. fApp then takes the new one,
    // so that TearDown deletes it.
    delete fApp;
    auto* app = new FailingApp;
    fApp = app;
    app->InitializeApp();
    new TestDocument(&fGone);
    EXPECT_THROW(app->CreateDocumentSafely(), LException);
    EXPECT_FALSE(fGone);
    EXPECT_EQ(app->CountDocuments(), 1);
    app->fMakeFirst = true;
    // The document made in this call takes the count from 1 to 2, and the clean-up brings it back
    // to 1 before the exception reaches the caller.
    EXPECT_THROW(app->CreateDocumentSafely(), LException);
    EXPECT_TRUE(app->fMadeGone);
    EXPECT_FALSE(fGone);
    EXPECT_EQ(app->CountDocuments(), 1);
}
