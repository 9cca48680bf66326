/*
 * Checks the helpers that attach to a widget and act on its events: binding to edges, broadcasting
 * to listeners, tooltips, clickable labels and tab panes. An attachment is created for a CHIView
 * and is found again from the view by its signature, so the tests seldom keep a pointer to it and
 * leave its deletion to the view. Changes are made with real Qt calls, such as resizes, key
 * presses and clicks, and the results are read from the widgets or from a Heard listener that
 * records the messages.
 */
#include "../ChildAt.h"
#include "core/types/LListener.h"
#include "views/attachments/CHITabsView.h"
#include "views/attachments/HIViewBinder.h"
#include "views/attachments/HIViewBroadcaster.h"
#include "views/attachments/HIViewTooltipAttachment.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gmock/gmock.h>

namespace {

constexpr uint32_t Sig(const char (&code)[5])
{
    return uint32_t(platform::FourCharCode(code));
}

// An attachment without behaviour that sets the caller's flag when it is destroyed, which makes
// its lifetime visible to a test.
class Marker : public HIViewAttachment {
public:
    static constexpr uint32_t kSignature = Sig("mark");
    Marker(const CHIView& view, bool* gone) : HIViewAttachment(view, kSignature), fGone(gone) {}
    ~Marker() override { *fGone = true; }

private:
    bool* fGone = nullptr;
};

TEST(HIViewAttachment, IsFoundBySignatureAndGoesWithItsView)
{
    bool gone = false;
    auto* view = new QWidget;
    auto* marker = new Marker(CHIView(view), &gone);
    EXPECT_EQ(GetHIViewAttachmentFromControl<Marker>(CHIView(view)), marker);
    // A signature that nothing on the view carries gives null, and so does asking for an
    // attachment type the view does not have.
    EXPECT_EQ(HIViewAttachment::GetHIViewAttachmentFromControlBySignature(CHIView(view), Sig("none")),
              nullptr);
    EXPECT_EQ(GetHIViewAttachmentFromControl<HIViewBinder>(CHIView(view)), nullptr);
    // Deleting the view is enough to delete its attachments.
    delete view;
    EXPECT_TRUE(gone);
}

TEST(HIViewAttachment, AQueryStaysOnTheView)
{
    QWidget parent;
    auto* child = new QWidget(&parent);
    bool gone = false;
    new Marker(CHIView(&parent), &gone);
    // The marker sits on the parent, and the lookup does not climb from the child to find it.
    EXPECT_EQ(GetHIViewAttachmentFromControl<Marker>(CHIView(child)), nullptr);
}

struct BindCase {
    // In the cases below, 3 moves the view by the parent's whole growth and 12 by half of it.
    uint32_t edges;
    // With edges 0, a value of 3 stretches the view by the parent's growth. With edges 3, a value
    // of -1 leaves its size as it was.
    int32_t farEdges;
    QRect expected;  // from (10, 10, 30, 20) in a parent growing from 100x100 to 120x105
};

class Binding : public testing::TestWithParam<BindCase> {};

TEST_P(Binding, TheViewFollowsItsParentsEdges)
{
    QWidget parent;
    parent.resize(100, 100);
    auto* child = new QWidget(&parent);
    child->setGeometry(10, 10, 30, 20);
    // Qt delivers a resize at once to a visible widget but holds it back for a hidden one, so the
    // parent is shown before it grows.
    parent.show();
    // The null view stands for no separate reference, and the binding follows the parent.
    CHIView(child).Bind(GetParam().edges, GetParam().farEdges, CHIView::Null);
    parent.resize(120, 105);
    EXPECT_EQ(child->geometry(), GetParam().expected);
}

// The parent grows by 20 and 5. Whole growth moves 10, 10 to 30, 15; half of it, with 2.5 cut to
// 2, moves it to 20, 12. Stretching turns 30 by 20 into 50 by 25, and no flags leave the view in
// place.
INSTANTIATE_TEST_SUITE_P(HIViewBinder, Binding,
                         testing::Values(BindCase{3, -1, QRect(30, 15, 30, 20)},
                                         BindCase{0, 3, QRect(10, 10, 50, 25)},
                                         BindCase{12, 0, QRect(20, 12, 30, 20)},
                                         BindCase{0, 0, QRect(10, 10, 30, 20)}));

TEST(HIViewBinder, AViewBoundToAReferenceMovesWithItOrAgainstIt)
{
    QWidget window;
    window.resize(300, 200);
    QWidget* reference = ChildAt(&window, QRect(10, 10, 50, 50));
    QWidget* with = ChildAt(&window, QRect(100, 100, 20, 20));
    QWidget* against = ChildAt(&window, QRect(200, 100, 20, 20));
    window.show();
    CHIView(with).Bind(0, 0, CHIView(reference));
    CHIView(against).Bind(HIViewBinder::kMoveAgainstReference, 0, CHIView(reference));
    // The reference moves by 5 and 20. One view goes the same way, from 100, 100 to 105, 120, and
    // the other the opposite way, from 200, 100 to 195, 80.
    reference->move(15, 30);
    EXPECT_EQ(with->geometry(), QRect(105, 120, 20, 20));
    EXPECT_EQ(against->geometry(), QRect(195, 80, 20, 20));
}

TEST(HIViewBinder, BindingAgainOnlyChangesTheFlagsAndAnOrphanStaysStill)
{
    QWidget parent;
    auto* child = new QWidget(&parent);
    CHIView(child).Bind(3, -1, CHIView::Null);
    auto* binder = GetHIViewAttachmentFromControl<HIViewBinder>(CHIView(child));
    // The second call finds the binder already there and replaces its flags, so the view never has
    // two binders moving it.
    CHIView(child).Bind(0, 3, CHIView::Null);
    EXPECT_EQ(GetHIViewAttachmentFromControl<HIViewBinder>(CHIView(child)), binder);
    EXPECT_EQ(binder->FarEdgeFlags(), 3u);
    QWidget alone;
    // Without a parent or a reference there is nothing to follow, and the binder stays inactive.
    CHIView(&alone).Bind(3, -1, CHIView::Null);
    EXPECT_FALSE(GetHIViewAttachmentFromControl<HIViewBinder>(CHIView(&alone))->IsActive());
}

class Heard : public LListener {
public:
    void ListenToMessage(int32_t message, void* parameter) override
    {
        messages.push_back(message);
        // Just message 7 has its parameter read as a number, so a broadcaster whose values are to
        // be recorded must use 7. For other messages the pointer is left alone.
        if (message == 7)
            values.push_back(*static_cast<int32_t*>(parameter));
    }
    std::vector<int32_t> messages;
    std::vector<int32_t> values;
};

TEST(HIEditTextBroadcaster, TypingBroadcastsAndKeysThatChangeNothingDoNot)
{
    QLineEdit field;
    auto* broadcaster = new HIEditTextBroadcaster(CHIView(&field), 5);
    Heard heard;
    broadcaster->AddListener(&heard);
    QTest::keyClick(&field, Qt::Key_A);
    EXPECT_EQ(field.text(), QStringLiteral("a"));
    EXPECT_THAT(heard.messages, testing::ElementsAre(5));
    // The arrow moves the cursor and leaves the text as it was, so no second message may arrive.
    QTest::keyClick(&field, Qt::Key_Left);
    EXPECT_THAT(heard.messages, testing::ElementsAre(5));

    QLineEdit silent;
    // Message 0 turns broadcasting off while the field goes on taking keys. The same listener is
    // used, so its count has to stay at 1.
    auto* quiet = new HIEditTextBroadcaster(CHIView(&silent), 0);
    quiet->AddListener(&heard);
    QTest::keyClick(&silent, Qt::Key_B);
    EXPECT_EQ(silent.text(), QStringLiteral("b"));
    EXPECT_EQ(heard.messages.size(), 1u);
}

// Hears the keys that reach it.
class KeyCatcher : public QWidget {
public:
    // Does not call the base class, so a key that arrives here goes no further.
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
    std::vector<int> keys;
};

TEST(HIEditTextBroadcaster, AKeyTheFieldLeavesStillReachesItsParent)
{
    KeyCatcher parent;
    auto* field = new QLineEdit(&parent);
    new HIEditTextBroadcaster(CHIView(field), 5);
    // A line edit does not consume Return, and Qt then offers the key to the parent. The X below
    // is consumed by the field, so the parent's count stays at 1.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_THAT(parent.keys, testing::ElementsAre(int(Qt::Key_Return)));
    QTest::keyClick(field, Qt::Key_X);
    EXPECT_EQ(parent.keys.size(), 1u);
}

TEST(HIViewBroadcaster, EachHitDeliversTheValueAndTheButtonStillWorks)
{
    QPushButton button;
    // Being checkable gives the button a value that changes with each click: 1 after the first and
    // 0 after the second.
    button.setCheckable(true);
    int clicked = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicked; });
    auto* broadcaster = new HIViewBroadcaster(CHIView(&button), 7);
    Heard heard;
    broadcaster->AddListener(&heard);
    button.click();
    button.click();
    EXPECT_EQ(clicked, 2);
    EXPECT_THAT(heard.values, testing::ElementsAre(1, 0));
}

