/*
 * Tests the extraction of a disc's assets to movie files, with inputs made by ffmpeg and results
 * judged by ffprobe. The fixture holds a temporary folder and an asset list: Add probes a file and
 * appends its asset, and Extract then names assets by their position in that list, counted from 1.
 * Progress both records what a job reports and cancels it at a chosen share. Where a job must
 * fail, ErrorOf turns the exception into its code, and the tests then look at the folder too, so
 * that a leftover or damaged file is noticed.
 */
#include "videodisc/extract/UVeskoAssetExtract.h"

#include "AssetFixtures.h"
#include "core/CProgressIndicator.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "platform/media/MediaFile.h"
#include "platform/media/MovieExport.h"
#include "support/ErrorOf.h"
#include "support/PlantedLinks.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"

#include <gmock/gmock.h>

#include <filesystem>

using namespace AssetFixtures;
namespace fs = std::filesystem;

namespace {

// A phone-like clip: H.264 at an odd size, grain, and sound.
void MakeMovie(const fs::path& file, double seconds)
{
    // Both lavfi sources run without end, so -t is what ends the clip. The sides are even, as
    // yuv420p needs, but neither divides by 16: 638 = 39 * 16 + 14 and 358 = 22 * 16 + 6.
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=638x358:rate=30000/1001 -f lavfi -i "
                "anoisesrc=sample_rate=44100:amplitude=0.2 -vf noise=alls=20:allf=t -t " +
                std::to_string(seconds) +
                " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest " +
                Quoted(file.string()));
}

double ProbedDuration(const fs::path& file)
{
    // stod stops at the newline after the number and throws when ffprobe prints no number, so an
    // unreadable file fails the test instead of passing as 0.
    return std::stod(
        ShellOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quoted(file.string())));
}

std::string ProbedStreams(const fs::path& file)
{
    // One line per stream in file order, so a comparison with "video\naudio\n" checks the number
    // and order of the streams as well as their types.
    return ShellOutput("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " +
                       Quoted(file.string()));
}

// Reports how far the job went, and asks to stop past a share of the total.
class Progress : public CProgressIndicator {
public:
    // The default share of 2 is twice the total, which a job that stays within its total does not
    // reach, so it runs to its end.
    explicit Progress(double stopAt = 2) : fStopAt(stopAt) {}
    void SetTotalToDo(int64_t total) override { fTotal = total; }
    void SetProgress(int64_t done) override { fDone = done; }
    // Texts are collected rather than replaced, so a test can also check how many were sent.
    void SetString(const TCFString& text, bool) override { fTexts.push_back(text.UTF8()); }
    void CheckCancelCondition() override
    {
        // The job stops only where it calls this. Without the check of fTotal, a share of 0 would
        // cancel before any total is set. With a share of 0.5 and a total of 3000, 1499 goes on
        // and 1500 throws.
        if (fTotal > 0 && double(fDone) >= fStopAt * double(fTotal))
            LException::Throw(kErrUserCanceled);
    }
    double fStopAt = 2;
    int64_t fTotal = 0;
    int64_t fDone = 0;
    std::vector<std::string> fTexts;
};

class AssetExtractTest : public ::testing::Test {
protected:
    VeskoMediaAsset* Add(const fs::path& file, const std::string& description)
    {
        std::unique_ptr<CFileInfo> info = Probe(file);
        std::unique_ptr<VeskoMediaAsset> asset = UVeskoMediaAsset::CreateMediaAsset(*info, false);
        asset->SetAssetDescription(1, TCFString(description));
        // The unique_ptr gives the asset up so that it outlives this call: the list holds it, and
        // the test may still change it through the returned pointer. Positions count from 1, so
        // GetNumItems() + 1 appends.
        VeskoMediaAsset* raw = asset.release();
        fList.InsertAsset(raw, fList.GetNumItems() + 1);
        return raw;
    }
    // Passed to ExtractAssets as the maker of exporters. It ignores the asset, so each one is
    // exported with the default MP4 settings.
    static std::unique_ptr<VeskoAssetFileExporter> MP4(VeskoMediaAsset&)
    {
        return std::make_unique<VeskoMP4Exporter>();
    }
    // With one position the target is the file to write; with several only its folder counts, and
    // the names come from the assets. The progress may be null.
    std::vector<TFSSpec> Extract(const AssetPositions& positions, const fs::path& target, Progress* progress)
    {
        return UVeskoAssetExtract::ExtractAssets(fList, positions, Spec(target), MP4, progress);
    }

