#include "AppFixture.h"

#include "app/AppServices.h"
#include "app/CQuilvarApp.h"
#include "app/CVeskoDoc.h"
#include "audio/player/USound.h"
#include "audio/sources/UCDDriverPool.h"
#include "audio/sources/UGreatestHits.h"
#include "browser/ui/window/CMediaBrowserDirector.h"
#include "core/prefs/CPreferences.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/prefs/PrefRecord.h"
#include "core/prefs/VeskoPrefsKeys.h"
#include "core/prefs/ui/CVeskoPrefsDLOG.h"
#include "core/types/LListener.h"
#include "support/AudioCD.h"

#include "core/ui/UMessenger.h"
#include "core/ui/UVeskoGUI.h"
#include "dvdcopy/QuilvarAlerts.h"
#include "dvdcopy/QuilvarTempFolders.h"
#include "dvdcopy/UVeskoConvertedItems.h"
#include "framework/app/CDesktop.h"
#include "images/UImageMounter.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/probe/CMediaBrowserFileInfo.h"
#include "recording/devices/UDevices.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using testing::ElementsAre;

namespace {

// The temporary items of ours in the places the copies use.
std::vector<fs::path> OurTempItems()
{
    std::vector<fs::path> items;
    for (const std::string& place : QuilvarTempFolders::Places()) {
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(place, error))
            if (entry.path().filename().string().starts_with(kQuilvarTempItemPrefix))
                items.push_back(entry.path());
    }
    return items;
}

// A temporary folder that a run of another boot left: its marker names a process that has ended.
fs::path MakeStaleTempFolder()
{
    const fs::path folder = fs::path(QuilvarTempFolders::Places().front()) / "Quilvar__left_by_a_crash";
    fs::create_directories(folder);
    std::istringstream ours(QuilvarTempFolders::MarkerText());
    std::string tag, pid, start;
    ours >> tag >> pid >> start;
    std::ofstream(folder / kQuilvarTempMarkerName) << tag << " " << pid << " " << start << " another-boot\n";
    std::ofstream(folder / "VTS_01_1.VOB") << "half a title";
    return folder;
}

}  // namespace