TEST(CHIClickableStaticText, AStaticTextTakesClicksOnceAttached)
{
    QLabel label(QStringLiteral("More…"));
    label.resize(60, 20);
    const CHIClickableStaticText first{CHIView(&label)};
    // Wrapping the same label again must not add a second clicker. The single click below gives
    // one value, and after one clicker is deleted the lookup finds no other.
    const CHIClickableStaticText second{CHIView(&label)};
    auto* broadcaster = new HIViewBroadcaster(CHIView(&label), 7);
    Heard heard;
    broadcaster->AddListener(&heard);
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(heard.values.size(), 1u);
    delete GetHIViewAttachmentFromControl<CHIStaticTextClickerAttachment>(CHIView(&label));
    EXPECT_EQ(GetHIViewAttachmentFromControl<CHIStaticTextClickerAttachment>(CHIView(&label)), nullptr);
}

// Edits the texts it is handed: the main text is cleared to the right of 50, the extended text in
// every case, and the hot area ends at 50.
class Clearing : public CTooltipProvider {
public:
    void ProvideTooltips(void*, QWidget*, TCFString& mainText, TCFString& extended, Point mouse,
                         Rect& hot) override
    {
        if (mouse.h > 50)
            mainText = TCFString();
        extended = TCFString();
        hot.right = 50;
    }
};

