/*
 * Drives the video settings sheet with a scripted answer in place of a user and checks what ends
 * up in the preferences, the disc and the menu settings. A test passes Run a body and a result;
 * both are parked in file statics, DoVideoSettingsSheet calls Answer with the prepared sheet, and
 * Answer runs the body and hands the result back. Checks inside a body see the live controls,
 * those after Run see what was stored. Two further tests need no window and cover the conversions
 * between stored values, menu items and colours.
 */
#include "VideoWindowFixture.h"

#include "authoring/menus/UDVDMenuSettings.h"
#include "authoring/themes/UVeskoThemes.h"
#include "core/graphics/UQTUtilsPixels.h"
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "media/convert/settings/TMediaSettings.h"
#include "media/convert/settings/TMediaSettingsPrefs.h"
#include "videodisc/ui/CVideoSettingsSheet.h"
#include "views/controls/UColorPicker.h"

#include <QComboBox>
#include <QListView>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace videowindow;

// The sheet's answer in a test: the body runs on the set-up sheet, then the sheet ends with `result`.
std::function<void(CVideoSettingsSheet&)> sOnSheet;
int32_t sResult = cmdOK;

int32_t Answer(CVideoSettingsSheet& sheet)
{
    // An empty function would throw when called, so a sheet opened with no body set just ends with
    // the result.
    if (sOnSheet)
        sOnSheet(sheet);
    return sResult;
}

// Items are numbered from 1 as in the other popup calls, rows of the Qt list from 0, so item 3 is
// row 2. A view that is not a combo box with a list view answers false, the same as an item that
// is shown.
bool ItemHidden(const CHIView& popup, int32_t item)
{
    auto* combo = qobject_cast<QComboBox*>(popup.Get());
    auto* list = combo != nullptr ? qobject_cast<QListView*>(combo->view()) : nullptr;
    return list != nullptr && list->isRowHidden(item - 1);
}

// Puts Answer in place around each test and gives it a shown document to open the sheet on.
class SettingsSheet : public VideoWindow {
protected:
    void SetUp() override
    {
        VideoWindow::SetUp();
        fBefore = CVideoSettingsSheet::SetAnswererForTesting(Answer);
        // The menu settings are held apart from the preferences, so they are read again once the
        // base fixture is set up, and once more after it is torn down; otherwise values could
        // carry over between tests.
        UDVDMenu::ReloadFromPrefs();
        fDocument->Show();
    }
    void TearDown() override
    {
        CVideoSettingsSheet::SetAnswererForTesting(fBefore);
        UColorPicker::SetAnswerer({});
        // The body outlives Run in this static and may hold references to the locals of a finished
        // test, so it is dropped here.
        sOnSheet = nullptr;
        VideoWindow::TearDown();
        UDVDMenu::ReloadFromPrefs();
    }
    // Returns the sheet's own answer: the tests expect true for cmdOK and false for cmdCancel. The
    // body has finished by the time this returns, so it may capture locals by reference.
    bool Run(int32_t result, std::function<void(CVideoSettingsSheet&)> body, bool album = false)
    {
        sOnSheet = std::move(body);
        sResult = result;
        return CVideoSettingsSheet::DoVideoSettingsSheet(*fDocument, album, CVideoSettingsSheet::kGeneralTab);
    }

    // As a member it exists before SetUp shows the document and is destroyed only after TearDown.
    CApplication fApplication;
    CVideoSettingsSheet::Answerer fBefore = nullptr;
};

}  // namespace

TEST(VideoSettingsRules, PCMModesAndTheirItems)
{
    struct Case {
        int32_t mode, format, item;
    };
    // A known mode decides the item whatever the format. With an unknown one the format decides:
    // mode 0 gives item 3 for format 4 and item 1 for format 1, and 0x7FFF with format 2 falls
    // back to item 1.
    for (const Case& c : {Case{0x01301002, 1, 1}, Case{0x01301802, 1, 2}, Case{0x01601802, 4, 3},
                          Case{0x01601802, 1, 3}, Case{0, 4, 3}, Case{0, 1, 1}, Case{0x7FFF, 2, 1}})
        EXPECT_EQ(CVideoSettingsSheet::PCMModeToMenuIndex(c.mode, c.format), c.item) << std::hex << c.mode;
    struct Stored {
        int32_t item, mode, format;
    };
    // The way back is not an exact inverse: 0x01601802 with format 1 shows as item 3, and item 3
    // is stored with format 4.
    for (const Stored& s : {Stored{1, 0x01301002, 1}, Stored{2, 0x01301802, 1}, Stored{3, 0x01601802, 4}}) {
        EXPECT_EQ(CVideoSettingsSheet::MenuIndexToPCMMode(s.item).mode, s.mode);
        EXPECT_EQ(CVideoSettingsSheet::MenuIndexToPCMMode(s.item).format, s.format);
    }
    // Field order: the tri-state as items 1 to 3, progressive as item 4 whatever the tri-state.
    EXPECT_EQ(CVideoSettingsSheet::FieldOrderToMenuIndex(0, false), 1);
    EXPECT_EQ(CVideoSettingsSheet::FieldOrderToMenuIndex(2, false), 3);
    EXPECT_EQ(CVideoSettingsSheet::FieldOrderToMenuIndex(1, true), 4);
    // The level sits above the half-pixel bit: 7 * 2 + 1 = 15.
    EXPECT_EQ(CVideoSettingsSheet::MotionEstimationValue(7, true), 15);
}

