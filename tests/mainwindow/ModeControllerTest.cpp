#include "mainwindow/CV5UIController.h"
#include "mainwindow/StSetBusy.h"

#include "core/ui/UMessenger.h"
#include "framework/app/CBartender.h"
#include "framework/app/Globals.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using platform::FourCharCode;

// The expected button positions are counted from here in steps of 60, so the third place in the
// row is 14 + 120 = 134.
constexpr float kPlaceX = 14;
constexpr float kPlaceY = 6;

// The array of five takes four characters and the closing zero, so a literal of any other length
// does not compile.
constexpr uint32_t Code(const char (&code)[5])
{
    return uint32_t(FourCharCode(code));
}

// The reverse of Code, for the keys of the expected positions and for failure messages.
std::string Name(uint32_t code)
{
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

// The window's views as a document hands them to its controllers: the bottom buttons, scattered where
// a nib might leave them, the placeholder that marks where the row starts, and the custom-GUI host.
class FakeDocument : public CV5Document {
public:
    FakeDocument()
    {
        fRoot.resize(900, 600);
        Add("66PH", kPlaceX, kPlaceY);
        Add("Cent", 0, 40);
        // The buttons are 40 wide but only 7 apart and far below the placeholder, so none can pass
        // the position checks without having been moved.
        float x = 300;
        for (const uint32_t button : mainviews::kAllBottomButtons) {
            auto* view = new QPushButton(&fRoot);
            CHIView(view).SetHIViewID(THIViewID{button, 0});
            view->setGeometry(int(x), 500, 40, 30);
            x += 7;
        }
        // Shows the children too. A button found hidden later was therefore hidden by a mode, not
        // just never shown.
        fRoot.show();
    }
    CBureaucrat* GetControllerSupervisor() override { return nullptr; }
    CHIView GetHIView(const THIViewID& id, bool required) override
    {
        return CHIView(&fRoot).FindSubview(id, required);
    }
    void SetHIViewVisible(const THIViewID& id, bool visible) override
    {
        GetHIView(id, true).SetVisible(visible);
    }
    CPane* GetCenterPane() override { return nullptr; }
    CPane* GetCurrentContentPane() override { return nullptr; }
    // The tests set this to the mode on show, which is how a busy guard made for another mode can
    // reach it as well.
    CV5UIController* GetCurrentUIController() override { return fCurrent; }
    int32_t GetDiscSubtype() override { return 0; }
    void UpdateWatermark(int32_t, bool) override {}
    void SetFillIndicatorDirty() override { fFillDirty = true; }
    CWindow* GetDocumentWindow() override { return nullptr; }

    CHIView View(const char (&code)[5]) { return GetHIView(THIViewID{Code(code), 0}, true); }
    bool Shown(const char (&code)[5]) { return !View(code)->isHidden(); }

    // Owns every view made with it as parent. The tests declare their modes after the document, so
    // the modes are destroyed while these views still exist.
    QWidget fRoot;
    CV5UIController* fCurrent = nullptr;
    bool fFillDirty = false;

private:
    void Add(const char (&code)[5], float x, float y)
    {
        auto* view = new QWidget(&fRoot);
        CHIView(view).SetHIViewID(THIViewID{Code(code), 0});
        view->setGeometry(int(x), int(y), 1, 30);
    }
};

// A mode with views of its own, counting how often it builds them and how its busy state changes.
class Mode : public CV5UIController {
public:
    Mode(FakeDocument& document, std::span<const uint32_t> buttons)
        : CV5UIController(document, false, buttons)
    {
    }
    // The page has to be a child of the container, and SetCustomGUI is what makes it known to the
    // controller, which later hides or destroys it.
    void CreateCustomGUI() override
    {
        ++fBuilt;
        auto* view = new QWidget(GetCustomGUIContainer().Get());
        SetCustomGUI(CHIView(view));
    }
    // Notes the call and passes it on, so the log holds just the calls made and the controller
    // still does its own work.
    void SetBusy(bool busy) override
    {
        fBusyCalls.push_back(busy);
        CV5UIController::SetBusy(busy);
    }
    int fBuilt = 0;
    std::vector<bool> fBusyCalls;
};

constexpr uint32_t kDataButtons[] = {Code("6NuD"), Code("6NuF"), Code("6Add"), Code("6Rmv"), Code("6Inf")};
// Ply6 stands for the player views as a group: they are shown but take no place in the row, so the
// row ends with 6Exp at 14 + 180 = 194.
constexpr uint32_t kAudioButtons[] = {Code("6Add"), Code("6Rmv"), Code("6Inf"), Code("6Exp"), Code("Ply6")};

}  // namespace