    // Declared before the list and so destroyed after it: the files are still there while the list
    // goes away.
    TempFolder fFolder;
    VeskoMediaAssetList fList;
};

TEST_F(AssetExtractTest, OneAssetBecomesTheChosenMP4WithItsTimeRange)
{
    MakeMovie(fFolder / "Harbour.mp4", 4.0);
    VeskoMediaAsset* asset = Add(fFolder / "Harbour.mp4", "Harbour at noon");
    asset->SetStartTime90000(45000);  // 0.5 s
    asset->SetEndTime90000(243000);   // 2.7 s
    const fs::path target = fFolder / "out" / "Chosen.mp4";
    fs::create_directories(target.parent_path());
    WriteText(target, "an older file that the finished one replaces");

    Progress progress;
    const std::vector<TFSSpec> written = Extract({1}, target, &progress);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].GetPOSIXPath(), target.string());
    // The range is 243000 - 45000 = 198000 ticks of 1/90000 s, which is 2.2 s of the 4 s clip. The
    // tolerance leaves room for whole frames and sound packets.
    EXPECT_NEAR(ProbedDuration(target), 2.2, 0.1);
    EXPECT_EQ(ProbedStreams(target), "video\naudio\n");
    // A single name shows that the file written aside was moved onto the target and not left
    // beside it.
    EXPECT_EQ(SortedNames(target.parent_path()), std::vector<std::string>{"Chosen.mp4"});
    // The total is the chosen range in milliseconds, 198000 / 90 = 2200, not the whole movie's
    // 4000.
    EXPECT_EQ(progress.fTotal, 2200);
    EXPECT_GT(progress.fDone, 2000);
    ASSERT_EQ(progress.fTexts.size(), 1u);
    EXPECT_THAT(progress.fTexts[0], ::testing::HasSubstr("Harbour at noon"));
}

TEST_F(AssetExtractTest, AFailedOrCancelledExtractLeavesTheOlderFileAndNothingElse)
{
    MakeMovie(fFolder / "Clip.mp4", 3.0);
    MakeMovie(fFolder / "Download.mp4", 3.0);
    Add(fFolder / "Clip.mp4", "Clip");
    Add(fFolder / "Download.mp4", "Download");
    // The second movie's file was overwritten since it was added: a download cut short, its first third
    // left and the rest gone.
    const std::vector<uint8_t> whole = ReadBytes(fFolder / "Download.mp4");
    WriteBytes(fFolder / "Download.mp4", std::span(whole).last(whole.size() / 3));
    // The position is the asset's place in the list, and the name also becomes the case's output
    // folder.
    struct Case {
        const char* name;
        int16_t position;
        double stopAt;
        int32_t error;
    };
    // A share of 0 stops at the first check after the total is known, 0.5 when part of the movie
    // is already written. The last case uses 2, so that its error can only come from the source
    // and not from a cancel.
    for (const Case& c : {Case{"cancelled half way", 1, 0.5, kErrUserCanceled},
                          Case{"cancelled at once", 1, 0, kErrUserCanceled},
                          Case{"damaged source", 2, 2, platform::media::kErrNotAMovie}}) {
        SCOPED_TRACE(c.name);
        // Each case has a folder of its own, so one case's leftovers cannot be taken for
        // another's.
        const fs::path out = fFolder / c.name;
        fs::create_directories(out);
        WriteText(out / "Kept.mp4", "older");
        Progress progress(c.stopAt);
        EXPECT_EQ(ErrorOf([&] { Extract({c.position}, out / "Kept.mp4", &progress); }), c.error);
        // The names show that no partial file stayed behind, the text that the older file was not
        // emptied or replaced before the job had succeeded.
        EXPECT_EQ(SortedNames(out), std::vector<std::string>{"Kept.mp4"});
        EXPECT_EQ(ReadText(out / "Kept.mp4"), "older");
    }
}

