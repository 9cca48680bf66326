/*
 * Builds assets from small generated files through the factory and checks the rules their base
 * class and its kinds share: which files are taken, which texts survive a new file or a saved
 * project, which changes are broadcast, and how ranges and sizes are worked out. Expected results
 * come from outside tools such as ffmpeg and ImageMagick, or from plain arithmetic on ticks of
 * 1/90000 second. The factory's report handler and gMediaAssetListState are shared by the whole
 * process, so a test that sets one puts it back right after the calls that need it.
 */
#include "videodisc/VeskoMediaAsset.h"
#include "AssetFixtures.h"
#include "media/convert/VirtualFileContents.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetMPEG.h"
#include "videodisc/VeskoMediaAssetMovie.h"
#include "videodisc/VeskoMediaAssetSinglePicture.h"
#include "videodisc/VeskoMediaAssetVideo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace AssetFixtures;

namespace {

// Something to count and no more: the virtual file test checks numbers and limits and never reads.
class NullFile : public VirtualFileContents {
public:
    void Open() override {}
    void Read(void*, int64_t) override {}
    void Close() override {}
};

class MediaAssetTest : public ::testing::Test {
protected:
    // The file info dies on return while the asset lives on. Reporting is off, so an unusable file
    // shows up as the factory's own error.
    std::unique_ptr<VeskoMediaAsset> MakeAsset(const std::filesystem::path& file)
    {
        std::unique_ptr<CFileInfo> info = Probe(file);
        return UVeskoMediaAsset::CreateMediaAsset(*info, false);
    }

