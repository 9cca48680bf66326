/*
 * Generates short MPEG streams with ffmpeg in a temporary folder, has the factory build an asset
 * from each, and checks what the asset found in the stream, in files beside it and in recorder
 * data. The asset gathers this while it is created, so a test puts every side file and hook in
 * place before it calls AssetOf or CreateMediaAsset. The hooks (the sound question, the recording
 * loader and the reader factory) are shared by the whole process, and each test that installs one
 * takes it out again by passing null. Times are in ticks of 1/90000 second, so 90000 is one second
 * into the stream.
 */
#include "videodisc/VeskoMediaAssetMPEG.h"

#include "AssetFixtures.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/probe/CMediaBrowserFileInfo.h"
#include "media/convert/probe/CMediaReader.h"
#include "media/convert/probe/KavriMetaInfo.h"
#include "support/ConvertedItemsFolder.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "videodisc/UVeskoMediaAsset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace AssetFixtures;

namespace {

// Grainy footage as a camcorder gives it, in the stream form of a disc kind (ffmpeg's targets).
void MakeDiscStream(const std::filesystem::path& file, const std::string& target, const std::string& size,
                    const std::string& rate, const std::string& extra = "")
{
    // ffmpeg lets a later option override an earlier one, so extra stands after -target: "-s
    // 720x576" replaces the picture size the target has just set, while the rest of the target's
    // settings stay.
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=" + rate +
                ",noise=alls=22:allf=t -f lavfi -i sine=frequency=440:sample_rate=44100 -t 2 -target " +
                target + " " + extra + " " + Quoted(file.string()));
}

// The file info is destroyed when this returns, so the asset handed back has to live without it.
// With false as second argument the factory reports nothing to the window, and a refusal comes out
// as an error.
std::unique_ptr<VeskoMediaAsset> AssetOf(const std::filesystem::path& file)
{
    std::unique_ptr<CFileInfo> info = Probe(file);
    return UVeskoMediaAsset::CreateMediaAsset(*info, false);
}

// Casting to a reference throws std::bad_cast when the asset is of another kind, so a wrong kind
// fails the test instead of yielding a null pointer. The reference is valid only as long as the
// asset is.
VeskoMediaAssetMPEG& AsMPEG(VeskoMediaAsset& asset)
{
    return dynamic_cast<VeskoMediaAssetMPEG&>(asset);
}

class MPEGAssetTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so file names can repeat between tests
    // without meeting.
    TempFolder fFolder;
};

TEST_F(MPEGAssetTest, VideoCDAndSuperVideoCDStreamsPassThroughAndOthersDoNot)
{
    struct Case {
        std::string name;
        std::string target;
        std::string size;
        std::string rate;
        std::string extra;
        // The expected code also settles the expected size: the whole file for a passing code, 0
        // for kPassThruImpossible.
        int32_t code;
    };
    // The wide SVCD case shares its target with the PAL one and differs in picture size, so it
    // shows that the size alone can rule a stream out. The DVD stream is an MPEG asset like the
    // others and still has no passing code.
    const Case cases[] = {
        {"vcd-ntsc.mpg", "ntsc-vcd", "352x240", "30000/1001", "", kPassThruVCDNTSC},
        {"vcd-pal.mpg", "pal-vcd", "352x288", "25", "", kPassThruVCDPAL},
        {"svcd-pal.mpg", "pal-svcd", "480x576", "25", "", kPassThruSVCDPAL},
        {"svcd-ntsc.mpg", "ntsc-svcd", "480x480", "30000/1001", "", kPassThruSVCDNTSC},
        {"svcd-wide.mpg", "pal-svcd", "720x576", "25", "-s 720x576", kPassThruImpossible},
        {"dvd.mpg", "pal-dvd", "720x576", "25", "", kPassThruImpossible},
    };
    for (const Case& c : cases) {
        const std::filesystem::path file = fFolder / c.name;
        MakeDiscStream(file, c.target, c.size, c.rate, c.extra);
        std::unique_ptr<VeskoMediaAsset> asset = AssetOf(file);
        ASSERT_EQ(asset->GetAssetType(), kMediaAssetMPEG) << c.name;
        // Starting from -1 shows that the call writes the size even when the stream cannot pass: a
        // size left untouched would not compare equal to 0.
        int64_t size = -1;
        EXPECT_EQ(asset->GetPassThruFormat(&size), c.code) << c.name;
        // The comparison relies on the order of the codes: those that pass must stay greater than
        // kPassThruImpossible.
        EXPECT_EQ(size, c.code > kPassThruImpossible ? int64_t(std::filesystem::file_size(file)) : 0)
            << c.name;
    }

    // Four whole sectors and no more, a damaged second sector, a length that is no whole number of
    // sectors: none passes.
    const std::vector<uint8_t> track = ReadBytes(fFolder / "vcd-ntsc.mpg");
    // Both spans only look into track, which must outlive them and hold at least four sector
    // payloads. The loop above has to run first, since it writes the file that track is read from.
    const auto head = std::span(track).first(size_t(4 * kVCDSectorPayload));
    const auto last = std::span(track).last(size_t(kVCDSectorPayload));
    EXPECT_EQ(VeskoMediaAssetMPEG::PassThruFormatOfSectors(int64_t(track.size()), head, last),
              kPassThruVCDNTSC);
    // The last sector given here is the fourth one of head, so the arguments agree with each other
    // and the length of just four sectors is the only ground for refusal.
    EXPECT_EQ(VeskoMediaAssetMPEG::PassThruFormatOfSectors(4 * kVCDSectorPayload, head,
                                                           head.last(kVCDSectorPayload)),
              kPassThruImpossible);
    // The fill starts four bytes into the second sector and ends where the third begins. The
    // sector's first four bytes stay intact, so looking at those alone would not reveal the
    // damage.
    std::vector<uint8_t> damaged(head.begin(), head.end());
    std::fill(damaged.begin() + kVCDSectorPayload + 4, damaged.begin() + 2 * kVCDSectorPayload, 0xFF);
    EXPECT_EQ(VeskoMediaAssetMPEG::PassThruFormatOfSectors(int64_t(track.size()), damaged, last),
              kPassThruImpossible);
    // One byte more leaves a remainder after division into sectors, while head and last are still
    // the good ones from the passing call.
    EXPECT_EQ(VeskoMediaAssetMPEG::PassThruFormatOfSectors(int64_t(track.size()) + 1, head, last),
              kPassThruImpossible);
}

