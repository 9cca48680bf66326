#include "export/divx/CDivXExporter.h"
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "disc/CTrack.h"
#include "disc/DiscTypes.h"
#include "export/movies/UVeskoExportJob.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "support/CancellingProgress.h"
#include "support/ErrorOf.h"
#include "support/PlantedLinks.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "videodisc/CTrialEncodes.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/disc/CVideoDisc.h"
#include "videodisc/encoder/UVeskoMediaAssetEncoder.h"
#include "videodisc/extract/UVeskoAssetExtract.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The fields ffprobe prints for one stream, as key=value lines.
std::map<std::string, std::string> StreamFields(const fs::path& file, const char* stream)
{
    const std::string text =
        ShellOutput("ffprobe -v error -select_streams " + std::string(stream) +
                    " -count_packets -show_streams -of default=nw=1 " + Quoted(file.string()));
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (const size_t equal = line.find('='); equal != std::string::npos)
            fields[line.substr(0, equal)] = line.substr(equal + 1);
    return fields;
}

class DivXExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!CDivXExporter::DivXAvailable())
            GTEST_SKIP() << "the codec library lacks the MPEG-4 or MP3 encoder";
    }

    // Footage with grain and a tone (or silent): `seconds` of 720 x 480 at 29.97 frames a second, shown 4:3.
    VeskoMediaAsset& MakeAsset(const fs::path& file, int seconds, bool sound = true)
    {
        ShellOutput("ffmpeg -v error -f lavfi -i testsrc2=size=720x480:rate=30000/1001,noise=alls=20:allf=t "
                    "-f lavfi -i sine=frequency=440:sample_rate=44100 -t " +
                    std::to_string(seconds) + " -c:v mpeg2video -b:v 6M -aspect 4:3 " +
                    (sound ? "-c:a mp2 -ac 2 -b:a 192k" : "-an") + " -y " + Quoted(file.string()));
        fInfo = std::make_unique<CFileInfo>(TFSSpec::FromPOSIXPath(file.string()));
        fAsset = UVeskoMediaAsset::CreateMediaAsset(*fInfo, false);
        if (!fAsset)
            throw std::runtime_error("no asset for the footage");
        return *fAsset;
    }

    TempFolder fFolder;
    std::unique_ptr<CFileInfo> fInfo;
    std::unique_ptr<VeskoMediaAsset> fAsset;
};

TEST_F(DivXExportTest, SourceDefaultsMakeAHomeTheaterFileThatOutsideReadersAccept)
{
    VeskoMediaAsset& asset = MakeAsset(fFolder / "Holiday.mpg", 3);
    const CDivXExporter exporter(asset, nullptr);
    EXPECT_EQ(exporter.GetOutputSettings().profile, 2);
    EXPECT_EQ(exporter.GetOutputSettings().width, 720);
    EXPECT_EQ(exporter.GetOutputSettings().height, 480);
    EXPECT_FLOAT_EQ(exporter.GetOutputSettings().frameRate, 29.97003f);
    EXPECT_EQ(exporter.GetDestInfo().audioFormat, CDivXExporter::kMP3Format);

    const fs::path target = fFolder / "Holiday.avi";
    double last = 0;
    exporter.Export(TFSSpec::FromPOSIXPath(target.string()), [&](double done) {
        last = done;
        return true;
    });
    EXPECT_GT(last, 0.9);

    const auto video = StreamFields(target, "v:0");
    EXPECT_EQ(video.at("codec_name"), "mpeg4");
    EXPECT_EQ(video.at("codec_tag_string"), "DX50");
    EXPECT_EQ(video.at("width"), "720");
    EXPECT_EQ(video.at("height"), "480");
    EXPECT_EQ(video.at("r_frame_rate"), "30000/1001");
    // Three seconds at 29.97: 89 or 90 pictures.
    const int frames = std::stoi(video.at("nb_read_packets"));
    EXPECT_GE(frames, 88);
    EXPECT_LE(frames, 91);
    const auto sound = StreamFields(target, "a:0");
    EXPECT_EQ(sound.at("codec_name"), "mp3");
    EXPECT_EQ(sound.at("sample_rate"), "44100");
    EXPECT_EQ(sound.at("channels"), "2");

    // A second reader names the same streams, and the whole file decodes without complaint.
    const std::string info =
        ShellOutput("mediainfo --Inform='Video;%Format%/%CodecID%' " + Quoted(target.string()));
    EXPECT_NE(info.find("MPEG-4 Visual/DX50"), std::string::npos) << info;
    EXPECT_EQ(ShellOutput("ffmpeg -v error -i " + Quoted(target.string()) + " -f null -"), "");
    // Nothing but the file is left beside it.
    EXPECT_EQ(SortedNames(fFolder.Path()), (std::vector<std::string>{"Holiday.avi", "Holiday.mpg"}));
}