    TempFolder fFolder;
};

TEST_F(MediaAssetTest, FactoryPicksTheKindOfEachFile)
{
    MakePicture(fFolder / "Beach.jpg");
    MakeMPEG(fFolder / "Holiday.mpg", 3);
    MakeSong(fFolder / "Song.mp3", 2, "Song", "Artist", "Album");
    WriteText(fFolder / "notes.txt", "not media\n");

    EXPECT_EQ(MakeAsset(fFolder / "Beach.jpg")->GetAssetType(), kMediaAssetPicture);
    EXPECT_EQ(MakeAsset(fFolder / "Holiday.mpg")->GetAssetType(), kMediaAssetMPEG);
    EXPECT_EQ(MakeAsset(fFolder / "Song.mp3")->GetAssetType(), kMediaAssetSoundFile);
    // Probing the text file works, as the unguarded Probe below shows, so the refusal comes from
    // the factory.
    EXPECT_EQ(ErrorOf([&] { MakeAsset(fFolder / "notes.txt"); }), kErrParam);

    // Asked to report, the factory names the file to the window and fails quietly.
    static std::vector<std::pair<int16_t, TCFString>> reports;
    // The list is static so that the handler can reach it without a capture. It therefore survives
    // a repeated run of the test and has to be emptied first.
    reports.clear();
    // The list number is folded into the name, so one comparison covers all three arguments:
    // "notes.txt" from list 18101 becomes "notes.txt/18101".
    UVeskoMediaAsset::SetReportHandler([](int16_t list, int16_t index, const TCFString& name) {
        reports.push_back({index, name + TCFString::CFPrintf("/%d", list)});
    });
    std::unique_ptr<CFileInfo> notes = Probe(fFolder / "notes.txt");
    // With reporting on, the error is 1 instead of kErrParam: the user has already been told, and
    // the caller need not tell again.
    EXPECT_EQ(ErrorOf([&] { UVeskoMediaAsset::CreateMediaAsset(*notes, true); }), 1);
    UVeskoMediaAsset::SetReportHandler(nullptr);
    EXPECT_EQ(reports,
              (std::vector<std::pair<int16_t, TCFString>>{{kAssetFactoryUnusableFile, "notes.txt/18101"}}));
}

// A photograph cut short is refused when it is added, named, exactly when ffmpeg finds no picture left
// in it; one cut later still shows its top rows and is taken. A slideshow folder leaves the cut one out.
TEST_F(MediaAssetTest, APictureCutShortIsRefusedNamedWhenNothingOfItDecodes)
{
    const std::filesystem::path whole = fFolder / "whole.jpg";
    MakePicture(whole, "1021x767");
    const std::filesystem::path slides = fFolder / "Slides";
    std::filesystem::create_directories(slides);
    // One whole slide is always in the folder, so the slideshow never runs empty even when the cut
    // picture is left out.
    MakePicture(slides / "1 Beach.jpg", "333x251");
    int refused = 0;
    for (const int bytes : {700, 3000, 60000}) {
        SCOPED_TRACE(bytes);
        const std::filesystem::path cut = fFolder / ("Cut " + std::to_string(bytes) + ".jpg");
        ShellOutput("head -c " + std::to_string(bytes) + " " + Quoted(whole.string()) + " > " +
                    Quoted(cut.string()));
        // The framecrc output has one line starting with "0," for each frame decoded from the
        // first stream, so a count of "0" means nothing decodes. grep exits with 1 when it finds
        // no line, and "|| true" keeps that from looking like a failed command.
        const bool decodes = ShellOutput("ffmpeg -v quiet -i " + Quoted(cut.string()) +
                                         " -f framecrc - | grep -c '^0,' || true") != "0\n";
        static std::vector<TCFString> reported;
        // The static list is shared by all three turns of the loop, so each one starts by emptying
        // it.
        reported.clear();
        UVeskoMediaAsset::SetReportHandler([](int16_t, int16_t index, const TCFString& name) {
            reported.push_back(name + TCFString::Int(index));
        });
        std::unique_ptr<CFileInfo> info = Probe(cut);
        ASSERT_TRUE(info->HasPicture()) << "its header still describes a picture";
        // The expected outcome is whatever ffmpeg found above, so the test holds the factory to a
        // decoder's verdict and not to a byte count.
        const int32_t error = ErrorOf([&] { UVeskoMediaAsset::CreateMediaAsset(*info, true); });
        UVeskoMediaAsset::SetReportHandler(nullptr);
        if (decodes) {
            EXPECT_EQ(error, 0);
            EXPECT_TRUE(reported.empty());
        } else {
            ++refused;
            EXPECT_EQ(error, 1);
            EXPECT_EQ(reported, std::vector<TCFString>{cut.filename().string() +
                                                       std::to_string(kAssetFactoryUnusableFile)});
        }
        std::filesystem::copy_file(cut, slides / ("2 " + cut.filename().string()),
                                   std::filesystem::copy_options::overwrite_existing);
        std::unique_ptr<VeskoMediaAsset> slideshow = MakeAsset(slides);
        // The whole slide always counts; the cut one adds a second item only if something of it
        // decodes.
        EXPECT_EQ(slideshow->GetNumberOfItems(), decodes ? 2 : 1);
        // Without the removal, a cut that was accepted would still be counted in the next turn.
        std::filesystem::remove(slides / ("2 " + cut.filename().string()));
    }
    // Of the three cuts two must be refused and one taken; otherwise one of the two branches above
    // would never have been tried.
    EXPECT_EQ(refused, 2) << "the cuts hold both kinds";
}

// A photograph taken with the camera upright is stored sideways with an orientation tag (exiftool sets
// 6: turn clockwise). Its preview, the picture of its table row and of its menu buttons, stands as
// ImageMagick's -auto-orient turns it, as its slides do.
TEST_F(MediaAssetTest, APicturesPreviewHonoursItsOrientation)
{
    const std::filesystem::path photo = fFolder / "Upright.jpg";
    // A bright bar along the stored top edge tells the turns apart.
    ShellOutput("convert -size 403x301 -seed 5 plasma:fractal +noise Gaussian -fill white -draw 'rectangle "
                "0,0 402,40' " +
                Quoted(photo.string()) + " && exiftool -q -overwrite_original -Orientation#=6 " +
                Quoted(photo.string()));
    std::unique_ptr<VeskoMediaAsset> asset = MakeAsset(photo);
    asset->UpdatePreview();
    const QImage preview = asset->GetPreview();
    ASSERT_FALSE(preview.isNull());
    // The picture is stored 403 by 301, wider than high, so a preview that is higher than wide
    // must have been turned.
    EXPECT_GT(preview.height(), preview.width()) << "portrait, as the camera was held";
    const std::filesystem::path ours = fFolder / "ours.png";
    const std::filesystem::path upright = fFolder / "upright.png";
    const std::filesystem::path sideways = fFolder / "sideways.png";
    preview.convertToFormat(QImage::Format_RGB32).save(QString::fromStdString(ours.string()));
    // The "!" makes ImageMagick use exactly this size instead of fitting the picture into it. A
    // difference of one pixel from rounding would otherwise spoil the comparison.
    const std::string size = std::to_string(preview.width()) + "x" + std::to_string(preview.height()) + "!";
    ShellOutput("convert " + Quoted(photo.string()) + " -auto-orient -resize " + size + " " +
                Quoted(upright.string()));
    // The same turned the other way round: what a picture read upside down would look like.
    ShellOutput("convert " + Quoted(photo.string()) + " -auto-orient -rotate 180 -resize " + size + " " +
                Quoted(sideways.string()));
    const auto psnr = [&](const std::filesystem::path& other) {
        // compare prints the value on its error output, hence the redirection, and exits with 1
        // when pictures merely differ, so the text is read and not the exit status. atof also
        // understands "inf", which stands for identical pictures, and gives 0 for text without a
        // number, which fails the check below.
        const ShellResult result = Shell("compare -metric PSNR " + Quoted(ours.string()) + " " +
                                         Quoted(other.string()) + " null: 2>&1");
        return std::atof(result.output.c_str());
    };
    const double match = psnr(upright);
    // The first check asks for a fair likeness, as the two programs scale differently. The second
    // asks for 3 dB more than the upside-down picture reaches, about half its squared error, so a
    // likeness that would fit either way up is not enough.
    EXPECT_GE(match, 20.0);
    EXPECT_GT(match, psnr(sideways) + 3.0);
}

TEST_F(MediaAssetTest, PictureKeepsWhatItSavedAndHasNoDuration)
{
    MakePicture(fFolder / "Beach at dusk.jpg");
    std::unique_ptr<VeskoMediaAsset> picture = MakeAsset(fFolder / "Beach at dusk.jpg");
    EXPECT_EQ(picture->GetAssetDescription(1), TCFString("Beach at dusk"));
    EXPECT_FALSE(picture->GetAssetDescription(2).IsEmpty());  // the file's date
    EXPECT_TRUE(picture->GetAssetDescription(3).IsEmpty());

    picture->SetAssetDescription(1, "Sunset");
    // Description 3 was empty before as well, so the text alone cannot show that the user cleared
    // it; the edited flag, compared after the round trip, does.
    picture->SetAssetDescription(3, "");  // cleared by the user: stays empty
    picture->SetStartTime90000(9000);
    picture->SetAudioStreamIndex(2);

    std::unique_ptr<VeskoMediaAsset> read = RoundTrip(*picture);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetAssetType(), kMediaAssetPicture);
    EXPECT_EQ(read->GetFileInfo()->GetFSSpec(), Spec(fFolder / "Beach at dusk.jpg"));
    for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(read->GetAssetDescription(i), picture->GetAssetDescription(i)) << i;
        EXPECT_EQ(read->IsAssetDescriptionEdited(i), picture->IsAssetDescriptionEdited(i)) << i;
    }
    EXPECT_EQ(read->GetStartTime90000(), 9000);
    EXPECT_EQ(read->GetAudioStreamIndex(), 2);
    EXPECT_EQ(read->GetDurationSeconds(), 0);
}