TEST(Startup, ServicesStartInOrderTheFirstDocumentOpensAndQuittingLeavesNothing)
{
    // A new user's first start: the windows an earlier case closed stay closed in its settings.
    const SavedHome saved;
    const PrivateHome home;
    const fs::path stale = MakeStaleTempFolder();
    ASSERT_TRUE(fs::exists(stale));
    // A window killed in the middle of a video disc left a half-made stream among the converted items.
    const fs::path halfMade =
        UVeskoConvertedItems::GetConvertedItemsFolder(0).GetPOSIXPath() + "/Holiday.m2v.tmp";
    std::ofstream(halfMade) << "half a stream";
    UVeskoConvertedItems::ResetForNewRun();

    auto* app = new CQuilvarApp;
    app->InitializeApp();
    EXPECT_THAT(app->GetStartupSteps(),
                ElementsAre("threads", "alerts", "framework", "view classes", "devices", "preferences",
                            "name", "open files", "sound output", "product", "inserted discs", "disc kinds",
                            "leftovers"));
    EXPECT_FALSE(fs::exists(stale)) << "the sweep keeps what an ended run left";
    EXPECT_FALSE(fs::exists(halfMade)) << "a killed run's converted item is kept";
    EXPECT_EQ(app->GetAppName().Ref(), QStringLiteral("Quilvar"));
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    EXPECT_GE(files.rlim_cur, std::min<rlim_t>(kWantedOpenFiles, files.rlim_max));

    // The start-up action makes the main document with its window, on the copy from a disc; this user
    // is past the first start's assistant.
    gPrefs->SetLastSetupAssistantRunVersion(1);
    app->Preload();
    auto* document = CZivaCommonDoc::GetMain<CVeskoDoc>(true);
    ASSERT_NE(document->GetWindow(), nullptr);
    // The main window, and the media browser beside it, which a new user has not closed yet, where the
    // screen has room for it there; where it has none, the browser waits for the Window menu.
    CMediaBrowserDirector* const browser = CMediaBrowserDirector::GetDirector();
    EXPECT_EQ(gDesktop->GetNumWindows(), browser != nullptr ? 2 : 1);
    if (browser != nullptr) {
        EXPECT_TRUE(browser->StandsClearOfMainWindow());
    }
    EXPECT_EQ(document->GetDiscType(), kFallbackDiscType);
    EXPECT_NE(document->GetCurrentUIController(), nullptr);
    // The windows' notifications reach it first.
    EXPECT_EQ(UVeskoGUI::GetMainDocument(), static_cast<UVeskoGUI::MainDocument*>(document));
    // A second start-up action makes no second document.
    app->CreateDocument();
    EXPECT_EQ(CZivaCommonDoc::GetDocuments().size(), 1u);

    EXPECT_TRUE(app->Quit());
    EXPECT_FALSE(app->IsRunning()) << "closing the main window ends the event loop";
    app->Exit();
    EXPECT_THAT(app->GetExitSteps(),
                ElementsAre("mounts", "product", "preferences", "framework", "inserted discs"));
    EXPECT_EQ(gDesktop->GetNumWindows(), 0);
    EXPECT_EQ(CZivaCommonDoc::GetMain(false), nullptr);
    EXPECT_TRUE(OurTempItems().empty());
    std::vector<std::string> mounted;
    EXPECT_EQ(UImageMounter::GetAttachedImages(mounted), 0);
    EXPECT_TRUE(mounted.empty());
    delete app;
    EXPECT_EQ(UVeskoGUI::GetMainDocument(), nullptr);
}

TEST(Startup, TheOpenFileLimitIsRaisedToWhatTheCopyNeedsAndNeverLowered)
{
    struct Case {
        rlim_t soft, hard;          // before
        rlim_t wantSoft, wantHard;  // after
    };
    // Ordered so that the hard limit only falls: a process cannot raise it again.
    const Case cases[] = {
        {2048, 4096, 2048, 4096},  // more than needed: left alone, not lowered to 512
        {256, 4096, 512, 4096},    // fewer: raised to what the copy needs, the hard limit kept
        {256, 300, 300, 300},      // the hard limit allows less: as far as it goes
    };
    rlimit start{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &start), 0);
    for (const Case& each : cases) {
        SCOPED_TRACE(testing::Message() << each.soft << "/" << each.hard);
        if (start.rlim_max != RLIM_INFINITY && start.rlim_max < each.hard)
            GTEST_SKIP() << "the hard limit here is below " << each.hard;
        const rlimit before{each.soft, each.hard};
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
        EXPECT_EQ(RaiseOpenFileLimit(kWantedOpenFiles), each.wantSoft);
        rlimit after{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
        EXPECT_EQ(after.rlim_cur, each.wantSoft);
        EXPECT_EQ(after.rlim_max, each.wantHard);
    }
}

TEST(Startup, TheCopyAndTheDrivesSpeakThroughTheWindowsWhileTheApplicationRuns)
{
    EXPECT_EQ(GetQuilvarAlerts(), nullptr);
    EXPECT_EQ(CDeviceMessenger::Installed(), nullptr);
    {
        StartedApp<CZivaCommonApp> app;
        ASSERT_NE(CDeviceMessenger::Installed(), nullptr);
        AlertsSeen alerts;
        CDeviceMessenger::Installed()->ShowDeviceMessage(kDeviceMessagesListID, kDeviceNotAnsweringIndex,
                                                         -36);
        PostQuilvarMessage(2);
        ASSERT_EQ(alerts.fTexts.size(), 2u);
        EXPECT_TRUE(alerts.fTexts[0].startsWith(QStringLiteral("The drive does not answer")));
        EXPECT_TRUE(alerts.fTexts[1].startsWith(QStringLiteral("Add a DVD")))
            << alerts.fTexts[1].toStdString();
        EXPECT_TRUE(alerts.fTexts[0].startsWith(QStringLiteral("The drive does not answer")))
            << alerts.fTexts[0].toStdString();
    }
    EXPECT_EQ(GetQuilvarAlerts(), nullptr) << "the services go with the application";
    EXPECT_EQ(CDeviceMessenger::Installed(), nullptr);
}

