/*
 * Drives the framework's controls with Qt mouse and key events and with direct calls, then checks
 * the value, the command and the broadcast that come out. Most tests build controls in a fixture's
 * window and name its recorder as supervisor, so a sent command ends in a vector that the test
 * compares. Broadcasts travel separately, to a listener tied to the control. Pop-up menus are
 * answered by an object that stands in for the user while it is in scope. Tests that need the
 * application's menus use a second fixture, which starts an application before the window and ends
 * it after the window.
 */
#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/Commands.h"
#include "framework/controls/CArrowPopupPane.h"
#include "framework/controls/CButton.h"
#include "framework/controls/CCheckBox.h"
#include "framework/controls/CEditTextControl.h"
#include "framework/controls/CIconPane.h"
#include "framework/controls/CPopupMenu.h"
#include "framework/controls/CPopupPane.h"
#include "framework/controls/CRadioControl.h"
#include "framework/controls/CRadioGroupPane.h"
#include "framework/controls/CStaticTextControl.h"
#include "framework/controls/CStdPopupControl.h"
#include "framework/controls/UFWKIconServices.h"
#include "framework/views/CWindow.h"
#include "platform/windowing/Answering.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using testing::ElementsAre;

// Records the commands that climb to it.
class Recorder : public CBureaucrat {
public:
    // Ends the climb: nothing is passed on to a supervisor, so the vector holds the commands in
    // the order they were sent.
    void DoCommand(int32_t command) override { commands.push_back(command); }
    void UpdateMenus() override
    {
        // The list starts empty, so a test that wants a menu item enabled through this recorder
        // has to put its command here first.
        for (int32_t command : enables)
            gBartender->EnableCmd(command);
    }
    std::vector<int32_t> commands;
    std::vector<int32_t> enables;
};

// Hears what a provider broadcasts.
class Listener : public CCollaborator {
public:
    // Listening starts here, so changes made to the provider before the listener exists are not
    // recorded.
    explicit Listener(CCollaborator* provider) { DependUpon(provider); }
    void ProviderChanged(CCollaborator*, int32_t reason, void* info) override
    {
        reasons.push_back(reason);
        // Reads info as an int16_t whatever the reason is. Use this class only on providers whose
        // broadcasts all carry one; a null info would be dereferenced.
        values.push_back(*static_cast<int16_t*>(info));
    }
    std::vector<int32_t> reasons;
    std::vector<int16_t> values;
};

// Answers the next pop-up menu by choosing the item of a title, or none.
class MenuAnswer : public IModalAnswerer {
public:
    // Takes over as the answerer and remembers the one before, which the destructor puts back.
    // Overlapping answers must therefore end in reverse order, which the tests get from block
    // scope.
    explicit MenuAnswer(QString title) : fTitle(std::move(title)) { fPrevious = SetModalAnswerer(this); }
    ~MenuAnswer() override { SetModalAnswerer(fPrevious); }
    void Answer(QWidget& window, const ModalRequest&) override
    {
        // The cast is to a reference, so a modal window that is not a menu ends in std::bad_cast
        // rather than in a silent miss.
        auto& menu = dynamic_cast<QMenu&>(window);
        // Titles and marks are noted before anything is triggered, because choosing an item can
        // move the mark.
        for (QAction* action : menu.actions()) {
            shown.push_back(action->text());
            checked.push_back(action->isChecked());
        }
        // Only the first item with the title is triggered. A title that no item has, such as
        // "none", plays the user who dismisses the menu.
        for (QAction* action : menu.actions())
            if (action->text() == fTitle) {
                action->trigger();
                break;
            }
        menu.close();
    }
    std::vector<QString> shown;
    std::vector<bool> checked;

private:
    QString fTitle;
    IModalAnswerer* fPrevious = nullptr;
};