TEST_F(MediaAssetTest, EditedDescriptionsSurviveANewFileAndUntouchedOnesFollowIt)
{
    MakePicture(fFolder / "First.png");
    MakePicture(fFolder / "Second.png");
    std::unique_ptr<VeskoMediaAsset> picture = MakeAsset(fFolder / "First.png");
    picture->SetAssetDescription(2, "");
    std::unique_ptr<CFileInfo> second = Probe(fFolder / "Second.png");
    picture->SetFileInfo(second.get());
    // Set once more after the new file, so the check below concerns an edit made on the second
    // picture, which UpdateAssetDescriptionsToDefaults(false) must respect.
    picture->SetAssetDescription(2, "");
    picture->UpdateAssetDescriptionsToDefaults(false);
    // The first description was never edited, so it takes the name of the new file, without its
    // extension.
    EXPECT_EQ(picture->GetAssetDescription(1), TCFString("Second"));
    EXPECT_TRUE(picture->GetAssetDescription(2).IsEmpty());
    // Descriptions are numbered from 1 to 3; a number on either side is refused, in reading as in
    // writing.
    EXPECT_EQ(ErrorOf([&] { picture->GetAssetDescription(4); }), kErrParam);
    EXPECT_EQ(ErrorOf([&] { picture->SetAssetDescription(0, "x"); }), kErrParam);
}

