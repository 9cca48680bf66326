/*
 * Checks how a list of media assets estimates its disc size, keeps its project settings and
 * survives being saved and opened. Size tests use an asset with a computable size, settings tests
 * pass dictionaries between lists, and the last test goes through real project files with
 * CVideoDisc and CVeskoSaver. The fixture points the global gPrefs at its own preferences and
 * collects messages, undoing both in its destructor. Estimates depend on preferences, so a test
 * sets those first, then asks for the sectors, and only then reads the bit rate.
 */
#include "videodisc/disc/CDataMediaAssetList.h"
#include "../AssetFixtures.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/prefs/VeskoPrefsKeys.h"
#include "core/types/CResFile.h"
#include "disc/CTrack.h"
#include "disc/CVeskoSaver.h"
#include "disc/UDisc.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/settings/TMediaSettings.h"
#include "media/convert/settings/TMediaSettingsPrefs.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/TestFiles.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetMissingMovie.h"
#include "videodisc/disc/CVideoDisc.h"
#include "videodisc/disc/CVideoDiscSettings.h"
#include "videodisc/encoder/UVeskoMediaAssetEncoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace AssetFixtures;

namespace {

// A movie whose encoded size follows the video bit rate it is given: ten minutes of it.
class TenMinutes : public VeskoMediaAsset {
public:
    // The type is set by hand because no file is ever probed for this asset.
    TenMinutes() { SetAssetType(kMediaAssetVideo); }
    void InitializeWithFileInfo(CFileInfo&) override {}
    int64_t GetEstimatedSize(TMediaSettingsSystem& settings) override
    {
        // Bits a second for picture and sound, turned into bytes and multiplied by 600 seconds. At
        // 8000000 this is 8224000 / 8 * 600 = 616800000 bytes.
        return int64_t(settings.mVideo.mBitRateMax + 224000) / 8 * 600;
    }
    // Has to agree with the 600 seconds in the size above.
    int32_t GetDurationSeconds() override { return 600; }
};

class Messages : public IDiscMessages {
public:
    // Numbered messages are dropped; the tests look only at plain texts.
    void PostMessage(int16_t, int16_t, const std::array<TCFString, 4>&) override {}
    void PostText(const TCFString& text) override { texts.push_back(text.UTF8()); }
    // Grows for the length of one test and is never cleared, so a count covers everything posted
    // since the test began.
    std::vector<std::string> texts;
};

class DiscContentTest : public ::testing::Test {
protected:
    DiscContentTest()
    {
        // fPrefs is a member and so is already built when this body runs.
        gPrefs = &fPrefs;
        fPrefs.SetVideoFormat(kVideoFormatDVD);
        fPrefs.SetAudioFormat(2);
        fPrefs.SetFillIndicatorType(1);
        fPrefs.SetFillIndicatorDVDSectors(2302010);
        // Zero means no cap. The value is stored under a name and not in fPrefs, so it is reset
        // here in case an earlier test left one behind.
        CPreferences::SaveNamedSInt32(0, TCFString(kDVDVideoBitrateKey));
        SetFitToDisc(true);
        // SetMessages returns the receiver it replaces, which the destructor puts back.
        fOldMessages = UDisc::SetMessages(&fMessages);
        InstallVideoDiscs();
    }
    ~DiscContentTest() override
    {
        // This body runs before the members are destroyed, so neither global is left pointing at a
        // dead fMessages or fPrefs.
        UDisc::SetMessages(fOldMessages);
        gPrefs = nullptr;
    }
    // Writes the dictionary as XML and reads it back, so that a test sees what a saved project
    // would hold and not the objects in memory. The checks are EXPECTs because googletest allows
    // ASSERTs only in functions that return void.
    static CCFDictionary ThroughBytes(const CCFDictionary& dictionary)
    {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(dictionary.WriteToData(platform::PlistFormat::kXml, bytes), 0);
        CCFDictionary read;
        EXPECT_EQ(CCFDictionary::CreateFromData(bytes, read), 0);
        return read;
    }
    // Loads first and changes one field, so the other media settings are stored again as they
    // were.
    void SetFitToDisc(bool fit)
    {
        TMediaSettingsPrefs prefs;
        prefs.LoadFromPrefs();
        prefs.mFitToDisc = fit;
        prefs.SaveToPrefs();
    }