TEST_F(DivXExportTest, TheHandheldProfileIsSmallSlowAndQuiet)
{
    VeskoMediaAsset& asset = MakeAsset(fFolder / "Walk.mpg", 2);
    const DivXSettings settings = CDivXExporter::CreateDefaultSettingsForProfile(&asset, 0);
    const CDivXExporter exporter(asset, &settings);
    const fs::path target = fFolder / "Walk.avi";
    exporter.Export(TFSSpec::FromPOSIXPath(target.string()), {});

    const auto video = StreamFields(target, "v:0");
    EXPECT_EQ(video.at("width"), "160");
    EXPECT_EQ(video.at("height"), "120");
    EXPECT_EQ(video.at("r_frame_rate"), "15/1");
    const auto sound = StreamFields(target, "a:0");
    EXPECT_EQ(sound.at("bit_rate"), "64000");
    EXPECT_EQ(ErrorOf([&] { CDivXExporter::CreateDefaultSettingsForProfile(&asset, 5); }), kErrParam);
    EXPECT_EQ(ErrorOf([] { CDivXExporter::CreateDefaultSettingsForProfile(nullptr, 0); }), kErrNilPointer);
}

TEST_F(DivXExportTest, AMovieWithoutSoundGivesAFileWithoutSound)
{
    VeskoMediaAsset& asset = MakeAsset(fFolder / "Silent.mpg", 1, false);
    const CDivXExporter exporter(asset, nullptr);
    EXPECT_FALSE(exporter.IsUsingAudio());
    EXPECT_EQ(exporter.GetDestInfo().audioFormat, 0u);
    const fs::path target = fFolder / "Silent.avi";
    exporter.Export(TFSSpec::FromPOSIXPath(target.string()), {});
    EXPECT_EQ(ShellOutput("ffprobe -v error -show_entries stream=codec_type,codec_tag_string -of csv=p=0 " +
                          Quoted(target.string())),
              "video,DX50\n");
}

// A refused or cancelled export leaves the item's movie, an older target and the folder as they were.
TEST_F(DivXExportTest, RefusedAndCancelledExportsLoseNothing)
{
    const fs::path movie = fFolder / "Party.mpg";
    VeskoMediaAsset& asset = MakeAsset(movie, 2);
    const CDivXExporter exporter(asset, nullptr);
    const std::vector<uint8_t> original = ReadBytes(movie);

    // The movie itself, also by another name for it.
    EXPECT_EQ(ErrorOf([&] { exporter.Export(TFSSpec::FromPOSIXPath(movie.string()), {}); }), kErrParam);
    fs::create_hard_link(movie, fFolder / "Party link.avi");
    EXPECT_EQ(
        ErrorOf([&] { exporter.Export(TFSSpec::FromPOSIXPath((fFolder / "Party link.avi").string()), {}); }),
        kErrParam);
    EXPECT_EQ(ReadBytes(movie), original);

    // A path one byte too long is refused whole; no file of a shortened name appears.
    std::string deep = fFolder.Path().string();
    while (deep.size() < CDivXExporter::kLongestPath - 150)
        deep += "/" + std::string(100, 'd');
    fs::create_directories(deep);
    const std::string name = std::string(CDivXExporter::kLongestPath - deep.size() - 1 - 4, 'n') + ".avi";
    const fs::path tooLong = fs::path(deep) / ("x" + name);
    ASSERT_EQ(tooLong.string().size(), CDivXExporter::kLongestPath + 1);
    EXPECT_EQ(ErrorOf([&] { exporter.Export(TFSSpec::FromPOSIXPath(tooLong.string()), {}); }), kErrBadName);
    EXPECT_TRUE(fs::is_empty(deep));

    // A cancel halfway keeps the old target.
    const fs::path target = fFolder / "Party.avi";
    WriteText(target, "an older export\n");
    int calls = 0;
    EXPECT_EQ(ErrorOf([&] {
                  exporter.Export(TFSSpec::FromPOSIXPath(target.string()), [&](double done) {
                      ++calls;
                      return done < 0.5;
                  });
              }),
              kErrUserCanceled);
    EXPECT_GT(calls, 1);
    EXPECT_EQ(ReadText(target), "an older export\n");
    // Nothing aside is left: the files aside are the hidden ones.
    for (const std::string& left : SortedNames(fFolder.Path()))
        EXPECT_NE(left.front(), '.') << left;

    // The exact limit is taken.
    const fs::path longest = fs::path(deep) / name;
    ASSERT_EQ(longest.string().size(), CDivXExporter::kLongestPath);
    exporter.Export(TFSSpec::FromPOSIXPath(longest.string()), {});
    EXPECT_EQ(StreamFields(longest, "v:0").at("codec_tag_string"), "DX50");
}