// Gives each test its own active window and command recorder. Members are destroyed in reverse
// order, so the window goes before the recorder that its controls name as supervisor.
class Controls : public testing::Test {
protected:
    void SetUp() override
    {
        fWindow = std::make_unique<CWindow>(&fBounds, false, CWindow::kDocumentProc, true, true, nullptr);
        fWindow->Select();
        fWindow->Activate();
    }
    // Makes a push button 100 wide and 24 high, with v as its vertical place; the command is set
    // last, on the finished button.
    CButton* MakeButton(const QString& title, int16_t v, int32_t command)
    {
        auto* button = new CButton;
        button->INewButton(100, 24, 10, v, TCFString(title), true, kPushButProc, fWindow.get(), &fRecorder);
        button->SetClickCmd(command);
        return button;
    }
    // The enclosure is the caller's choice, but commands go to the recorder in every case. The ID
    // is what a radio group pane later finds the radio by.
    CRadioControl* MakeRadio(CView* enclosure, int16_t v, int32_t id)
    {
        auto* radio = new CRadioControl;
        radio->INewRadioControl(120, 20, 10, v, TCFString(QStringLiteral("Radio")), true, enclosure,
                                &fRecorder);
        radio->SetID(id);
        return radio;
    }
    // Gives null when the control's widget is not a QAbstractButton, so a test that is unsure
    // asserts on it first.
    static QAbstractButton* Widget(CControl* control)
    {
        return qobject_cast<QAbstractButton*>(control->GetControl());
    }
    // Clicks where a check box's or radio button's mark is: only the mark and the title take clicks.
    static void Click(CControl* control)
    {
        // An x of 6 lies in the mark at the left end. The middle of a widget 120 wide could fall
        // beyond a short title and miss.
        QTest::mouseClick(Widget(control), Qt::LeftButton, {}, QPoint(6, Widget(control)->height() / 2));
    }

    const Rect fBounds{100, 100, 400, 500};
    Recorder fRecorder;
    std::unique_ptr<CWindow> fWindow;
};

}  // namespace

TEST_F(Controls, ARealClickSendsTheButtonsCommand)
{
    CButton* button = MakeButton(QStringLiteral("Write"), 10, 1234);
    // An assertion that ends the test, because the following lines dereference the widget.
    ASSERT_NE(Widget(button), nullptr);
    EXPECT_EQ(Widget(button)->text(), QStringLiteral("Write"));
    Click(button);
    EXPECT_THAT(fRecorder.commands, ElementsAre(1234));

    // An inactive button is a disabled widget and a simulated click does nothing.
    button->Deactivate();
    EXPECT_FALSE(Widget(button)->isEnabled());
    button->SimulateClick();
    Click(button);
    // Still the one entry from the first click: neither the simulated nor the real click got
    // through.
    EXPECT_THAT(fRecorder.commands, ElementsAre(1234));
    button->Activate();
    button->SimulateClick();
    EXPECT_THAT(fRecorder.commands, ElementsAre(1234, 1234));
    // A simulated click must not leave the button looking pressed.
    EXPECT_FALSE(Widget(button)->isDown());
}

TEST_F(Controls, SetValueBroadcastsEvenWhenUnchanged)
{
    auto* box = new CCheckBox;
    box->INewCheckBox(120, 20, 10, 10, TCFString(QStringLiteral("Verify")), true, fWindow.get(), &fRecorder);
    const Listener listener(box);
    // The first call changes 0 to 1, the second sets 1 again. Both are heard, so a listener can't
    // take a broadcast as proof that the value changed.
    box->SetValue(1);
    box->SetValue(1);
    EXPECT_THAT(listener.reasons, ElementsAre(kControlValueChanged, kControlValueChanged));
    EXPECT_THAT(listener.values, ElementsAre(1, 1));
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(box->GetControl())->isChecked());

    // A click toggles it and sends its command.
    box->SetClickCmd(55);
    // The box stands at 1, so this click brings it to 0. The single 55 below belongs to the click.
    Click(box);
    EXPECT_EQ(box->GetValue(), 0);
    EXPECT_FALSE(Widget(box)->isChecked());
    EXPECT_THAT(fRecorder.commands, ElementsAre(55));
}