TEST_F(MediaAssetTest, CreatingFromADictionaryRefusesWhatItCannotMake)
{
    // The dictionary holds the kind and nothing else, so the result shows which kinds can be made
    // without a file. A refusal is a null pointer here and not an error.
    const auto withType = [](int32_t type) {
        CCFDictionary dictionary;
        dictionary.SetSInt32(MediaAssetKeys::kAssetType, type);
        return VeskoMediaAsset::CreateFromDictionary(dictionary.GetDictionaryRef());
    };
    EXPECT_FALSE(withType(kMediaAssetStillCamera));
    EXPECT_FALSE(withType(0));
    EXPECT_FALSE(withType(kMediaAssetPicture));  // a picture needs its file
    EXPECT_TRUE(withType(kMediaAssetSlideshow));
    EXPECT_TRUE(withType(kMediaAssetMusicFolder));
    EXPECT_FALSE(VeskoMediaAsset::CreateFromDictionary(CCFDictionary().GetDictionaryRef()));
}

TEST_F(MediaAssetTest, SettingsChangesInvalidateTheEncodeButAlwaysBroadcast)
{
    MakePicture(fFolder / "a.png");
    std::unique_ptr<VeskoMediaAsset> asset = MakeAsset(fFolder / "a.png");
    ChangeCounter counter;
    counter.DependUpon(asset.get());

    asset->SetEncodedVideoSpec(Spec(fFolder / "a.png"));
    asset->SetFinalByteSize(1000);
    // Setting equal settings still broadcasts but leaves the encoded video and its size valid.
    asset->SetVideoSettings(asset->GetVideoSettings());
    EXPECT_TRUE(asset->GetEncodedVideoValid());
    EXPECT_EQ(asset->GetFinalByteSize(), 1000);
    TMediaSettingsVideo other = asset->GetVideoSettings();
    other.mWidth += 16;
    asset->SetVideoSettings(other);
    EXPECT_FALSE(asset->GetEncodedVideoValid());
    EXPECT_EQ(asset->GetFinalByteSize(), 0);
    // Four setters were called and four changes counted: the equal settings count too, and
    // dropping the encode adds none of its own.
    EXPECT_EQ(counter.changes, 4);

    // The range and the stream index are not changes of their own.
    asset->SetStartTime90000(1);
    asset->SetAudioStreamIndex(1);
    EXPECT_EQ(counter.changes, 4);
    // While this flag is set, changes are not broadcast. It is global, so it must go back to false
    // or later tests would count no changes either.
    gMediaAssetListState = true;
    asset->SetFinalByteSize(5);
    gMediaAssetListState = false;
    EXPECT_EQ(counter.changes, 4);

    // No file of this name is ever made, so the check finds it absent and the encoded sound stops
    // being valid.
    asset->SetEncodedAudioSpec(Spec(fFolder / "gone.m1a"));
    asset->VerifyEncodedVideoAndAudio();
    EXPECT_FALSE(asset->GetEncodedAudioValid());
}

TEST_F(MediaAssetTest, ThirteenVirtualFilesAndNoMore)
{
    MakePicture(fFolder / "a.png");
    std::unique_ptr<VeskoMediaAsset> asset = MakeAsset(fFolder / "a.png");
    // Each call returns the file's number, counted from 1, and the asset takes over ownership.
    for (int32_t i = 1; i <= 13; ++i)
        EXPECT_EQ(asset->AddVirtualFile(std::make_unique<NullFile>()), i);
    EXPECT_EQ(ErrorOf([&] { asset->AddVirtualFile(std::make_unique<NullFile>()); }), kErrAssertion);
    // The refused fourteenth file leaves the count as it was.
    EXPECT_EQ(asset->GetNumberOfVirtualFiles(), 13);
    EXPECT_EQ(ErrorOf([&] { asset->GetIndVirtualFile(14); }), kErrAssertion);
    EXPECT_EQ(ErrorOf([&] { asset->GetIndVirtualFile(0); }), kErrAssertion);
    asset->ClearVirtualFiles();
    EXPECT_EQ(asset->GetNumberOfVirtualFiles(), 0);
}

