/*
 * Builds short movies with ffmpeg, probes them, turns the result into media assets and checks the
 * titles, scenes, captions, sound tracks and summary lines those assets report. The usual path is
 * a movie maker followed by AssetOf; saving and reopening a project is played through with
 * RoundTrip, whose result is compared with the asset it came from. ffmpeg has to be on the command
 * path, since the movies are made through the shell. The DivX test replaces the global gPrefs and
 * the summary provider that assets share, so it has to put both back before it ends.
 */
#include "videodisc/VeskoMediaAssetVideo.h"

#include "AssetFixtures.h"
#include "audio/files/CITunesMetaData.h"
#include "core/prefs/CVeskoPrefs.h"
#include "media/convert/UClosedCaptionFile.h"
#include "media/convert/probe/CFileInfo.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "videodisc/UVeskoMediaAsset.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

using namespace AssetFixtures;

namespace {

// A grainy H.264 movie; `tags` and `chapters` (seconds) are written into it as a camera or an editor
// would.
void MakeMovie(const std::filesystem::path& file, int seconds, const std::string& tags,
               const std::vector<int>& chapters = {})
{
    std::string metadata;
    if (!chapters.empty()) {
        // The list is written beside the movie under the movie's full name, so Trip.mp4 gets
        // Trip.mp4.chapters.
        const std::filesystem::path list = file.string() + ".chapters";
        std::string text = ";FFMETADATA1\n";
        for (size_t i = 0; i < chapters.size(); ++i) {
            // A chapter ends where the next one starts, and the last ends with the movie. With
            // chapters {0, 4, 9} and 12 seconds the list holds 0-4000, 4000-9000 and 9000-12000,
            // in milliseconds.
            const int end = i + 1 < chapters.size() ? chapters[i + 1] : seconds;
            text += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(chapters[i] * 1000) +
                    "\nEND=" + std::to_string(end * 1000) + "\ntitle=Part " + std::to_string(i + 1) + "\n";
        }
        WriteText(list, text);
        // The list is input 2 because the two lavfi sources come before it as inputs 0 and 1.
        // Adding another input ahead of it means changing both map numbers.
        metadata = "-i " + Quoted(list.string()) + " -map_metadata 2 -map_chapters 2 ";
    }
    // Both generated sources are endless, so -t is what ends the movie. The tags are output
    // options and must stay after the inputs. They reach the shell as they are, so a caller has to
    // quote values with spaces itself.
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25,noise=alls=20:allf=t -f lavfi -i "
        "sine=frequency=330:sample_rate=48000 " +
        metadata + "-map 0:v -map 1:a -t " + std::to_string(seconds) +
        " -c:v libx264 -preset ultrafast -c:a aac " + tags + " " + Quoted(file.string()));
}

// The probe result is released when this returns, so the tests work with an asset that has
// outlived the CFileInfo it was made from.
std::unique_ptr<VeskoMediaAsset> AssetOf(const std::filesystem::path& file)
{
    std::unique_ptr<CFileInfo> info = Probe(file);
    return UVeskoMediaAsset::CreateMediaAsset(*info, false);
}

class VideoAssetTest : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so file names need to be unique only within
    // one test.
    TempFolder fFolder;
};

// A title or album found in the file counts as an edited description, which is what protects it
// when the defaults are worked out again. A description that fell back to the file name is not
// marked so.
TEST_F(VideoAssetTest, TagsNameTheMovieAndSurviveNewDefaults)
{
    MakeMovie(fFolder / "clip0001.mp4", 2, "-metadata title='Summer Camp' -metadata album='Family 2024'");
    MakeMovie(fFolder / "Untagged.mp4", 2, "");
    std::unique_ptr<VeskoMediaAsset> tagged = AssetOf(fFolder / "clip0001.mp4");
    ASSERT_EQ(tagged->GetAssetType(), kMediaAssetVideo);
    EXPECT_EQ(tagged->GetAssetDescription(1), TCFString("Summer Camp"));
    EXPECT_EQ(tagged->GetAssetDescription(2), TCFString("Family 2024"));
    EXPECT_TRUE(tagged->IsAssetDescriptionEdited(1));
    EXPECT_TRUE(tagged->IsAssetDescriptionEdited(2));
    // Without the edited marks checked above, this call could replace the title with the file
    // name, clip0001.
    tagged->UpdateAssetDescriptionsToDefaults(false);
    EXPECT_EQ(tagged->GetAssetDescription(1), TCFString("Summer Camp"));
    EXPECT_EQ(tagged->GetAssetDescription(2), TCFString("Family 2024"));

    std::unique_ptr<VeskoMediaAsset> plain = AssetOf(fFolder / "Untagged.mp4");
    EXPECT_EQ(plain->GetAssetDescription(1), TCFString("Untagged"));
    EXPECT_FALSE(plain->IsAssetDescriptionEdited(1));
    // With no tags to show, description 3 is the length of the movie, here two seconds.
    EXPECT_EQ(plain->GetAssetDescription(3), TCFString("00:02"));
}