// A video-only MPEG-2 stream with an authoring tool's marker text in the user data after its first
// sequence header, as such tools leave it.
void MakeMarkedStream(const std::filesystem::path& file, const std::string& markerText)
{
    // The unmarked stream gets a name of its own, such as "Wedding.m2v.plain.m2v", and is removed
    // once read, so that only the marked stream is left in the folder.
    const std::filesystem::path plain = file.string() + ".plain.m2v";
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=352x240:rate=30000/1001,noise=alls=20:allf=t -t 3 "
        "-c:v mpeg2video -b:v 2M " +
        Quoted(plain.string()));
    std::vector<uint8_t> bytes = ReadBytes(plain);
    std::filesystem::remove(plain);
    // 00 00 01 B8 is the start code of a group of pictures. The first one comes after the sequence
    // header and its extensions, so inserting in front of it puts the user data where a decoder
    // expects it.
    const uint8_t gop[] = {0, 0, 1, 0xB8};
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(gop), std::end(gop));
    // A failed ASSERT leaves only this function, which must return void for it to compile. The
    // calling test runs on, without the marked file having been written.
    ASSERT_NE(at, bytes.end());
    // 00 00 01 B2 opens user data, which runs until the next start code. The zero byte pushed
    // after the text separates it from the start code that follows.
    std::vector<uint8_t> userData = {0, 0, 1, 0xB2};
    userData.insert(userData.end(), markerText.begin(), markerText.end());
    userData.push_back(0);
    bytes.insert(at, userData.begin(), userData.end());
    WriteBytes(file, bytes);
}