TEST(ModeController, TakesOverItsButtonsInARowFromThePlaceholderAndHidesTheRest)
{
    FakeDocument document;
    // Read before any mode has taken over the buttons, to compare with afterwards.
    const QPoint playPlace = document.View("6Ply")->pos();
    struct Case {
        std::span<const uint32_t> buttons;
        std::map<std::string, float> shownAt;  // button -> x; the player views keep their places
        bool player;
    };
    // The cases run one after another on the same document, so each also has to undo the one
    // before: 6NuD, shown by the first, must be hidden by the second, and the empty last case
    // hides everything. 6NuD and 6NuF share the first place, so 6Add comes at 74 and not at 134.
    const Case cases[] = {
        {kDataButtons,
         {{"6NuD", kPlaceX},
          {"6NuF", kPlaceX},
          {"6Add", kPlaceX + 60},
          {"6Rmv", kPlaceX + 120},
          {"6Inf", kPlaceX + 180}},
         false},
        {kAudioButtons,
         {{"6Add", kPlaceX}, {"6Rmv", kPlaceX + 60}, {"6Inf", kPlaceX + 120}, {"6Exp", kPlaceX + 180}},
         true},
        {{}, {}, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.buttons.size());
        Mode mode(document, each.buttons);
        mode.StealButtons();
        for (const uint32_t button : mainviews::kAllBottomButtons) {
            const std::string name = Name(button);
            const CHIView view = document.GetHIView(THIViewID{button, 0}, true);
            const bool isPlayer =
                std::find(mainviews::kPlayerButtons.begin(), mainviews::kPlayerButtons.end(), button) !=
                mainviews::kPlayerButtons.end();
            const auto found = each.shownAt.find(name);
            // A player view has no entry in shownAt, so its visibility is checked here but its
            // position is not compared in the loop.
            const bool expectShown = found != each.shownAt.end() || (isPlayer && each.player);
            EXPECT_EQ(!view->isHidden(), expectShown) << name;
            if (found != each.shownAt.end()) {
                EXPECT_EQ(view.Frame().Origin().x, found->second) << name;
                EXPECT_EQ(view.Frame().Origin().y, kPlaceY) << name;
            }
        }
        if (each.player) {
            EXPECT_EQ(document.View("6Ply")->pos(), playPlace)
                << "the player views stay where the nib put them";
        }
    }
}

TEST(ModeController, BuildsItsViewsOnFirstShowHidesThemAndBuildsAgainOnlyAfterDestroying)
{
    FakeDocument document;
    Mode mode(document, kDataButtons);
    // Constructing a mode builds nothing; the views come with the first SwapIn.
    EXPECT_FALSE(mode.GetCustomGUI());
    mode.SwapIn();
    ASSERT_TRUE(mode.GetCustomGUI());
    EXPECT_EQ(mode.GetCustomGUI().GetSuperview(), document.View("Cent"));
    EXPECT_FALSE(mode.GetCustomGUI()->isHidden());
    // False only hides the views, so the next SwapIn finds them and fBuilt stays at 1. True below
    // destroys them, and the SwapIn after that has to build again.
    mode.SwapOut(false);
    EXPECT_TRUE(mode.GetCustomGUI()->isHidden());
    mode.SwapIn();
    EXPECT_EQ(mode.fBuilt, 1);
    mode.SwapOut(true);
    EXPECT_FALSE(mode.GetCustomGUI());
    // Asked without running the event loop in between, so the views must be out of the host as
    // soon as SwapOut returns.
    EXPECT_TRUE(document.View("Cent")->findChildren<QWidget*>().isEmpty())
        << "destroyed views leave the window";
    mode.SwapIn();
    EXPECT_EQ(mode.fBuilt, 2);
    mode.UpdateFillIndicator();
    EXPECT_TRUE(document.fFillDirty);
}