TEST_F(AssetExtractTest, TheSourceIsNeverTheTarget)
{
    MakeMovie(fFolder / "Only copy.mp4", 2.0);
    const std::vector<uint8_t> before = ReadBytes(fFolder / "Only copy.mp4");
    Add(fFolder / "Only copy.mp4", "Only copy");
    // Comparing paths would catch only the plain name, and resolving symbolic links the second one
    // as well. The hard link is a path of its own to the same inode, so only the identity of the
    // files gives it away.
    fs::create_symlink(fFolder / "Only copy.mp4", fFolder / "Link.mp4");
    fs::create_hard_link(fFolder / "Only copy.mp4", fFolder / "Hard link.mp4");
    for (const char* name : {"Only copy.mp4", "Link.mp4", "Hard link.mp4"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ErrorOf([&] { Extract({1}, fFolder / name, nullptr); }), kErrExtractTargetIsSource);
        // The error alone would not do: it could also come after the source had been opened for
        // writing and emptied.
        EXPECT_EQ(ReadBytes(fFolder / "Only copy.mp4"), before);
    }
    EXPECT_EQ(SortedNames(fFolder.Path()),
              (std::vector<std::string>{"Hard link.mp4", "Link.mp4", "Only copy.mp4"}));
}

// The movie is written aside under a name nobody could plant: links at the names writers have used
// beside the target are never followed, whether the extract is stopped or finished, and ffprobe finds
// the finished movie's streams.
TEST_F(AssetExtractTest, LinksPlantedBesideTheTargetAreNeverWrittenThrough)
{
    MakeMovie(fFolder / "Harbour.mp4", 2.0);
    Add(fFolder / "Harbour.mp4", "Harbour");
    const fs::path out = fFolder / "out";
    fs::create_directories(out);
    const PlantedLinks planted(out, "Chosen.mp4");
    // The stopped run goes first, while the folder holds nothing but the links, so an equal count
    // afterwards means that its unfinished file was removed.
    Progress stopping(0.5);
    EXPECT_EQ(ErrorOf([&] { Extract({1}, out / "Chosen.mp4", &stopping); }), kErrUserCanceled);
    EXPECT_TRUE(planted.Untouched());
    EXPECT_EQ(SortedNames(out).size(), planted.Names().size());
    Extract({1}, out / "Chosen.mp4", nullptr);
    EXPECT_TRUE(planted.Untouched());
    // The one entry more is Chosen.mp4 itself.
    EXPECT_EQ(SortedNames(out).size(), planted.Names().size() + 1);
    EXPECT_EQ(ProbedStreams(out / "Chosen.mp4"), "video\naudio\n");
}

TEST_F(AssetExtractTest, SeveralAssetsGetSafeUniqueNamesBesideTheTarget)
{
    MakeMovie(fFolder / "a.mp4", 2.2);
    MakeMovie(fFolder / "b.mp4", 2.0);
    MakeMovie(fFolder / "Garden party.mp4", 2.0);
    Add(fFolder / "a.mp4", "Birthday");
    Add(fFolder / "b.mp4", "Birthday");
    // Without a description the name comes from the source file, here "Garden party".
    Add(fFolder / "Garden party.mp4", "");
    // The same file may stand in the list twice. The slashes and the colon of this description
    // each become an underscore, which gives ".._Trip_ day 1_2" and keeps the file from landing in
    // the parent folder.
    Add(fFolder / "a.mp4", "../Trip: day 1/2");
    const fs::path out = fFolder / "out";
    fs::create_directories(out);
    // Unlike the target of a single extract, a file already in the folder is kept when several
    // assets are written. It holds the plain name, so the two Birthday assets get [1] and [2].
    WriteText(out / "Birthday.mp4", "an older file of the same name");

    const std::vector<TFSSpec> written = Extract({1, 2, 3, 4}, out / "ignored.mp4", nullptr);
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(ReadText(out / "Birthday.mp4"), "an older file of the same name");
    EXPECT_EQ(SortedNames(out),
              (std::vector<std::string>{".._Trip_ day 1_2.mp4", "Birthday.mp4", "Birthday[1].mp4",
                                        "Birthday[2].mp4", "Garden party.mp4"}));
    for (const TFSSpec& file : written) {
        SCOPED_TRACE(file.GetPOSIXPath());
        // Compares the folder itself, since a description with "../" would otherwise lead out of
        // it.
        EXPECT_EQ(fs::path(file.GetPOSIXPath()).parent_path(), out);
        EXPECT_EQ(ProbedStreams(file.GetPOSIXPath()), "video\naudio\n");
    }
}

