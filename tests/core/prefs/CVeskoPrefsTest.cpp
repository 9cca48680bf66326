/*
 * Checks CVeskoPrefs against each place it keeps settings: the keyed domain it shares with
 * CPreferences, the preferences file with its binary record and resources, and the keyring for the
 * password. Store and Stored plant and inspect domain values directly, while StoredResource and
 * PythonView look at the files without going through CVeskoPrefs. Domain values reach the disk
 * with CPreferences::Flush and the record with SaveToDisk, so a test that reads files back must
 * have made the matching call, unless it checks that a method writes by itself. Settings are
 * shared by the whole process and tests such as the first expect none to exist, so each needs a
 * fresh account.
 */
#include "core/prefs/CVeskoPrefs.h"

#include "core/prefs/CPreferenceDomain.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Keyring.h"
#include "support/ErrorOf.h"
#include "support/PrivateBus.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Empty when the key is absent. It sees values that were set but not yet flushed, so it says
// nothing about what is on disk.
std::optional<platform::PlistValue> Stored(const char* key)
{
    return CPreferences::CopyValue(TCFString(key));
}

void Store(const char* key, platform::PlistValue value)
{
    CPreferences::SetValue(TCFString(key), std::move(value));
}

fs::path Folder()
{
    return CPreferenceDomain::Folder();
}

fs::path DomainFile()
{
    return CPreferenceDomain::Named(CPreferences::sApplicationID).GetPath();
}

fs::path PreferencesFile()
{
    return Folder() / CVeskoPrefs::kPreferencesFileName;
}

// The application's domain as Python reads it from disk.
std::string PythonView()
{
    // The whole domain is printed, sorted by key, so the comparison does not depend on the order
    // in the file and a stray key fails the test as surely as a missing one.
    return ShellOutput("python3 -c " +
                       Quoted("import plistlib, sys\n"
                              "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
                              "print(sorted((k, v) for k, v in d.items()))\n") +
                       " " + Quoted(DomainFile().string()));
}

// Resources in the preferences file, written as earlier versions of the program wrote them: an empty
// file, and the map in its AppleDouble side file.
void WritePreferencesFile(const platform::ResourceMap& map)
{
    WriteText(PreferencesFile(), "");
    std::vector<uint8_t> fork;
    // A failed ASSERT returns from this helper only. The calling test goes on, without the file it
    // wanted.
    ASSERT_EQ(map.Encode(fork), kNoErr);
    ASSERT_EQ(platform::WriteResourceFork(PreferencesFile(), fork), kNoErr);
}

// A resource as the file itself stores it, read without the program's own code: the file is the map.
std::vector<uint8_t> StoredResource(platform::ResType type, int16_t id,
                                    const fs::path& file = PreferencesFile())
{
    // A file that does not parse and a resource that is not there both give an empty vector, so
    // callers that need the data should check its size or content.
    platform::ResourceMap map;
    if (platform::ResourceMap::Parse(ReadBytes(file), map))
        return {};
    const platform::Resource* resource = map.Get(type, id);
    return resource ? resource->data : std::vector<uint8_t>();
}

platform::ResourceMap MapWithRecord(const tVeskoPrefsRecord& record)
{
    platform::ResourceMap map;
    map.Put(kPrefResourceType, kLegacyPrefsID, EncodePrefRecord(record, PrefLayout::kFile));
    return map;
}

// Runs `body` in a child process, which starts with nothing of this one's settings in memory.
void InAnotherProcess(const std::function<void()>& body)
{
    // The child gets a copy of this process's memory, so whatever the parent has already loaded
    // comes along. Callers therefore run this before they construct a CVeskoPrefs of their own.
    // Nothing the child changes in memory comes back; only files do.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        int status = 0;
        try {
            body();
        } catch (...) {
            // An exception must not leave this function in the child, or a second copy of the test
            // program would carry on with the remaining tests.
            status = 2;
        }
        // Leaves without exit handlers or static destructors, so the body has to save its settings
        // itself. A failed EXPECT in the child would not fail the parent's test either, which is
        // why the bodies report trouble through exit codes of their own.
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The number printed is the raw wait status, not the exit code: on Linux, exit code 4 appears
    // as 1024.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process failed: " << status;
}

class Neighbours : public CVeskoPrefs::Services {
public:
    // The pointer to the services is static, and the destructor sets it to null rather than to an
    // earlier object. Only one Neighbours may therefore be alive at a time, and it works only
    // until its scope ends.
    Neighbours() { CVeskoPrefs::SetServices(this); }
    ~Neighbours() override { CVeskoPrefs::SetServices(nullptr); }
    bool IsAC3EncoderAvailable() override { return ac3; }
    void UpdateGUI(int32_t flags) override { updates.push_back(flags); }
    bool GetUsableScreenArea(Rect& area) override
    {
        area = screen;
        return true;
    }
    int32_t GetDefaultConvertedItemsFolder(int16_t, TFSSpec& folder) override
    {
        // An empty path plays the part of a provider that has no folder to offer.
        if (convertedItems.empty())
            return kErrUnimplemented;
        folder = TFSSpec::FromPOSIXPath(convertedItems);
        return kNoErr;
    }
    bool ac3 = false;
    // Top, left, bottom, right: the usable area starts at 22, not at 0, and the crossfade window
    // test depends on that.
    Rect screen{22, 0, 800, 1280};
    std::string convertedItems;
    std::vector<int32_t> updates;
};

}  // namespace

