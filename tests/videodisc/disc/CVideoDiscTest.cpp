/*
 * Runs a CVideoDisc through its public calls and checks what it names, refuses, encodes and lays
 * out for DVD, Video CD and DivX. The fixture puts its own preferences and message receiver into
 * process-wide slots before a test body runs and clears or restores them afterwards. Limit tests
 * use cheap counted assets, while the slideshow test makes real pictures and probes them. Volume
 * tests build tracks from a ready VIDEO_TS folder, write the track's sectors to an image file and
 * let outside tools read it back.
 */
#include "videodisc/disc/CVideoDisc.h"
#include "../AssetFixtures.h"
#include "builders/CISOBuilder.h"
#include "core/prefs/CVeskoPrefs.h"
#include "disc/CDataFilesNFolders.h"
#include "disc/CTrack.h"
#include "disc/CVeskoSaver.h"
#include "disc/UDisc.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetSlideshow.h"
#include "videodisc/disc/CDataMediaAssetList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace AssetFixtures;

namespace {

// What the user would be told.
class Messages : public IDiscMessages {
public:
    // Keeps the list and index and drops the four strings, so a test tells messages apart by
    // number alone.
    void PostMessage(int16_t list, int16_t index, const std::array<TCFString, 4>&) override
    {
        posted.emplace_back(list, index);
    }
    void PostText(const TCFString& text) override { texts.push_back(text.UTF8()); }
    std::vector<std::pair<int16_t, int16_t>> posted;
    std::vector<std::string> texts;
};

// An asset of a kind and a picture count, as the limits see it.
class CountedAsset : public VeskoMediaAsset {
public:
    CountedAsset(int32_t type, int32_t items) : fItems(items) { SetAssetType(type); }
    void InitializeWithFileInfo(CFileInfo&) override {}
    // Size and duration are fixed, so the assets differ just in type, item count and whether they
    // can be exported.
    int64_t GetEstimatedSize(TMediaSettingsSystem&) override { return 0; }
    int32_t GetDurationSeconds() override { return 1; }
    int32_t GetNumberOfItems() const override { return fItems; }
    bool CanExportAsset() const override { return fExportable; }
    int32_t fItems = 1;
    // False by default, so a DivX test must turn it on for the assets it wants accepted.
    bool fExportable = false;
};

class VideoDiscTest : public ::testing::Test {
protected:
    VideoDiscTest()
    {
        // The disc code reads and writes the format through this pointer: after SetDiscSubtype the
        // new format is found in fPrefs. It must be set before a test body makes a disc.
        gPrefs = &fPrefs;
        fPrefs.SetVideoFormat(kVideoFormatDVD);
        fPrefs.SetTVFormat(kTVStandardPAL);
        // SetMessages returns the receiver that was there, which the destructor needs to put back.
        fOldMessages = UDisc::SetMessages(&fMessages);
    }
    ~VideoDiscTest() override
    {
        // This runs before the members are destroyed, so UDisc never keeps a pointer to a dead
        // fMessages.
        UDisc::SetMessages(fOldMessages);
        gPrefs = nullptr;
    }