// The movie is written aside under a name nobody could plant: links at the numbered names this process
// once wrote through, and at the other names writers have used beside the target, are never followed,
// whether the export is cancelled or finished, and ffprobe reads the finished file.
TEST_F(DivXExportTest, LinksPlantedBesideTheTargetAreNeverWrittenThrough)
{
    const fs::path movie = fFolder / "Party.mpg";
    VeskoMediaAsset& asset = MakeAsset(movie, 2);
    const CDivXExporter exporter(asset, nullptr);
    const fs::path out = fFolder / "out";
    fs::create_directories(out);
    std::vector<std::string> names = PlantedLinks::UsualAsideNames("Party.avi");
    for (int n = 0; n < 32; ++n)
        names.push_back(".divx-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".part");
    const PlantedLinks planted(out, names);
    EXPECT_EQ(ErrorOf([&] {
                  exporter.Export(TFSSpec::FromPOSIXPath((out / "Party.avi").string()),
                                  [](double done) { return done < 0.5; });
              }),
              kErrUserCanceled);
    EXPECT_TRUE(planted.Untouched());
    EXPECT_EQ(SortedNames(out).size(), names.size());
    exporter.Export(TFSSpec::FromPOSIXPath((out / "Party.avi").string()), {});
    EXPECT_TRUE(planted.Untouched());
    EXPECT_EQ(SortedNames(out).size(), names.size() + 1);
    EXPECT_EQ(StreamFields(out / "Party.avi", "v:0").at("codec_tag_string"), "DX50");
}

TEST_F(DivXExportTest, ThroughTheJobARefusedOrCancelledExportLosesNothingAndAFinishedOneIsWhole)
{
    StartThreadLayer();
    UVeskoExportJob::InstallExporters();
    const fs::path movie = fFolder / "Picnic.mpg";
    VeskoMediaAsset& asset = MakeAsset(movie, 8);
    const std::vector<uint8_t> original = ReadBytes(movie);
    const auto run = [&](const fs::path& target, CProgressIndicator* progress) {
        UVeskoExportJob::Run(asset, CVeskoExporter::CreateExporter(&asset, CDivXExporter::kFormat, nullptr),
                             TFSSpec::FromPOSIXPath(target.string()), progress);
    };

    // The item's own movie, by its name or by another one.
    EXPECT_EQ(ErrorOf([&] { run(movie, nullptr); }), kErrParam);
    fs::create_hard_link(movie, fFolder / "Picnic link.divx");
    EXPECT_EQ(ErrorOf([&] { run(fFolder / "Picnic link.divx", nullptr); }), kErrParam);
    EXPECT_EQ(ReadBytes(movie), original);
    fs::remove(fFolder / "Picnic link.divx");

    // Stopped early and while pictures are being encoded, the older file stays and nothing is added.
    const fs::path target = fFolder / "Picnic.divx";
    WriteText(target, "an older export\n");
    for (const int reports : {1, 3}) {
        CancelAt cancel(reports);
        EXPECT_EQ(ErrorOf([&] { run(target, &cancel); }), kErrUserCanceled) << reports;
        EXPECT_EQ(ReadText(target), "an older export\n");
        EXPECT_EQ(SortedNames(fFolder.Path()), (std::vector<std::string>{"Picnic.divx", "Picnic.mpg"}));
    }

    run(target, nullptr);
    EXPECT_EQ(ReadBytes(movie), original);
    const auto video = StreamFields(target, "v:0");
    EXPECT_EQ(video.at("codec_name"), "mpeg4");
    EXPECT_EQ(video.at("codec_tag_string"), "DX50");
    EXPECT_EQ(video.at("width"), "720");
    EXPECT_EQ(video.at("height"), "480");
    // Every picture of the eight seconds is there.
    EXPECT_NEAR(std::stoi(video.at("nb_read_packets")), 240, 2);
    const auto sound = StreamFields(target, "a:0");
    EXPECT_EQ(sound.at("codec_name"), "mp3");
    EXPECT_EQ(sound.at("sample_rate"), "44100");
    EXPECT_EQ(ShellOutput("mediainfo --Inform='General;%Format%' " + Quoted(target.string())), "AVI\n");
    EXPECT_EQ(SortedNames(fFolder.Path()), (std::vector<std::string>{"Picnic.divx", "Picnic.mpg"}));
}

TEST_F(DivXExportTest, StoredSettingsComeBackAndDamagedOnesFallBackToTheSource)
{
    VeskoMediaAsset& asset = MakeAsset(fFolder / "Clip.mpg", 1);
    const DivXSettings portable = CDivXExporter::CreateDefaultSettingsForProfile(&asset, 1);
    const CDivXExporter kept(asset, &portable);
    EXPECT_EQ(kept.GetOutputSettings().profile, 1);
    EXPECT_EQ(kept.CopySettings(), portable);
    EXPECT_EQ(kept.GetCacheExtension().UTF8().size(), 8u + 5u);

    // One byte short of the record: ignored, the source's defaults stand.
    DivXSettings damaged = portable;
    damaged[3] = uint8_t(damaged[3] - 1);
    damaged.erase(damaged.begin() + 20 + 199);
    const CDivXExporter fallback(asset, &damaged);
    EXPECT_EQ(fallback.GetOutputSettings().profile, 2);
    EXPECT_EQ(fallback.GetOutputSettings().fromSource, 1);
    EXPECT_NE(fallback.HashSettings(), kept.HashSettings());
}

// A DivX disc's cell tells what the export makes of an item: an arrow and the profile when it is
// encoded, the profile alone for a DivX file that is kept.
TEST_F(DivXExportTest, TheSummaryTellsWhetherTheItemIsEncoded)
{
    PrivateHome home;
    CVeskoPrefs prefs(false);
    gPrefs = &prefs;
    VeskoMediaAsset& source = MakeAsset(fFolder / "Trip.mpg", 2);
    const fs::path divx = fFolder / "Trip.avi";
    CDivXExporter(source, nullptr).Export(TFSSpec::FromPOSIXPath(divx.string()), {});
    CFileInfo info(TFSSpec::FromPOSIXPath(divx.string()));
    const std::unique_ptr<VeskoMediaAsset> asset = UVeskoMediaAsset::CreateMediaAsset(info, false);
    ASSERT_TRUE(asset);
    const std::string arrow = "\u21E2 DivX ";
    const std::string homeTheater = CDivXExporter::GetProfileString(2).UTF8();

    prefs.SetDivXEncoding(3);
    DivXSummaryInfo kept;
    CDivXExporter::GetDivXSummaryInfo(*asset, kept);
    EXPECT_TRUE(kept.sourceIsDivX);
    EXPECT_FALSE(kept.willEncode);
    EXPECT_EQ(kept.size, int64_t(fs::file_size(divx)));
    EXPECT_NE(kept.text.UTF8().find("\nDivX " + homeTheater + ", "), std::string::npos) << kept.text.UTF8();
    EXPECT_EQ(kept.text.UTF8().find(arrow), std::string::npos);

    prefs.SetDivXEncoding(2);
    DivXSummaryInfo encoded;
    CDivXExporter::GetDivXSummaryInfo(*asset, encoded);
    EXPECT_TRUE(encoded.willEncode);
    EXPECT_EQ(encoded.width, 720);
    // Video and sound bit rates over two seconds.
    EXPECT_NEAR(double(encoded.size), (1300000.0 + 160000.0) * 2 / 8, 1460000.0 * 0.1 / 8);
    EXPECT_NE(encoded.text.UTF8().find(arrow + homeTheater), std::string::npos) << encoded.text.UTF8();
    // The disc's estimate of an item it encodes is the exporter's trial of it, once that has ended: the
    // summary's rates alone are a guess the encoder does not keep to over two seconds.
    {
        const CTrialEncodes::StFinalFigures final;
        const int64_t estimated = CDivXExporter::GetEstimatedSize(*asset);
        const fs::path again = fFolder / "Trip again.avi";
        CDivXExporter(*asset, nullptr).Export(TFSSpec::FromPOSIXPath(again.string()), {});
        const double written = double(fs::file_size(again));
        EXPECT_NEAR(double(estimated), written, written * 0.05);
    }
    gPrefs = nullptr;
}

// A DivX disc takes movies: the row of a slideshow or a music folder says it stays off the disc, and
// counts no size. Both rows said "DivX files, converted when the disc is written" and were left out.
TEST_F(DivXExportTest, ItemsADivXDiscDoesNotTakeSaySoInTheirRows)
{
    const fs::path photos = fFolder / "Photos";
    const fs::path songs = fFolder / "Songs";
    fs::create_directories(photos);
    fs::create_directories(songs);
    for (int i = 1; i <= 3; ++i)
        ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480 -frames:v 1 " +
                    Quoted((photos / ("p" + std::to_string(i) + ".jpg")).string()));
    for (int i = 1; i <= 2; ++i)
        ShellOutput("sox -n -r 44100 -c 2 -b 16 " +
                    Quoted((songs / ("s" + std::to_string(i) + ".wav")).string()) + " synth 2 sine 440");
    for (const fs::path& folder : {photos, songs}) {
        CFileInfo info(TFSSpec::FromPOSIXPath(folder.string()));
        const std::unique_ptr<VeskoMediaAsset> asset = UVeskoMediaAsset::CreateMediaAsset(info, false);
        ASSERT_TRUE(asset) << folder;
        DivXSummaryInfo summary;
        CDivXExporter::GetDivXSummaryInfo(*asset, summary);
        EXPECT_EQ(summary.text.UTF8(), "Not put on the disc: a DivX disc holds movies only") << folder;
        EXPECT_EQ(summary.size, 0) << folder;
    }
}

}  // namespace