TEST(CVeskoPrefs, FreshAccountGivesTheDefaults)
{
    CVeskoPrefs prefs(true);
    EXPECT_TRUE(prefs.GetVerifyData());
    EXPECT_EQ(prefs.GetCDWriteSpeed(), 63);
    EXPECT_EQ(prefs.GetAudioFormat(), 2);
    EXPECT_EQ(prefs.GetVideoFormat(), 3) << "a new user's video disc is a DVD-Video disc, not a Video CD";
    EXPECT_EQ(prefs.GetChapterMarkersInterval(), -1);
    EXPECT_EQ(prefs.GetMBSpotlightWhere(), 16777216);
    EXPECT_EQ(prefs.GetMediaBrowserSplitPosition(platform::FourCharCode("iTun")), 27);
    EXPECT_DOUBLE_EQ(prefs.GetDolbyDRCLow(), 1.0);
    EXPECT_TRUE(prefs.GetUseTurboIfPresent());
    EXPECT_EQ(prefs.GetIPodExportFormat(), uint32_t(platform::FourCharCode("iPod")));

    // This has to come before GetExportFormat, because the getter itself creates the key.
    EXPECT_FALSE(Stored(kVeskoExportFormatKey));
    EXPECT_EQ(prefs.GetExportFormat(), 0u);
    EXPECT_EQ(*Stored(kVeskoExportFormatKey)->Integer(), 0);  // written on first reading

    EXPECT_EQ(prefs.GetDefaultPause(), 150);
    EXPECT_EQ(prefs.GetQuickFadeTime(), 441000);
    EXPECT_EQ(prefs.GetMarkerSetting(), 3);
    EXPECT_EQ(prefs.GetRamCacheSize(), 32 * 1024 * 1024);
    EXPECT_TRUE(prefs.GetPreferDAO());
    EXPECT_FALSE(prefs.GetShowAdvancedMasteringOptions());
    EXPECT_EQ(prefs.GetDiscType(), 13);  // taken over from the record
    EXPECT_EQ(*Stored(kDiscTypeKey)->Integer(), 13);
    // The test has not called SaveToDisk, so the file comes from CVeskoPrefs itself.
    EXPECT_TRUE(fs::exists(PreferencesFile()));
}

TEST(CVeskoPrefs, StoredValuesOutsideTheirRangesReadAsTheRulesSay)
{
    CVeskoPrefs prefs(false);
    // Each row stores a value and then reads it through its getter. A number out of range does not
    // always read like an absent key: audio format 7 gives 1, although a fresh account has 2. A
    // value of the wrong kind does, so the speed "fast" gives 63. The Dolby row adds 0.5 before
    // the cast cuts off the fraction, so that a product a hair below 55 still counts as 55.
    const std::tuple<const char*, platform::PlistValue, std::function<int64_t()>, int64_t> cases[] = {
        {kAudioFormatKey, 7, [&] { return prefs.GetAudioFormat(); }, 1},
        {kAudioFormatKey, 3, [&] { return prefs.GetAudioFormat(); }, 3},
        {kVideoFormatKey, 0, [&] { return prefs.GetVideoFormat(); }, 3},
        {kCleanConvertedItemsKey, 9, [&] { return prefs.GetConvertedItemsCleanWhen(); }, 2},
        {kTVFormatKey, 5, [&] { return prefs.GetTVFormat(); }, 2},
        {kTVFormatKey, 1, [&] { return prefs.GetTVFormat(); }, 1},
        {kFillIndicatorDVDTypeKey, 3, [&] { return prefs.GetFillIndicatorDVDType(); }, 1},
        {kIPodExportResolutionKey, 2, [&] { return prefs.GetIPodExportResolution(); }, 0},
        {kIPodExportFormatKey, int64_t(platform::FourCharCode("MooV")),
         [&] { return prefs.GetIPodExportFormat(); }, platform::FourCharCode("iPod")},
        {kIPodExportFormatKey, int64_t(platform::FourCharCode("iPdM")),
         [&] { return prefs.GetIPodExportFormat(); }, platform::FourCharCode("iPdM")},
        {kMakeOnDiscMenuKey, 2, [&] { return prefs.GetMakeOnDiscMenu(); }, 0},
        {kAddDataContentKey, 1, [&] { return prefs.GetAddDataContent(); }, 1},
        {kVerifyDataKey, "No", [&] { return prefs.GetVerifyData(); }, 0},
        {kCDWriteSpeedKey, "fast", [&] { return prefs.GetCDWriteSpeed(); }, 63},
        {kAC3DRCHighKey, 55, [&] { return int64_t(prefs.GetDolbyDRCHigh() * 100 + 0.5); }, 55},
    };
    for (const auto& [key, value, read, expected] : cases) {
        Store(key, value);
        EXPECT_EQ(read(), expected) << key;
    }
    int32_t y = 0, uv = 0;
    // The two numbers are judged separately: 6 is replaced by 4 while the 5 beside it is kept.
    Store(kVideoNoiseFilterYBitsKey, 6);
    Store(kVideoNoiseFilterUVBitsKey, 5);
    prefs.GetVideoFilterNoiseBits(y, uv);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(uv, 5);
}