    // Adds to what the disc already holds: two calls with a count of 1 leave two assets. `items`
    // is the picture count of each asset, so 20 slideshows of 95 make 1900 pictures. The disc
    // takes over the new assets.
    void Fill(CVideoDisc& disc, int32_t count, int32_t type = kMediaAssetVideo, int32_t items = 1)
    {
        for (int32_t i = 0; i < count; ++i)
            disc.InsertAsset(new CountedAsset(type, items), 0x7FFF);
    }
    // Makes the pictures on disk, probes their folder and turns the result into an asset. The
    // title becomes description 1, from which AddSlideshowFiles takes the folder name. The caller
    // owns the asset until it releases it into a disc.
    std::unique_ptr<VeskoMediaAsset> Slideshow(const fs::path& folder, int pictures, const std::string& title)
    {
        fs::create_directories(folder);
        for (int i = 0; i < pictures; ++i)
            MakePicture(folder / ("IMG_" + std::to_string(100 + i) + ".jpg"), "160x120");
        // The folder is probed after the loop, since the probe has to find the pictures in it.
        std::unique_ptr<CFileInfo> info = Probe(folder);
        std::unique_ptr<VeskoMediaAsset> asset = UVeskoMediaAsset::CreateMediaAsset(*info, false);
        asset->SetAssetDescription(1, TCFString(title, kCFStringEncodingUTF8));
        return asset;
    }
    // The volume as an image file, as the recorder would write it.
    void WriteImage(CTrack& track, const fs::path& image)
    {
        CTrackData& data = *track.GetTrackData();
        // Preparation comes before the loop asks for the sector count and reads sectors.
        data.PrepareToWrite(nullptr);
        std::ofstream out(image, std::ios::binary);
        std::vector<uint8_t> buffer(size_t(64) * 2048);
        for (int64_t at = 0; at < data.GetNumSectors(); at += 64) {
            // The last run may be short: 150 sectors are read as 64, 64 and 22. The write below
            // uses the same count, so no stale bytes from the previous run end up in the image.
            const int32_t count = int32_t(std::min<int64_t>(64, data.GetNumSectors() - at));
            data.ReadSectors(buffer.data(), at, count);
            out.write(reinterpret_cast<const char*>(buffer.data()), std::streamsize(count) * 2048);
        }
    }

    CVeskoPrefs fPrefs{false};
    Messages fMessages;
    IDiscMessages* fOldMessages = nullptr;
    TempFolder fFolder;
};

}  // namespace

TEST_F(VideoDiscTest, TheTwoTypesKeepTheirSubtypeAndTheFormatChangesOnlyTheFirstName)
{
    CVideoDisc device(kDiscTypeVideoDVD);
    EXPECT_EQ(device.GetDiscSubtype(), kVideoSubtypeDevice);
    CVideoDisc disc(kDiscTypeVideo);
    EXPECT_EQ(disc.GetDiscSubtype(), kVideoSubtypeDVD);
    EXPECT_FALSE(disc.WasChanged(true));

    disc.SetDiscName(TCFString("Summer DVD and DVD extras"));
    disc.GetAssets(true)->SetAssetListName(TCFString("Summer DVD and DVD extras"));
    // One call changes three things: the format in the preferences, the disc's name and the asset
    // list's name. Just the first "DVD" becomes "CD"; the one before "extras" stays.
    disc.SetDiscSubtype(kVideoSubtypeVCD);
    EXPECT_EQ(fPrefs.GetVideoFormat(), kVideoFormatVCD);
    EXPECT_EQ(disc.GetDiscName().UTF8(), "Summer CD and DVD extras");
    EXPECT_EQ(disc.GetAssets(true)->GetAssetListName().UTF8(), "Summer CD and DVD extras");
    // The subtype still reads DVD after the switch to Video CD. It stays with the disc's type,
    // while the chosen format shows in the preferences, the TOC type and the image file type.
    EXPECT_EQ(disc.GetDiscSubtype(), kVideoSubtypeDVD);
    EXPECT_EQ(disc.GetTOCType(), kTOCTypeVideo);
    EXPECT_EQ(disc.GetVideoImageFileType(), platform::FourCharCode("CDIR"));

    disc.SetDiscSubtype(kVideoSubtypeDVD);
    EXPECT_EQ(disc.GetDiscName().UTF8(), "Summer DVD and DVD extras");
    TCFString kind, detail;
    Fill(disc, 1);
    disc.GetDescription(kind, detail);
    EXPECT_EQ(kind.UTF8(), "DVD-Video");
    EXPECT_EQ(detail.UTF8(), "1 item");
    Fill(disc, 1);
    disc.GetDescription(kind, detail);
    EXPECT_EQ(detail.UTF8(), "2 items");
    // Back on DVD the TOC type is data again, where Video CD gave video.
    EXPECT_EQ(disc.GetTOCType(), kTOCTypeData);
    EXPECT_EQ(ErrorOf([&] { disc.SetDiscSubtype(99); }), kErrParam);
}