    CVeskoPrefs fPrefs{false};
    Messages fMessages;
    IDiscMessages* fOldMessages = nullptr;
    TempFolder fFolder;
};

}  // namespace

TEST_F(DiscContentTest, TheBitRateFallsUntilTheAssetsFitAndThePreferenceCapsIt)
{
    // Capacity is in sectors, cap is the user's highest bit rate with 0 for none, and bitRate is
    // the rate expected after the estimate.
    struct Case {
        const char* what;
        bool fit;
        int32_t capacity, cap;
        int32_t bitRate;
    };
    // Ten minutes at 8 Mbit/s and the sound take about 310,000 sectors; at 4.5 Mbit/s about 180,000.
    // Beside the streams the disc holds its volume, the information files of the video manager and of
    // the title set with an entry for each of their files, and a menu page.
    constexpr int64_t kVolumeInfoAndMenuSectors = 279 + 2 * (14 + 3) + 35;
    // In the second case 4500000 gives 4724000 / 8 * 600 / 2048 = 172998 sectors and 348 more for
    // the rest, together 173346, which fits into 185000. At 5000000 it would be 191656, too many.
    const Case cases[] = {
        {"room enough", true, 2302010, 0, 8000000},
        {"a small medium", true, 185000, 0, 4500000},
        {"nothing fits", true, 1, 0, 2000000},
        {"nothing fits, capped lower", true, 1, 1500000, 1500000},
        {"no fitting: the average", false, 1, 0, 4000000},
        {"no fitting, capped", false, 1, 3000000, 3000000},
    };
    for (const Case& c : cases) {
        CDataMediaAssetList content;
        // The asset is made with new and handed to the list; the test does not delete it.
        content.AssetList().InsertAsset(new TenMinutes(), 1);
        SetFitToDisc(c.fit);
        fPrefs.SetFillIndicatorDVDSectors(c.capacity);
        CPreferences::SaveNamedSInt32(c.cap, TCFString(kDVDVideoBitrateKey));
        // The estimate is what sets the list's bit rate, so it must run before the rate is read.
        const int64_t sectors = content.GetNumSectors();
        EXPECT_EQ(content.AssetList().GetMaxVideoBitRate(), c.bitRate) << c.what;
        // The cap lowers the rate but not the size, which is reckoned with at least 2000000 when
        // fitting and 4000000 when not. In the case capped to 1500000 the size is that of 2000000:
        // 81445 + 348 = 81793 sectors.
        const int32_t used = std::max(c.bitRate, c.fit ? 2000000 : 4000000);
        EXPECT_EQ(sectors, int64_t(used + 224000) / 8 * 600 / 2048 + kVolumeInfoAndMenuSectors) << c.what;
    }
    // The stored cap would outlast this test, so it is taken out again.
    CPreferences::SaveNamedSInt32(0, TCFString(kDVDVideoBitrateKey));
}

TEST_F(DiscContentTest, TheEstimateIsKeptUntilSomethingItDependsOnChanges)
{
    CDataMediaAssetList content;
    content.AssetList().InsertAsset(new TenMinutes(), 1);
    const int64_t first = content.GetNumSectors();
    // A rate no estimate would give serves as a marker: as long as it is still there, no new
    // estimate has been made.
    content.AssetList().SetMaxVideoBitRate(1);
    EXPECT_EQ(content.GetNumSectors(), first);
    EXPECT_EQ(content.AssetList().GetMaxVideoBitRate(), 1) << "nothing changed: no new estimate";
    SetFitToDisc(true);  // a store of the media settings moves their seed
    content.GetNumSectors();
    EXPECT_EQ(content.AssetList().GetMaxVideoBitRate(), 8000000);
    content.AssetList().InsertAsset(new TenMinutes(), 2);
    // Two movies at the full rate still fit the fixture's capacity, so the total grows and the bit
    // rate has no need to fall.
    EXPECT_GT(content.GetNumSectors(), first);
    fPrefs.SetVideoFormat(kVideoFormatVCD);
    EXPECT_EQ(content.GetSectorSize(), 2352);
    // There are two movies now, and together they still take fewer sectors than the single one did
    // on the DVD.
    EXPECT_LT(content.GetNumSectors(), first) << "a Video CD's bit rate is its own";
}

