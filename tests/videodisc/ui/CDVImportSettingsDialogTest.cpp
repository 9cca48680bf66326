/*
 * Checks the DV import settings sheet at two levels: the pure conversions between a limit in
 * seconds and a menu item, and whole runs of the sheet against a camera asset. A run returns only
 * once a command has ended the sheet, so Answer is called first to queue the work on the controls
 * and the closing command. The three runs share one camera, and each starts from what the run
 * before left in it. A Writer takes the place of the commander and keeps the commands it is sent,
 * so that the test can compare them.
 */
#include "videodisc/ui/CDVImportSettingsDialog.h"

#include "EditorFixtures.h"
#include "framework/app/CApplication.h"
#include "framework/app/CBureaucrat.h"
#include "framework/views/CWindow.h"
#include "videodisc/dv/VeskoMediaAssetCamera.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QRadioButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using Dialog = CDVImportSettingsDialog;

// A document that records the commands it is sent.
class Writer : public CBureaucrat {
public:
    void DoCommand(int32_t command) override { commands.push_back(command); }
    std::vector<int32_t> commands;
};

// Answers the sheet once it is up: `pick` works its controls, then `command` ends it.
void Answer(std::function<void(CNibDialog&)> pick, uint32_t command)
{
    // Both values are captured by copy because Answer has returned by the time the sheet is up.
    editors::WhenUp([] { return Dialog::GetCurrent(); },
                    [pick, command](CNibDialog& window) {
                        // An empty pick is allowed and leaves the controls as the sheet opened
                        // with them.
                        if (pick)
                            pick(window);
                        Dialog::GetCurrent()->ProcessHICommand(command);
                    });
}

}  // namespace

TEST(DVImportSettings, LimitsAndTheirMenuItems)
{
    struct Case {
        int32_t seconds, item, stored;
    };
    // A limit shows as the largest item it reaches; 0, and less than a minute, as no limit.
    const Case cases[] = {{90 * 60, 10, 3600}, {60 * 60, 10, 3600}, {59 * 60, 9, 45 * 60},
                          {0, 12, 0},          {30, 12, 0},         {60, 1, 60},
                          {119, 1, 60},        {7 * 60, 3, 300},    {-5, 12, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(Dialog::LimitToMenuItem(c.seconds), c.item) << c.seconds;
        // The round trip is what accepting the sheet unchanged does to a limit: 59 minutes reaches
        // item 9 and comes back as 45 minutes, 119 seconds reaches item 1 and comes back as 60.
        EXPECT_EQ(Dialog::MenuItemToLimit(Dialog::LimitToMenuItem(c.seconds)), c.stored) << c.seconds;
    }
    // Besides 12, the item for no limit, numbers that stand for no duration must give 0 as well,
    // so that none of them turns into a limit.
    for (const int32_t item : {0, 11, 12, 13, -1})
        EXPECT_EQ(Dialog::MenuItemToLimit(item), 0) << item;
    EXPECT_EQ(Dialog::MenuItemToLimit(5), 15 * 60);
}

TEST(DVImportSettings, OKAndImportAndWriteStoreTheSettingsAndCancelNothing)
{
    CApplication app;
    app.InitializeApp();
    VeskoMediaAssetCamera camera(nullptr);
    camera.SetRewindBeforeDVImport(true);
    camera.SetDVImportDurationLimit(90 * 60);
    Writer writer;

    // Shown as stored; accepted unchanged, a 90-minute limit becomes the hour the menu offers.
    Answer(
        [](CNibDialog& window) {
            EXPECT_EQ(window.FindHIView(Dialog::kLimitID, true).GetValue(), 10);
            if (const char* folder = getenv("DISPLAY_SCREENSHOTS"))
                window.GetMacWindow()->grab().save(QString::fromUtf8(folder) + "/dv-import-settings.png");
            EXPECT_TRUE(
                window.FindContentHIView()->findChild<QRadioButton*>(QStringLiteral("rwnd"))->isChecked());
        },
        CDialogDirector::kHICommandOK);
    EXPECT_TRUE(Dialog::RunDVImportSettingsDialog(&camera, &writer));
    EXPECT_EQ(camera.GetDVImportDurationLimit(), 3600);
    EXPECT_TRUE(camera.GetRewindBeforeDVImport());

    // Cancel keeps everything, the menu texts too.
    const TCFString title = camera.GetAssetDescription(1);
    Answer(
        [](CNibDialog& window) {
            window.FindContentHIView()->findChild<QRadioButton*>(QStringLiteral("here"))->setChecked(true);
            window.FindHIView(Dialog::kLimitID, true).SetValue(3);
            window.FindHIView(assetinfo::kDescription1ID, true)
                .SetEditText(TCFString(QStringLiteral("Not kept")));
        },
        CDialogDirector::kHICommandCancel);
    EXPECT_FALSE(Dialog::RunDVImportSettingsDialog(&camera, &writer));
    // 3600 is what the first run stored; item 3, picked before Cancel, would have made it 300.
    EXPECT_EQ(camera.GetDVImportDurationLimit(), 3600);
    EXPECT_TRUE(camera.GetRewindBeforeDVImport());
    EXPECT_EQ(camera.GetAssetDescription(1).Ref(), title.Ref());

    // Import and write: stored, answered false, and the disc is written after the event.
    Answer(
        [](CNibDialog& window) {
            window.FindContentHIView()->findChild<QRadioButton*>(QStringLiteral("here"))->setChecked(true);
            window.FindHIView(Dialog::kLimitID, true).SetValue(12);
            window.FindHIView(assetinfo::kDescription1ID, true)
                .SetEditText(TCFString(QStringLiteral("Beach day")));
        },
        Dialog::kCmdImportAndWrite);
    // False covers two outcomes: after Cancel nothing has changed, here everything has been
    // stored. The answer alone does not tell a caller whether the camera was altered.
    EXPECT_FALSE(Dialog::RunDVImportSettingsDialog(&camera, &writer));
    EXPECT_FALSE(camera.GetRewindBeforeDVImport());
    EXPECT_EQ(camera.GetDVImportDurationLimit(), 0);
    EXPECT_EQ(camera.GetAssetDescription(1).Ref(), QStringLiteral("Beach day"));
    // The list must still be empty when the run has returned; checking it before the event is
    // processed is what proves that the command is delayed and not sent from inside the sheet.
    EXPECT_TRUE(writer.commands.empty());
    app.Process1Event();
    EXPECT_EQ(writer.commands, std::vector<int32_t>{CDelayedWriteChore::kCmdWrite});
}