TEST(ModeController, OneBusyStateForAllModesThatOnlyTheGuardThatChangedItRestores)
{
    FakeDocument document;
    Mode shown(document, {});
    Mode other(document, {});
    // Makes `shown` the mode on show; `other` hears of a change only through a guard made for it.
    document.fCurrent = &shown;
    ASSERT_FALSE(CV5UIController::IsBusy());
    {
        const StSetBusy outer(&other, true);
        EXPECT_TRUE(CV5UIController::IsBusy());
        // The mode on show follows the window's state too.
        EXPECT_EQ(other.fBusyCalls, std::vector<bool>{true});
        EXPECT_EQ(shown.fBusyCalls, std::vector<bool>{true});
        {
            // The window is busy already, so this guard calls no SetBusy, neither now nor at its
            // end.
            const StSetBusy inner(&other, true);
            EXPECT_TRUE(CV5UIController::IsBusy());
        }
        EXPECT_TRUE(CV5UIController::IsBusy()) << "the inner guard changed nothing, so it restores nothing";
        EXPECT_EQ(other.fBusyCalls.size(), 1u);
        {
            // A guard can also lift the busy state for a while. Made for the mode on show, it
            // tells that mode once and leaves `other` out.
            const StSetBusy idle(&shown, false);
            EXPECT_FALSE(CV5UIController::IsBusy());
        }
        EXPECT_TRUE(CV5UIController::IsBusy());
    }
    EXPECT_FALSE(CV5UIController::IsBusy());
    EXPECT_EQ(other.fBusyCalls, (std::vector<bool>{true, false}));
    // In order: the outer guard sets true, the idle guard sets false and restores true, and the
    // outer guard ends with false. `other` saw only the first and the last of these.
    EXPECT_EQ(shown.fBusyCalls, (std::vector<bool>{true, false, true, false}));
    // A mode shown later comes up in the window's state.
    {
        const StSetBusy busy(&shown, true);
        Mode later(document, {});
        // This mode is neither the current one nor named by the guard, so the single call it logs
        // comes from SwapIn.
        later.SwapIn();
        EXPECT_EQ(later.fBusyCalls, std::vector<bool>{true});
    }
}

TEST(ModeController, ABusyWindowDisablesTheMenuBarAndGivesItBackAsItWas)
{
    // The guards reach the menu bar through this global, so it has to exist before the first one
    // and is cleared again at the end for the other tests.
    gBartender = new CBartender(1, 0, false);
    FakeDocument document;
    Mode mode(document, {});
    const uint32_t before = gBartender->GetMenuBarState();
    // With a state of 0 the check for a disabled menu bar below would prove nothing.
    ASSERT_NE(before, 0u);
    {
        const StSetBusy busy(&mode, true);
        EXPECT_EQ(gBartender->GetMenuBarState(), 0u);
    }
    EXPECT_EQ(gBartender->GetMenuBarState(), before);

    // With every menu already off, there is nothing to give back.
    gBartender->SetMenuBarState(0);
    {
        // The busy state still changes and is restored, while the menu bar must stay at 0 and not
        // be switched on at the end.
        const StSetBusy busy(&mode, true);
        EXPECT_TRUE(CV5UIController::IsBusy());
    }
    EXPECT_FALSE(CV5UIController::IsBusy());
    EXPECT_EQ(gBartender->GetMenuBarState(), 0u);
    delete gBartender;
    gBartender = nullptr;
}