// Each limit is tried on both sides of its edge: 98 assets pass and 99 fail, 99 pictures in one
// show pass and 100 fail. For the Video CD total, 20 x 95 = 1900 passes and 22 x 87 = 1914 fails,
// though each show is within its own limit. The same 1914 pass on a DVD.
TEST_F(VideoDiscTest, TheLimitsPassAtTheirEdgeAndRefuseOneMoreWithAMessage)
{
    struct Case {
        const char* what;
        int32_t format;
        int32_t assets, type, items;
        bool passes;
        int16_t index;
    };
    const Case cases[] = {
        {"98 movies", kVideoFormatDVD, 98, kMediaAssetVideo, 1, true, 0},
        {"99 movies", kVideoFormatDVD, 99, kMediaAssetVideo, 1, false, kVideoDiscStrTooManyAssets},
        {"99 slides", kVideoFormatDVD, 1, kMediaAssetSlideshow, 99, true, 0},
        {"100 slides", kVideoFormatDVD, 1, kMediaAssetSlideshow, 100, false, kVideoDiscStrTooManySlides},
        {"1900 slides on a Video CD", kVideoFormatVCD, 20, kMediaAssetSlideshow, 95, true, 0},
        {"1914 slides on a Video CD", kVideoFormatVCD, 22, kMediaAssetSlideshow, 87, false,
         kVideoDiscStrTooManyVCDSlides},
        {"1914 slides on a DVD", kVideoFormatDVD, 22, kMediaAssetSlideshow, 87, true, 0},
    };
    for (const Case& c : cases) {
        CVideoDisc disc(kDiscTypeVideo);
        // The format goes straight into the preferences after the disc is made, so CheckLimits has
        // to read it when called.
        fPrefs.SetVideoFormat(c.format);
        Fill(disc, c.assets, c.type, c.items);
        fMessages.posted.clear();
        const int32_t error = ErrorOf([&] { disc.CheckLimits(); });
        if (c.passes) {
            EXPECT_EQ(error, 0) << c.what;
            EXPECT_TRUE(fMessages.posted.empty()) << c.what;
        } else {
            // A refusal is a plain error 1; which limit was hit can be told just from the one
            // posted message.
            EXPECT_EQ(error, 1) << c.what;
            EXPECT_THAT(fMessages.posted, testing::ElementsAre(std::pair<int16_t, int16_t>(8117, c.index)))
                << c.what;
        }
    }
    // A DivX disc needs something it can export.
    CVideoDisc disc(kDiscTypeVideo);
    fPrefs.SetVideoFormat(kVideoFormatDivX);
    Fill(disc, 2);
    fMessages.posted.clear();
    EXPECT_EQ(ErrorOf([&] { disc.CheckLimits(); }), 1);
    // This refusal comes from another message list than the limits above.
    EXPECT_THAT(fMessages.posted, testing::ElementsAre(std::pair<int16_t, int16_t>(18118, 9)));
    // Assets are counted from 1, so this is the last of the two. One exportable asset is enough
    // for the disc to pass. The cast holds because Fill inserts nothing but CountedAssets.
    static_cast<CountedAsset*>(disc.GetAssets(true)->GetNthAsset(2))->fExportable = true;
    EXPECT_EQ(ErrorOf([&] { disc.CheckLimits(); }), 0);
}