TEST_F(VideoAssetTest, TheMoviesChapterListGivesItsScenes)
{
    MakeMovie(fFolder / "Trip.mp4", 12, "", {0, 4, 9});
    std::unique_ptr<VeskoMediaAsset> asset = AssetOf(fFolder / "Trip.mp4");
    auto& movie = dynamic_cast<VeskoMediaAssetVideo&>(*asset);
    // Times count 90000 to the second, so the scenes are at 360000 and 810000. The chapter at 0 is
    // left out, as the start of the movie is no scene change.
    EXPECT_EQ(movie.GetSceneIndexTimes(), (std::vector<int64_t>{4 * 90000, 9 * 90000}));
    movie.SetChapterMinutes(0);  // the movie's own chapters
    std::vector<ChapterMarkersSample> chapters;
    asset->GetChapterSamples(chapters);
    // Unlike the scene times, the chapter samples include the start of the movie: three entries,
    // with the one at four seconds at index 1.
    ASSERT_EQ(chapters.size(), 3u);
    EXPECT_EQ(chapters[1].time, 4 * 90000);
    // Scenes are kept with the project and not read again.
    std::unique_ptr<VeskoMediaAsset> reopened = RoundTrip(*asset);
    EXPECT_EQ(dynamic_cast<VeskoMediaAssetMovie&>(*reopened).GetSceneIndexTimes(),
              movie.GetSceneIndexTimes());
}

TEST_F(VideoAssetTest, ACaptionFileBesideTheMovieGivesCaptionsAndTheSummarySaysSo)
{
    MakeMovie(fFolder / "Lecture.mp4", 3, "");
    // Two lines are good, and the last two must be skipped without losing the others: one has no
    // time code, the other has data that is not hexadecimal. The first good line holds eleven
    // words of two bytes, which gives the 22 bytes expected below.
    WriteText(fFolder / "Lecture.scc",
              "Scenarist_SCC V1.0\r\n\r\n"
              "00:00:01:00\t9420 9420 94ae 94ae 9452 9452 97a1 97a1 c845 4c4c 4f80\r\n\r\n"
              "00:00:02;00\t942c 942c\r\n"
              "garbage line\r\n"
              "00:00:02:15\t94zz\r\n");
    std::unique_ptr<VeskoMediaAsset> asset = AssetOf(fFolder / "Lecture.mp4");
    std::vector<ClosedCaptionSample> samples;
    asset->GetClosedCaptionSamples(samples);
    ASSERT_EQ(samples.size(), 2u);
    // One second is frame 30, and a frame at 29.97 a second lasts 90000 * 1001 / 30000 = 3003
    // units. The second sample, at two seconds, is frame 60: drop-frame counting skips no numbers
    // before the first full minute.
    EXPECT_EQ(samples[0].time, 30 * 3003);
    EXPECT_EQ(samples[0].data.size(), 22u);
    EXPECT_EQ(samples[0].data[0], 0x94);
    EXPECT_EQ(samples[1].time, 60 * 3003);
    EXPECT_FALSE(asset->GetCaptionLabel().IsEmpty());
    const TCFString summary = asset->GetCellSummaryText();
    // Find gives location -1 when the text is absent. The comma in front shows that the label was
    // appended to a list and does not stand alone.
    EXPECT_NE(summary.Find(TCFString(", ") + asset->GetCaptionLabel()).location, -1) << summary;

    // A file of another kind under that name brings no captions.
    WriteText(fFolder / "Lecture.scc", "WEBVTT\n\n00:01.000 --> 00:02.000\nHello\n");
    std::unique_ptr<VeskoMediaAsset> other = AssetOf(fFolder / "Lecture.mp4");
    // The vector still holds the two samples from above, so this also checks that the call empties
    // it when there are no captions.
    other->GetClosedCaptionSamples(samples);
    EXPECT_TRUE(samples.empty());
    EXPECT_TRUE(other->GetCaptionLabel().IsEmpty());
}