TEST_F(AssetExtractTest, WhatCanBeExtracted)
{
    MakeMovie(fFolder / "Movie.mp4", 2.0);
    MakeSong(fFolder / "Song.mp3", 1, "Song", "Artist", "Album");
    Add(fFolder / "Movie.mp4", "Movie");
    Add(fFolder / "Song.mp3", "Song");
    Add(fFolder / "Movie.mp4", "Movie again");
    AssetPositions positions;
    // A null selection stands for the whole list. The song at position 2 is passed over, and the
    // movies keep their positions 1 and 3 in the list.
    EXPECT_EQ(UVeskoAssetExtract::GetAssetsToExtract(fList, nullptr, &positions, false), 2);
    EXPECT_EQ(positions, (AssetPositions{1, 3}));
    // Of these only 3 remains: 2 is the song and 9 lies past the end of the list, which is skipped
    // without an error.
    const AssetPositions selection = {3, 2, 9};
    positions.clear();
    EXPECT_EQ(UVeskoAssetExtract::GetAssetsToExtract(fList, &selection, &positions, false), 1);
    EXPECT_EQ(positions, (AssetPositions{3}));
    // The positions may be null when only the count is wanted. With the last argument true,
    // neither the movies nor the song count.
    EXPECT_EQ(UVeskoAssetExtract::GetAssetsToExtract(fList, nullptr, nullptr, true), 0);
}