TEST_F(VideoDiscTest, AnEncodeIsRepeatedOnceWhenItAsksAndAFailureWithoutACodeStillFails)
{
    int runs = 0;
    // Makes an encode that throws the next code of its list on each run, with 999 standing for
    // success. `runs` is shared by reference and picks the code, so it must be set back to 0
    // before each new list. A list needs one code for each run expected.
    const auto failing = [&runs](std::vector<int32_t> codes) {
        return [&runs, codes] {
            const int32_t code = codes[size_t(runs++)];
            if (code != 999)
                LException::Throw(code);
        };
    };
    const int32_t restart = UVeskoMediaAssetEncoder::kRestartEncodingError;
    EXPECT_EQ(ErrorOf([&] { CVideoDisc::RunEncodeAttempts(failing({restart, 999})); }), 0);
    EXPECT_EQ(runs, 2);
    runs = 0;
    // A second request to restart is not honoured: it reaches the caller as the error after two
    // runs.
    EXPECT_EQ(ErrorOf([&] { CVideoDisc::RunEncodeAttempts(failing({restart, restart})); }), restart);
    EXPECT_EQ(runs, 2);
    // A part of the disc that failed with code 0 would otherwise be missing from a "successful" write.
    for (const std::vector<int32_t>& codes : {std::vector<int32_t>{0}, std::vector<int32_t>{restart, 0}}) {
        runs = 0;
        // Code 0 is turned into kErrParam on the first run as well as on the repeat, so the caller
        // cannot take it for success.
        EXPECT_EQ(ErrorOf([&] { CVideoDisc::RunEncodeAttempts(failing(codes)); }), kErrParam);
    }
    runs = 0;
    EXPECT_EQ(ErrorOf([&] { CVideoDisc::RunEncodeAttempts(failing({kErrUserCanceled})); }), kErrUserCanceled);
    // A cancel goes through unchanged and is not tried again.
    EXPECT_EQ(runs, 1);
}

TEST_F(VideoDiscTest, TheBatchFileNamesEachSlideshowFolderAsMadeQuotedAndEscaped)
{
    CVideoDisc disc(kDiscTypeVideo);
    const std::string tricky = "Kids & Dogs | 100% \"fun\" ^ <b>\nday 2";
    // The repeated title forces a numbered folder, and the third holds characters with a meaning
    // in a batch file plus a line break. The item count before each insertion names the picture
    // folders p0, p1 and p2.
    for (const std::string& title : {std::string("Holiday"), std::string("Holiday"), tricky})
        disc.InsertAsset(
            Slideshow(fFolder / ("p" + std::to_string(disc.GetAssets(true)->GetNumItems())), 2, title)
                .release(),
            0x7FFF);
    CDataUDF data;
    CISOBuilder& builder = *data.GetBuilder();
    ASSERT_EQ(builder.AddDirectory(nullptr, TCFString("DISC")), 0);
    disc.AddSlideshowFiles(builder);

    std::vector<std::string> folders;
    for (int32_t i = 1; i <= builder.GetNumSubnodes(builder.GetRoot()); ++i) {
        TCFString name;
        builder.GetName(builder.GetRoot(), i, name);
        folders.push_back(name.UTF8());
    }
    EXPECT_THAT(folders, testing::Contains("Holiday"));
    EXPECT_THAT(folders, testing::Contains("Holiday 1"));
    EXPECT_THAT(folders, testing::Contains("slideshow.bat"));
    // The expected folder name is worked out with HFSName, so this test doesn't repeat its
    // replacement rules.
    const std::string madeTricky = TCFString(tricky, kCFStringEncodingUTF8).HFSName(255).UTF8();
    EXPECT_THAT(folders, testing::Contains(madeTricky));

    // Each viewer line names a folder that exists, in quotes, with "%" doubled and no line break.
    const std::vector<uint8_t>* bat =
        builder.LoadFileIntoMemory(builder.GetRoot(), TCFString("slideshow.bat"));
    ASSERT_NE(bat, nullptr);
    const std::string text(bat->begin(), bat->end());
    EXPECT_THAT(text, testing::StartsWith("@echo off\r\n@cls\r\nset currentdir=%CD%\r\nstart rundll32.exe"));
    EXPECT_THAT(text, testing::HasSubstr("ImageView_Fullscreen \"%currentdir%\\Holiday\"\r\n"));
    EXPECT_THAT(text, testing::HasSubstr("ImageView_Fullscreen \"%currentdir%\\Holiday 1\"\r\n"));
    // The percent sign is doubled and the double quotes become single ones, which would otherwise
    // end the quoted path early.
    EXPECT_THAT(text, testing::HasSubstr("100%% 'fun'"));
    EXPECT_THAT(text, testing::EndsWith("@exit\r\n"));
    size_t lines = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++lines;
    // Three header lines, one viewer line for each of the three slideshows, and the exit line make
    // seven.
    EXPECT_EQ(lines, 3u + 3u + 1u);
    // Equal counts mean that each line feed belongs to a CR LF pair, so the title's line break did
    // not split a command.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::ptrdiff_t(lines));
    // Every quoted folder name is one of the folders, once "%%" is read back as "%".
    for (size_t at = text.find("%currentdir%\\"); at != std::string::npos;
         at = text.find("%currentdir%\\", at + 1)) {
        // The searched text "%currentdir%\" is 13 characters long, so `from` is where the folder
        // name starts and `to` is its closing quote.
        const size_t from = at + 13, to = text.find('"', from);
        std::string name = text.substr(from, to - from);
        // Erasing one sign of the pair and searching on from the next position turns "100%%" into
        // "100%" without touching the sign that is left.
        for (size_t p = name.find("%%"); p != std::string::npos; p = name.find("%%", p + 1))
            name.erase(p, 1);
        if (name == "Holiday" || name == "Holiday 1")
            continue;
        EXPECT_EQ(name.find('\n'), std::string::npos);
        // The title is plain ASCII, so bytes in the file and characters in the made name can be
        // compared as lengths.
        EXPECT_EQ(name.size(), TCFString(madeTricky, kCFStringEncodingUTF8).Length());
    }
}

