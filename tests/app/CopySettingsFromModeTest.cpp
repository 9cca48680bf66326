// The copy settings sheet opened from a copy mode's page by a real click under Xvfb: the custom choice,
// a title unticked, OK; the job, the disc's job and the summary follow. Cancel leaves them alone. The
// CopySettingsFromModeDisplay suite starts Xvfb and openbox and runs the OnCopySettingsFromModeDisplay tests
// in a child of this program; run alone, without a display, those skip.
#include "CopyDocument.h"

#include "dvdcopy/ui/CQuilvarSettingsSheet.h"
#include "dvdcopy/ui/CVUIControllerQuilvarFolder.h"
#include "dvdcopy/ui/QuilvarCompressionMeter.h"
#include "dvdcopy/ui/TQuilvarTitlesTable.h"
#include "framework/views/CWindow.h"
#include "support/dvd/TestDisc.h"
#include "support/ui/XDisplay.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;

namespace {

fs::path LongAndTwoShort()
{
    // The test counts on three titles here: it expects three title cells, unticks one and then
    // finds 3 - 1 = 2 in the job, summed up as one main and one other title.
    return GeneratedDisc(3, 6, 16);
}

using xdisplay::ClickMiddle;

// Finds the sheet by object name among the top-level widgets. A hidden sheet counts as none, so
// the callers can use a null result to tell that it has closed.
QDialog* OpenSheet()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String(CQuilvarSettingsSheet::kSheetName) && widget->isVisible())
            return qobject_cast<QDialog*>(widget);
    return nullptr;
}

// The sheet runs a loop of its own, so it is driven from a timer that waits for it to be on screen.
void DriveSheetWhenShown(QObject* owner, const std::function<void(QDialog*)>& drive)
{
    // The timer belongs to the owner, so it goes with the window even if the sheet never shows.
    auto* const poll = new QTimer(owner);
    // The callable is captured by copy because this function returns before the first tick.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, drive] {
        QDialog* const sheet = OpenSheet();
        if (sheet == nullptr)
            return;
        // Stopped before driving: the driver runs events itself, and a further tick would start it
        // a second time on the same sheet.
        poll->stop();
        // Deleted later, since the timer is still inside its own signal here.
        poll->deleteLater();
        EXPECT_TRUE(xdisplay::WaitUntilSettled(sheet));
        drive(sheet);
        // A failed ASSERT in the driver leaves only the driver, with the sheet still open and its
        // loop still running.
        if (!xdisplay::WaitUntil([sheet] { return !sheet->isVisible(); }))
            sheet->reject();  // let a failed test end
    });
    poll->start(100);
}

}  // namespace