TEST(CVeskoPrefs, SettersApplyTheirRules)
{
    Neighbours neighbours;
    CVeskoPrefs prefs(false);
    // The setter has a rule of its own: it stores 5 for a 9, whereas the getter reads a 9 already
    // in the domain as 2.
    prefs.SetConvertedItemsCleanWhen(9);
    EXPECT_EQ(*Stored(kCleanConvertedItemsKey)->Integer(), 5);
    // Stored as whole hundredths with the rest cut off: 0.555 becomes 55 and reads back as 0.55,
    // not 0.56.
    prefs.SetDolbyDRCHigh(0.555);
    EXPECT_EQ(*Stored(kAC3DRCHighKey)->Integer(), 55);
    EXPECT_DOUBLE_EQ(prefs.GetDolbyDRCHigh(), 0.55);
    // The top bit is set, so the value is negative as an int32_t, and the default of a fresh
    // account is stored in its place.
    prefs.SetMBSpotlightWhere(int32_t(0x90000002));
    EXPECT_EQ(*Stored(kMBSpotlightWhereKey)->Integer(), 16777216);
    prefs.SetMBSpotlightWhere(5);
    EXPECT_EQ(*Stored(kMBSpotlightWhereKey)->Integer(), 5);
    // A refused disc type writes nothing at all. The key is inspected directly because GetDiscType
    // would fill it in when absent.
    prefs.SetDiscType(17);
    EXPECT_FALSE(Stored(kDiscTypeKey));
    prefs.SetShowHiddenFiles(true);
    prefs.SetChapterMarkersInterval(5);
    // The list must match exactly, so this also shows that the setters called earlier in this test
    // sent no update.
    EXPECT_THAT(neighbours.updates, testing::ElementsAre(16, 64));

    // The seed is static and may already have moved, so only the difference counts: the two
    // setters below raise it by 2 together.
    const int32_t seed = CVeskoPrefs::GetMediaSettingsSeed();
    prefs.SetDivXEncoding(2);
    CCFDictionary settings;
    settings.SetSInt32(TCFString("bitrate"), 800);
    prefs.SetMediaSettings(settings);
    EXPECT_EQ(CVeskoPrefs::GetMediaSettingsSeed(), seed + 2);
    int32_t bitrate = 0;
    EXPECT_TRUE(prefs.GetMediaSettings().GetSInt32(TCFString("bitrate"), bitrate));
    EXPECT_EQ(bitrate, 800);
}

TEST(CVeskoPrefs, TelevisionStandardFollowsTheTimeZone)
{
    CVeskoPrefs prefs(false);
    Store(kTVFormatKey, 0);  // reads like an absent key
    // In TZ strings the sign is reversed, so CET-1 lies one hour east of UTC and EST5 five hours
    // west. The second reading gives another answer, so the first was not stored in place of the
    // 0.
    setenv("TZ", "CET-1", 1);
    EXPECT_EQ(prefs.GetTVFormat(), 2);
    setenv("TZ", "EST5", 1);
    EXPECT_EQ(prefs.GetTVFormat(), 1);
    // Both limits are inclusive. Offsets from -14400 to 10800 seconds count as European, and one
    // second past either end does not.
    for (const auto& [offset, european] :
         {std::pair{-4 * 3600, true}, {-4 * 3600 - 1, false}, {3 * 3600, true}, {3 * 3600 + 1, false}})
        EXPECT_EQ(CVeskoPrefs::IsEuropeanOffset(offset), european) << offset;
}

TEST(CVeskoPrefs, DiscTypeNeedsTheEncoderForDolbyDiscs)
{
    Neighbours neighbours;
    CVeskoPrefs prefs(false);
    Store(kDiscTypeKey, 20);
    EXPECT_EQ(prefs.GetDiscType(), 13);
    // Nothing is stored again here. The 20 was only masked by 13 while the encoder was absent, and
    // it returns once the encoder is there.
    neighbours.ac3 = true;
    EXPECT_EQ(prefs.GetDiscType(), 20);
    Store(kDiscTypeKey, 40);
    EXPECT_EQ(prefs.GetDiscType(), 13);
    EXPECT_EQ(*Stored(kDiscTypeKey)->Integer(), 40);
}