TEST(ClosedCaptionFile, DropFrameTimeCodesCountTheFramesThatAreThere)
{
    std::vector<ClosedCaptionSample> samples;
    // The lines are out of order on purpose: the samples have to come back sorted by time, with
    // the one at 00:01:00;02 first.
    ASSERT_TRUE(UClosedCaptionFile::Parse("Scenarist_SCC V1.0\n01:00:00;00\t9420\n00:10:00;00\t9420\n"
                                          "00:01:00;02\t9420\n",
                                          samples));
    ASSERT_EQ(samples.size(), 3u);
    // 29.97 frames a second: one minute past the start is frame 1800 - 2 + 2, ten minutes frame 17982.
    EXPECT_EQ(samples[0].time, 1800 * 3003);
    EXPECT_EQ(samples[1].time, 17982 * 3003);
    // Drop-frame skips two frame numbers a minute except in every tenth minute. One hour is 108000
    // - 2 * 54 = 107892, and ten minutes are 18000 - 2 * 9 = 17982.
    EXPECT_EQ(samples[2].time, 107892 * 3003);
    // The header has to match including its version, or the whole text is refused.
    EXPECT_FALSE(UClosedCaptionFile::Parse("Scenarist_SCC V2.0\n", samples));
}

TEST_F(VideoAssetTest, SummaryAndExportMetadataFollowTheDiscAndTheTexts)
{
    MakeMovie(fFolder / "Garden.mp4", 2, "-metadata title=Garden -metadata artist=Grandma");
    std::unique_ptr<VeskoMediaAsset> asset = AssetOf(fFolder / "Garden.mp4");
    const std::unique_ptr<CFileInfo> info = Probe(fFolder / "Garden.mp4");
    // The expected line is built from the same string resource and a second probe of the file, so
    // the test does not depend on the wording or the language.
    EXPECT_EQ(asset->GetCellSummaryText(),
              TCFString(kAssetSummaryList, kAssetSummaryFormat)
                  .PlugParams(info->GetVideoFormatDescription(), info->GetAudioFormatDescription()));
    const std::unique_ptr<CITunesMetaData> meta = asset->GetMetaData(false);
    EXPECT_EQ(meta->GetTitle(), TCFString("Garden"));
    EXPECT_EQ(meta->GetArtist(), TCFString("Grandma"));
    int64_t kind = 0;
    // GetIntegerItem returns false for an item that is not there. Only the TV show further down
    // gets this one.
    EXPECT_FALSE(meta->GetIntegerItem(CITunesMetaData::Key("stik"), kind));
    // A movie without tags is titled after its file; its date and length, which its row shows, are no
    // artist or album.
    MakeMovie(fFolder / "Picnic.mp4", 2, "");
    // The asset is a temporary that is gone after this statement, so the metadata has to stand on
    // its own.
    const std::unique_ptr<CITunesMetaData> bare = AssetOf(fFolder / "Picnic.mp4")->GetMetaData(false);
    EXPECT_EQ(bare->GetTitle(), TCFString("Picnic"));
    EXPECT_TRUE(bare->GetArtist().IsEmpty()) << bare->GetArtist().UTF8();
    EXPECT_TRUE(bare->GetAlbum().IsEmpty()) << bare->GetAlbum().UTF8();
    EXPECT_TRUE(bare->GetComment().IsEmpty()) << bare->GetComment().UTF8();

    // A TV show with only descriptions 1 and 3: title and show from 1, album, comment and description
    // from 3, no artist or episode.
    VeskoMediaAssetVideo show;
    show.SetAssetDescription(1, "Cooking Tonight");
    // An empty second description is what leaves artist and episode empty below.
    show.SetAssetDescription(2, TCFString());
    show.SetAssetDescription(3, "Soups of the world");
    const std::unique_ptr<CITunesMetaData> tv = show.GetMetaData(true);
    EXPECT_EQ(tv->GetTitle(), TCFString("Cooking Tonight"));
    EXPECT_EQ(tv->GetTextItem(CITunesMetaData::Key("tvsh")), TCFString("Cooking Tonight"));
    EXPECT_EQ(tv->GetAlbum(), TCFString("Soups of the world"));
    EXPECT_EQ(tv->GetComment(), TCFString("Soups of the world"));
    EXPECT_EQ(tv->GetTextItem(CITunesMetaData::Key("desc")), TCFString("Soups of the world"));
    EXPECT_TRUE(tv->GetArtist().IsEmpty());
    EXPECT_TRUE(tv->GetTextItem(CITunesMetaData::Key("tven")).IsEmpty());
    EXPECT_TRUE(tv->GetIntegerItem(CITunesMetaData::Key("stik"), kind));
    EXPECT_EQ(kind, 10);
    EXPECT_EQ(tv->GetGenre(), TCFString("TV Shows"));

    // Without a file: an empty summary here, a text of its own in the device table.
    EXPECT_TRUE(show.GetCellSummaryText().IsEmpty());
    EXPECT_EQ(show.GetQuilvarDeviceCellSummaryText(), TCFString(kAssetSummaryList, kAssetSummaryNoFormats));
}

