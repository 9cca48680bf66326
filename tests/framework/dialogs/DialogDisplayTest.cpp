// The sample dialog on a real X server with a window manager, driven by real clicks and keys.
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/controls/CButton.h"
#include "framework/controls/CCheckBox.h"
#include "framework/controls/CRadioControl.h"
#include "framework/controls/CStdPopupControl.h"
#include "framework/dialogs/CDLOGDialog.h"
#include "framework/dialogs/CDoubleText.h"
#include "framework/dialogs/CIntegerText.h"
#include "framework/dialogs/CPasswordField.h"
#include "support/ui/AlertLog.h"
#include "support/ui/XDisplay.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>

#include <functional>
#include <memory>

using xdisplay::ClickAt;
using xdisplay::PressKey;
using xdisplay::Screenshot;
using xdisplay::TypeText;
using xdisplay::WaitUntil;
using xdisplay::WaitUntilSettled;

namespace {

constexpr int16_t kSampleDialog = 1000;
constexpr int32_t kOK = 1;
constexpr int32_t kCopies = 4;
constexpr int32_t kLabel = 8;
constexpr int32_t kPassword = 10;
constexpr int32_t kVerify = 11;
constexpr int32_t kImageFile = 13;
constexpr int32_t kFormat = 14;

// Where a pane's widget is, in its window's widget.
QPoint Centre(CPane* pane, int dx = 0)
{
    QWidget* widget = pane->GetWidget();
    const QPoint local(widget->width() / 2 + dx, widget->height() / 2);
    return widget->window()->mapFromGlobal(widget->mapToGlobal(local));
}

void Click(CView* view, int dx = 0)
{
    auto* pane = dynamic_cast<CPane*>(view);
    const QPoint at = Centre(pane, dx);
    ClickAt(pane->GetWidget()->window(), at.x(), at.y());
}

// On a check box's or radio button's mark.
void ClickMark(CView* view)
{
    QWidget* widget = dynamic_cast<CPane*>(view)->GetWidget();
    const QPoint at = widget->window()->mapFromGlobal(widget->mapToGlobal(QPoint(8, widget->height() / 2)));
    ClickAt(widget->window(), at.x(), at.y());
}

}  // namespace