TEST(CVeskoPrefs, FormatCodesMakeTheKeys)
{
    CVeskoPrefs prefs(false);
    CCFDictionary settings;
    settings.SetSInt32(TCFString("q"), 1);
    // Planted under the finished key, so the getter has to build the same text: the flag puts
    // "TV-" before the code, and the blank that ends 'MP4 ' stays part of the key.
    CPreferences::SetValue(TCFString("Export Settings TV-MP4 "),
                           platform::PlistValue(platform::PlistDictionary{{"q", platform::PlistValue(1)}}));
    const auto tivo = prefs.GetQ2ExportSettingsDictionary(platform::FourCharCode("MP4 "), true);
    ASSERT_TRUE(tivo);
    int32_t q = 0;
    EXPECT_TRUE(tivo->GetSInt32(TCFString("q"), q));
    // Without the flag the key carries "Q2-" instead of "TV-", and nothing is stored under that
    // one.
    EXPECT_FALSE(prefs.GetQ2ExportSettingsDictionary(platform::FourCharCode("MP4 "), false));

    prefs.SetExportSettingsDictionary(platform::FourCharCode("MooV"), &settings);
    prefs.SetQ2ExportSettingsDictionary(platform::FourCharCode("MooV"), false, &settings);
    // A null dictionary leaves no entry, so this code must not appear in the dump below.
    prefs.SetExportSettingsDictionary(platform::FourCharCode("none"), nullptr);
    prefs.SetMediaBrowserSplitPosition(platform::FourCharCode("iTun"), 40);
    ASSERT_TRUE(CPreferences::Flush());
    EXPECT_EQ(PythonView(), "[('Export Settings MooV', {'q': 1}), ('Export Settings Q2-MooV', {'q': 1}), "
                            "('Export Settings TV-MP4 ', {'q': 1}), ('media browser split pos iTun', 40)]\n");
    EXPECT_EQ(prefs.GetMediaBrowserSplitPosition(platform::FourCharCode("iTun")), 40);
}

TEST(CVeskoPrefs, FoldersThatAreGoneGiveTheDefault)
{
    CVeskoPrefs prefs(false);
    const TempFolder folder;
    fs::create_directory(folder / "browsed");
    const TFSSpec home = TFSSpec::FromPOSIXPath(getenv("HOME"));

    EXPECT_EQ(prefs.GetMBLastFileBrowserFolder(), home);
    prefs.SetMBLastFileBrowserFolder(TFSSpec::FromPOSIXPath((folder / "browsed").string()));
    EXPECT_EQ(prefs.GetMBLastFileBrowserFolder().GetPOSIXPath(), (folder / "browsed").string());
    // The key still names the folder. The getter notices that it is gone and gives the home folder
    // instead.
    fs::remove(folder / "browsed");
    EXPECT_EQ(prefs.GetMBLastFileBrowserFolder(), home);
    // An invalid folder is stored as a marker text, which keeps "no folder chosen" apart from
    // "never set": the first reads back as invalid, the second as home.
    prefs.SetMBLastFileBrowserFolder(TFSSpec());
    EXPECT_EQ(*Stored(kMBLastFileBrowserFolderKey)->String(), "::Toplevel::");
    EXPECT_FALSE(prefs.GetMBLastFileBrowserFolder().IsValid());

    // This setting has no marker: an invalid folder simply leaves the key absent.
    prefs.SetMBSpotlightWhereFolder(TFSSpec());
    EXPECT_FALSE(Stored(kMBSpotlightWhereFolderKey));
    EXPECT_FALSE(prefs.GetMBSpotlightWhereFolder().IsValid());
}

TEST(CVeskoPrefs, ConvertedItemsFolderIsRememberedByAlias)
{
    Neighbours neighbours;
    CVeskoPrefs prefs(false);
    const TempFolder folder;
    TFSSpec found;
    EXPECT_FALSE(prefs.GetConvertedItemsFolder(found, 0));  // no default without its provider

    fs::create_directory(folder / "Converted");
    neighbours.convertedItems = (folder / "Converted").string();
    // Finding the default also stores it as an alias, and the steps below rely on that stored
    // value.
    ASSERT_TRUE(prefs.GetConvertedItemsFolder(found, 0));
    EXPECT_EQ(found.GetPOSIXPath(), neighbours.convertedItems);
    ASSERT_TRUE(Stored(kConvertedItemsLocationKey)->Data());

    // With the provider silenced, the answer can only come from the stored alias.
    neighbours.convertedItems.clear();
    fs::remove(folder / "Converted");  // its place is still there, so it can be made again
    ASSERT_TRUE(prefs.GetConvertedItemsFolder(found, 0));
    EXPECT_EQ(found.GetPOSIXPath(), (folder / "Converted").string());
    EXPECT_NE(prefs.GetDiskCacheVolume(), 0);

    // Text where alias data is expected cannot be resolved, and with the provider still silent
    // there is no default to fall back on.
    Store(kConvertedItemsLocationKey, "not an alias");
    EXPECT_FALSE(prefs.GetConvertedItemsFolder(found, 0));
}