// A title the media browser exported into the converted-items folder of a user who never chose one
// keeps its description: the settings name the folder the exports go to, and the side-car there is
// read back (its titles and chapters, not the file's bare name and a probed length).
TEST(Startup, DescriptionsBesideExportsInTheDefaultConvertedItemsFolderAreReadBack)
{
    StartedApp<CZivaCommonApp> app;
    CAppPrefsServices services;
    TFSSpec named;
    ASSERT_EQ(services.GetDefaultConvertedItemsFolder(0, named), kNoErr);
    const TFSSpec folder = UVeskoConvertedItems::GetConvertedItemsFolder(0);
    EXPECT_EQ(named.GetPOSIXPath(), folder.GetPOSIXPath());
    TFSSpec stored;
    ASSERT_TRUE(gPrefs->GetConvertedItemsFolder(stored, 0));
    EXPECT_EQ(stored.GetPOSIXPath(), folder.GetPOSIXPath());

    const std::string movie = folder.GetPOSIXPath() + "/MediaBrowserFile_0000000000000001.mpg";
    {
        std::ofstream out(movie, std::ios::binary);
        out << std::string(4096, '\0');
    }
    CMediaBrowserFileInfo written;
    written.itemID = 1;
    written.title = TCFString("Harbour");
    written.title2 = TCFString("Title 1");
    written.size = 4096;
    written.duration = 630000;
    written.chapters = {0, 208800, 424800};
    ASSERT_TRUE(written.SaveToXMLFile(TFSSpec::FromPOSIXPath(movie)));
    CMediaBrowserFileInfo read;
    ASSERT_TRUE(read.LoadTrustedFromXMLFile(TFSSpec::FromPOSIXPath(movie)));
    EXPECT_EQ(read.title2.UTF8(), "Title 1");
    EXPECT_EQ(read.chapters, written.chapters);
    std::filesystem::remove(movie);
    std::filesystem::remove(movie + ".xml");
}

TEST(Startup, EveryConverterWritesIntoTheOneConvertedItemsFolder)
{
    // The media converters that a video disc runs write where the browser's exports and the copies go:
    // by default in the videos folder, and in the folder the user chooses once one is chosen.
    StartedApp<CZivaCommonApp> app;
    UVeskoConvertedItems::ResetForNewRun();
    const std::string folder = UVeskoConvertedItems::GetConvertedItemsFolder(0).GetPOSIXPath();
    EXPECT_EQ(std::filesystem::path(folder).parent_path().filename(), "Videos");
    EXPECT_EQ(UMediaConvertedItems::GetFolder(), folder);
    EXPECT_EQ(UMediaConvertedItems::GetItemSpec(TCFString("menu.m2v"), 0).GetPOSIXPath(),
              UVeskoConvertedItems::GetItemSpec(TCFString("menu.m2v"), 0).GetPOSIXPath());

    TempFolder chosen;
    gPrefs->SetConvertedItemsFolder(TFSSpec::FromPOSIXPath(chosen.Path().string()));
    UVeskoConvertedItems::ResetForNewRun();
    EXPECT_EQ(UMediaConvertedItems::GetFolder(), chosen.Path().string());
    EXPECT_EQ(UVeskoConvertedItems::GetConvertedItemsFolder(0).GetPOSIXPath(), chosen.Path().string());
    gPrefs->SetConvertedItemsFolder(TFSSpec::FromPOSIXPath(folder));
    UVeskoConvertedItems::ResetForNewRun();
}