TEST_F(DiscContentTest, OpeningAProjectKeepsItsSettingsToItselfAndLeavesTheUsersAlone)
{
    // The project below gets the opposite or another value for all five of these, so a value
    // leaking either way shows up.
    fPrefs.SetVideoAutoPlay(false);
    fPrefs.SetCreateChapterMenus(false);
    fPrefs.SetMakeOnDiscMenu(true);
    fPrefs.SetEncoderQuality(1);
    fPrefs.SetTVFormat(kTVStandardNTSC);
    CDataMediaAssetList saved;
    CVideoDiscSettings project = saved.GetProjectSettings();
    project.tvFormat = kTVStandardPAL;
    project.autoPlay = true;
    project.chapterMenus = true;
    project.createMenu = false;
    project.encoderQuality = 2;
    saved.SetProjectSettings(project);
    EXPECT_TRUE(saved.WasChanged());
    saved.AssetList().SetAssetListName(TCFString("Our trip"));
    // Written while the disc is a DVD, which matters because the menu settings are saved for that
    // kind and not for a Video CD.
    const CCFDictionary dictionary = ThroughBytes(saved.CreateDictionary());

    CDataMediaAssetList opened;
    opened.OpenFromDictionary(dictionary);
    EXPECT_EQ(opened.AssetList().GetAssetListName().UTF8(), "Our trip");
    EXPECT_TRUE(opened.GetProjectSettings() == project);
    // The user's own settings are as they were.
    EXPECT_FALSE(fPrefs.GetVideoAutoPlay());
    EXPECT_FALSE(fPrefs.GetCreateChapterMenus());
    EXPECT_TRUE(fPrefs.GetMakeOnDiscMenu());
    EXPECT_EQ(fPrefs.GetEncoderQuality(), 1);
    EXPECT_EQ(fPrefs.GetTVFormat(), kTVStandardNTSC);
    {
        // While the project is encoded, the encoder reads the project's.
        StVideoDiscSettings during(opened.GetProjectSettings());
        EXPECT_TRUE(fPrefs.GetVideoAutoPlay());
        EXPECT_FALSE(fPrefs.GetMakeOnDiscMenu());
        EXPECT_EQ(fPrefs.GetEncoderQuality(), 2);
        EXPECT_EQ(fPrefs.GetTVFormat(), kTVStandardPAL);
    }
    EXPECT_EQ(fPrefs.GetTVFormat(), kTVStandardNTSC);
    EXPECT_FALSE(fPrefs.GetVideoAutoPlay());
    EXPECT_TRUE(fPrefs.GetMakeOnDiscMenu());

    // A project saved for a Video CD has no menu settings: the project keeps the user's then.
    fPrefs.SetVideoFormat(kVideoFormatVCD);
    const CCFDictionary vcd = ThroughBytes(saved.CreateDictionary());
    // GetValue gives null for a key that is not in the dictionary.
    CFTypeRef menus = vcd.GetValue(TCFString("auto play"));
    EXPECT_EQ(menus, nullptr);
    fPrefs.SetVideoFormat(kVideoFormatDVD);
    CDataMediaAssetList fromVCD;
    fromVCD.OpenFromDictionary(vcd);
    // The saved project had auto play on and the user has it off, so false can only have come from
    // the user.
    EXPECT_FALSE(fromVCD.GetProjectSettings().autoPlay);
    EXPECT_EQ(fromVCD.GetProjectSettings().encoderQuality, 2);
    EXPECT_EQ(fromVCD.GetProjectSettings().tvFormat, kTVStandardPAL) << "every disc has a TV system";

    // A project saved before the TV system was kept, or with a value no disc has, opens with the user's.
    for (const int32_t stored : {0, 3}) {
        // The copy comes with a reference the caller has to release, which Adopt takes over.
        // Working on a copy leaves the dictionary whole for the next round.
        CCFDictionary older =
            CCFDictionary::Adopt(CFDictionaryCreateMutableCopy(dictionary.GetDictionaryRef()));
        if (stored == 0)
            older.RemoveValue(TCFString("tv format"));
        else
            older.SetSInt32(TCFString("tv format"), stored);
        CDataMediaAssetList old;
        old.OpenFromDictionary(older);
        EXPECT_EQ(old.GetProjectSettings().tvFormat, kTVStandardNTSC) << stored;
        // Only the TV system falls back to the user's; the other settings still come from the
        // project.
        EXPECT_TRUE(old.GetProjectSettings().autoPlay) << stored;
    }
}