TEST(CVeskoPrefs, DigitalHubQuestionIsAskedOnce)
{
    CVeskoPrefs prefs(false);
    // Asking the question is what records it: this call answers false and sets the key, so the
    // next one answers true.
    EXPECT_FALSE(prefs.UserHasBeenAskedAboutDigitalHub());
    EXPECT_EQ(PythonView(), "[('user was asked about digihub', True)]\n");  // on disk at once
    EXPECT_TRUE(prefs.UserHasBeenAskedAboutDigitalHub());
}

// Written by one process, every setting is there for the next.
TEST(CVeskoPrefs, SettingsSurviveARestart)
{
    const std::vector<uint8_t> exporter = {1, 2, 3, 4, 5};
    InAnotherProcess([&] {
        CVeskoPrefs prefs(true);
        prefs.SetVerifyData(false);
        prefs.SetCDWriteSpeed(8);
        prefs.SetSoundOutDeviceGUID(TCFString("usb-headset"));
        prefs.SetExportFormat(platform::FourCharCode("MooV"));
        prefs.SetMakeOnDiscMenu(false);
        prefs.SetDefaultPause(300);
        prefs.SetLeftVolume(400);
        prefs.SetXfadeRect(Rect{40, 60, 400, 700});
        prefs.SetDefaultFileSystemType(2);
        prefs.SetShowAdvancedMasteringOptions(true);
        prefs.SetVCDExporterSettings(&exporter);
        platform::VolumeInfo home;
        if (platform::GetVolumeOf(getenv("HOME"), home) != kNoErr)
            _exit(6);
        prefs.SetQuilvarScratchDisk(home.refNum);
        // Two stores need two writes: SaveToDisk puts the record into the preferences file and
        // Flush writes the keyed values into the domain file. Leaving out either would lose about
        // half of the settings checked below.
        prefs.SaveToDisk(true);
        if (!CPreferences::Flush())
            _exit(3);
    });
    CVeskoPrefs prefs(true);
    EXPECT_FALSE(prefs.GetVerifyData());
    EXPECT_EQ(prefs.GetCDWriteSpeed(), 8);
    EXPECT_EQ(prefs.GetSoundOutDeviceGUID(), TCFString("usb-headset"));
    EXPECT_EQ(prefs.GetExportFormat(), uint32_t(platform::FourCharCode("MooV")));
    EXPECT_FALSE(prefs.GetMakeOnDiscMenu());
    EXPECT_EQ(prefs.GetDefaultPause(), 300);
    EXPECT_EQ(prefs.GetLeftVolume(), 400);
    EXPECT_EQ(prefs.GetRecord().xfadeRect, (Rect{40, 60, 400, 700}));
    EXPECT_EQ(prefs.GetDefaultFileSystemType(), 2);
    EXPECT_TRUE(prefs.GetShowAdvancedMasteringOptions());
    EXPECT_EQ(prefs.GetVCDExporterSettings(), exporter);
    platform::VolumeInfo home;
    // The volume is looked up anew in this process, so the test does not ask for the same
    // reference number in both.
    ASSERT_EQ(platform::GetVolumeOf(getenv("HOME"), home), kNoErr);
    EXPECT_EQ(prefs.GetQuilvarScratchDisk(), home.refNum);
}

namespace {

// Both settings files are unusable when the program starts: it sees the defaults and leaves the files
// alone, and its first good save replaces them and keeps what they held beside them.
void CheckDamagedSettingsGiveTheDefaults(const std::string& domainContent)
{
    // The length is given because the text starts with a null byte; without it the string would
    // come out empty. Four escaped bytes and the eight of " damaged" make 12.
    const std::string damagedFork("\x00\x05\x16\x07 damaged", 12);
    InAnotherProcess([&] {
        WriteText(DomainFile(), domainContent);
        WriteText(PreferencesFile(), "");
        WriteText(platform::AppleDoublePath(PreferencesFile()), damagedFork);
        CVeskoPrefs prefs(true);
        const bool defaults = prefs.GetVerifyData() && prefs.GetCDWriteSpeed() == 63 &&
                              prefs.GetAudioFormat() == 2 && prefs.GetExportFormat() == 0 &&
                              prefs.GetDefaultPause() == 150;
        // Compared before anything is set, since reading damaged files must not alter them. The
        // exit code is 4 both for a wrong default and for a changed file.
        if (!defaults || ReadText(platform::AppleDoublePath(PreferencesFile())) != damagedFork ||
            ReadText(DomainFile()) != domainContent)
            _exit(4);
        prefs.SetDefaultPause(225);
        prefs.SaveToDisk(true);
        prefs.SetCDWriteSpeed(12);
        if (!CPreferences::Flush())
            _exit(5);
    });
    CVeskoPrefs prefs(true);
    EXPECT_EQ(prefs.GetDefaultPause(), 225);
    EXPECT_EQ(prefs.GetCDWriteSpeed(), 12);
    // The old content is kept under the same name with ".damaged" added. For the preferences, the
    // file kept is the side file, where the unreadable bytes were.
    EXPECT_EQ(ReadText(DomainFile().string() + ".damaged"), domainContent);
    EXPECT_EQ(ReadText(platform::AppleDoublePath(PreferencesFile()) + ".damaged"), damagedFork);
}

}  // namespace