TEST(HIViewTooltipAttachment, TheProviderDecidesAndNewTextsShowNextTime)
{
    QWidget view;
    view.resize(100, 20);
    Clearing provider;
    auto* tips =
        new HIViewTooltipAttachment(CHIView(&view), &provider, nullptr, TCFString("Main"), TCFString("More"));
    TCFString mainText, extended;
    Rect hot;
    // A Point holds the vertical coordinate first, so this is 10 across and keeps the main text.
    // The later call is 80 across, where the provider clears it and Content returns false.
    EXPECT_TRUE(tips->Content(Point{5, 10}, mainText, extended, hot));
    EXPECT_EQ(mainText, TCFString("Main"));
    EXPECT_EQ(extended.Length(), 0);
    EXPECT_EQ(hot.right, 50);
    EXPECT_FALSE(tips->Content(Point{5, 80}, mainText, extended, hot));

    QWidget plain;
    CHIView(&plain).SetTooltips(TCFString("One"), TCFString());
    // The second call has to replace the texts, since the lookup below must find the newer one.
    CHIView(&plain).SetTooltips(TCFString("Two"), TCFString());
    auto* fixed = GetHIViewAttachmentFromControl<HIViewTooltipAttachment>(CHIView(&plain));
    ASSERT_NE(fixed, nullptr);
    EXPECT_TRUE(fixed->Content(Point{1, 1}, mainText, extended, hot));
    EXPECT_EQ(mainText, TCFString("Two"));
}

TEST(CHITabsView, ShowsOnlyTheSelectedPaneAndItsFocus)
{
    QTabWidget tabs;
    std::vector<QWidget*> panes;
    for (int tab = 1; tab <= 3; ++tab) {
        auto* pane = new QWidget;
        // The pane's id holds its number counted from 1, while Qt's own tab indexes count from 0.
        CHIView(pane).SetHIViewID(THIViewID{CHITabsViewAttachment::kPaneSignature, tab});
        // Gives each pane something that can take the focus.
        new QLineEdit(pane);
        tabs.addTab(pane, QStringLiteral("Tab %1").arg(tab));
        panes.push_back(pane);
    }
    // Index 1 is the second pane, the one expected to be enabled once the tabs are wrapped.
    tabs.setCurrentIndex(1);
    tabs.show();
    CHITabsView wrapped{CHIView(&tabs)};
    const CHITabsView again{CHIView(&tabs)};
    EXPECT_TRUE(panes[1]->isEnabled());
    EXPECT_FALSE(panes[0]->isEnabled());
    EXPECT_FALSE(panes[2]->isEnabled());
    // Value 3 selects Qt's index 2, so the third pane is enabled and the second is switched off in
    // its turn.
    CHIView(&tabs).SetValue(3);
    EXPECT_TRUE(panes[2]->isEnabled());
    EXPECT_FALSE(panes[1]->isEnabled());
    // The focus can be checked just when the window is active; on a display that does not activate
    // it, the second half lets the test pass.
    EXPECT_TRUE(panes[2]->isAncestorOf(QApplication::focusWidget()) || !tabs.isActiveWindow());
    // Tab numbers given to the wrapper count from 1 as well, so tab 1 is read back at Qt's index
    // 0.
    wrapped.SetTabName(1, TCFString("First"), 0);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("First"));
    wrapped.SetTabEnabled(1, false);
    EXPECT_FALSE(tabs.isTabEnabled(0));
}

}  // namespace