namespace {

// A mode whose page has the busy box that the copy and video modes float over their pages.
class ModeWithBusyBox : public CV5UIController {
public:
    explicit ModeWithBusyBox(FakeDocument& document) : CV5UIController(document, false, {}) {}
    void CreateCustomGUI() override
    {
        auto* page = new QWidget(GetCustomGUIContainer().Get());
        page->resize(400, 300);
        fBox = new QLabel(QStringLiteral("Busy…"), page);
        fBox->setObjectName(QStringLiteral("BUSY"));
        fBox->resize(120, 40);
        // The page, with the named box on it, is handed over before SetUpBusyBox, which is given
        // no argument and so depends on what was set up here.
        SetCustomGUI(CHIView(page));
        SetUpBusyBox();
    }
    // Whether the box, or the picture of it that a fade shows, is drawn over the page.
    bool BoxDrawn() const
    {
        // Looks at all labels directly on the page, because during a fade the picture is a label
        // of its own beside fBox; asking fBox alone would miss it.
        for (const QLabel* label : fBox->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (!label->isHidden())
                return true;
        return false;
    }
    // Belongs to the page: null until CreateCustomGUI has run, and not to be used after the page
    // is destroyed.
    QLabel* fBox = nullptr;
};

// Answers each alert at once with its default button, noting whether the busy box was drawn then.
class BusyBoxAtAlerts : public IAlertAnswerer {
public:
    // Registers its own address and keeps the answerer it replaces, which the destructor puts
    // back. It must therefore live in a scope inside that of the mode it watches.
    explicit BusyBoxAtAlerts(const ModeWithBusyBox& mode) : fMode(mode), fPrevious(SetAlertAnswerer(this)) {}
    ~BusyBoxAtAlerts() override { SetAlertAnswerer(fPrevious); }
    std::optional<int16_t> AnswerAlert(const AlertRequest&) override
    {
        drawnAtAlert.push_back(fMode.BoxDrawn());
        return int16_t(1);
    }
    std::vector<bool> drawnAtAlert;

private:
    const ModeWithBusyBox& fMode;
    IAlertAnswerer* fPrevious = nullptr;
};

// Runs the event loop while waiting, which the fades and pauses of the box need to go on, and
// gives up with false after 20 seconds.
bool WaitUntil(const std::function<bool()>& state)
{
    return QTest::qWaitFor(state, 20000);
}

}  // namespace

TEST(ModeController, TheBusyBoxGoesBeforeAnAlertShowsAndComesBackWhileStillBusy)
{
    FakeDocument document;
    ModeWithBusyBox mode(document);
    document.fCurrent = &mode;
    mode.SwapIn();
    ASSERT_FALSE(mode.BoxDrawn());
    // In place before the alert is run, so that no real dialog waits for a click.
    BusyBoxAtAlerts alerts(mode);
    AlertRequest request;
    request.kind = AlertRequest::Kind::kAlert;
    request.message = TCFString(QStringLiteral("The source could not be read."));
    request.buttons = {TCFString(QStringLiteral("OK"))};
    {
        const StSetBusy busy(&mode, true);
        // A long job: the box has faded in over the page.
        ASSERT_TRUE(WaitUntil([&] { return !mode.fBox->isHidden(); }));
        // The box must be fully up by now; otherwise its absence at the alert would not show that
        // it was taken away.
        RunAlertDialog(request, nullptr, false);
        // Still busy after the alert: the box comes back after its pause.
        EXPECT_TRUE(WaitUntil([&] { return !mode.fBox->isHidden(); }));
    }
    // One entry means that exactly one alert was answered, and false that neither the box nor its
    // fading picture was on the page then.
    EXPECT_EQ(alerts.drawnAtAlert, std::vector<bool>{false});
    // Waits on BoxDrawn and not on fBox alone, so the picture of a fade-out has to be gone too.
    EXPECT_TRUE(WaitUntil([&] { return !mode.BoxDrawn(); })) << "an idle window shows no busy box";
}
