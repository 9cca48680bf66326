// The application's windows with its desktop and bartender in place: the hosted menu bar, layering through
// the desktop, the cursor and contextual menus asking the command chain.
#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/CDesktop.h"
#include "framework/app/CDirector.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CClipboard.h"
#include "framework/views/CPane.h"
#include "framework/views/CWindow.h"
#include "platform/windowing/Answering.h"
#include "platform/windowing/MenuUtils.h"
#include "platform/windowing/Windows.h"

#include "core/LException.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gmock/gmock.h>

#include <memory>
#include <utility>

namespace {

constexpr int32_t kPaneCommand = 7001;

// A pane with an I-beam, a contextual menu of one command, and a record of what reached it.
class RecordingPane : public CPane {
public:
    RecordingPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t h,
                  int16_t v)
        : CPane(enclosure, supervisor, width, height, h, v, kSizingKeepLeft, kSizingKeepTop)
    {
        SetWantsClicks(true);
    }
    void DoClick(Point where, int16_t, int32_t) override { clicks.push_back(where); }
    void AdjustCursor(Point) override { SetViewCursor(Qt::IBeamCursor); }
    QMenu* CopyContextualMenu(Point) override
    {
        auto* menu = new QMenu;
        SetActionCommand(menu->addAction(QStringLiteral("Do It")), kPaneCommand);
        return menu;
    }
    void DoCommand(int32_t command) override { commands.push_back(command); }
    std::vector<Point> clicks;
    std::vector<int32_t> commands;
};

// The command chain above the pane says whether the pane's command may run.
class ValidatingDirector : public CDirector {
public:
    explicit ValidatingDirector(CDirectorOwner* owner) : CDirector(owner) {}
    bool ValidateHICommand(uint32_t command) override { return allowed && command == kPaneCommand; }
    bool allowed = false;
};

// Picks the first item of a contextual menu, as the user would with the keyboard.
class PickFirstItem : public IModalAnswerer {
public:
    PickFirstItem() { fPrevious = SetModalAnswerer(this); }
    ~PickFirstItem() override { SetModalAnswerer(fPrevious); }
    void Answer(QWidget& window, const ModalRequest& request) override
    {
        auto* menu = qobject_cast<QMenu*>(&window);
        if (request.kind != ModalKind::kContextMenu || menu == nullptr)
            return;
        ++offered;
        menu->setActiveAction(menu->actions().front());
        QTest::keyClick(menu, Qt::Key_Return);
    }
    int offered = 0;

private:
    IModalAnswerer* fPrevious = nullptr;
};

class Desktop : public testing::Test {
protected:
    void SetUp() override
    {
        fApp = new CApplication;
        fApp->InitializeApp();
    }
    void TearDown() override { delete fApp; }

    CWindow* MakeWindow(CDirector* director, int16_t procID, bool floating, Rect bounds = {100, 60, 300, 360})
    {
        auto* window = new CWindow(&bounds, floating, procID, true, true, director);
        if (director != nullptr && director->GetWindow() == nullptr)
            director->SetWindow(window);
        return window;
    }
    // A document window of a director of its own, brought to the front.
    CWindow* TitledWindow(const char* title, CDirector** director = nullptr)
    {
        auto* owner = new CDirector(fApp);
        CWindow* window = MakeWindow(owner, CWindow::kDocumentProc, false);
        window->SetTitle(TCFString(QString::fromUtf8(title)));
        window->Select();
        if (director != nullptr)
            *director = owner;
        return window;
    }

    CApplication* fApp = nullptr;
};

}  // namespace