TEST(CVeskoPrefs, DamagedSettingsGiveTheDefaults)
{
    // The text breaks off inside a tag, so the domain does not parse as a whole and even the
    // complete key before the break is not used.
    CheckDamagedSettingsGiveTheDefaults("<?xml version=\"1.0\"?><plist><dict><key>verify data</key><fals");
}

// Wrong kinds do not damage the file, so it is only written over, key by key.
TEST(CVeskoPrefs, SettingsOfTheWrongKindGiveTheDefaults)
{
    WriteText(DomainFile(), "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                            "<key>verify data</key><string>maybe</string>"
                            "<key>CD write speed</key><string>fast</string>"
                            "<key>audio format</key><true/>"
                            "<key>export format</key><data>AAE=</data></dict></plist>");
    {
        CVeskoPrefs prefs(true);
        EXPECT_TRUE(prefs.GetVerifyData());
        EXPECT_EQ(prefs.GetCDWriteSpeed(), 63);
        EXPECT_EQ(prefs.GetAudioFormat(), 2);
        // GetExportFormat stores its default only for an absent key. Here the key exists with the
        // wrong kind, so its two bytes must still be in the dump below.
        EXPECT_EQ(prefs.GetExportFormat(), 0u);
        prefs.SetCDWriteSpeed(12);
        ASSERT_TRUE(CPreferences::Flush());
    }
    EXPECT_EQ(PythonView(),
              "[('CD write speed', 12), ('audio format', True), ('export format', b'\\x00\\x01'), "
              "('verify data', 'maybe')]\n");
}

TEST(CVeskoPrefs, FailedSaveDoesNotStopTheNextOne)
{
    CVeskoPrefs prefs(true);
    prefs.SetDefaultPause(450);
    fs::remove(PreferencesFile());
    // A directory under the file's own name makes the save fail without any change to permissions.
    fs::create_directory(PreferencesFile());  // in the way
    // With true the failure comes out as an error that ErrorOf turns into a number. With false the
    // same failure must stay inside, or the next line would end the test.
    EXPECT_NE(ErrorOf([&] { prefs.SaveToDisk(true); }), 0);
    prefs.SaveToDisk(false);  // quietly
    fs::remove(PreferencesFile());
    // No setter is called after the failure, so the changed pause must still count as unsaved for
    // this call to write it.
    EXPECT_EQ(ErrorOf([&] { prefs.SaveToDisk(true); }), 0);
    EXPECT_EQ(
        DecodePrefRecord(StoredResource(kPrefResourceType, kLegacyPrefsID), PrefLayout::kFile).defaultPause,
        450);
}

TEST(CVeskoPrefs, OlderRecordsAreNotUsed)
{
    // The record's version decides for the whole file: the pause of 999 is ignored, and so are the
    // resources stored beside it.
    tVeskoPrefsRecord older;
    older.version = 2;
    older.defaultPause = 999;
    platform::ResourceMap map = MapWithRecord(older);
    map.Put(kPrefResourceType, kISODefaultsID, std::vector<uint8_t>(512, 0xAA));
    map.Put(kPrefResourceType, kPreferredDAEDriverID, std::vector<uint8_t>(132, 0xBB));
    const platform::ResType exporter = platform::MakeResType("RVCD");
    map.Put(exporter, 1000, std::vector<uint8_t>{1, 2, 3});
    WritePreferencesFile(map);
    CVeskoPrefs prefs(true);
    EXPECT_EQ(prefs.GetDefaultPause(), 150);
    tISOBuilderConfiguration iso;
    prefs.GetISODefaults(iso);
    EXPECT_EQ(iso.bytes, tISOBuilderConfiguration().bytes);
    EXPECT_EQ(prefs.GetPreferredDAEDriver(), tCDDriverIdentification());
    EXPECT_EQ(prefs.GetQuilvarScratchDisk(), 0);
    EXPECT_FALSE(prefs.GetVCDExporterSettings().has_value());

    // What was not taken in does not come back with the next save either.
    prefs.SaveToDisk(true);
    EXPECT_TRUE(StoredResource(exporter, 1000).empty());
    CVeskoPrefs again(true);
    EXPECT_FALSE(again.GetVCDExporterSettings().has_value());
}