namespace {

// The DivX disc's own files for as long as this lives: rows, estimate and files are the exporter's.
class StDivXDiscs {
public:
    StDivXDiscs() { CDivXExporter::InstallForDivXDiscs(); }
    ~StDivXDiscs()
    {
        VeskoMediaAsset::SetDivXSummaryProvider(nullptr);
        VeskoMediaAsset::SetDivXSizeProvider(nullptr);
        UVeskoAssetExtract::SetDivXExporterFactory(nullptr);
    }
    StDivXDiscs(const StDivXDiscs&) = delete;
    StDivXDiscs& operator=(const StDivXDiscs&) = delete;
};

// A DivX disc's project in a home of its own, its encoded items in the test's folder.
class DivXDiscTest : public DivXExportTest {
protected:
    void SetUp() override
    {
        DivXExportTest::SetUp();
        gPrefs = &fPrefs;
        fPrefs.SetVideoFormat(kVideoFormatDivX);
        fs::create_directories(fFolder / "items");
        UMediaConvertedItems::SetFolder((fFolder / "items").string(),
                                        UMediaConvertedItems::Items::kRemovedWithTheFolder);
    }
    void TearDown() override { gPrefs = nullptr; }

    PrivateHome fHome;
    CVeskoPrefs fPrefs{false};
    StDivXDiscs fDivX;
};

// A DivX disc holds the files its rows describe: each movie encoded as its row says, tagged DX50 as the
// players look for, of the size the row gives within 5%, and a DivX movie the row keeps copied as it is.
// The disc made its files at the encoder's own rate, half what the rows promised, tagged as the
// library's own MPEG-4.
TEST_F(DivXDiscTest, ADivXDiscHoldsTheFilesItsRowsDescribe)
{
    // Grainy H.264 with AAC sound, as a phone and a camera leave it.
    const auto movie = [&](const char* name, const char* picture, int seconds) {
        const fs::path file = fFolder / name;
        ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=" + std::string(picture) +
                    ",noise=alls=16:allf=t -f lavfi -i sine=frequency=330:sample_rate=44100 -t " +
                    std::to_string(seconds) +
                    " -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p -c:a aac " +
                    Quoted(file.string()));
        return file;
    };
    const fs::path phone = movie("Phone.mp4", "size=640x360:rate=25", 8);
    const fs::path camera = movie("Camera.mp4", "size=1280x720:rate=30000/1001", 6);
    const fs::path kept = fFolder / "Kept.avi";
    CDivXExporter(MakeAsset(fFolder / "Trip.mpg", 3), nullptr)
        .Export(TFSSpec::FromPOSIXPath(kept.string()), {});
    VeskoMediaAssetList list;
    std::vector<std::unique_ptr<CFileInfo>> infos;
    for (const fs::path& movie : {phone, camera, kept}) {
        infos.push_back(std::make_unique<CFileInfo>(TFSSpec::FromPOSIXPath(movie.string())));
        list.InsertAsset(UVeskoMediaAsset::CreateMediaAsset(*infos.back(), false).release(), 0x7FFF);
    }
    std::vector<int64_t> rows;
    for (int32_t i = 1; i <= list.GetNumItems(); ++i)
        rows.push_back(CDivXExporter::GetEstimatedSize(*list.GetNthAsset(i)));
    const std::vector<TFSSpec> files = UVeskoAssetExtract::ExtractDivX(list, nullptr);
    ASSERT_EQ(files.size(), 3u);
    for (size_t k = 0; k < files.size(); ++k) {
        const fs::path file = files[k].GetPOSIXPath();
        SCOPED_TRACE(file.filename().string());
        const std::map<std::string, std::string> video = StreamFields(file, "v:0");
        EXPECT_EQ(video.at("codec_name"), "mpeg4");
        EXPECT_EQ(video.at("codec_tag_string"), "DX50");
        const auto size = double(fs::file_size(file));
        EXPECT_NEAR(double(rows[k]), size, 0.05 * size) << "the row says " << rows[k] << " bytes";
    }
    EXPECT_EQ(ReadBytes(files[2].GetPOSIXPath()), ReadBytes(kept));
}