TEST_F(Desktop, DocumentWindowsHostTheMenuBarAboveTheirContent)
{
    auto* director = new CDirector(fApp);
    CWindow* window = MakeWindow(director, CWindow::kDocumentProc, false);
    QMenuBar* bar = window->GetHostedMenuBar();
    ASSERT_NE(bar, nullptr);
    QStringList titles;
    for (QAction* menu : bar->actions())
        titles << menu->text();
    // The titles carry their keyboard mnemonics: Alt and the marked letter opens each.
    EXPECT_EQ(titles, (QStringList{"Application", "&File", "&Edit"}));

    // The content keeps the rectangle it was given; the bar sits above it, inside the frame.
    Rect bounds;
    window->GetBounds(&bounds);
    EXPECT_EQ(bounds, (Rect{100, 60, 300, 360}));
    const int barHeight = bar->sizeHint().height();
    EXPECT_GT(barHeight, 0);
    EXPECT_EQ(window->GetMacWindow()->geometry(), QRect(60, 100 - barHeight, 300, 200 + barHeight));
    EXPECT_EQ(window->GetWidget()->geometry(), QRect(0, barHeight, 300, 200));
    window->ChangeSize(320, 240);
    window->GetBounds(&bounds);
    EXPECT_EQ(bounds, (Rect{100, 60, 340, 380}));
    EXPECT_EQ(window->GetMacWindow()->height(), 240 + barHeight);

    // Clicks in the content are in window coordinates, the bar's height left out.
    auto* pane = new RecordingPane(window, window, 50, 40, 20, 30);
    QTest::mouseClick(window->GetWidget(), Qt::LeftButton, {}, QPoint(25, 35));
    ASSERT_EQ(pane->clicks.size(), 1u);
    EXPECT_EQ(pane->clicks[0], (Point{5, 5}));

    // The bar follows when a menu leaves the application's bar.
    gBartender->DeleteFromBar(3);
    EXPECT_EQ(bar->actions().size(), 2);
    gBartender->InsertInBar(3, 0);
    EXPECT_EQ(bar->actions().size(), 3);

    // Dialogs and floating windows have none.
    EXPECT_EQ(MakeWindow(new CDirector(fApp), CWindow::kDialogProc, false)->GetHostedMenuBar(), nullptr);
    EXPECT_EQ(MakeWindow(new CDirector(fApp), CWindow::kDocumentProc, true)->GetHostedMenuBar(), nullptr);
}

TEST_F(Desktop, WindowsShowHideAndComeForwardThroughTheDesktop)
{
    auto* first = new CDirector(fApp);
    auto* second = new CDirector(fApp);
    auto* palette = new CDirector(fApp);
    CWindow* one = MakeWindow(first, CWindow::kDocumentProc, false);
    CWindow* two = MakeWindow(second, CWindow::kDocumentProc, false);
    CWindow* floating = MakeWindow(palette, CWindow::kDocumentProc, true);

    one->Select();
    two->Select();
    // The activations the window system sends for both do not bring them forward in turn.
    QApplication::processEvents();
    EXPECT_EQ(gDesktop->GetTopWindow(), two);
    EXPECT_TRUE(two->GetMacWindow()->isVisible());
    EXPECT_TRUE(two->PeekActive());
    EXPECT_FALSE(one->PeekActive());
    EXPECT_EQ(gDesktop->GetWindowIndex(two), 1);

    // A floating window is shown by the desktop and is active at once, beside the top window.
    floating->Select();
    EXPECT_EQ(gDesktop->GetTopFloat(), floating);
    EXPECT_TRUE(floating->GetMacWindow()->isVisible());
    EXPECT_TRUE(floating->PeekActive());
    EXPECT_EQ(gDesktop->GetTopWindow(), two);
    EXPECT_TRUE(two->PeekActive());
    floating->Hide();
    EXPECT_EQ(gDesktop->GetTopFloat(), nullptr);
    EXPECT_FALSE(floating->GetMacWindow()->isVisible());
    floating->Show();
    EXPECT_EQ(gDesktop->GetTopFloat(), floating);
    EXPECT_TRUE(floating->GetMacWindow()->isVisible());

    // Hiding the top window activates the next one; showing it again brings it back in front.
    two->Hide();
    EXPECT_FALSE(two->GetMacWindow()->isVisible());
    EXPECT_EQ(gDesktop->GetTopWindow(), one);
    EXPECT_TRUE(one->PeekActive());
    EXPECT_EQ(gGopher, first);
    two->Show();
    EXPECT_TRUE(two->GetMacWindow()->isVisible());
    EXPECT_EQ(gDesktop->GetTopWindow(), two);
    EXPECT_EQ(gGopher, second);
}