TEST(CVeskoPrefs, RecordFieldsAreRepairedWhenRead)
{
    tVeskoPrefsRecord record;
    record.leftVolume = 0;
    record.rightVolume = 600;
    record.previewStartSeconds = 0;
    record.previewEndSeconds = 21;
    record.defaultFileSystemType = 0;
    record.discType = 30;
    platform::ResourceMap map = MapWithRecord(record);
    map.Put(kPrefResourceType, kISODefaultsID, std::vector<uint8_t>(100, 0x11));
    WritePreferencesFile(map);

    CVeskoPrefs prefs(true);
    // A volume of 0 reads as 256 and one above 512 reads as 512. The setter further down follows
    // the same two rules.
    EXPECT_EQ(prefs.GetLeftVolume(), 256);
    EXPECT_EQ(prefs.GetRightVolume(), 512);
    EXPECT_EQ(prefs.GetPreviewStartSeconds(), 4);
    EXPECT_EQ(prefs.GetPreviewEndSeconds(), 4);
    EXPECT_EQ(prefs.GetDefaultFileSystemType(), 4);
    // The repair reaches the record itself, not just the value the getter returns.
    EXPECT_EQ(prefs.GetRecord().defaultFileSystemType, 4);
    tISOBuilderConfiguration iso;
    prefs.GetISODefaults(iso);
    // The stored block has only 100 bytes, so index 99 is the last one taken from it and the rest
    // is filled with zeros.
    EXPECT_EQ(iso.bytes[99], 0x11);
    EXPECT_EQ(iso.bytes[100], 0);
    prefs.SetLeftVolume(0);
    EXPECT_EQ(prefs.GetLeftVolume(), 256);
    prefs.SetLeftVolume(600);
    EXPECT_EQ(prefs.GetLeftVolume(), 512);

    Store(kDiscTypeKey, 5);
    prefs.SetXfadeRect(Rect{0x0102, 0, 0x0304, 0});
    prefs.SaveToDisk(true);
    // The record and the domain may disagree after a save: the record gets 1 while GetDiscType
    // goes on answering 5 from the domain.
    EXPECT_EQ(prefs.GetRecord().discType, 1);
    EXPECT_EQ(prefs.GetDiscType(), 5);
    const auto stored = StoredResource(kPrefResourceType, kLegacyPrefsID);
    ASSERT_EQ(stored.size(), kLegacyPrefsSize);
    EXPECT_THAT(std::vector(stored.begin() + 36, stored.begin() + 38), testing::ElementsAre(0, 1));
    EXPECT_EQ(stored[144], 4);
    // Byte order is not uniform in the file layout: the rectangle's 0x0102 is written low byte
    // first, as 2, 1, while the last four bytes hold 441000, or 0x0006BAA8, high byte first. An
    // encoder that used one order throughout would misplace one of them.
    EXPECT_THAT(std::vector(stored.begin() + 162, stored.begin() + 166), testing::ElementsAre(2, 1, 0, 0));
    EXPECT_THAT(std::vector(stored.begin() + 170, stored.end()),
                testing::ElementsAre(0x00, 0x06, 0xBA, 0xA8));
}

TEST(CVeskoPrefs, CrossfadeWindowMustKeepItsTitleBarOnScreen)
{
    CVeskoPrefs prefs(false);
    Rect rect;
    prefs.SetXfadeRect(Rect{41, 0, 300, 400});
    // No services are registered yet, so there is no usable area to test against and the rectangle
    // is refused.
    EXPECT_FALSE(prefs.GetXfadeRect(rect));  // no screen known
    const Neighbours neighbours;
    EXPECT_TRUE(prefs.GetXfadeRect(rect));
    EXPECT_EQ(rect, (Rect{41, 0, 300, 400}));
    // One unit decides: with the usable area starting at 22, a top of 41 passes and a top of 40
    // does not.
    prefs.SetXfadeRect(Rect{40, 0, 300, 400});  // every square reaches above the usable area
    EXPECT_FALSE(prefs.GetXfadeRect(rect));
    // The window runs from 1200 to 1300 and the area ends at 1280, so it hangs over the right edge
    // by 20 and is still accepted.
    prefs.SetXfadeRect(Rect{100, 1200, 300, 1300});  // only the right end is on screen
    EXPECT_TRUE(prefs.GetXfadeRect(rect));
    prefs.SetXfadeRect(Rect{});
    EXPECT_FALSE(prefs.GetXfadeRect(rect));
}

