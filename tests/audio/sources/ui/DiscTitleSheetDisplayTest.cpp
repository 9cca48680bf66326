// The sheet that asks for a new audio CD's title, on a real display with real keys: an empty title is
// refused, a typed one confirmed with Return names the CD and is saved, and Escape changes nothing. The
// DiscTitleSheetDisplay suite starts Xvfb and openbox and runs the OnDiscTitleSheetDisplay tests in a child
// of this program; run alone, without a display, those skip.
#include "audio/sources/ui/CAudioCDTitleDLOG.h"

#include "audio/sources/CTitles.h"
#include "audio/sources/UAudioCDTitles.h"
#include "audio/sources/UCDDriverPool.h"
#include "audio/sources/UTitlePool.h"
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/views/CWindow.h"
#include "platform/scsi/SimulatedDrive.h"
#include "support/TestFiles.h"
#include "support/ui/AlertLog.h"
#include "support/ui/XDisplay.h"
#include "views/filters/EditTextFilters.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr uint32_t kDisc = 0x0A'2F'10'05;  // ten tracks

// Once the sheet is up and settled, `act` plays the user; a sheet left open is cancelled.
void WhenTheSheetIsUp(std::function<void(CAudioCDTitleDLOG&)> act)
{
    auto* poll = new std::function<void()>;
    *poll = [act, poll] {
        CAudioCDTitleDLOG* sheet = CAudioCDTitleDLOG::GetCurrent();
        if (sheet == nullptr || sheet->GetNibDialog() == nullptr ||
            !xdisplay::WaitUntilSettled(sheet->GetNibDialog()->GetMacWindow())) {
            QTimer::singleShot(30, *poll);
            return;
        }
        sheet->GetNibDialog()->GetMacWindow()->activateWindow();
        RunEventsFor(300);
        act(*sheet);
        // The modal run ends once this returns; the key that ends it sets the command it ends with.
        if (!xdisplay::WaitUntil([sheet] { return sheet->GetDismissCommand() != 0; })) {
            ADD_FAILURE() << "the sheet was still open after the last key";
            sheet->EndDialog(cmdCancel, false);
        }
        delete poll;
    };
    QTimer::singleShot(30, *poll);
}

QLineEdit* TitleField(CAudioCDTitleDLOG& sheet)
{
    return qobject_cast<QLineEdit*>(
        sheet.GetNibDialog()->FindHIView(CAudioCDTitleDLOG::kTitleFieldID, true).Get());
}

TEST(OnDiscTitleSheetDisplay, ATitleTypedAndConfirmedNamesTheCDAndIsSaved)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("DISC_TITLE_SHEET_DISPLAY");
    TempFolder data;
    ::setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
    ::setenv(platform::scsi::kSimulatedDrivesVariable, "", 1);
    AlertLog alerts;
    CApplication app;
    app.InitializeApp();
    const Rect bounds{80, 80, 460, 700};
    auto* owner = new CDirector(&app);
    auto* document = new CWindow(&bounds, false, CWindow::kDocumentProc, true, true, owner);
    owner->SetWindow(document);
    document->SetTitle(TCFString("Audio CD"));
    document->Select();
    document->GetMacWindow()->show();
    ASSERT_TRUE(xdisplay::WaitUntilSettled(document->GetMacWindow()));
    CAudioCDTitleDLOG::Install();

    WhenTheSheetIsUp([&](CAudioCDTitleDLOG& sheet) {
        QWidget* window = sheet.GetNibDialog()->GetMacWindow();
        EXPECT_EQ(window->windowModality(), Qt::WindowModal);
        EXPECT_EQ(window->parentWidget(), document->GetMacWindow());
        QLineEdit* field = TitleField(sheet);
        EXPECT_EQ(field->text().toStdString(), "Untitled CD");
        EXPECT_TRUE(field->hasFocus());
        EXPECT_FALSE(sheet.GetNibDialog()->FindHIView(CAudioCDTitleDLOG::kLookUpID, true).Get()->isEnabled());
        xdisplay::Screenshot(QStringLiteral("disc-title-sheet.png"));

        // An empty title is refused and the sheet stays.
        xdisplay::PressKey(QStringLiteral("ctrl+a"));
        xdisplay::PressKey(QStringLiteral("BackSpace"));
        xdisplay::PressKey(QStringLiteral("Return"));
        EXPECT_TRUE(xdisplay::WaitUntil([&] { return !alerts.messages.empty(); }));
        EXPECT_NE(CAudioCDTitleDLOG::GetCurrent(), nullptr);

        xdisplay::TypeText(QStringLiteral("Rain on Tin Roofs"));
        EXPECT_TRUE(
            xdisplay::WaitUntil([&] { return field->text() == QStringLiteral("Rain on Tin Roofs"); }));
        xdisplay::Screenshot(QStringLiteral("disc-title-sheet-typed.png"));
        xdisplay::PressKey(QStringLiteral("Return"));
    });
    UAudioCDTitles::CheckDiscTitle(kDisc);

    ASSERT_EQ(alerts.params.size(), 1u);
    EXPECT_EQ(alerts.params[0][0], TCFString(CEditTextFilter::kMessagesID, CEditTextFilter::kTextRequired));
    EXPECT_EQ(UTitlePool::GetDiscTitle(kDisc).UTF8(), "Rain on Tin Roofs");
    // Saved: a record made afresh reads it from the database.
    EXPECT_EQ(CTitles(kDisc, 0, nullptr).GetDiscTitle().UTF8(), "Rain on Tin Roofs");

    // Escape leaves the title as it was.
    WhenTheSheetIsUp([&](CAudioCDTitleDLOG& sheet) {
        EXPECT_EQ(TitleField(sheet)->text().toStdString(), "Rain on Tin Roofs");
        xdisplay::TypeText(QStringLiteral("Something Else"));
        xdisplay::PressKey(QStringLiteral("Escape"));
    });
    UAudioCDTitles::AskForDiscTitle(kDisc);
    EXPECT_EQ(UTitlePool::GetDiscTitle(kDisc).UTF8(), "Rain on Tin Roofs");

    UAudioCDTitles::SetWindows(nullptr);
    UTitlePool::Dispose();
    UCDDriverPool::DisposePool();
}

TEST(DiscTitleSheetDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnDiscTitleSheetDisplay.*", "DISC_TITLE_SHEET_DISPLAY", 3530,
                   {"Xvfb", "openbox", "xdotool"});
}

}  // namespace