TEST(VideoSettingsRules, HighlightColoursGoBetweenTheWellAndThePalette)
{
    // The default yellow of the menus, and the primaries, come back within a step of rounding.
    EXPECT_EQ(UQTUtilsPixels::RGBToYCrCb(RGBColor{65535, 65535, 0}), UDVDMenu::kDefaultHighlightColor);
    for (const uint32_t ycrcb : {UDVDMenu::kDefaultHighlightColor, 0x296EF0u, 0x108080u, 0xEB8080u}) {
        const uint32_t back = UQTUtilsPixels::RGBToYCrCb(UQTUtilsPixels::YCrCbToRGB(ycrcb));
        // The three bytes are compared one by one, because a single step in the top byte would be
        // a difference of 65536 in the whole number.
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((back >> shift) & 0xFF), int((ycrcb >> shift) & 0xFF), 1) << std::hex << ycrcb;
    }
    const RGBColor white = UQTUtilsPixels::YCrCbToRGB(0xEB8080);
    // Channels have 16 bits and full intensity must be exactly 65535. An 8-bit 255 merely shifted
    // up would give 65280.
    EXPECT_EQ(white.red, 65535);
    EXPECT_EQ(white.blue, 65535);
}

TEST_F(SettingsSheet, OKStoresTheControlsAndCancelStoresNone)
{
    const auto edit = [](CVideoSettingsSheet& sheet) {
        sheet.View("VASt").SetValue(1);
        sheet.View("Chpt").SetValue(1);
        sheet.View("AufM").SetValue(1);
        sheet.View("PCMM").SetValue(3);
        sheet.View("dNam").SetEditText(TCFString(QStringLiteral("Summer 2026")));
        sheet.View("MotE").SetValue(6);
        sheet.View("HPEL").SetValue(1);
        sheet.View("FDom").SetValue(4);
        sheet.View("AspR").SetValue(2);
        sheet.View("Renc").SetValue(3);
    };
    // The cancelled run comes first, while the preferences still hold their starting values; after
    // the OK run these checks could not tell the two apart.
    EXPECT_FALSE(Run(cmdCancel, edit));
    EXPECT_FALSE(fPrefs.GetVideoAutoPlay());
    EXPECT_NE(fPrefs.GetAudioFormat(), 4);
    EXPECT_EQ(fDocument->disc->GetDiscName().Ref(), QStringLiteral("Holiday"));

    EXPECT_TRUE(Run(cmdOK, edit));
    EXPECT_TRUE(fPrefs.GetVideoAutoPlay());
    EXPECT_TRUE(fPrefs.GetCreateChapterMenus());
    // 96 kHz PCM is stored as its own audio format.
    EXPECT_EQ(fPrefs.GetAudioFormat(), 4);
    EXPECT_EQ(fPrefs.GetDVDPCMMode(), CVideoSettingsSheet::kPCM96k24);
    EXPECT_EQ(fDocument->disc->GetDiscName().Ref(), QStringLiteral("Summer 2026"));
    TMediaSettingsPrefs encoding;
    encoding.LoadFromPrefs();
    // Level 6 with the half-pixel box on: 6 * 2 + 1 = 13.
    EXPECT_EQ(encoding.mMotionEstimation, 13);
    EXPECT_TRUE(encoding.mProgressive);
    EXPECT_EQ(encoding.mTopFieldFirst, 0);
    // Popup items count from 1 and the stored values from 0, so item 2 is stored as 1, and item 3
    // of the next popup as 2.
    EXPECT_EQ(encoding.mAspectRatio, 1);
    EXPECT_EQ(encoding.mReEncoding, 2);

    // Reopened, the sheet shows PCM with the 96 kHz mode and its note.
    Run(cmdCancel, [](CVideoSettingsSheet& sheet) {
        // The stored format is 4, yet this popup shows item 1: the 96 kHz choice appears only in
        // the mode popup.
        EXPECT_EQ(sheet.View("AufM").GetValue(), 1);
        EXPECT_EQ(sheet.View("PCMM").GetValue(), 3);
        EXPECT_TRUE(sheet.View("PCMW").IsLatentlyVisible());
        EXPECT_TRUE(sheet.View("CoPC").IsLatentlyVisible());
        EXPECT_FALSE(sheet.View("CoDo").IsLatentlyVisible());
        EXPECT_EQ(sheet.View("dNam").GetEditText().Ref(), QStringLiteral("Summer 2026"));
    });
}