// A DivX disc's estimate is the image its write makes, within 5%, for a project of one and of six of the
// short grainy movies with a scene cut a phone leaves: it counted twice the volume the image builder lays
// out, a third over for one movie, and the rate times the length where the encoder spends otherwise.
TEST_F(DivXDiscTest, ADivXDiscOfShortMoviesIsEstimatedAsItsImageComesOut)
{
    struct Project {
        const char* name;
        int movies;
    };
    constexpr Project kProjects[] = {{"one movie", 1}, {"six movies", 6}};
    // A second of a sky panned over, cut halfway to a detailed scene, with grain.
    const auto clip = [&](int n) {
        const fs::path file = fFolder / ("Clip " + std::to_string(n) + ".mp4");
        const std::string seed = std::to_string(n * 37 % 1000);
        ShellOutput(
            "ffmpeg -v error -y -f lavfi -i gradients=size=1600x900:rate=30000/1001:speed=0.05:seed=" + seed +
            " -f lavfi -i mandelbrot=size=640x360:rate=30000/1001:start_scale=0." +
            std::to_string(n % 9 + 1) + " -f lavfi -i sine=frequency=" + std::to_string(300 + n * 37) +
            ":sample_rate=48000 -filter_complex \"[0]crop=1280:720:'n*4':'n*2',trim=duration=0.5[a];"
            "[1]scale=1280:720,trim=duration=0.5[b];[a][b]concat=n=2:v=1:a=0,noise=alls=12:allf=t,format="
            "yuv420p[v]\" -map [v] -map 2:a -t 1 -c:v libx264 -preset veryfast -crf 22 -c:a aac -b:a 160k " +
            Quoted(file.string()));
        return file;
    };
    int made = 0;
    for (const Project& project : kProjects) {
        SCOPED_TRACE(project.name);
        CVideoDisc disc(kDiscTypeVideo);
        for (int i = 0; i < project.movies; ++i) {
            CFileInfo info(TFSSpec::FromPOSIXPath(clip(++made).string()));
            disc.InsertAsset(UVeskoMediaAsset::CreateMediaAsset(info, false).release(), 0x7FFF);
        }
        const auto estimate = double(disc.GetFinalEstimate());
        disc.EncodeAndBuild(nullptr);
        const auto written = double(disc.NthTrack(1)->GetTrackData()->GetNumSectors());
        disc.DoneWriting();
        EXPECT_NEAR(estimate, written, 0.05 * written);
    }
}

}  // namespace