TEST_F(VideoDiscTest, ADVDVolumeHasEachIFOTwiceTheTitlesAndAnEmptyAudioFolderAsToolsReadIt)
{
    TestDiscOptions options;
    options.titleSets = 2;
    options.menu = true;
    const fs::path source = TestDisc(options) / "VIDEO_TS";
    CVideoDisc disc(kDiscTypeVideo);
    disc.SetDiscName(TCFString("Garden Party"));
    Fill(disc, 2);
    std::vector<std::unique_ptr<CTrack>> tracks;
    // The source folder stands in for the encoder's output, so no encoding takes place here.
    disc.BuildDVD(Spec(source), nullptr, tracks);
    ASSERT_EQ(tracks.size(), 1u);
    const fs::path image = fFolder / "garden.iso";
    WriteImage(*tracks[0], image);

    // A zero exit status shows that udfinfo accepts the UDF side of the image; xorriso then reads
    // the ISO 9660 side.
    EXPECT_EQ(Shell("udfinfo " + Quoted(image.string()) + " >/dev/null 2>&1").status, 0);
    const std::string listing =
        ShellOutput("xorriso -indev " + Quoted(image.string()) + " -find / -exec lsdl -- 2>/dev/null");
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VIDEO_TS.VOB", "VTS_01_0.IFO", "VTS_01_0.BUP",
                             "VTS_01_1.VOB", "VTS_02_0.IFO", "VTS_02_0.BUP", "VTS_02_1.VOB", "AUDIO_TS"})
        EXPECT_THAT(listing, testing::HasSubstr(name)) << listing;
    const fs::path out = fFolder / "out";
    // xorriso refuses to copy files out of an image to disk unless osirrox is switched on.
    ShellOutput("xorriso -osirrox on -indev " + Quoted(image.string()) + " -extract / " +
                Quoted(out.string()) + " 2>/dev/null");
    EXPECT_EQ(ReadBytes(out / "VIDEO_TS" / "VIDEO_TS.IFO"), ReadBytes(out / "VIDEO_TS" / "VIDEO_TS.BUP"));
    EXPECT_EQ(ReadBytes(out / "VIDEO_TS" / "VTS_02_0.IFO"), ReadBytes(out / "VIDEO_TS" / "VTS_02_0.BUP"));
    // Comparing with the source as well shows that the build carried the file over unaltered, and
    // not just that two copies agree.
    EXPECT_EQ(ReadBytes(out / "VIDEO_TS" / "VTS_02_0.IFO"), ReadBytes(source / "VTS_02_0.IFO"));
    EXPECT_TRUE(fs::is_empty(out / "AUDIO_TS"));
    EXPECT_THAT(ShellOutput("lsdvd " + Quoted(image.string()) + " 2>&1"), testing::HasSubstr("Title: 02"));
}