TEST_F(VideoAssetTest, DivXSettingsTravelWithCopiesAndTheCameraTitleIsPlugged)
{
    MakeMovie(fFolder / "Tape.mp4", 2, "");
    std::unique_ptr<VeskoMediaAsset> asset = AssetOf(fFolder / "Tape.mp4");
    // Three different values, so that fields swapped or lost on the way would show.
    const DivXSettings settings = {9, 8, 7};
    asset->SetDivXSettings(&settings);
    std::unique_ptr<VeskoMediaAsset> copy = asset->Duplicate();
    // Asserted before the next line dereferences it, as an asset without settings may have none to
    // point to.
    ASSERT_NE(copy->GetDivXSettings(), nullptr);
    EXPECT_EQ(*copy->GetDivXSettings(), settings);
    // The reopened asset is a temporary that lives until the comparison is finished, which keeps
    // the pointer valid just long enough.
    EXPECT_EQ(*RoundTrip(*asset)->GetDivXSettings(), settings);

    VeskoMediaAssetVideo camera;
    camera.SetAssetDescription(1, "Camcorder");
    camera.SetAssetDescription(2, "Tape 3");
    auto& movie = dynamic_cast<VeskoMediaAssetVideo&>(*asset);
    movie.CopyVideoAssetDescriptionsFromCameraAsset(&camera);
    EXPECT_EQ(asset->GetAssetDescription(1),
              TCFString(kImportedMovieTitleList, kImportedMovieTitleIndex).PlugParams("Camcorder"));
    // The expected title above comes from the same resource, so this makes sure that the camera's
    // name really ended up in the text.
    EXPECT_NE(asset->GetAssetDescription(1).Find("Camcorder").location, -1);
    // Only the title is put into a format; the second description is taken over as it is.
    EXPECT_EQ(asset->GetAssetDescription(2), TCFString("Tape 3"));
    EXPECT_EQ(movie.GetPrepareProgress(), 0);
    movie.DoneEncoding();  // nothing prepared: nothing happens
    EXPECT_FALSE(movie.IsPrepared());
}