TEST_F(MediaAssetTest, PassThroughNeedsTheCodeOfTheTargetDisc)
{
    MakePicture(fFolder / "a.png");
    std::unique_ptr<VeskoMediaAsset> asset = MakeAsset(fFolder / "a.png");
    struct Case {
        int32_t system;
        int32_t standard;
        // The single code that may pass for this disc; -1 stands for none, so every code must be
        // refused.
        int32_t passing;
    };
    const Case cases[] = {
        {kMediaSettingsSystemVCD, kMediaSettingsVideoStandardPAL, kPassThruVCDPAL},
        {kMediaSettingsSystemVCD, kMediaSettingsVideoStandardNTSC, kPassThruVCDNTSC},
        {kMediaSettingsSystemSVCD, kMediaSettingsVideoStandardPAL, kPassThruSVCDPAL},
        {kMediaSettingsSystemSVCD, kMediaSettingsVideoStandardNTSC, kPassThruSVCDNTSC},
        {kMediaSettingsSystemDVD, kMediaSettingsVideoStandardPAL, -1},  // never to a DVD
    };
    for (const Case& c : cases) {
        TMediaSettingsSystem settings;
        settings.mSystemType = c.system;
        settings.mVideo.mStandard = c.standard;
        // Walks the codes as consecutive numbers, so a new one is covered only if it lies between
        // these two.
        for (int32_t code = kPassThruUnknown; code <= kPassThruSVCDNTSC; ++code) {
            asset->SetPassThruFormat(code, 777);
            int64_t size = 0;
            EXPECT_EQ(asset->CanBePassedThru(settings, &size), code == c.passing) << c.system << " " << code;
            // The stored size is handed out even when the answer is no; size starts at 0 in each
            // turn, so 777 must come from the call.
            EXPECT_EQ(size, 777);
        }
    }
}

// A picture of its own is shown as a still and nothing more; a slideshow's slides also put their
// photographs on the disc, each in whole sectors.
TEST_F(MediaAssetTest, APicturesStillIsCountedAloneAndASlidesPhotographInWholeSectors)
{
    // The same file serves as a picture of its own and as the only slide of a folder, so the two
    // estimates differ by the photograph alone.
    const std::filesystem::path slides = fFolder / "Trip";
    std::filesystem::create_directories(slides);
    MakePicture(slides / "big.png", "900x700");
    std::unique_ptr<VeskoMediaAsset> picture = MakeAsset(slides / "big.png");
    std::unique_ptr<VeskoMediaAsset> slideshow = MakeAsset(slides);
    ASSERT_EQ(slideshow->GetNumberOfItems(), 1);
    const int64_t length = int64_t(std::filesystem::file_size(slides / "big.png"));
    TMediaSettingsSystem vcd;
    vcd.mSystemType = kMediaSettingsSystemVCD;
    vcd.mMux.mSectorSize = 2324;
    EXPECT_EQ(picture->GetEstimatedSize(vcd), 150 * 2324);
    // Adding one less than the sector size before dividing rounds up: a photograph of 5000 bytes
    // gives 7323 / 2324 = 3 sectors, or 6972 bytes.
    EXPECT_EQ(slideshow->GetEstimatedSize(vcd), 150 * 2324 + (length + 2323) / 2324 * 2324);
    TMediaSettingsSystem dvd;
    dvd.mSystemType = kMediaSettingsSystemDVD;
    dvd.mMux.mSectorSize = 2048;
    dvd.mVideo.mSTDBufferSize = 237568;
    // This equals 1.2 times the buffer size above, 285081.6, cut to a whole number. It is no
    // multiple of 2048: the still is not rounded to sectors, while the slide's photograph is.
    EXPECT_EQ(picture->GetEstimatedSize(dvd), 285081);
    EXPECT_EQ(slideshow->GetEstimatedSize(dvd), 285081 + (length + 2047) / 2048 * 2048);
}

TEST_F(MediaAssetTest, CaptionAndChapterSamplesAreCutToTheRange)
{
    MakeMPEG(fFolder / "clip.mpg", 10);
    std::unique_ptr<VeskoMediaAsset> asset = MakeAsset(fFolder / "clip.mpg");
    auto* movie = dynamic_cast<VeskoMediaAssetMovie*>(asset.get());
    ASSERT_TRUE(movie);
    movie->SetChapterMinutes(0);  // the movie's own chapters: it has none, so the scene marks
    movie->AddSceneIndexTime(3 * 90000);
    movie->AddSceneIndexTime(8 * 90000);
    movie->SetStartTime90000(4 * 90000);
    movie->SetEndTime90000(9 * 90000);
    std::vector<ChapterMarkersSample> chapters;
    movie->GetChapterSamples(chapters);
    // Chapters 0-3, 3-8 and 8-end: the first lies before the range, the second is moved to its start.
    ASSERT_EQ(chapters.size(), 2u);
    // Sample times count from the start of the range. The chapter from 3 to 8 s is cut to 4 to 8 s
    // and becomes 0 with a length of 4 s; the one from 8 to 10 s is cut at 9 s and becomes 4 s
    // with a length of 1 s.
    EXPECT_EQ(chapters[0].time, 0);
    EXPECT_EQ(chapters[0].duration, 4 * 90000);
    EXPECT_EQ(chapters[1].time, 4 * 90000);
    EXPECT_EQ(chapters[1].duration, 1 * 90000);
}