TEST_F(DiscContentTest, ATVSystemTheWriteSwitchedToOutlivesTheProjectsSettings)
{
    fPrefs.SetTVFormat(kTVStandardNTSC);
    // Starts from the current preferences, so the TV system is the only setting that differs.
    CVideoDiscSettings project = CVideoDiscSettings::FromPrefs();
    project.tvFormat = kTVStandardPAL;
    {
        StVideoDiscSettings during(project);
        // The user answered that the disc should be NTSC, like its movies.
        fPrefs.SetTVFormat(kTVStandardNTSC);
    }
    EXPECT_EQ(fPrefs.GetTVFormat(), kTVStandardNTSC);
    fPrefs.SetTVFormat(kTVStandardPAL);
    project.tvFormat = kTVStandardNTSC;
    {
        StVideoDiscSettings during(project);
    }
    EXPECT_EQ(fPrefs.GetTVFormat(), kTVStandardPAL) << "an untouched TV system comes back";
}

// While a write or an estimate runs, the preferences hold the project's values: the project reads them
// as its own, not as the user's changes, and keeps its settings and its saved state afterwards.
TEST_F(DiscContentTest, AWriteUnderTheProjectsSettingsLeavesThemTheProjects)
{
    fPrefs.SetTVFormat(kTVStandardPAL);
    fPrefs.SetVideoAutoPlay(false);
    CDataMediaAssetList content;
    CVideoDiscSettings project = content.GetProjectSettings();
    project.tvFormat = kTVStandardNTSC;
    project.autoPlay = true;
    content.SetProjectSettings(project);
    // SetProjectSettings marked the content as changed. Clearing that here means a mark found at
    // the end must have come from the block below.
    content.RestoreChangedFlag(false);
    {
        StVideoDiscSettings during(content.GetProjectSettings());
        // The preferences now equal the project's values, and reading the settings must not take
        // that for a change by the user.
        EXPECT_TRUE(content.GetProjectSettings() == project);
    }
    EXPECT_TRUE(content.GetProjectSettings() == project);
    EXPECT_FALSE(content.WasChanged());
    EXPECT_EQ(fPrefs.GetTVFormat(), kTVStandardPAL);
}

TEST_F(DiscContentTest, AWrongVersionOrADamagedAssetEntryIsABadFile)
{
    CDataMediaAssetList content;
    const CCFDictionary good = content.CreateDictionary();
    // One version below and one above are both refused; nothing is opened on a guess.
    for (const int32_t version : {0, 2}) {
        CCFDictionary bad = ThroughBytes(good);
        CCFDictionary copy = CCFDictionary::Adopt(CFDictionaryCreateMutableCopy(bad.GetDictionaryRef()));
        copy.SetSInt32(TCFString("version"), version);
        CDataMediaAssetList other;
        EXPECT_EQ(ErrorOf([&] { other.OpenFromDictionary(copy); }), kErrBadFileFormat) << version;
    }
    CCFDictionary noVersion = CCFDictionary::Adopt(CFDictionaryCreateMutableCopy(good.GetDictionaryRef()));
    // A missing version gives the same error as a wrong one.
    noVersion.RemoveValue(TCFString("version"));
    CDataMediaAssetList other;
    EXPECT_EQ(ErrorOf([&] { other.OpenFromDictionary(noVersion); }), kErrBadFileFormat);
}

