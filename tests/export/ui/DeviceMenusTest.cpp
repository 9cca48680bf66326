// The device export's menus on real combo boxes, and the custom preset's settings of a format that has
// none to change.
#include "core/prefs/CVeskoPrefs.h"
#include "export/device/Q2Exporter.h"
#include "export/device/UQ2Exporter.h"
#include "export/movies/UVeskoExportJob.h"
#include "export/ui/Q2ExporterMenus.h"
#include "framework/app/CApplication.h"
#include "media/convert/UMediaConvertedItems.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "support/ui/AlertLog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

namespace {

using namespace q2;

class DeviceMenusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartThreadLayer();
        UVeskoExportJob::InstallExporters();
    }
    void SetUp() override
    {
        fApplication.InitializeApp();
        ::setenv("XDG_CONFIG_HOME", fConfig.Path().c_str(), 1);
        fPrefs = std::make_unique<CVeskoPrefs>(true);
        gPrefs = fPrefs.get();
        UMediaConvertedItems::SetFolder(fConverted.Path().string());
    }
    void TearDown() override
    {
        UQ2Exporter::Dispose();
        gPrefs = nullptr;
    }

    CApplication fApplication;
    TempFolder fConfig;
    TempFolder fConverted;
    std::unique_ptr<CVeskoPrefs> fPrefs;
};

TEST_F(DeviceMenusTest, TheMenusFollowTheTargetsAndTheCustomButtonTheCustomPreset)
{
    QComboBox devices;
    Q2ExporterMenus::BuildDeviceMenu(&devices, false);
    ASSERT_EQ(devices.count(), 12);
    EXPECT_EQ(devices.itemText(0), Q2Exporter::GetTargetName(kAppleTV).Ref());
    EXPECT_EQ(devices.itemText(11), Q2Exporter::GetTargetName(kTreo).Ref());

    Q2Exporter* player = UQ2Exporter::FindExporter(kIPod, false);
    QComboBox presets;
    QPushButton custom;
    Q2ExporterMenus::BuildSettingsMenu(*player, &presets);
    ASSERT_EQ(presets.count(), 4);
    EXPECT_EQ(presets.currentIndex(), 1);  // the standard preset, as stored for a new user
    presets.setCurrentIndex(3);
    Q2ExporterMenus::SettingsMenuChanged(*player, &presets, &custom, false);
    EXPECT_EQ(player->GetSelectedPreset(), kCustom);
    EXPECT_FALSE(custom.isHidden());
    presets.setCurrentIndex(2);
    Q2ExporterMenus::SettingsMenuChanged(*player, &presets, &custom, false);
    EXPECT_EQ(player->GetSelectedPreset(), kFastest);
    EXPECT_TRUE(custom.isHidden());

    // The console's stored preset is none of its own: the menu shows its first.
    Q2ExporterMenus::BuildSettingsMenu(*UQ2Exporter::FindExporter(kPlayStation3, false), &presets);
    EXPECT_EQ(presets.currentIndex(), 0);
}

// DivX has no settings dialog here: choosing its custom preset says so and goes back to the preset
// chosen before, with the custom settings as they were.
TEST_F(DeviceMenusTest, ACustomPresetWithoutSettingsToChangeSaysSoAndGoesBack)
{
    AlertLog alerts;
    Q2Exporter* divx = UQ2Exporter::FindExporter(kDivX, false);
    QComboBox presets;
    QPushButton custom;
    Q2ExporterMenus::BuildSettingsMenu(*divx, &presets);
    const int before = presets.currentIndex();
    presets.setCurrentIndex(4);
    Q2ExporterMenus::SettingsMenuChanged(*divx, &presets, &custom, true);
    ASSERT_EQ(alerts.messages.size(), 1u);
    EXPECT_EQ(alerts.messages[0], TCFString(kMoreNamesList, 3).Ref());
    EXPECT_EQ(divx->GetSelectedPreset(), kHomeTheater);
    EXPECT_EQ(presets.currentIndex(), before);
    EXPECT_TRUE(custom.isHidden());
    EXPECT_TRUE(divx->GetCustomSettings().empty());
    // The stand-in item is an hour of picture in the converted items.
    ASSERT_NE(Q2Exporter::GetDummyAsset(), nullptr);
    EXPECT_EQ(Q2Exporter::AssetDuration(*Q2Exporter::GetDummyAsset()) / 90000, 3600);
}

}  // namespace