TEST_F(AssetExtractTest, DivXFilesGoToATemporaryFolderOfTheConvertedItems)
{
    // Set through a static call and not on the list, so it has to point into the test's folder
    // before anything is extracted.
    UMediaConvertedItems::SetFolder((fFolder / "converted").string());
    MakeSong(fFolder / "Song.mp3", 1, "Song", "Artist", "Album");
    Add(fFolder / "Song.mp3", "Song");
    // A list with only a song gives an empty result, and the temporary folder is not even created.
    EXPECT_TRUE(UVeskoAssetExtract::ExtractDivX(fList, nullptr).empty());
    EXPECT_FALSE(fs::exists(fFolder / "converted" / "DivX.tmp"));

    MakeMovie(fFolder / "Walk.mp4", 1.5);
    Add(fFolder / "Walk.mp4", "Walk in the park");
    const std::vector<TFSSpec> files = UVeskoAssetExtract::ExtractDivX(fList, nullptr);
    // The song is still in the list, so one file for two assets shows that it was skipped again.
    ASSERT_EQ(files.size(), 1u);
    const fs::path file = files[0].GetPOSIXPath();
    EXPECT_EQ(file.filename(), "Walk in the park.avi");
    EXPECT_EQ(file.parent_path().filename(), "DivX.tmp");
    EXPECT_EQ(
        ShellOutput("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + Quoted(file.string())),
        "mpeg4\nmp3\n");
    // Tagged as DivX players look for it; the library's own tag was FMP4.
    EXPECT_EQ(
        ShellOutput("ffprobe -v error -select_streams v -show_entries stream=codec_tag_string -of csv=p=0 " +
                    Quoted(file.string())),
        "DX50\n");
    EXPECT_NEAR(ProbedDuration(file), 1.5, 0.1);
}

TEST_F(AssetExtractTest, RecordingsAreRewrappedWithoutConversion)
{
    // The rewrap itself: a broadcast-like transport stream's streams moved into an MP4 file unchanged.
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=704x576:rate=25 -f lavfi -i "
        "sine=frequency=500:sample_rate=48000 -vf noise=alls=20:allf=t -t 2 -c:v libx264 -preset ultrafast "
        "-c:a aac -f mpegts " +
        Quoted((fFolder / "News.ts").string()));
    platform::media::MovieExportSettings rewrap;
    // Copying keeps the codecs, so ffprobe must find the recording's own h264 and aac in the MP4.
    // With the default settings, as for the stretch further down, the movie is converted.
    rewrap.copyStreams = true;
    const fs::path target = fFolder / "News.mp4";
    ASSERT_EQ(platform::media::ExportMovie((fFolder / "News.ts").string(), {}, target.string(), rewrap, {}),
              kNoErr);
    EXPECT_EQ(ShellOutput("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " +
                          Quoted(target.string())),
              "h264\naac\n");
    EXPECT_NEAR(ProbedDuration(target), 2.0, 0.1);
    // Stopped half way, it leaves nothing.
    const fs::path stopped = fFolder / "Stopped.mp4";
    // The callback gets the share done and stops the export by returning false: 0.49 goes on, 0.5
    // ends it with kErrUserCanceled.
    EXPECT_EQ(platform::media::ExportMovie((fFolder / "News.ts").string(), {}, stopped.string(), rewrap,
                                           [](double done) { return done < 0.5; }),
              kErrUserCanceled);
    EXPECT_FALSE(fs::exists(stopped));
    // Converted, a stretch of it starts at 0 although the recording's clock did not.
    platform::media::MovieExportSettings stretch;
    // From 45000 / 90000 = 0.5 s to 153000 / 90000 = 1.7 s, which leaves the 1.2 s expected below.
    stretch.startTime90000 = 45000;
    stretch.endTime90000 = 153000;
    const fs::path part = fFolder / "Part.mp4";
    ASSERT_EQ(platform::media::ExportMovie((fFolder / "News.ts").string(), {}, part.string(), stretch, {}),
              kNoErr);
    EXPECT_NEAR(ProbedDuration(part), 1.2, 0.1);
    // The start is read from the video stream, because the right length alone would not show a
    // picture that begins late.
    EXPECT_NEAR(std::stod(ShellOutput(
                    "ffprobe -v error -select_streams v -show_entries stream=start_time -of csv=p=0 " +
                    Quoted(part.string()))),
                0.0, 0.05);

    // Only recordings are rewrapped.
    MakeMovie(fFolder / "Movie.mp4", 2.0);
    VeskoMediaAsset* movie = Add(fFolder / "Movie.mp4", "Movie");
    // An ordinary MP4 is refused with the same error by the export and by the call that only
    // suggests a name.
    EXPECT_EQ(ErrorOf([&] { UVeskoAssetExtract::ExportMPEG4(fList, {1}, Spec(target), false, nullptr); }),
              kErrParam);
    EXPECT_EQ(ErrorOf([&] { UVeskoAssetExtract::MPEG4DefaultName(*movie, false); }), kErrParam);
}

TEST_F(AssetExtractTest, APortablePlayerTakesItsOwnNumberedNames)
{
    MakeMovie(fFolder / "Movie.mp4", 2.0);
    VeskoMediaAsset* movie = Add(fFolder / "Movie.mp4", "Movie");
    const fs::path out = fFolder / "player";
    fs::create_directories(out);
    WriteText(out / "M4V00001.MP4", "already on the player");
    TFSSpec folder = Spec(out / "x");
    // The "x" serves only to build a spec inside the folder; with its name cleared, the spec
    // stands for the folder where free names are looked for.
    folder.SetName(TCFString());
    const VeskoMP4Exporter psp(0, 128000, false, kExportFormatPSP), wide(0, 128000, false, kExportFormatPSPH);
    // Each format numbers its own series and takes the first free number: M4V00001 is on the
    // player, so 00002 follows, while the MAQ series has no file yet and starts at 00001.
    EXPECT_EQ(UVeskoAssetExtract::ExtractedAssetName(*movie, psp, folder), "M4V00002.MP4");
    EXPECT_EQ(UVeskoAssetExtract::ExtractedAssetName(*movie, wide, folder), "MAQ00001.MP4");
    // Without a player format the asset keeps its own name and the numbers play no part.
    const VeskoMP4Exporter plain;
    EXPECT_EQ(UVeskoAssetExtract::ExtractedAssetName(*movie, plain, folder), "Movie.mp4");
}

}  // namespace
