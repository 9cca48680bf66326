// The soft-partition sheet: its size check, name cleaning and format menu, and the sheet itself in a
// real window under Xvfb answered with real keys. The SoftOptionsSheetDisplay suite starts Xvfb and
// openbox and runs the OnSoftOptionsSheetDisplay test in a child of this program; run on its own,
// without a display, that skips. Pictures go into the folder that SHEETS_SHOTS names, when it is set.
#include "SheetDisplay.h"
#include "framework/app/CApplication.h"
#include "framework/views/CWindow.h"
#include "mainwindow/CSoftOptionsSheet.h"
#include "support/ui/XDisplay.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gmock/gmock.h>

namespace {

using sheetdisplay::Click;
using sheetdisplay::Shot;

TEST(SoftOptionsSheet, TheSizeMustBeWholeMegabytesUpToTwoTerabytes)
{
    // Zero means the text is accepted. Both ends of the range stand beside their neighbours: 1 and
    // 2097152 pass, 0 and 2097153 do not. Twenty nines are more than 64 bits can hold, and that
    // text is answered like a lone minus sign, as no number, rather than as too large.
    const std::pair<const char*, int16_t> cases[] = {
        {"2097152", 0},
        {"1", 0},
        {"650", 0},
        {"2097153", CVolumeSizeFilter::kTooLargeMessage},
        {"0", CVolumeSizeFilter::kTooSmallMessage},
        {"-5", CVolumeSizeFilter::kTooSmallMessage},
        {"", CVolumeSizeFilter::kEmptyMessage},
        {"-", CVolumeSizeFilter::kEmptyMessage},
        {"99999999999999999999", CVolumeSizeFilter::kEmptyMessage}};
    for (const auto& [text, message] : cases)
        EXPECT_EQ(CVolumeSizeFilter::MessageFor(TCFString(text)), message) << text;
}

TEST(SoftOptionsSheet, NamesLoseTheirLeadingPeriodAndTheirColons)
{
    // Only a period in first place becomes a bullet: in ":.x" the colon turns into a space and the
    // period behind it stays. Each replacement is one character for one, so a name keeps its
    // length.
    const std::pair<QString, QString> cases[] = {{".hidden", QString(QChar(0x2022)) + "hidden"},
                                                 {"a:b:c", "a b c"},
                                                 {":.x", " .x"},
                                                 {"", ""},
                                                 {"Plain name", "Plain name"}};
    for (const auto& [name, cleaned] : cases)
        EXPECT_EQ(CSoftOptionsSheet::CleanVolName(TCFString(name)).Ref(), cleaned) << name.toStdString();
}

TEST(SoftOptionsSheet, TheMenuOffersOnlyFormatsTheMaskLetsThroughAndThisSystemCanMake)
{
    // Of 'hfs+', 'hfs ' and 'ufs ' only the plain Mac file system has a tool here.
    EXPECT_THAT(CSoftOptionsSheet::OfferedFormats(), testing::ElementsAre(0x68667320u));
    // The mask is static, so a changed value would reach whatever uses the sheet later in this
    // process. The check before it is put back is an EXPECT, which does not leave the test early.
    const uint32_t saved = CSoftOptionsSheet::sFormatsMask;
    CSoftOptionsSheet::sFormatsMask = 0x1F;
    EXPECT_THAT(CSoftOptionsSheet::OfferedFormats(), testing::ElementsAre(0x68667320u, 0x6D736473u));
    CSoftOptionsSheet::sFormatsMask = saved;
}

TEST(OnSoftOptionsSheetDisplay, TheSizeIsCheckedWhileTypingAndOKWritesTheCleanedChoice)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    sheetdisplay::SheetHost host("SOFT_OPTIONS_DISPLAY", QStringLiteral("Data disc"));
    ASSERT_TRUE(host.Settled());
    CWindow* parent = host.parent.get();

    // Cancel leaves every value as it was.
    TCFString name("Scratch");
    int16_t volume = -999;  // mounted nowhere: the first volume is chosen
    int32_t size = 650;
    uint32_t format = 0x6D736473;  // 'msds', not in the menu: its first item
    // The script is queued before the sheet is run, because the call below does not return until
    // the sheet has been answered.
    sheetdisplay::WhenUp([] { return CSoftOptionsSheet::GetCurrent(); }, "soft-options",
                         [](CNibDialog&) { xdisplay::PressKey("Escape"); });
    EXPECT_FALSE(CSoftOptionsSheet::RunSoftOptionsSheet(name, &volume, &size, &format, parent));
    EXPECT_EQ(name.UTF8(), "Scratch");
    // Neither -999 nor 'msds' is among the sheet's choices, yet both come back untouched: the
    // values are written only on OK.
    EXPECT_EQ(volume, -999);
    EXPECT_EQ(size, 650);
    EXPECT_EQ(format, 0x6D736473u);