TEST(OnCopySettingsFromModeDisplay, TheModesButtonOpensTheSheetAndOKChangesTheJobAndItsSummary)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("COPY_SETTINGS_DISPLAY");
    CopyDocument copy;
    copy.fDocument->OpenFile(TFSSpec::FromPOSIXPath(LongAndTwoShort().string()));
    auto* mode = dynamic_cast<CVUIControllerQuilvarFolder*>(copy.fDocument->GetCurrentUIController());
    ASSERT_NE(mode, nullptr);
    QWidget* const window = copy.fDocument->GetWindow()->GetMacWindow();
    window->resize(900, 700);
    window->show();
    ASSERT_TRUE(xdisplay::WaitUntilSettled(window));

    CQuilvarItem* const item = mode->GetFirstItem();
    CQuilvarSummaryController& summary = item->GetSummaryController();
    ASSERT_TRUE(summary.IsOptionsButtonShown());
    ASSERT_TRUE(summary.IsOptionsButtonEnabled());
    auto* const options = summary.GetPanel()->findChild<QPushButton*>(QStringLiteral("PpOp"));
    ASSERT_NE(options, nullptr);
    // Taken before the sheet opens, to compare with the text shown after OK.
    const QString before = summary.GetShownText();
    auto* disc = dynamic_cast<CQuilvarDisc*>(copy.fDocument->GetDisc());
    ASSERT_NE(disc, nullptr);
    xdisplay::Screenshot(QStringLiteral("copy-mode-with-settings-button.png"));

    double meterLevel = -1;
    bool driven = false;
    // Armed before the click on the options button, so that the timer is already polling when the
    // sheet's own loop takes over.
    DriveSheetWhenShown(window, [&](QDialog* sheet) {
        EXPECT_EQ(sheet->parentWidget(), window) << "a sheet of the document's window";
        auto* const video = sheet->findChild<QComboBox*>(QStringLiteral("VidM"));
        ASSERT_NE(video, nullptr);
        ClickMiddle(video);
        ASSERT_TRUE(xdisplay::WaitUntil([video] { return video->view()->isVisible(); }));
        RunEventsFor(200);
        // The keys go to the open popup, so the choice depends on the order of its entries: two
        // steps down from the current one must land on the custom copy, which the job's copyMode
        // confirms at the end.
        xdisplay::PressKey(QStringLiteral("Down"));
        xdisplay::PressKey(QStringLiteral("Down"));
        xdisplay::PressKey(QStringLiteral("Return"));
        auto* const table = GetTViewFromControl<TQuilvarTitlesTable>(
            CHIView(sheet->findChild<QWidget*>(QStringLiteral("PTtT"))), false);
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(xdisplay::WaitUntil([table] { return table->GetView()->isVisible(); }));
        RunEventsFor(300);
        std::vector<TQuilvarTitleCell*> titles;
        // The table mixes kinds of cells; with only the title cells kept, index 1 is the second
        // title, the one looked up as title 1 in the job below.
        for (TQuilvarBaseCell* cell : table->Cells())
            if (auto* const title = dynamic_cast<TQuilvarTitleCell*>(cell))
                titles.push_back(title);
        ASSERT_EQ(titles.size(), 3u);
        ClickMiddle(titles[1]->GetCheckbox());
        EXPECT_TRUE(xdisplay::WaitUntil([&] { return !titles[1]->GetCheckbox()->isChecked(); }));
        auto* const meter = sheet->findChild<QuilvarCompressionMeter*>(QStringLiteral("mQuM"));
        ASSERT_NE(meter, nullptr) << "the sheet shows the compression meter";
        // Read while the sheet is still up, and checked after it has closed.
        meterLevel = meter->GetLevel();
        xdisplay::Screenshot(QStringLiteral("copy-settings-from-mode.png"));
        ClickMiddle(sheet->findChild<QPushButton*>(QStringLiteral("ok  ")));
        // Reached only if no ASSERT above returned early; otherwise the wait after the click runs
        // out and fails the test.
        driven = true;
    });
    ClickMiddle(options);
    // Both conditions are needed: no sheet is open before it first shows, and the driver finishes
    // while the sheet may still be closing.
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return driven && OpenSheet() == nullptr; }, 30000));

    EXPECT_GT(meterLevel, 0.0) << "a fitting choice shows a filled meter";
    const QuilvarSettings& job = item->GetCache().settings;
    EXPECT_EQ(job.copyMode, QuilvarSettings::kCopyCustom);
    EXPECT_EQ(job.customTitles.ContainsTitle(0, 1), 0) << "the unticked title left the job";
    EXPECT_EQ(job.customTitles.Count(), 2);
    EXPECT_EQ(disc->GetQuilvarDetails().settings.copyMode, QuilvarSettings::kCopyCustom)
        << "the disc writes the job the sheet made";
    const QString after = summary.GetShownText();
    EXPECT_NE(after, before) << "the summary follows the job";
    EXPECT_TRUE(after.contains(QStringLiteral("1 main title and 1 other title"))) << after.toStdString();
    xdisplay::Screenshot(QStringLiteral("copy-mode-after-settings.png"));

    // Escape leaves the job as OK made it.
    bool cancelled = false;
    DriveSheetWhenShown(window, [&](QDialog*) {
        xdisplay::PressKey(QStringLiteral("Escape"));
        cancelled = true;
    });
    ClickMiddle(options);
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return cancelled && OpenSheet() == nullptr; }, 30000));
    EXPECT_EQ(item->GetCache().settings.copyMode, QuilvarSettings::kCopyCustom);
    EXPECT_EQ(item->GetCache().settings.customTitles.Count(), 2);
    // The text is compared as a whole, so any change that Escape let through to the summary would
    // show.
    EXPECT_EQ(summary.GetShownText(), after);
}

TEST(CopySettingsFromModeDisplay, UnderXvfbWithAWindowManager)
{
    // The filter must match the suite name above, and the variable name must be the one given to
    // UseChildDisplay there.
    RunChildOnXvfb("OnCopySettingsFromModeDisplay.*", "COPY_SETTINGS_DISPLAY", 780,
                   {"Xvfb", "openbox", "xdotool"});
}