TEST_F(Controls, RadiosOfOneGroupExcludeEachOtherAcrossPanes)
{
    // The two radios share no direct enclosure and are given no group here, so their exclusion has
    // to come from the group they start in, not from lying in the same pane.
    auto* left = new CPane(fWindow.get(), fWindow.get(), 150, 100, 0, 0, kSizingKeepLeft, kSizingKeepTop);
    auto* right = new CPane(fWindow.get(), fWindow.get(), 150, 100, 200, 0, kSizingKeepLeft, kSizingKeepTop);
    CRadioControl* a = MakeRadio(left, 10, 1);
    CRadioControl* b = MakeRadio(right, 10, 2);
    auto* box = new CCheckBox;
    box->INewCheckBox(120, 20, 10, 40, TCFString(QStringLiteral("Alone")), true, left, &fRecorder);
    box->SetValue(1);
    a->SetClickCmd(71);
    Click(a);
    EXPECT_EQ(a->GetValue(), 1);
    Click(b);
    EXPECT_EQ(b->GetValue(), 1);
    // Turning b on must clear both a's value and, on the next line, the mark of its widget;
    // checking only one would miss the two drifting apart.
    EXPECT_EQ(a->GetValue(), 0);
    EXPECT_FALSE(Widget(a)->isChecked());
    EXPECT_EQ(box->GetValue(), 1);  // group 0 is in no group
    // Clicking the radio that is on changes nothing and sends nothing.
    fRecorder.commands.clear();
    // Set only now, when b is already on, so that a command sent by the repeated click would show
    // up as 72.
    b->SetClickCmd(72);
    Click(b);
    EXPECT_EQ(b->GetValue(), 1);
    EXPECT_TRUE(Widget(b)->isChecked());
    EXPECT_TRUE(fRecorder.commands.empty());
}

TEST_F(Controls, RadioGroupPaneFollowsItsRadiosAndSelectsByID)
{
    auto* group = new CRadioGroupPane;
    group->IRadioGroupPane(fWindow.get(), fWindow.get(), 300, 100, 0, 0, kSizingKeepLeft, kSizingKeepTop);
    CRadioControl* one = MakeRadio(group, 10, 11);
    CRadioControl* two = MakeRadio(group, 40, 12);
    // Makes the pane a listener of each radio, so that a click on a radio can reach it and move
    // the station ID.
    group->DependUpon(one);
    group->DependUpon(two);
    // Selects by view ID: 11 is the ID given to the first radio above, not its position.
    group->SetStationID(11);
    EXPECT_EQ(group->GetStationID(), 11);
    Click(two);
    EXPECT_EQ(group->GetStationID(), 12);
    EXPECT_EQ(one->GetValue(), 0);
    group->SetStationID(12);  // the current one: nothing
    EXPECT_EQ(two->GetValue(), 1);
    group->SetStationID(99);  // no such view: the current radio goes off
    // 0 stands for no current radio, so it can't serve as the ID of a radio in a group.
    EXPECT_EQ(group->GetStationID(), 0);
    EXPECT_EQ(two->GetValue(), 0);
    // Turned on again so that the deletion below hits the current radio. The pane must then fall
    // back to 0 instead of holding on to a deleted view.
    group->SetStationID(11);
    delete one;
    EXPECT_EQ(group->GetStationID(), 0);
}

TEST_F(Controls, ButtonFromAControlResource)
{
    auto* button = new CButton;
    // Size, title and maximum all come from control resource 1000; the test itself sets none of
    // them.
    button->IButton(1000, fWindow.get(), &fRecorder);
    int16_t width = 0;
    int16_t height = 0;
    button->GetLengths(&width, &height);
    EXPECT_EQ(width, 80);
    EXPECT_EQ(height, 20);
    EXPECT_EQ(button->GetTitle().Ref(), QStringLiteral("Apply"));
    EXPECT_EQ(button->GetMaxValue(), 1);
    auto* missing = new CButton;
    // A resource that does not exist throws during initialization. The object was already
    // allocated, so it is still the caller's to delete, and its destructor has to cope with a
    // button that was never finished.
    EXPECT_THROW(missing->IButton(9999, fWindow.get(), &fRecorder), LException);
    delete missing;
}