TEST_F(DiscContentTest, AProjectReopensWithItsAssetsAndAMovedMovieIsReportedAndKept)
{
    const fs::path movie = fFolder / "Beach Day.mpg";
    const fs::path other = fFolder / "Harbour.mpg";
    MakeMPEG(movie, 2);
    // The second movie is a copy of the first, so the two differ in name only and both can be
    // opened.
    fs::copy_file(movie, other);
    const fs::path project = fFolder / "Trip.qvd";
    {
        CVideoDisc disc(kDiscTypeVideo);
        disc.SetDiscName(TCFString("Trip"));
        for (const fs::path& file : {movie, other}) {
            const TFSSpec spec = Spec(file);
            disc.GetMediaAssetList(true)->UseFSSpec(&spec, nullptr);
        }
        ASSERT_EQ(disc.GetAssets(true)->GetNumItems(), 2);
        EXPECT_TRUE(disc.WasChanged(true));
        CVeskoSaver saver(Spec(project));
        disc.Save(saver);
        // The changed mark is looked at only after Save and ExchangeFiles have both run, which is
        // the full course of a save.
        saver.ExchangeFiles();
        EXPECT_FALSE(disc.GetMediaAssetList(true)->WasChanged());
    }
    // Opens the project file for reading and lets the disc load from it. The saver is gone when
    // the lambda returns, so the disc must work without it from then on.
    const auto reopen = [&](CVideoDisc& disc) {
        auto* file = new CResFile();
        file->Specify(Spec(project));
        file->Open(kFileReadPermission);
        CVeskoSaver saver(file, true);
        disc.Open(saver);
    };
    {
        CVideoDisc disc(kDiscTypeVideo);
        reopen(disc);
        ASSERT_EQ(disc.GetAssets(true)->GetNumItems(), 2);
        // Assets are numbered from 1, in the order in which they were added.
        EXPECT_EQ(disc.GetAssets(true)->GetNthAsset(1)->GetAssetDescription(1).UTF8(), "Beach Day");
        EXPECT_FALSE(disc.WasChanged(true));
        EXPECT_TRUE(fMessages.texts.empty());
    }
    // The movie is moved away: the project still holds it, as a row that says it is missing, says so
    // (nobody is there to be asked for it), and saves it back.
    fs::rename(movie, fFolder / "elsewhere.mpg");
    {
        CVideoDisc disc(kDiscTypeVideo);
        reopen(disc);
        ASSERT_EQ(disc.GetAssets(true)->GetNumItems(), 2);
        // The placeholder keeps the movie's position, and the cast gives null if the row is an
        // asset of another type.
        EXPECT_NE(dynamic_cast<const VeskoMediaAssetMissingMovie*>(disc.GetAssets(true)->GetNthAsset(1)),
                  nullptr);
        // Replacing a movie by its placeholder does not count as a change, so opening such a
        // project asks for no save.
        EXPECT_FALSE(disc.WasChanged(true));
        // One text for two assets: the movie that is still in place is not reported.
        ASSERT_EQ(fMessages.texts.size(), 1u);
        EXPECT_THAT(fMessages.texts[0], testing::HasSubstr("Beach Day.mpg"));
        // Saves over the same project file while the movie is missing, so the last opening reads
        // what was written from the placeholder.
        CVeskoSaver saver(Spec(project));
        disc.Save(saver);
        saver.ExchangeFiles();
    }
    fs::rename(fFolder / "elsewhere.mpg", movie);
    CVideoDisc disc(kDiscTypeVideo);
    reopen(disc);
    // Both entries are still there, so saving with a missing movie did not drop it from the
    // project.
    EXPECT_EQ(disc.GetAssets(true)->GetNumItems(), 2);
}