namespace {

class TwoDevices : public USound::DeviceSystem {
public:
    std::vector<platform::media::SoundOutputDevice> OutputDevices() override
    {
        return {{4, "hw:1,0", "Desk speakers"}, {6, "usb-headset", "Headset"}};
    }
    uint32_t DefaultOutputDevice() override { return 4; }
};

class DeviceChanges : public LListener {
public:
    void ListenToMessage(int32_t message, void* param) override
    {
        if (message == kMsgSoundDeviceChanged)
            ids.push_back(*static_cast<uint32_t*>(param));
    }
    std::vector<uint32_t> ids;
};

}  // namespace

TEST(Startup, SoundPlaysOnTheDeviceChosenLastAndTheSettingsListAndChooseDevices)
{
    TwoDevices devices;
    USound::SetDeviceSystem(&devices);
    CPreferences::SaveNamedString(TCFString(QStringLiteral("usb-headset")), kSoundOutputNameKey);
    const LBroadcaster* appBroadcaster = nullptr;
    {
        StartedApp<CZivaCommonApp> app;
        EXPECT_EQ(USound::sDeviceID, 6u) << "the stored device is found by its identifier";
        EXPECT_EQ(&USound::GetBroadcaster(), static_cast<LBroadcaster*>(app.Get()))
            << "device changes reach the settings window through the application";
        appBroadcaster = app.Get();
        DeviceChanges changes;
        app.Get()->AddListener(&changes);

        VeskoPrefsDialog::Services& services = VeskoPrefsDialog::GetServices();
        const std::vector<VeskoPrefsDialog::SoundDevice> listed = services.SoundOutputDevices();
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[0].name.Ref(), QStringLiteral("Desk speakers"));
        EXPECT_EQ(listed[1].uid.Ref(), QStringLiteral("usb-headset"));
        // Item 1 is the system's default; the devices follow it.
        EXPECT_EQ(services.SetSoundOutputDevice(1), kNoErr);
        EXPECT_EQ(USound::sDeviceID, 4u);
        EXPECT_EQ(services.SetSoundOutputDevice(0), kNoErr);
        EXPECT_EQ(USound::sDeviceID, 0u);
        EXPECT_NE(services.SetSoundOutputDevice(3), kNoErr) << "no such item";
        EXPECT_EQ(changes.ids, (std::vector<uint32_t>{4, 0}));
        app.Get()->RemoveListener(&changes);
    }
    EXPECT_NE(&USound::GetBroadcaster(), appBroadcaster) << "no message goes to an application that has gone";
    USound::SetDeviceSystem(nullptr);
    USound::sDeviceID = 0;
}

TEST(Startup, TheSettingsListTheDrivesOfTheCDPoolAndTestTheirAudio)
{
    AudioCD cd({"synth 1 pinknoise"});
    StartedApp<CZivaCommonApp> app;
    CVeskoPrefsDLOG::Services& services = CVeskoPrefsDLOG::GetServices();
    const std::vector<tCDDriverIdentification> drives = services.Drives();
    const std::vector<TCFString> names = services.DriveNames();
    ASSERT_EQ(drives.size(), 1u);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].UTF8(), UCDDriverPool::GetDriveDescription(0).UTF8());
    AlertsSeen alerts;
    EXPECT_EQ(services.TestAudioExtraction(drives[0]), kNoErr);
    ASSERT_EQ(alerts.fTexts.size(), 1u);
    EXPECT_THAT(alerts.fTexts[0].toStdString(), testing::HasSubstr("reads digital audio"));
    // Nothing is written: a question for a disc does not ask to stop a write.
    EXPECT_FALSE(UGreatestHits::MainIsWriting());
    EXPECT_FALSE(UGreatestHits::ReallyWriting());
}