// The encoder reads the search level from four bits above the half-pixel bit: OK on an untouched sheet
// keeps the level it uses, for the stored default too.
TEST_F(SettingsSheet, OKWithoutAChangeKeepsTheEncodersSearchLevel)
{
    for (const int32_t stored : {50, 13, 2}) {
        TMediaSettingsPrefs encoding;
        encoding.LoadFromPrefs();
        encoding.mMotionEstimation = stored;
        encoding.SaveToPrefs();
        EXPECT_TRUE(Run(cmdOK, [](CVideoSettingsSheet&) {}));
        encoding.LoadFromPrefs();
        // Only the bits the encoder uses are compared, so the stored number itself may change. For
        // 50 the level is (50 >> 1) & 15 = 9 with the low bit clear, and 18 would pass as well.
        EXPECT_EQ((encoding.mMotionEstimation >> 1) & 15, (stored >> 1) & 15) << stored;
        EXPECT_EQ(encoding.mMotionEstimation & 1, stored & 1) << stored;
    }
}

TEST_F(SettingsSheet, TheAverageRateNeverExceedsTheMaximum)
{
    Run(cmdOK, [](CVideoSettingsSheet& sheet) {
        const CHIView average = sheet.View("BitA");
        const CHIView maximum = sheet.View("MaxR");
        EXPECT_EQ(maximum.GetMaximum(), TMediaSettings::GetVideoSliderMaximum());
        // Setting a slider's value is enough to move the other one; no command is sent. The
        // average goes to 6,000,000 first so that lowering the maximum to 3,000,000 has to pull it
        // down.
        average.SetValue(TMediaSettings::VideoBitrateToSliderValue(6000000));
        maximum.SetValue(TMediaSettings::VideoBitrateToSliderValue(3000000));
        EXPECT_EQ(average.GetValue(), maximum.GetValue());
        EXPECT_EQ(sheet.View("Avbr").GetStaticText().Ref(),
                  TMediaSettings::GetVideoBitrateString(3000000).Ref());
        // Moving the average above the maximum pushes the maximum up.
        average.SetValue(TMediaSettings::VideoBitrateToSliderValue(8000000));
        EXPECT_EQ(maximum.GetValue(), average.GetValue());
        EXPECT_EQ(sheet.View("Mxbr").GetStaticText().Ref(),
                  TMediaSettings::GetVideoBitrateString(8000000).Ref());
    });
    TMediaSettingsPrefs encoding;
    encoding.LoadFromPrefs();
    EXPECT_EQ(encoding.mBitRateAverage, 8000000);
    EXPECT_EQ(encoding.mBitRateMax, 8000000);
}

TEST_F(SettingsSheet, ResetDefaultsStoresTheHiddenChoicesToo)
{
    // Each of these differs from the default expected below, so a choice that the reset skips
    // shows up.
    fPrefs.SetVideoShufflePlay(false);
    fPrefs.SetCreateSlideMenus(false);
    fPrefs.SetAddDataContent(true);
    fPrefs.SetAddPhotos(false);
    fPrefs.SetVideoSmartMenus(false);
    UDVDMenu::SetDVDHighlightColor(0x515AF0);
    UDVDMenu::SetDVDNumberOfTitleButtons(4);
    EXPECT_TRUE(Run(cmdOK, [](CVideoSettingsSheet& sheet) {
        // The shuffle control is hidden in this sheet, but its preference must still be reset.
        EXPECT_FALSE(sheet.View("Shuf").IsLatentlyVisible());
        sheet.ProcessHICommand(uint32_t(platform::FourCharCode("RDef")));
        EXPECT_EQ(sheet.View("AufM").GetValue(), 2);
        EXPECT_EQ(sheet.View("NbrB").GetValue(), 1);
    }));
    EXPECT_TRUE(fPrefs.GetVideoShufflePlay());
    EXPECT_TRUE(fPrefs.GetCreateSlideMenus());
    EXPECT_FALSE(fPrefs.GetAddDataContent());
    EXPECT_TRUE(fPrefs.GetAddPhotos());
    EXPECT_TRUE(fPrefs.GetVideoSmartMenus());
    EXPECT_EQ(UDVDMenu::GetDVDHighlightColor(), UDVDMenu::kDefaultHighlightColor);
    EXPECT_EQ(UDVDMenu::GetDVDNumberOfTitleButtons(), 0);
    TMediaSettingsPrefs defaults;
    defaults.ResetDefaults();
    TMediaSettingsPrefs stored;
    stored.LoadFromPrefs();
    EXPECT_EQ(stored.mFitToDisc, defaults.mFitToDisc);
    EXPECT_EQ(stored.mBitRateAverage, defaults.mBitRateAverage);
}