TEST_F(MediaAssetTest, MovieKeepsItsChaptersAndScenesAndItsTimeTextFollowsTheRange)
{
    MakeMPEG(fFolder / "clip.mpg", 10);
    std::unique_ptr<VeskoMediaAsset> asset = MakeAsset(fFolder / "clip.mpg");
    auto* movie = dynamic_cast<VeskoMediaAssetMovie*>(asset.get());
    ASSERT_TRUE(movie);
    EXPECT_FALSE(movie->GetPreview().isNull());
    EXPECT_EQ(movie->GetDurationSeconds(), 10);
    movie->SetChapterMinutes(0);
    movie->AddSceneIndexTime(2 * 90000);
    movie->AddSceneIndexTime(6 * 90000);

    // From 1 s to 9 s leaves 8 s, hence "00:08" once the time text is updated.
    movie->SetStartTime90000(90000);
    movie->SetEndTime90000(9 * 90000);
    movie->UpdateTimeDescriptionIfApplicable();
    EXPECT_EQ(movie->GetAssetDescription(3), TCFString("00:08"));
    // An end not after the start stands for the whole movie, in the time text as in the length.
    movie->SetEndTime90000(90000);
    movie->UpdateTimeDescriptionIfApplicable();
    EXPECT_EQ(movie->GetDurationSeconds(), 10);
    EXPECT_EQ(movie->GetAssetDescription(3), TCFString("00:10"));
    // The range is put back before saving, so that the re-opened movie can be expected to show
    // "00:08" and to give the same chapter samples.
    movie->SetEndTime90000(9 * 90000);
    movie->UpdateTimeDescriptionIfApplicable();

    std::unique_ptr<VeskoMediaAsset> read = RoundTrip(*movie);
    auto* readMovie = dynamic_cast<VeskoMediaAssetMovie*>(read.get());
    ASSERT_TRUE(readMovie);
    EXPECT_EQ(readMovie->GetAssetType(), kMediaAssetMPEG);
    EXPECT_EQ(readMovie->GetSceneIndexTimes(), movie->GetSceneIndexTimes());
    EXPECT_EQ(readMovie->GetChapterMinutes(), 0);
    // Comparing the finished samples covers the scene marks, the chapter setting and the range in
    // one go, since all of them enter into the result.
    std::vector<ChapterMarkersSample> a, b;
    movie->GetChapterSamples(a);
    readMovie->GetChapterSamples(b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(readMovie->GetAssetDescription(3), TCFString("00:08"));

    // A copy has its own file description and the same texts, but none of the encoder's state.
    movie->SetEncodedNVDSpec(Spec(fFolder / "nav.nvd"));
    std::unique_ptr<VeskoMediaAsset> copy = movie->Duplicate();
    EXPECT_NE(copy->GetFileInfo(), movie->GetFileInfo());
    EXPECT_EQ(copy->GetAssetDescription(3), movie->GetAssetDescription(3));
    EXPECT_FALSE(copy->GetEncodedNVDSpec().IsValid());
}

TEST_F(MediaAssetTest, UserTextInTheTimeLineIsLeftAlone)
{
    MakeMPEG(fFolder / "clip.mpg", 4);
    std::unique_ptr<VeskoMediaAsset> movie = MakeAsset(fFolder / "clip.mpg");
    movie->SetAssetDescription(3, "Grandma's birthday");
    // Moving the start gives a generated time text cause to change, so the unchanged text shows
    // that the update recognises the user's words and keeps them.
    movie->SetStartTime90000(90000);
    movie->UpdateTimeDescriptionIfApplicable();
    EXPECT_EQ(movie->GetAssetDescription(3), TCFString("Grandma's birthday"));
}

}  // namespace