TEST_F(VideoAssetTest, OnADivXDiscTheSummaryIsTheExportersOrTheDiscs)
{
    PrivateHome home;
    MakeMovie(fFolder / "Party.mp4", 2, "");
    MakePicture(fFolder / "Cake.png");
    std::unique_ptr<VeskoMediaAsset> movie = AssetOf(fFolder / "Party.mp4");
    std::unique_ptr<VeskoMediaAsset> picture = AssetOf(fFolder / "Cake.png");
    // Taken before the disc kind is changed, as the reference for the device table and for the
    // return to another kind of disc.
    const TCFString formats = movie->GetCellSummaryText();

    CVeskoPrefs prefs(true);
    CVeskoPrefs* const before = gPrefs;
    // prefs is local to this test, so gPrefs must point back to the old object before the test
    // returns. The checks up to there are EXPECTs, which let the test run on after a failure and
    // reach that line.
    gPrefs = &prefs;
    prefs.SetVideoFormat(4);
    const TCFString divxLine(kAssetSummaryDivXList, kAssetSummaryDivXIndex);
    // If the resource were missing, the comparisons with this line could pass on two empty texts.
    EXPECT_FALSE(divxLine.IsEmpty());
    // A DivX disc holds movies only: a picture's row says it stays off the disc, and why.
    const TCFString leftOff(kAssetSummaryDivXList, kAssetSummaryNotOnDivXIndex);
    EXPECT_EQ(picture->GetCellSummaryText(), leftOff);
    EXPECT_EQ(movie->GetCellSummaryText(), divxLine) << "no exporter installed";
    VeskoMediaAsset::SetDivXSummaryProvider(
        [](const VeskoMediaAsset& asset) { return TCFString("DivX of ") + asset.GetAssetDescription(1); });
    EXPECT_EQ(movie->GetCellSummaryText(), TCFString("DivX of Party"));
    EXPECT_EQ(picture->GetCellSummaryText(), leftOff) << "only movies have an exporter's summary";
    // The device table never shows the DivX line.
    EXPECT_EQ(movie->GetQuilvarDeviceCellSummaryText(), formats);
    // The provider is static and would otherwise stay in force for tests that run later.
    VeskoMediaAsset::SetDivXSummaryProvider(nullptr);
    prefs.SetVideoFormat(3);
    EXPECT_EQ(movie->GetCellSummaryText(), formats);
    gPrefs = before;
}

}  // namespace

// A movie with an English and a German sound track, tagged as a muxing tool tags them.
void MakeTwoLanguageMovie(const std::filesystem::path& file)
{
    // The two tracks differ in codec as well as in language, so their format descriptions cannot
    // be the same by accident. Stream 1 is the German one.
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25,noise=alls=20:allf=t -f lavfi -i "
        "sine=frequency=1000:sample_rate=48000 -f lavfi -i sine=frequency=440:sample_rate=48000 "
        "-map 0:v -map 1:a -map 2:a -t 2 -c:v libx264 -preset ultrafast -c:a:0 ac3 -c:a:1 libvorbis "
        "-metadata:s:a:0 language=eng -metadata:s:a:1 language=ger " +
        Quoted(file.string()));
}

// The track the user chose is the one the row shows and the one encoded, also after the project is
// saved and opened again.
TEST_F(VideoAssetTest, TheChosenSoundTrackIsShownAfterTheProjectIsReopened)
{
    const std::filesystem::path movie = fFolder / "Travels.mkv";
    MakeTwoLanguageMovie(movie);
    std::unique_ptr<VeskoMediaAsset> asset = AssetOf(movie);
    // GetAudioInfos gets a bare pointer and no length, so the array has room for the largest
    // number of tracks.
    std::array<FileAudioInfo, kMaxAudioStreams> infos{};
    ASSERT_EQ(asset->GetAudioFileInfo()->GetAudioInfos(infos.data()), 2);
    EXPECT_EQ(asset->GetAudioFileInfo()->GetCurrentAudioIndex(), 0);
    // The choice is kept in two places, the file info's current track and the asset's stream
    // index. Both are set here, and both are checked after reopening.
    ASSERT_TRUE(asset->GetAudioFileInfo()->SetCurrentAudioInfo(1));
    asset->SetAudioStreamIndex(1);
    const TCFString german = asset->GetAudioFileInfo()->GetAudioFormatDescription();
    const std::unique_ptr<VeskoMediaAsset> reopened = RoundTrip(*asset);
    EXPECT_EQ(reopened->GetAudioStreamIndex(), 1);
    EXPECT_EQ(reopened->GetAudioFileInfo()->GetCurrentAudioIndex(), 1);
    EXPECT_EQ(reopened->GetAudioFileInfo()->GetAudioFormatDescription(), german);
    EXPECT_EQ(reopened->GetCellSummaryText(), asset->GetCellSummaryText());
    // The row names the German track, not the English one the file lists first.
    const std::string row = reopened->GetCellSummaryText().UTF8();
    // Looking for the name in the text itself catches the case where both rows agree but show the
    // wrong track.
    EXPECT_NE(row.find("German"), std::string::npos) << row;
    EXPECT_EQ(row.find("English"), std::string::npos) << row;
}