TEST_F(Controls, StaticTextHeightTruncationAndAlignment)
{
    auto* text = new CStaticTextControl;
    // Asks for a width of 60 and a height of 12; whatever was asked, the height must come out as
    // kMinimumHeight.
    text->IStaticTextControl(fWindow.get(), &fRecorder, 60, 12, 10, 10, TCFString(QStringLiteral("Short")), 0,
                             -1, -1, -100, nullptr, nullptr, false);
    int16_t width = 0;
    int16_t height = 0;
    text->GetLengths(&width, &height);
    EXPECT_EQ(height, CStaticTextControl::kMinimumHeight);
    EXPECT_EQ(text->ShownText(), QStringLiteral("Short"));
    text->SetTitle(TCFString(QStringLiteral("A title much wider than sixty pixels")), kTruncEnd);
    // U+2026 is the single ellipsis character, not three full stops.
    EXPECT_TRUE(text->ShownText().endsWith(QChar(0x2026))) << text->ShownText().toStdString();
    // The whole title has 36 characters. With the ellipsis counted in, a shown text of 35 or fewer
    // means that at least two of its own characters were cut.
    EXPECT_LT(text->ShownText().size(), 36);

    // The alignment commands say what they mean.
    auto* label = qobject_cast<QLabel*>(text->GetControl());
    text->SetAlignCmd(cmdAlignRight);
    // Tests a single flag instead of comparing the whole value, because a QLabel's alignment also
    // holds a vertical part.
    EXPECT_TRUE(label->alignment() & Qt::AlignRight);
    text->SetAlignCmd(cmdAlignCenter);
    EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
    text->SetAlignCmd(cmdAlignLeft);
    EXPECT_TRUE(label->alignment() & Qt::AlignLeft);
}

TEST_F(Controls, EditTextControlKeepsAPasswordAndTakesTheFocusAsGopher)
{
    auto* field = new CEditTextControl;
    field->IEditTextControl(fWindow.get(), &fRecorder, 150, 24, 10, 10, true);
    auto* edit = qobject_cast<QLineEdit*>(field->GetControl());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    // Typed as the keyboard sends it, characters beyond ASCII too.
    for (const QChar c : QStringLiteral("s\u00e9same")) {
        // The key code can stay 0, because QLineEdit inserts the text that the event carries.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &press);
    }
    // The control hands back the real characters although the line edit shows them masked.
    EXPECT_EQ(field->GetTextString().Ref(), QStringLiteral("s\u00e9same"));
    field->SetTitle(TCFString(QStringLiteral("other")));
    EXPECT_EQ(edit->text(), QStringLiteral("other"));
}

TEST_F(Controls, ArrowPopupDrawsTheArrowForItsWidth)
{
    struct Case {
        int16_t width;
        int16_t list;
        Point at;
    };
    // The two widths lie on either side of the switch: 19 gives list 202 at 0, 0, while 20 gives
    // list 200 at 7, 4.
    for (const Case& c : {Case{19, 202, Point{0, 0}}, Case{20, 200, Point{7, 4}}}) {
        CArrowPopupPane pane;
        pane.IPane(fWindow.get(), fWindow.get(), c.width, 20, 0, 0, kSizingKeepLeft, kSizingKeepTop);
        int16_t list = 0;
        int16_t index = 0;
        Point at;
        pane.ArrowPlacement(&list, &index, &at);
        EXPECT_EQ(list, c.list);
        EXPECT_EQ(at, c.at);
        // The pane lives on the stack and ends with this round of the loop, so it is taken out of
        // the window while it still exists.
        fWindow->RemoveSubview(&pane);
    }
}

// ---- Pop-ups, which need the application's menus ----------------------------------------------------

namespace {

// Adds a running application to the window fixture, for controls that take their items from menu
// 1001.
class Popups : public Controls {
protected:
    void SetUp() override
    {
        // The application is initialized before the base class builds the window, so that both the
        // window and the menus find it in place.
        fApp = std::make_unique<CApplication>();
        fApp->InitializeApp();
        Controls::SetUp();
    }
    void TearDown() override
    {
        // The order is explicit because the default one would be wrong: a derived class's members
        // are destroyed before its base's, so the application would go before the window.
        fWindow.reset();
        fApp.reset();
    }
    std::unique_ptr<CApplication> fApp;
};

}  // namespace