TEST_F(VideoDiscTest, AFileTheEncoderDidNotMakeFailsTheBuildAndKeepsTheProject)
{
    TestDiscOptions options;
    options.menu = true;
    TempFolder copy;
    // The file is removed from a copy, so the folder that TestDisc returned stays whole.
    fs::copy(TestDisc(options) / "VIDEO_TS", copy.Path());
    fs::remove(copy / "VTS_01_0.IFO");
    CVideoDisc disc(kDiscTypeVideo);
    Fill(disc, 1);
    std::vector<std::unique_ptr<CTrack>> tracks;
    EXPECT_EQ(ErrorOf([&] { disc.BuildDVD(Spec(copy.Path()), nullptr, tracks); }), kErrFileNotFound);
    // The failed build hands out no track, and the disc keeps its own track and asset, so the
    // project can still be used.
    EXPECT_TRUE(tracks.empty());
    EXPECT_EQ(disc.GetNumTracks(), 1);
    EXPECT_EQ(disc.GetAssets(true)->GetNumItems(), 1);
}

TEST_F(VideoDiscTest, DivXFilesOfOneDescriptionGetNumberedNames)
{
    CVideoDisc disc(kDiscTypeVideo);
    fPrefs.SetVideoFormat(kVideoFormatDivX);
    for (int i = 0; i < 2; ++i) {
        auto* asset = new CountedAsset(kMediaAssetVideo, 1);
        asset->fExportable = true;
        asset->SetAssetDescription(1, TCFString("Trip"));
        const fs::path file = fFolder / ("trip" + std::to_string(i) + ".avi");
        WriteBytes(file, RandomBytes(5000, unsigned(i + 1)));
        // Each asset already has its encoded file, which BuildDivX puts on the disc under the
        // asset's description.
        asset->SetEncodedVideoSpec(Spec(file));
        disc.InsertAsset(asset, 0x7FFF);
    }
    std::vector<std::unique_ptr<CTrack>> tracks;
    disc.BuildDivX(nullptr, tracks);
    ASSERT_EQ(tracks.size(), 1u);
    CISOBuilder& builder = *static_cast<CDataUDF*>(tracks[0]->GetTrackData())->GetBuilder();
    std::vector<std::string> names;
    for (int32_t i = 1; i <= builder.GetNumSubnodes(builder.GetRoot()); ++i) {
        TCFString name;
        builder.GetName(builder.GetRoot(), i, name);
        names.push_back(name.UTF8());
    }
    // The names take the description and the extension .divx, not the source's .avi. The second
    // gets "_1", where slideshow folders get a space and a number.
    EXPECT_THAT(names, testing::UnorderedElementsAre("Trip.divx", "Trip_1.divx"));
}

namespace {
int sAskedBefore = 0;
// Returning null declines the type, after which UDisc goes on to the kinds it makes itself.
CDisc* MakerBefore(int16_t)
{
    ++sAskedBefore;
    return nullptr;
}
}  // namespace

TEST_F(VideoDiscTest, TheDiscMakerMakesBothVideoTypesAndHandsTheRestToTheOneBefore)
{
    // Must be set before InstallVideoDiscs, which then finds it as the maker to pass other types
    // to.
    const UDisc::FeatureDiscMaker old = UDisc::SetFeatureDiscMaker(MakerBefore);
    InstallVideoDiscs();
    // If the second call took the video maker itself for the one before, an unknown type would be
    // handed round without end; the count of 1 below rules that out.
    InstallVideoDiscs();  // twice, as a second window might
    for (const int16_t type : {kDiscTypeVideo, kDiscTypeVideoDVD}) {
        std::unique_ptr<CDisc> disc(UDisc::NewDisc(type));
        EXPECT_NE(dynamic_cast<CVideoDisc*>(disc.get()), nullptr) << type;
    }
    EXPECT_EQ(sAskedBefore, 0);
    std::unique_ptr<CDisc> other(UDisc::NewDisc(kDiscTypeData));
    EXPECT_EQ(sAskedBefore, 1) << "asked once, not in a loop";
    EXPECT_NE(other, nullptr) << "the model still makes its own kinds";
    std::unique_ptr<CTrackData> content(UTrackData::CreateTrackData(kTrackDataMediaAssetList));
    EXPECT_NE(dynamic_cast<CDataMediaAssetList*>(content.get()), nullptr);
    // The maker is process-wide, so it is put back for the tests that follow.
    UDisc::SetFeatureDiscMaker(old);
}