TEST_F(MPEGAssetTest, ScenesComeFromTheMarkerTextOfTheStreamAndSoundFromTheFileBesideIt)
{
    // The count line promises three markers, but the third line is malformed and is skipped
    // without spoiling the two before it. The second number of a marker line is its time: 90000
    // and 180000 are one and two seconds.
    MakeMarkedStream(fFolder / "Wedding.m2v", "DVDSP_MARKER_INFO 1.0\r\n3\r\n1 90000 0 Vows\r\n"
                                              "2 180000 0 Rings\r\nnot a marker\r\n");
    // The sound shares the stream's base name and must exist before the asset is made, because the
    // search for it is part of the creation.
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i anoisesrc=color=pink:amplitude=0.2:sample_rate=48000 -ac 2 -t 3 "
        "-c:a ac3 " +
        Quoted((fFolder / "Wedding.ac3").string()));
    std::unique_ptr<VeskoMediaAsset> asset = AssetOf(fFolder / "Wedding.m2v");
    auto& mpeg = AsMPEG(*asset);
    EXPECT_EQ(mpeg.GetSceneIndexTimes(), (std::vector<int64_t>{90000, 180000}));
    ASSERT_NE(asset->GetAudioFileInfo(), nullptr);
    EXPECT_EQ(asset->GetAudioFileInfo()->GetFSSpec().GetName(), TCFString("Wedding.ac3"));

    // Marker texts of another version, and broken ones, add nothing.
    VeskoMediaAssetMPEG other;
    // In turn: a version other than 1.0, a huge count with a time that is no number, a zero byte
    // within the text, and no text. The third needs its length spelled out, as a view made from
    // the bare literal would end at the zero byte after 23 characters; 32 reaches the "A" and
    // leaves out the last line feed.
    other.ImportSceneChangesFromDVDSPMarkerInfo("DVDSP_MARKER_INFO 2.0\n1\n1 90000 0 A\n");
    other.ImportSceneChangesFromDVDSPMarkerInfo("DVDSP_MARKER_INFO 1.0\n99999999\n1 x 0 A\n");
    other.ImportSceneChangesFromDVDSPMarkerInfo(
        std::string_view("DVDSP_MARKER_INFO 1.0\n1\0\n1 5 0 A\n", 32));
    other.ImportSceneChangesFromDVDSPMarkerInfo("");
    EXPECT_TRUE(other.GetSceneIndexTimes().empty());
}