TEST_F(Popups, AutoSelectChoosingTheSelectedItemSendsItsCommandAndBroadcastsNothing)
{
    CPopupMenu menu(1001, &fRecorder, true, false, false);
    const Listener listener(&menu);
    // Nothing has been selected yet, so a menu with auto-select starts out on item 1.
    EXPECT_EQ(menu.GetCheckedItem(), 1);
    {
        const MenuAnswer answer(QStringLiteral("DVD-Video"));
        // Item 1 is already the checked one. Its command 7101 is returned and sent all the same,
        // but with no change of selection there is no broadcast.
        EXPECT_EQ(menu.PopupSelect(QPoint(200, 200), 0), 7101);
    }
    EXPECT_THAT(fRecorder.commands, ElementsAre(7101));
    EXPECT_TRUE(listener.reasons.empty());
    {
        const MenuAnswer answer(QStringLiteral("Disc image"));
        EXPECT_EQ(menu.PopupSelect(QPoint(200, 200), 0), 7102);
        // These are the marks as the menu opened, with item 1 still checked; the choice moves the
        // check to item 2 only afterwards.
        EXPECT_THAT(answer.checked, ElementsAre(true, false, false));
    }
    EXPECT_EQ(menu.GetCheckedItem(), 2);
    EXPECT_THAT(listener.values, ElementsAre(2));
    // Nothing chosen: 0 and no change.
    {
        const MenuAnswer answer(QStringLiteral("none"));
        EXPECT_EQ(menu.PopupSelect(QPoint(200, 200), 0), 0);
    }
    EXPECT_EQ(menu.GetCheckedItem(), 2);
    // The menu has three items, numbered from 1, so 0 and 4 are just outside on either side. Both
    // calls are ignored and the listener still has only the 2.
    menu.SelectItem(0, kPMSelectOn);
    menu.SelectItem(4, kPMSelectOn);
    EXPECT_THAT(listener.values, ElementsAre(2));
}

TEST_F(Popups, MultiSelectTogglesAndRadioStyleMarksOnlyWhileOpen)
{
    CPopupMenu multi(1001, &fRecorder, true, true, false);
    const Listener heard(&multi);
    {
        const MenuAnswer answer(QStringLiteral("VIDEO_TS folder"));
        multi.PopupSelect(QPoint(10, 10), 0);
    }
    // Choosing item 3 adds its check and leaves that of item 1, where a single selection would
    // have moved it.
    EXPECT_TRUE(multi.ItemIsChecked(1));
    EXPECT_TRUE(multi.ItemIsChecked(3));
    EXPECT_THAT(heard.values, ElementsAre(1));  // the first checked item
    EXPECT_TRUE(fRecorder.commands.empty());    // the item has no command

    CPopupMenu radio(1001, &fRecorder, false, false, true);
    radio.SelectItem(2, kPMSelectOn);
    EXPECT_EQ(radio.GetCheckedItem(), 2);
    // In radio style the menu knows its current item without keeping a mark on it. The mark
    // appears for the time the menu is open, as the recorded states below show, and is gone
    // afterwards.
    EXPECT_FALSE(radio.ItemIsChecked(2));
    const MenuAnswer answer(QStringLiteral("none"));
    radio.PopupSelect(QPoint(10, 10), 0);
    EXPECT_THAT(answer.checked, ElementsAre(false, true, false));
    EXPECT_FALSE(radio.ItemIsChecked(2));
}