TEST_F(SettingsSheet, TheMenuExtrasStayWhenTheSheetIsCancelled)
{
    // The body picks the second theme, index 1, so there must be two.
    ASSERT_GE(UVeskoThemes::GetThemeCount(), 2);
    fPrefs.SetMakeOnDiscMenu(true);
    UVeskoThemes::SetThemeIndex(0);
    UColorPicker::SetAnswerer([](const QColor&, CGPoint, const TCFString&) { return QColor(0, 0, 255); });
    EXPECT_FALSE(Run(cmdCancel, [](CVideoSettingsSheet& sheet) {
        auto* themes = qobject_cast<QComboBox*>(sheet.View("ThmM").Get());
        ASSERT_NE(themes, nullptr);
        // The constant is an item number counted from 1 while setCurrentIndex counts from 0, which
        // makes it land one past the first theme.
        themes->setCurrentIndex(CVideoSettingsSheet::kFirstThemeItem);  // the second theme
        sheet.ProcessHICommand(uint32_t(platform::FourCharCode("ThmM")));
        qobject_cast<QPushButton*>(sheet.View("HilC").Get())->click();
        sheet.View("Crop").SetValue(0);
        sheet.ProcessHICommand(uint32_t(platform::FourCharCode("Crop")));
    }));
    // These choices take effect as they are made, and cancelling does not take them back.
    EXPECT_EQ(UVeskoThemes::GetThemeIndex(), 1);
    EXPECT_TRUE(fPrefs.GetMakeOnDiscMenu());
    EXPECT_EQ(UDVDMenu::GetDVDHighlightColor(), UQTUtilsPixels::RGBToYCrCb(RGBColor{0, 0, 65535}));
    EXPECT_FALSE(UDVDMenu::GetDVDBackgroundCrop());

    // "No menu" is as immediate, and greys the menu's controls.
    EXPECT_FALSE(Run(cmdCancel, [](CVideoSettingsSheet& sheet) {
        sheet.View("ThmM").SetValue(CVideoSettingsSheet::kNoMenuItem);
        sheet.ProcessHICommand(uint32_t(platform::FourCharCode("ThmM")));
        EXPECT_FALSE(sheet.View("NbrB").IsEnabled());
        EXPECT_FALSE(sheet.View("HilC").IsEnabled());
        EXPECT_FALSE(sheet.View("Itxt").IsLatentlyVisible());
    }));
    EXPECT_FALSE(fPrefs.GetMakeOnDiscMenu());
}

TEST_F(SettingsSheet, TheButtonsMenuOffersWhatTheThemesLayoutsHave)
{
    fPrefs.SetMakeOnDiscMenu(true);
    UVeskoThemes::SetThemeIndex(0);
    const std::vector<int32_t> offered = CVideoSettingsSheet::OfferedButtonCounts(0);
    ASSERT_FALSE(offered.empty());
    // A count the theme has no layout for falls back to automatic as soon as the sheet shows it.
    int32_t missing = 1;
    // Finds the smallest count the theme lacks: with 1, 2 and 4 offered it stops at 3.
    while (std::find(offered.begin(), offered.end(), missing) != offered.end())
        ++missing;
    UDVDMenu::SetDVDNumberOfTitleButtons(missing);
    Run(cmdCancel, [&](CVideoSettingsSheet& sheet) {
        const CHIView buttons = sheet.View("NbrB");
        // Item 1 is automatic and the counts start at item 3, so a count of 1 is item 3 and 33 is
        // item 35.
        for (int32_t count = 1; count <= 33; ++count)
            EXPECT_EQ(ItemHidden(buttons, count + 2),
                      std::find(offered.begin(), offered.end(), count) == offered.end())
                << count;
        EXPECT_EQ(buttons.GetValue(), 1);
    });
    // The setting itself went back to 0, automatic, although the sheet was cancelled.
    EXPECT_EQ(UDVDMenu::GetDVDNumberOfTitleButtons(), 0);
}