// Plays the user from a script: answers are used up from the front, and what was asked and told is
// recorded for the test to check.
class CountingQuestion : public VeskoMediaAssetMPEG::AudioFileQuestion {
public:
    // Once the script is used up the answer is to go on without sound, which ends the asking; any
    // other default could keep the asset's creation asking forever.
    int16_t AskNoAudio(const TCFString& name) override
    {
        asked.push_back(name);
        return answers.empty() ? kAlertNoAudioContinue : Next();
    }
    TFSSpec ChooseAudioFile() override { return chosen.empty() ? TFSSpec() : Spec(chosen); }
    void TellNoAudioIn(const TCFString& name) override { told.push_back(name); }
    // Needs at least one answer left, since front() of an empty vector is undefined. AskNoAudio
    // checks this before calling.
    int16_t Next()
    {
        const int16_t answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    std::vector<TCFString> asked;
    std::vector<TCFString> told;
    std::vector<int16_t> answers;
    std::filesystem::path chosen;
};

TEST_F(MPEGAssetTest, AStreamWithoutSoundAsksUntilTheUserChoosesSoundOrGoesOn)
{
    MakeMarkedStream(fFolder / "Speech.m2v", "no markers here");
    ShellOutput("ffmpeg -v error -y -f lavfi -i sine=frequency=300:sample_rate=48000 -t 2 " +
                Quoted((fFolder / "Speech.wav").string()));
    MakePicture(fFolder / "cover.png");
    CountingQuestion question;
    // Both answers lead to the picture, which is turned down each time. The third question finds
    // the script empty and goes on: three asked, two told.
    question.answers = {kAlertNoAudioChooseFile, kAlertNoAudioChooseFile};
    question.chosen = fFolder / "cover.png";
    // Only the address of the local object is installed, so it must be taken out before question
    // goes out of scope. It stays in place for the second asset below.
    VeskoMediaAssetMPEG::SetAudioFileQuestion(&question);
    std::unique_ptr<VeskoMediaAsset> first = AssetOf(fFolder / "Speech.m2v");
    // A .wav beside it is no sound file of the stream's: asked; a picture chosen has no sound: told, and
    // asked again, until the user goes on.
    EXPECT_EQ(question.asked.size(), 3u);
    EXPECT_EQ(question.told, std::vector<TCFString>(2, TCFString("cover.png")));
    EXPECT_EQ(first->GetAudioFileInfo(), first->GetFileInfo()) << "no sound file of its own";

    // The script is already empty, so only the record of questions is cleared. This time the
    // chosen file has sound and is accepted, and a single question remains.
    question.asked.clear();
    question.answers = {kAlertNoAudioChooseFile};
    question.chosen = fFolder / "Speech.wav";
    std::unique_ptr<VeskoMediaAsset> second = AssetOf(fFolder / "Speech.m2v");
    // Taken out before the checks, because a failing ASSERT returns from the test at once and
    // would leave the pointer to a dead object installed.
    VeskoMediaAssetMPEG::SetAudioFileQuestion(nullptr);
    EXPECT_EQ(question.asked.size(), 1u);
    ASSERT_NE(second->GetAudioFileInfo(), nullptr);
    EXPECT_EQ(second->GetAudioFileInfo()->GetFSSpec().GetName(), TCFString("Speech.wav"));
}

TEST_F(MPEGAssetTest, ARecordingsTextsBecomeItsDescriptionsAndMetadata)
{
    MakeMPEG(fFolder / "News.mpg", 3);
    KavriMetaInfo::InstallLoader([](const TFSSpec& file, KavriMetaInfo* meta) {
        if (file.GetName() != TCFString("News.mpg"))
            return false;
        // The loader may be called with null, and then it only answers whether it knows the file.
        if (meta) {
            meta->recordingTitle = "Evening News";
            meta->description = "The day's events.";
            meta->stationName = "Channel 7";
            meta->startDateText = "Monday 7 April";
            // The first number of each marker becomes a scene time; the second, half a second
            // later, appears nowhere among the scenes.
            meta->cutMarkers.AddMarker(KavriMarker(90000, 135000));
            meta->cutMarkers.AddMarker(KavriMarker(180000, 225000));
            meta->previewPosition = 1.5;
        }
        return true;
    });
    std::unique_ptr<VeskoMediaAsset> asset = AssetOf(fFolder / "News.mpg");
    // With the loader gone, everything checked from here on rests on what the asset took over
    // while it was created.
    KavriMetaInfo::InstallLoader(nullptr);

    auto& mpeg = AsMPEG(*asset);
    EXPECT_TRUE(asset->IsKavriAsset());
    EXPECT_EQ(mpeg.GetSceneIndexTimes(), (std::vector<int64_t>{90000, 180000}));
    // The preview position is given in seconds: 1.5 times 90000 is 135000 ticks.
    EXPECT_EQ(asset->GetPreviewTime(), 135000);
    // The program title and the show title are one: description 2 is the date, 3 the duration.
    EXPECT_EQ(asset->GetAssetDescription(1), TCFString("Evening News"));
    EXPECT_EQ(asset->GetAssetDescription(2), TCFString("Monday 7 April"));
    EXPECT_EQ(asset->GetAssetDescription(3), TCFString("00:03"));
    EXPECT_EQ(asset->GetStationName(), TCFString("Channel 7"));
    EXPECT_EQ(asset->GetShowTitle(), TCFString("Evening News"));

    // A copy keeps the recording's texts; a project re-opened has the descriptions it saved.
    std::unique_ptr<VeskoMediaAsset> copy = asset->Duplicate();
    EXPECT_TRUE(copy->IsKavriAsset());
    EXPECT_EQ(copy->GetStationName(), TCFString("Channel 7"));
    std::unique_ptr<VeskoMediaAsset> reopened = RoundTrip(*asset);
    EXPECT_EQ(reopened->GetAssetDescription(1), TCFString("Evening News"));
    // No loader knows the file any more when the project is re-opened, so the title above can only
    // have come from the saved descriptions.
    EXPECT_FALSE(reopened->IsKavriAsset());
}

// A recorder's reader over the file's bytes (which outlive it) that knows the programme, as a TiVo
// recording's does.
class ProgrammeReader : public CMemoryMediaReader {
public:
    ProgrammeReader(std::span<const uint8_t> bytes, CMediaReaderContentDescription content)
        : CMemoryMediaReader(bytes), fContent(std::move(content))
    {
    }
    bool GetMediaReaderContentDescription(CMediaReaderContentDescription& content) override
    {
        content = fContent;
        return true;
    }

private:
    CMediaReaderContentDescription fContent;
};

TEST_F(MPEGAssetTest, SideCarAndRecorderTextsNameTheProgramme)
{
    // The media browser's side-car description of a file it exported to the converted-items folder: its
    // titles, thumbnail time and chapters. The same description beside a file elsewhere is not taken.
    const std::filesystem::path converted = fFolder / "Converted Items";
    // The setting names the converted-items folder for as long as this object lives. It is reset
    // only after both assets are made, since the folder is consulted during creation.
    auto settings = std::make_unique<ConvertedItemsFolder>(converted);
    MakeMPEG(converted / "Documentary.mpg", 4);
    // A byte-for-byte copy with the same side-car leaves the folder as the only difference between
    // the two assets.
    std::filesystem::copy_file(converted / "Documentary.mpg", fFolder / "Documentary.mpg");
    CMediaBrowserFileInfo sideCar;
    sideCar.itemID = 12;
    sideCar.title = "Oceans";
    sideCar.title2 = "Part Two";
    sideCar.size = int64_t(std::filesystem::file_size(converted / "Documentary.mpg"));
    sideCar.duration = 4 * 90000;
    sideCar.thumbnailTime = 2 * 90000;
    sideCar.chapters = {0, 90000, 3 * 90000};
    for (const auto& file : {converted / "Documentary.mpg", fFolder / "Documentary.mpg"})
        ASSERT_TRUE(sideCar.SaveToXMLFile(TFSSpec::FromPOSIXPath(file.string())));
    std::unique_ptr<VeskoMediaAsset> documentary = AssetOf(converted / "Documentary.mpg");
    std::unique_ptr<VeskoMediaAsset> copied = AssetOf(fFolder / "Documentary.mpg");
    settings.reset();
    EXPECT_EQ(documentary->GetAssetDescription(1), TCFString("Oceans"));
    EXPECT_EQ(documentary->GetAssetDescription(2), TCFString("Part Two"));
    EXPECT_EQ(documentary->GetPreviewTime(), 2 * 90000);
    // The chapter at 0 is the start of the movie and makes no scene mark, so three chapters give
    // two scenes.
    EXPECT_EQ(AsMPEG(*documentary).GetSceneIndexTimes(), (std::vector<int64_t>{90000, 3 * 90000}));
    EXPECT_NE(copied->GetAssetDescription(1), TCFString("Oceans"));
    EXPECT_TRUE(AsMPEG(*copied).GetSceneIndexTimes().empty());

    // A recorder whose series title repeats the title: the episode takes the episode title and the show
    // title goes.
    MakeMPEG(fFolder / "Series.mpg", 2);
    // Probing comes before the factory is installed, so the file info is made with the ordinary
    // reader and only the asset's creation meets the ProgrammeReader.
    std::unique_ptr<CFileInfo> info = Probe(fFolder / "Series.mpg");
    const std::vector<uint8_t> bytes = ReadBytes(fFolder / "Series.mpg");
    // The lambda holds bytes by reference and the reader only views them, so the factory must be
    // uninstalled before this test's locals go. For other files it returns null.
    CMediaReader::InstallFactory(
        [&](const TFSSpec& file, bool, const std::vector<OffsetSizePair>&) -> std::unique_ptr<CMediaReader> {
            if (file.GetName() != TCFString("Series.mpg"))
                return nullptr;
            // The texts are matched to the fields by position, and all are strings, so reordering
            // the fields would swap them without a compile error.
            return std::make_unique<ProgrammeReader>(
                bytes, CMediaReaderContentDescription{"Garden Hour", "Garden Hour", "Roses",
                                                      "Pruning in spring.", "KGRN", "Saturday"});
        });
    std::unique_ptr<VeskoMediaAsset> series = UVeskoMediaAsset::CreateMediaAsset(*info, false);
    CMediaReader::InstallFactory(nullptr);
    auto& mpeg = AsMPEG(*series);
    EXPECT_EQ(mpeg.GetProgramTitle(), TCFString("Garden Hour"));
    EXPECT_EQ(mpeg.GetEpisodeTitle(), TCFString("Roses"));
    EXPECT_EQ(series->GetAssetDescription(1), TCFString("Garden Hour"));
    // The episode title takes the second description; the News recording above, which had none,
    // showed its date there.
    EXPECT_EQ(series->GetAssetDescription(2), TCFString("Roses"));
    EXPECT_EQ(series->GetStationName(), TCFString("KGRN"));
    EXPECT_EQ(series->GetComments(), TCFString("Pruning in spring."));
}

TEST_F(MPEGAssetTest, DivXSettingsAreKeptWithTheProjectAndRemovedByNull)
{
    MakeMPEG(fFolder / "Clip.mpg", 2);
    std::unique_ptr<VeskoMediaAsset> asset = AssetOf(fFolder / "Clip.mpg");
    ChangeCounter project;
    project.DependUpon(asset.get());
    // All five values differ, so two fields exchanged on saving or reading would show in the
    // comparison.
    const DivXSettings settings = {1, 2, 3, 0, 255};
    asset->SetDivXSettings(&settings);
    std::unique_ptr<VeskoMediaAsset> reopened = RoundTrip(*asset);
    ASSERT_NE(reopened->GetDivXSettings(), nullptr);
    EXPECT_EQ(*reopened->GetDivXSettings(), settings);
    asset->SetDivXSettings(nullptr);
    // One change for setting and one for removing; saving the asset in between adds none.
    EXPECT_EQ(project.changes, 2);
    // Removed settings leave no key at all in the saved dictionary, which keeps them apart from
    // settings that are merely zero.
    EXPECT_FALSE(SaveThroughBytes(*asset).GetValue(MediaAssetKeys::kDivXSettings));
}

}  // namespace