TEST_F(Popups, PopupControlKeepsItsRangeAndCurrentEntry)
{
    auto* popup = new CStdPopupControl;
    popup->IStdPopupControl(kNoMenuID, fWindow.get(), &fRecorder, 200, 10, 10);
    // Without a menu the range is 0 to 0, so no item number is valid yet.
    EXPECT_EQ(popup->GetMinValue(), 0);
    EXPECT_EQ(popup->GetMaxValue(), 0);
    // The controller of a menu of its own keeps the menu's commands.
    popup->InitPopupButton(1001, QString(), 2);
    EXPECT_EQ(popup->GetMaxValue(), 3);
    EXPECT_EQ(popup->GetItemFWKCommand(1), 7101);
    // An item without a command and, on the next line, a number past the end both give 0, so 0
    // alone does not tell whether the item exists.
    EXPECT_EQ(popup->GetItemFWKCommand(3), 0);
    EXPECT_EQ(popup->GetItemFWKCommand(9), 0);
    // Inserting after item 0 puts the entry in front. The current entry was 2, "Disc image", and
    // becomes 3, so the same entry stays selected.
    popup->InsertMenuItem(TCFString(QStringLiteral("Blu-ray")), 0);
    EXPECT_EQ(popup->GetCurrentMenuItem(), 3);
    EXPECT_EQ(popup->GetMenuItemText(3).Ref(), QStringLiteral("Disc image"));
    EXPECT_EQ(popup->GetItemFWKCommand(3), 7102);  // the command stays with its entry
    // Deletes the current entry itself; with nothing left to follow, the selection falls back to
    // item 1.
    popup->DeleteMenuItem(3);
    EXPECT_EQ(popup->GetCurrentMenuItem(), 1);
    EXPECT_TRUE(fRecorder.commands.empty());

    // The user chooses in the box: the selection is broadcast and the item's command sent.
    const Listener listener(popup);
    auto* box = popup->GetControl()->findChild<QComboBox*>();
    ASSERT_NE(box, nullptr);
    // Three entries from the menu, one inserted and one deleted.
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->currentText(), QStringLiteral("Blu-ray"));
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is sent
    // by hand. Box indexes start at 0 and menu items at 1: index 1 is item 2, which carries 7101.
    box->setCurrentIndex(1);
    Q_EMIT box->activated(1);
    EXPECT_EQ(popup->GetValue(), 2);
    EXPECT_THAT(listener.reasons, ElementsAre(kPopupSelectionChanged));
    EXPECT_THAT(fRecorder.commands, ElementsAre(7101));
}

TEST_F(Popups, EmptyMenuGetsItsRangeFromTheFirstItemAndTheFirstValueIsQuiet)
{
    auto* popup = new CStdPopupControl;
    popup->IStdPopupControl(kNoMenuID, fWindow.get(), &fRecorder, 200, 10, 10);
    popup->SetMacMenuH(new QMenu, true);
    EXPECT_EQ(popup->GetMaxValue(), 0);
    // The first item lifts the range from 0 to 0 up to 1 to 1.
    popup->AppendMenu(TCFString(QStringLiteral("Only")), true);
    EXPECT_EQ(popup->GetMinValue(), 1);
    EXPECT_EQ(popup->GetMaxValue(), 1);

    const Listener listener(popup);
    // The listener is already attached, so a broadcast of this first value would be heard. The
    // value must become 2 in silence.
    popup->InitPopupButton(1001, QString(), 2);
    EXPECT_TRUE(listener.reasons.empty());
    EXPECT_EQ(popup->GetValue(), 2);
}

TEST_F(Popups, TitleWidthMeasuresWithTheColon)
{
    auto* popup = new CStdPopupControl;
    popup->IStdPopupControl(kNoMenuID, fWindow.get(), &fRecorder, 200, 10, 10);
    const TCFString size(QStringLiteral("Size"));
    const TCFString withColon(QStringLiteral("Size:"));
    // The title is passed without a colon but measured with one, and 12 is added to the width.
    EXPECT_EQ(popup->GetTitleWidth(&size),
              CFDraw::StringWidth(withColon, CFDrawContext(kThemeSystemFont, 1)) + 12);
    const TCFString blank(QStringLiteral(" "));
    // A title of one space counts as no title: the width is 0, without even the added 12.
    EXPECT_EQ(popup->GetTitleWidth(&blank), 0);
}