    // Filled in while the sheet is up and compared after it has closed. The script holds it by
    // reference, so it must outlive the run.
    struct Seen {
        std::vector<std::pair<bool, QString>> steps;  // OK enabled, the message shown
        QString volumeItem;
        int formats = 0;
    } seen;
    sheetdisplay::WhenUp(
        [] { return CSoftOptionsSheet::GetCurrent(); }, "soft-options-typed",
        [&seen](CNibDialog& window) {
            auto* ok = qobject_cast<QPushButton*>(window.FindHIView(CSoftOptionsSheet::kOKID, true).Get());
            auto* message =
                qobject_cast<QLabel*>(window.FindHIView(CSoftOptionsSheet::kMessageID, true).Get());
            // Lets the events of the last key run first, so that the button and the message have
            // caught up with the text. A hidden message is noted as an empty string, whatever its
            // label still holds.
            const auto note = [&] {
                RunEventsFor(100);
                seen.steps.emplace_back(ok->isEnabled(), message->isVisibleTo(window.GetMacWindow())
                                                             ? message->text()
                                                             : QString());
            };
            seen.volumeItem =
                qobject_cast<QComboBox*>(window.FindHIView(CSoftOptionsSheet::kVolumeID, true).Get())
                    ->currentText();
            seen.formats =
                qobject_cast<QComboBox*>(window.FindHIView(CSoftOptionsSheet::kFormatID, true).Get())
                    ->count();
            // The click brings the keyboard to the size field, and the two keys clear whatever the
            // sheet opened with, for the empty case.
            Click(window, CSoftOptionsSheet::kSizeID);
            xdisplay::PressKey("ctrl+a");
            xdisplay::PressKey("BackSpace");
            note();
            xdisplay::TypeText("0");
            note();
            Shot(window.GetMacWindow(), "soft-options-too-small");
            xdisplay::PressKey("BackSpace");
            xdisplay::TypeText("2097153");
            note();
            // Exchanges just the last digit, 2097153 to 2097152, which crosses from the first size
            // refused to the largest allowed.
            xdisplay::PressKey("BackSpace");
            xdisplay::TypeText("2");
            note();
            Click(window, CSoftOptionsSheet::kNameID);
            xdisplay::PressKey("ctrl+a");
            xdisplay::TypeText(".hidden:disc");
            RunEventsFor(100);
            // Return stands for OK here, so the last size typed has to be a valid one.
            xdisplay::PressKey("Return");
        });
    EXPECT_TRUE(CSoftOptionsSheet::RunSoftOptionsSheet(name, &volume, &size, &format, parent));
    ASSERT_EQ(seen.steps.size(), 4u);
    EXPECT_EQ(seen.steps[0],
              std::make_pair(false, QStringLiteral("Type the size of the volume in megabytes.")));
    EXPECT_EQ(seen.steps[1], std::make_pair(false, QStringLiteral("The volume must be at least 1 MB.")));
    EXPECT_EQ(seen.steps[2].second, QStringLiteral("The volume can be at most 2,097,152 MB (2 TB)."));
    EXPECT_EQ(seen.steps[3], std::make_pair(true, QString()));
    EXPECT_THAT(seen.volumeItem.toStdString(), testing::HasSubstr(" free)"));
    EXPECT_EQ(seen.formats, 1);
    EXPECT_EQ(name.Ref(), QString(QChar(0x2022)) + "hidden disc");
    EXPECT_EQ(size, 2097152);
    EXPECT_EQ(format, 0x68667320u);
    // No volume has the number -999, so OK wrote the reference number of the first one listed.
    std::vector<tVolume> volumes;
    UHFSExtras::GetVolumes(volumes, true);
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volume, volumes.front().vRefNum);
}

TEST(SoftOptionsSheetDisplay, UnderXvfbWithAWindowManager)
{
    // The filter picks the display suite above, and the variable is the one its SheetHost reads to
    // find the child's display.
    RunChildOnXvfb("OnSoftOptionsSheetDisplay.*", "SOFT_OPTIONS_DISPLAY", 790,
                   {"Xvfb", "openbox", "xdotool"});
}

}  // namespace