TEST(OnDisplay, TheSampleDialogTakesRealClicksAndKeys)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("DIALOGS_DISPLAY");
    auto app = std::make_unique<CApplication>();
    app->InitializeApp();
    AlertLog alerts;
    auto* director = new CDLOGDirector;
    director->IDLOGDirector(kSampleDialog, app.get(), false);
    CDLOGDialog* dialog = director->GetDLOGDialog();
    auto item = [dialog](int32_t id) { return dialog->FindViewByID(id); };
    dynamic_cast<CDoubleText*>(item(6))->SetTextString(TCFString(QStringLiteral("1.5")));

    bool acted = false;
    auto text = [&item](int32_t id) { return dynamic_cast<CDialogText*>(item(id))->GetTextString().Ref(); };
    QTimer::singleShot(100, [&] {
        ASSERT_TRUE(WaitUntilSettled(dialog->GetMacWindow()));
        Screenshot("dialog-open.png");
        // Copies: 12 is more than 10, so OK is refused and the field keeps the keyboard, selected.
        Click(item(kCopies));
        ASSERT_TRUE(WaitUntil([&] { return gGopher == item(kCopies); }));
        TypeText(QStringLiteral("12"));
        ASSERT_TRUE(WaitUntil([&] { return text(kCopies) == QStringLiteral("12"); }));
        Click(item(kOK));
        ASSERT_TRUE(WaitUntil([&] { return alerts.messages.size() == 1; }));
        EXPECT_EQ(director->GetDismissCommand(), 0);
        EXPECT_EQ(gGopher, item(kCopies));
        // Leaving the wrong field is refused too; the keyboard stays with it.
        Click(item(kLabel));
        ASSERT_TRUE(WaitUntil([&] { return alerts.messages.size() == 2; }));
        EXPECT_EQ(gGopher, item(kCopies));
        PressKey(QStringLiteral("ctrl+a"));
        TypeText(QStringLiteral("3"));
        ASSERT_TRUE(WaitUntil([&] { return text(kCopies) == QStringLiteral("3"); }));
        Click(item(kLabel));
        ASSERT_TRUE(WaitUntil([&] { return gGopher == item(kLabel); }));
        TypeText(QStringLiteral("Backup"));
        ASSERT_TRUE(WaitUntil([&] { return text(kLabel) == QStringLiteral("Backup"); }));
        // The password keeps what is typed, beyond ASCII too; the rest by clicks.
        Click(item(kPassword));
        ASSERT_TRUE(WaitUntil([&] { return gGopher == item(kPassword); }));
        // A letter that the keyboard map lacks comes in as a user enters it, through the clipboard: a
        // synthetic key for it would need the map changed under the program's feet.
        QApplication::clipboard()->setText(QStringLiteral("p\u00e4ss"));
        PressKey(QStringLiteral("ctrl+v"));
        ASSERT_TRUE(WaitUntil([&] { return text(kPassword) == QStringLiteral("p\u00e4ss"); }));
        ClickMark(item(kVerify));
        ASSERT_TRUE(WaitUntil([&] { return dynamic_cast<CCheckBox*>(item(kVerify))->GetValue() == 1; }));
        ClickMark(item(kImageFile));
        ASSERT_TRUE(
            WaitUntil([&] { return dynamic_cast<CRadioControl*>(item(kImageFile))->GetValue() == 1; }));
        // The pop-up is a real combo box: its list opens on a click and takes the keys.
        Click(item(kFormat), 60);
        ASSERT_TRUE(WaitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
        Screenshot("popup-open.png");
        PressKey(QStringLiteral("Down"));
        PressKey(QStringLiteral("Return"));
        ASSERT_TRUE(
            WaitUntil([&] { return dynamic_cast<CStdPopupControl*>(item(kFormat))->GetValue() == 2; }));
        Screenshot("dialog-filled.png");
        acted = true;
        PressKey(QStringLiteral("Return"));
    });
    // A failed step leaves the dialog up: Cancel ends it for the checks below to report.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { director->DoCommand(cmdCancel); });
    guard.start(60000);
    EXPECT_EQ(director->DoModalDialog(cmdOK), cmdOK);
    guard.stop();
    EXPECT_TRUE(acted);
    EXPECT_THAT(alerts.messages, testing::ElementsAre(QStringLiteral("Please enter a number from 1 to 10."),
                                                      QStringLiteral("Please enter a number from 1 to 10.")));
    EXPECT_EQ(dynamic_cast<CIntegerText*>(item(kCopies))->GetIntValue(), 3);
    EXPECT_EQ(dynamic_cast<CPasswordField*>(item(kPassword))->GetTextString().Ref(),
              QStringLiteral("p\u00e4ss"));
    EXPECT_EQ(dynamic_cast<CCheckBox*>(item(kVerify))->GetValue(), 1);
    EXPECT_EQ(dynamic_cast<CRadioControl*>(item(kImageFile))->GetValue(), 1);
    EXPECT_EQ(dynamic_cast<CStdPopupControl*>(item(kFormat))->GetValue(), 2);

    // Shown again, Escape cancels it.
    QTimer::singleShot(100, [&] {
        ASSERT_TRUE(WaitUntilSettled(dialog->GetMacWindow()));
        PressKey(QStringLiteral("Escape"));
    });
    guard.start(60000);
    EXPECT_EQ(director->DoModalDialog(cmdOK), cmdCancel);
    guard.stop();
    delete director;
}

TEST(Display, DialogsUnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnDisplay.*", "DIALOGS_DISPLAY", 390, {"Xvfb", "openbox", "xdotool"});
}