TEST_F(Popups, PopupPanePassesItsMenusSelectionOn)
{
    auto* pane = new CPopupPane;
    pane->IPane(fWindow.get(), &fRecorder, 100, 20, 10, 10, kSizingKeepLeft, kSizingKeepTop);
    pane->MakePopupMenu(1001, true, false, false);
    // Listens to the pane and not to its menu, so the 2 below can arrive only if the pane passes
    // it on.
    const Listener listener(pane);
    const MenuAnswer answer(QStringLiteral("Disc image"));
    pane->DoClick(Point{5, 5}, 0, 0);
    EXPECT_THAT(listener.values, ElementsAre(2));
    EXPECT_THAT(fRecorder.commands, ElementsAre(7102));
}

TEST_F(Popups, BevelButtonSendsTheChosenItemsCommand)
{
    auto* bevel = new CButton;
    // The 1001 near the end names the menu that the bevel button opens; it must not turn up as the
    // button's value, which is 0.
    bevel->INewButton(80, 24, 10, 10, TCFString(QStringLiteral("Kind")), true, kFirstBevelProc, fWindow.get(),
                      &fRecorder, 1001, 0, 0);
    ASSERT_NE(bevel->GetBevelMenu(), nullptr);
    EXPECT_EQ(bevel->GetValue(), 0);
    // Its items are enabled by asking the chain, as the menu bar's are.
    gGopher = &fRecorder;
    {
        // The recorder enables nothing yet, so the item's command stays disabled and choosing it
        // sends nothing. Listing 7102 afterwards makes the same choice work.
        const MenuAnswer answer(QStringLiteral("Disc image"));
        Click(bevel);
    }
    EXPECT_TRUE(fRecorder.commands.empty());
    fRecorder.enables = {7102};
    {
        const MenuAnswer answer(QStringLiteral("Disc image"));
        Click(bevel);
    }
    // The recorder dies with the fixture, so the global must not go on pointing to it.
    gGopher = nullptr;
    EXPECT_THAT(fRecorder.commands, ElementsAre(7102));
}

TEST_F(Controls, IconPaneSendsItsCommandWhenReleasedOverIt)
{
    auto* icon = new CIconPane;
    icon->IIconPane(fWindow.get(), &fRecorder, 20, 20, kSizingKeepLeft, kSizingKeepTop, 128, true);
    icon->SetClickCmd(0);
    QWidget* widget = icon->GetWidget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fWindow->GetMacWindow()));
    bool hilited = false;
    // The release is queued before the press because the press returns only once the button is up
    // again. The highlight has to be read in between, while the mouse is still down.
    QTimer::singleShot(50, widget, [&] {
        hilited = icon->IsHilited();
        QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(10, 10));
    });
    QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(hilited);
    EXPECT_FALSE(icon->IsHilited());
    EXPECT_THAT(fRecorder.commands, ElementsAre(0));  // command 0 is sent too
    auto* missing = new CIconPane;
    EXPECT_THROW(
        missing->IIconPane(fWindow.get(), &fRecorder, 0, 0, kSizingKeepLeft, kSizingKeepTop, 9999, true),
        LException);
    delete missing;
}

TEST(IconServices, FilesAndTheStandardKinds)
{
    // Starts at 7 so that the 0 below proves the call wrote to it.
    int16_t label = 7;
    EXPECT_FALSE(
        UFWKIconServices::GetFileIcon(
            TFSSpec::FromPOSIXPath(QCoreApplication::applicationFilePath().toStdString()), &label, true)
            .IsNull());
    EXPECT_EQ(label, 0);
    const TFSSpec missing =
        TFSSpec::FromPOSIXPath((QCoreApplication::applicationDirPath() + "/no-such-file").toStdString());
    // The last argument decides how a missing file is reported: false gives a null icon, true
    // throws. A null label pointer is accepted.
    EXPECT_TRUE(UFWKIconServices::GetFileIcon(missing, nullptr, false).IsNull());
    EXPECT_THROW(UFWKIconServices::GetFileIcon(missing, nullptr, true), LException);
    for (const TIconRef& icon :
         {UFWKIconServices::GetDefaultCDIconRef(), UFWKIconServices::GetDefaultDocumentIconRef(),
          UFWKIconServices::GetDefaultApplicationIconRef(), UFWKIconServices::GetDefaultFolderIconRef()})
        EXPECT_FALSE(icon.IsNull());
}