TEST(CVeskoPrefs, WithoutAKeyringThePasswordIsNeitherKeptNorWrittenDown)
{
    CVeskoPrefs prefs(true);
    EXPECT_EQ(prefs.SetTindrelwavePassword(TCFString("s3cret-word")), kErrKeyringNotAvailable);
    EXPECT_EQ(prefs.GetTindrelwavePassword(), TCFString());
    ASSERT_TRUE(CPreferences::Flush());
    prefs.SaveToDisk(true);
    // Both stores are written first, so a password kept in either would be on disk to find. Status
    // 1 from grep means that it searched and found nothing; an error would give 2.
    EXPECT_EQ(Shell("grep -r s3cret-word " + Quoted(getenv("HOME"))).status, 1);

    // One that an earlier version wrote down stays until the keyring can take it.
    Store(kTindrelwavePasswordKey, "old-word");
    EXPECT_EQ(prefs.GetTindrelwavePassword(), TCFString());
    EXPECT_TRUE(Stored(kTindrelwavePasswordKey));
}

TEST(CVeskoPrefsKeyring, OldPasswordMovesIntoTheKeyring)
{
    // Outside a private bus the test runs itself again inside one, and that inner run takes the
    // path below. The name passed must match this test's own name. The check for one passed test
    // is there because a run that selected no test could also end with status 0.
    if (!InPrivateBus()) {
        const ShellResult run = RunWithPrivateKeyring("CVeskoPrefsKeyring.OldPasswordMovesIntoTheKeyring");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_THAT(run.output, testing::HasSubstr("[  PASSED  ] 1 test"));
        return;
    }
    CVeskoPrefs prefs(true);
    Store(kTindrelwavePasswordKey, "old-word");
    // The old password is put on disk first. The empty dump further down then proves that the
    // getter both removed it and wrote the domain, since no other Flush follows.
    ASSERT_TRUE(CPreferences::Flush());
    EXPECT_EQ(prefs.GetTindrelwavePassword(), TCFString("old-word"));
    EXPECT_FALSE(Stored(kTindrelwavePasswordKey));
    EXPECT_EQ(PythonView(), "[]\n");
    std::string kept;
    // Asks the keyring directly, because the getter alone could be answering from somewhere else.
    EXPECT_EQ(platform::FindPassword(CVeskoPrefs::kPasswordService, CVeskoPrefs::kPasswordAccount, kept),
              kNoErr);
    EXPECT_EQ(kept, "old-word");

    EXPECT_EQ(prefs.SetTindrelwavePassword(TCFString("new-word")), kNoErr);
    EXPECT_EQ(prefs.GetTindrelwavePassword(), TCFString("new-word"));
    EXPECT_EQ(prefs.SetTindrelwavePassword(TCFString()), kNoErr);
    EXPECT_EQ(prefs.GetTindrelwavePassword(), TCFString());
}

// The preferences are one file: a copy of it alone, by a tool that knows nothing of side files, is
// whole. Settings written the old way, in a side file, are read, and the next save moves them into the
// file and removes the side file.
TEST(CVeskoPrefs, SettingsAreOneFileThatACopyTakesWhole)
{
    // Starts from the default record so that the version is current; a record with an older
    // version would be ignored as a whole.
    tVeskoPrefsRecord old = CVeskoPrefs(false).GetRecord();
    old.defaultPause = 375;
    WritePreferencesFile(MapWithRecord(old));
    const std::string side = platform::AppleDoublePath(PreferencesFile());
    ASSERT_TRUE(fs::exists(side));
    {
        CVeskoPrefs prefs(true);
        EXPECT_EQ(prefs.GetDefaultPause(), 375) << "the old pair is read";
        // Changing a second field shows that the save merges: the new volume of 200 must appear
        // beside the pause of 375 from the old pair.
        prefs.SetLeftVolume(200);
        prefs.SaveToDisk(true);
    }
    EXPECT_FALSE(fs::exists(side)) << "the side file of the old form is gone";
    // StoredResource parses the main file alone, so this finds nothing if the record is still in a
    // side file.
    const tVeskoPrefsRecord stored =
        DecodePrefRecord(StoredResource(kPrefResourceType, kLegacyPrefsID), PrefLayout::kFile);
    EXPECT_EQ(stored.defaultPause, 375);
    EXPECT_EQ(stored.leftVolume, 200);

    TempFolder elsewhere;
    ShellOutput("cp " + Quoted(PreferencesFile().string()) + " " + Quoted(elsewhere.Path().string()));
    const fs::path copy = elsewhere / CVeskoPrefs::kPreferencesFileName;
    EXPECT_EQ(DecodePrefRecord(StoredResource(kPrefResourceType, kLegacyPrefsID, copy), PrefLayout::kFile)
                  .leftVolume,
              200);
    // The copy put in place of the settings is all the program needs.
    fs::remove(PreferencesFile());
    // By default copy_file fails when the target exists, so the settings file has to be removed
    // first.
    fs::copy_file(copy, PreferencesFile());
    CVeskoPrefs again(true);
    EXPECT_EQ(again.GetLeftVolume(), 200);
    EXPECT_EQ(again.GetDefaultPause(), 375);
}