TEST_F(Desktop, TheCursorIsSetByThePaneUnderTheMouseOfTheActiveWindow)
{
    CWindow* back = MakeWindow(new CDirector(fApp), CWindow::kDocumentProc, false, Rect{100, 40, 300, 340});
    CWindow* front = MakeWindow(new CDirector(fApp), CWindow::kDocumentProc, false, Rect{100, 500, 300, 800});
    new RecordingPane(back, back, 100, 100, 10, 10);
    new RecordingPane(front, front, 100, 100, 10, 10);
    back->Select();
    front->Select();
    QApplication::processEvents();
    const auto atContent = [](CWindow* window, int x, int y) {
        const QPoint global = window->GetWidget()->mapToGlobal(QPoint(x, y));
        return Point{NarrowToShort(global.y()), NarrowToShort(global.x())};
    };
    gDesktop->DispatchCursor(atContent(front, 50, 50));
    EXPECT_EQ(front->GetMacWindow()->cursor().shape(), Qt::IBeamCursor);
    gDesktop->DispatchCursor(atContent(front, 200, 150));
    EXPECT_EQ(front->GetMacWindow()->cursor().shape(), Qt::ArrowCursor);
    // An inactive window's panes do not pick the cursor.
    gDesktop->DispatchCursor(atContent(back, 50, 50));
    EXPECT_EQ(back->GetMacWindow()->cursor().shape(), Qt::ArrowCursor);
    // Nor does anything while the application is in the background.
    back->Select();
    gInBackground = true;
    gDesktop->DispatchCursor(atContent(back, 50, 50));
    EXPECT_EQ(back->GetMacWindow()->cursor().shape(), Qt::ArrowCursor);
    gInBackground = false;
    gDesktop->DispatchCursor(atContent(back, 50, 50));
    EXPECT_EQ(back->GetMacWindow()->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(Desktop, ContextualMenuItemsAreEnabledByTheCommandChain)
{
    auto* director = new ValidatingDirector(fApp);
    CWindow* window = MakeWindow(director, CWindow::kDocumentProc, false);
    auto* pane = new RecordingPane(window, director, 100, 100, 10, 10);
    PickFirstItem picker;
    // Nobody up the chain can do the command: nothing to offer.
    EXPECT_EQ(window->DispatchContextualMenuClick(Point{50, 50}), kEventNotHandledErr);
    EXPECT_EQ(picker.offered, 0);
    director->allowed = true;
    EXPECT_EQ(window->DispatchContextualMenuClick(Point{50, 50}), 0);
    EXPECT_EQ(picker.offered, 1);
    EXPECT_EQ(pane->commands, (std::vector<int32_t>{kPaneCommand}));
}

TEST_F(Desktop, TheApplicationMakesTheClipboardAndShowsItOnItsCommand)
{
    ASSERT_NE(gClipboard, nullptr);
    EXPECT_EQ(gClipboard->GetSupervisor(), fApp);
    EXPECT_EQ(fApp->CountDocuments(), 0);  // a director, not a document
    // Without a window it has nothing to show.
    gBartender->UpdateAllMenus();
    EXPECT_FALSE(gBartender->IsCmdEnabled(cmdToggleClip));
    // The clipboard with a window: the command shows it, and closing only hides it.
    delete gClipboard;
    EXPECT_EQ(gClipboard, nullptr);
    CBartender* bartender = std::exchange(gBartender, nullptr);
    auto* clipboard = new CClipboard(true);
    EXPECT_EQ(clipboard->GetWindow()->GetHostedMenuBar(), nullptr);
    gBartender = bartender;
    clipboard->IDirector(fApp);
    gClipboard = clipboard;
    gBartender->UpdateAllMenus();
    ASSERT_TRUE(gBartender->IsCmdEnabled(cmdToggleClip));
    fApp->DoCommand(cmdToggleClip);
    EXPECT_TRUE(clipboard->IsShown());
    EXPECT_TRUE(clipboard->GetWindow()->IsVisible());
    // Made before the menus, as the application's own is, it takes the menu bar when it shows.
    ASSERT_NE(clipboard->GetWindow()->GetHostedMenuBar(), nullptr);
    Rect bounds;
    clipboard->GetWindow()->GetBounds(&bounds);
    EXPECT_EQ(bounds, (Rect{60, 40, 300, 440}));
    clipboard->GetWindow()->Close();
    EXPECT_FALSE(clipboard->GetWindow()->IsVisible());
    EXPECT_EQ(gClipboard, clipboard);
}

TEST_F(Desktop, ADirectorGivesTheFocusBackToItsOwnPanesButNotWhileASheetIsAttached)
{
    auto* director = new CDirector(fApp);
    CWindow* window = MakeWindow(director, CWindow::kDocumentProc, false);
    auto* other = new CDirector(fApp);
    CWindow* otherWindow = MakeWindow(other, CWindow::kDocumentProc, false);
    auto* own = new RecordingPane(window, director, 50, 50, 10, 10);
    own->SetCanBeGopher(true);
    // A pane of the other director's window that reports to this director.
    auto* foreign = new RecordingPane(otherWindow, director, 50, 50, 10, 10);
    foreign->SetCanBeGopher(true);
    window->Select();
    ASSERT_TRUE(director->IsActive());
    ASSERT_TRUE(own->BecomeGopher(true));
    EXPECT_EQ(director->GetItsGopher(), own);
    ASSERT_TRUE(foreign->BecomeGopher(true));
    EXPECT_EQ(director->GetItsGopher(), own);  // not remembered: another director's window
    // Nor is what works for a director it owns, which may go before this one's window comes back.
    {
        auto* owned = new CDirector(director);
        CBureaucrat worker(owned);
        ASSERT_TRUE(worker.BecomeGopher(true));
        EXPECT_EQ(director->GetItsGopher(), own);
        ASSERT_TRUE(own->BecomeGopher(true));
        delete owned;
    }

    // Back to the window, the focus returns to its pane.
    otherWindow->Select();
    window->Select();
    EXPECT_EQ(gGopher, own);

    // With a sheet on the window, activation leaves the keys where they are.
    Rect sheetBounds{0, 0, 100, 200};
    auto sheet = std::make_unique<CWindow>(&sheetBounds, false, CWindow::kSheetProc, false, false, nullptr);
    ASSERT_EQ(sheet->GetSheetWindowParent(), window);
    director->Deactivate();
    gApplication->BecomeGopher(true);
    director->Activate();
    EXPECT_TRUE(director->IsActive());
    EXPECT_EQ(gGopher, gApplication);
    sheet.reset();
    director->Deactivate();
    director->Activate();
    EXPECT_EQ(gGopher, own);
}

TEST_F(Desktop, NewWindowsAreStaggeredAndCentred)
{
    const int top = platform::GetMainScreen().available.top() + 22;
    const auto topLeft = [](CWindow* window) {
        Rect bounds;
        window->GetBounds(&bounds);
        return QPoint(bounds.left, bounds.top);
    };
    // With at most two windows every staggered window goes to the start.
    CWindow* first = MakeWindow(new CDirector(fApp), CWindow::kDocumentProc, false);
    CDecorator::StaggerWindow(first);
    EXPECT_EQ(topLeft(first), QPoint(4, top));
    CWindow* second = MakeWindow(new CDirector(fApp), CWindow::kDocumentProc, false);
    CDecorator::StaggerWindow(second);
    EXPECT_EQ(topLeft(second), QPoint(4, top));
    // With more, each goes 8 right and 16 down from the one before, and after ten it starts over.
    std::vector<QPoint> places;
    for (int n = 0; n < 11; ++n) {
        CWindow* window = MakeWindow(new CDirector(fApp), CWindow::kDocumentProc, false);
        CDecorator::StaggerWindow(window);
        places.push_back(topLeft(window));
    }
    EXPECT_EQ(places[0], QPoint(4 + 8, top + 16));
    EXPECT_EQ(places[1], QPoint(4 + 16, top + 32));
    EXPECT_EQ(places[8], QPoint(4 + 72, top + 144));  // the tenth of the cascade
    EXPECT_EQ(places[9], QPoint(4, top));             // over again
    EXPECT_EQ(places[10], QPoint(4 + 8, top + 16));

    // Centred on the main screen without a front window; at the alert position with one.
    CDirector* lone = new CDirector(fApp);
    CWindow* dialog = MakeWindow(lone, CWindow::kDocumentProc, false, Rect{0, 0, 100, 200});
    gDesktop->DoForEachWindow([](CWindow* each) { each->Hide(); });
    CDecorator::CenterWindow(dialog);
    const QRect screen = platform::GetMainScreen().bounds;
    EXPECT_EQ(topLeft(dialog), QPoint(screen.center().x() - 99, screen.center().y() - 49));
    first->Select();
    CDecorator::CenterWindow(dialog);
    EXPECT_EQ(topLeft(dialog),
              QPoint(screen.left() + (screen.width() - 200) / 2, screen.top() + (screen.height() - 100) / 3));
    EXPECT_THROW(CDecorator::RepositionWindow(dialog, nullptr, 42), LException);
}

TEST_F(Desktop, TheWindowMenuListsTheOpenWindowsAndBringsTheChosenOneForward)
{
    gBartender->AddStandardWindowMenu(0);
    gBartender->AddStandardWindowMenu(0);
    // One Window menu, before Help, with its letter for Alt+W.
    QStringList titles;
    for (const QAction* action : gBartender->GetMenuBar()->actions())
        titles << action->text();
    EXPECT_EQ(titles.count(QStringLiteral("&Window")), 1);
    const qsizetype help = titles.indexOf(gBartender->FindMacMenu(kHelpMenuID) != nullptr
                                              ? gBartender->FindMacMenu(kHelpMenuID)->title()
                                              : QString());
    if (help >= 0) {
        EXPECT_EQ(titles.indexOf(QStringLiteral("&Window")), help - 1);
    }
    EXPECT_TRUE(gBartender->WindowMenuTitles().isEmpty());

    CDirector* first = nullptr;
    CWindow* one = TitledWindow("Letter", &first);
    TitledWindow("Notes");
    QApplication::processEvents();
    EXPECT_EQ(gBartender->WindowMenuTitles(),
              QStringList({QStringLiteral("Notes"), QStringLiteral("Letter")}));

    QMenu* menu = gBartender->GetWindowMenu();
    Q_EMIT menu->aboutToShow();
    QAction* letter = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QLatin1String("Notes")) {
            EXPECT_TRUE(action->isChecked());
        }
        if (action->text() == QLatin1String("Letter"))
            letter = action;
    }
    ASSERT_NE(letter, nullptr);
    EXPECT_FALSE(letter->isChecked());
    letter->trigger();
    EXPECT_EQ(gDesktop->GetTopWindow(), one);
    EXPECT_EQ(gBartender->WindowMenuTitles(),
              QStringList({QStringLiteral("Letter"), QStringLiteral("Notes")}));

    delete first;
    EXPECT_EQ(gBartender->WindowMenuTitles(), QStringList({QStringLiteral("Notes")}));
}

TEST_F(Desktop, AWindowThatAWindowMenuCommandShowsIsNamedOnceByTheCommand)
{
    gBartender->AddStandardWindowMenu(0);
    CWindow* tool = TitledWindow("Browser");
    TitledWindow("Untitled");
    gBartender->AddWindowMenuCommand({TCFString(QStringLiteral("Browser")), 4242,
                                      [] {
                                          return std::pair{true, true};
                                      },
                                      [tool] { return tool; }});
    QApplication::processEvents();
    EXPECT_EQ(gBartender->WindowMenuTitles(), QStringList({QStringLiteral("Untitled")}));
    QStringList items;
    for (const QAction* action : gBartender->GetWindowMenu()->actions())
        if (!action->isSeparator())
            items << action->text();
    EXPECT_EQ(items.count(QStringLiteral("Browser")), 1) << items.join(QLatin1Char('|')).toStdString();
}