// A disc the user never named takes its project's name when the project is saved: the menu title reads
// it, and the volume label is made of it, cut and cleaned to what each file system allows, as isoinfo
// and udfinfo read the image. A name the user gave the disc stays.
TEST_F(VideoDiscTest, TheVolumeLabelAndTheMenuTitleComeFromTheProjectsName)
{
    TestDiscOptions options;
    options.titleSets = 1;
    options.menu = true;
    const fs::path source = TestDisc(options) / "VIDEO_TS";
    // At 49 characters, with lower case, a colon, a comma and brackets, this name has to be both
    // cut and cleaned for the ISO label.
    const std::string name = "Our Summer: Harbour Trip, 2024 (the long version)";
    struct Case {
        const char* given;  // the disc's name before the save, empty for a new disc's
        std::string disc;   // its name after
    };
    const Case cases[] = {{"", name}, {"Garden Party", "Garden Party"}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.disc);
        CVideoDisc disc(kDiscTypeVideo);
        Fill(disc, 1);
        // Disc and asset list are named alike, since the save is checked to leave both names
        // alone.
        if (*each.given != 0) {
            disc.SetDiscName(TCFString(each.given));
            disc.GetAssets(true)->SetAssetListName(TCFString(each.given));
        }
        const fs::path project = fFolder / (name + ".qvd");
        CVeskoSaver saver(Spec(project));
        disc.Save(saver);
        saver.ExchangeFiles();
        EXPECT_EQ(disc.GetDiscName().UTF8(), each.disc);
        EXPECT_EQ(disc.GetAssets(true)->GetAssetListName().UTF8(), each.disc) << "the menu's title";

        std::vector<std::unique_ptr<CTrack>> tracks;
        disc.BuildDVD(Spec(source), nullptr, tracks);
        ASSERT_EQ(tracks.size(), 1u);
        const fs::path image = fFolder / "named.iso";
        WriteImage(*tracks[0], image);
        std::string iso =
            ShellOutput("isoinfo -d -i " + Quoted(image.string()) + " | sed -n 's/^Volume id: //p'");
        // Strips the trailing blanks and line end. If nothing else was printed, the search gives
        // npos, npos + 1 is 0, and the whole string goes, which the next check reports.
        iso.erase(iso.find_last_not_of(" \n") + 1);
        EXPECT_FALSE(iso.empty());
        // The volume identifier field of ISO 9660 holds 32 characters.
        EXPECT_LE(iso.size(), 32u);
        EXPECT_EQ(iso.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"), std::string::npos) << iso;
        std::string expected;
        // "Our Summer" becomes "OUR_SUMMER", of which the first six, "OUR_SU", are compared; the
        // exact place of the cut is left open.
        for (const char c : each.disc.substr(0, 10))
            expected += std::isalnum(static_cast<unsigned char>(c))
                            ? char(std::toupper(static_cast<unsigned char>(c)))
                            : '_';
        EXPECT_EQ(iso.substr(0, 6), expected.substr(0, 6)) << iso;
        const std::string udf =
            ShellOutput("udfinfo " + Quoted(image.string()) + " 2>/dev/null | sed -n 's/^label=//p'");
        // The UDF label keeps case and spaces, so it starts with "Our Su" as typed.
        EXPECT_EQ(udf.substr(0, 6), each.disc.substr(0, 6)) << udf;
        // Both cases save to the same path, so the project is removed to let the next one start
        // without it.
        fs::remove(project);
    }
}
