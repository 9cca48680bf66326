// Disc tracks exported to sound files, judged by sox, flac, metaflac and ogginfo. The track comes from
// an audio CD in the simulated drive, made by sox: pink noise on one side and a swept tone on the other.
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/TFSSpec.h"
#include "disc/CDataAudioDiscSegment.h"
#include "disc/CDataSound.h"
#include "disc/COtherDiscs.h"
#include "disc/CTrack.h"
#include "export/tracks/CAIFFTrackExporter.h"
#include "export/tracks/CFLACTrackExporter.h"
#include "export/tracks/COggVorbisTrackExporter.h"
#include "export/tracks/CQTTrackExporter.h"
#include "export/tracks/CTrackExporter.h"
#include "platform/Errors.h"
#include "support/AudioCD.h"
#include "support/CancellingProgress.h"
#include "support/ErrorOf.h"
#include "support/LogFile.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using namespace trackformats;

constexpr int kTrackSeconds = 10;
constexpr int kSectorsPerSecond = 75;

class TrackExport : public ::testing::Test {
protected:
    explicit TrackExport(int seconds = kTrackSeconds)
        : cd({"synth " + std::to_string(seconds) + " pinknoise sine 220-880 gain -3"})
    {
    }
    void SetUp() override
    {
        StartThreadLayer();
        ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        prefs = std::make_unique<CVeskoPrefs>(true);
        gPrefs = prefs.get();
        auto* track = new CCDDATrack(new CDataAudioDiscSegment(cd.DiscID(), 1));
        disc.AddTrack(track, 1);
        disc.SetCDTextInfo(0, 0, TCFString("Night Drive"));
        disc.SetCDTextInfo(1, 0, TCFString("Harbour Lights"));
        disc.SetCDTextInfo(1, 1, TCFString("The Quiet Ones"));
    }
    void TearDown() override { gPrefs = nullptr; }

    CTrack* Track() { return disc.NthTrack(1); }
    // The track as the CD holds it: little-endian samples.
    std::vector<uint8_t> TrackSamples() const
    {
        const std::vector<uint8_t> medium = ReadBytes(cd.Medium());
        return {medium.begin() + ptrdiff_t(cd.Start(1)) * 2352, medium.begin() + ptrdiff_t(cd.End(1)) * 2352};
    }
    fs::path Export(TrackExportFormat format, const std::string& name,
                    const std::function<void(CTrackExporter&)>& configure = {})
    {
        const fs::path file = out / name;
        std::unique_ptr<CTrackExporter> exporter =
            CTrackExporter::CreateExporter(format, TFSSpec::FromPOSIXPath(file.string()));
        if (configure)
            configure(*exporter);
        CProgressIndicator progress;
        exporter->ExtractTrack(&disc, Track(), &progress);
        return file;
    }
    static std::string Soxi(const fs::path& file, const char* option)
    {
        std::string text = ShellOutput(std::string("soxi ") + option + " " + Quoted(file.string()));
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }
    // The sound of a file as 16-bit little-endian samples, decoded by sox.
    std::vector<uint8_t> Decoded(const fs::path& file) const
    {
        const fs::path raw = out / "decoded.raw";
        // Undithered, so that wider samples come back as they went in.
        ShellOutput("sox -D " + Quoted(file.string()) + " -t raw -e signed -b 16 -L " + Quoted(raw.string()));
        return ReadBytes(raw);
    }

    AudioCD cd;
    TempFolder config;
    TempFolder out;
    std::unique_ptr<CVeskoPrefs> prefs;
    CAudioDisc disc;
};

TEST_F(TrackExport, AWaveFileHoldsTheTracksSamplesAsTheyAre)
{
    ASSERT_EQ(cd.Size(1), kTrackSeconds * kSectorsPerSecond);
    const fs::path file = Export(kWAVE, "Harbour Lights.wav");
    EXPECT_EQ(Soxi(file, "-r"), "44100");
    EXPECT_EQ(Soxi(file, "-c"), "2");
    EXPECT_EQ(Soxi(file, "-b"), "16");
    const std::vector<uint8_t> bytes = ReadBytes(file);
    ASSERT_EQ(bytes.size(), 44 + TrackSamples().size());
    const fs::path data = out / "data.raw";
    WriteBytes(data, std::span(bytes).subspan(44));
    const fs::path samples = out / "samples.raw";
    WriteBytes(samples, TrackSamples());
    EXPECT_EQ(Shell("cmp " + Quoted(data.string()) + " " + Quoted(samples.string())).status, 0);
}

TEST_F(TrackExport, AnAIFFCFileDecodesToTheTracksSamples)
{
    const fs::path file = Export(kAIFFPreset, "Harbour Lights.aif");
    const std::vector<uint8_t> bytes = ReadBytes(file);
    ASSERT_GT(bytes.size(), 100u);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "AIFC");
    EXPECT_EQ(std::string(bytes.begin() + 38, bytes.begin() + 42), "twos");
    EXPECT_EQ(Soxi(file, "-r"), "44100");
    EXPECT_EQ(Decoded(file), TrackSamples());
}

TEST_F(TrackExport, AFLACFileIsLosslessAndCarriesTheCDText)
{
    const fs::path file = Export(kFLAC, "Harbour Lights.flac");
    EXPECT_EQ(Shell("flac -s -t " + Quoted(file.string())).status, 0);
    const std::string blocks = ShellOutput("metaflac --list " + Quoted(file.string()));
    EXPECT_NE(blocks.find("TITLE=Harbour Lights"), std::string::npos) << blocks;
    EXPECT_NE(blocks.find("ARTIST=The Quiet Ones"), std::string::npos);
    EXPECT_NE(blocks.find("ALBUM=Night Drive"), std::string::npos);
    EXPECT_NE(blocks.find("type: 1 (PADDING)"), std::string::npos);
    EXPECT_EQ(Decoded(file), TrackSamples());
}

TEST_F(TrackExport, AnOggFileIsCleanAndAsLongAsTheTrack)
{
    const fs::path file = Export(kOggVorbis, "Harbour Lights.ogg");
    const ShellResult checked = Shell("ogginfo " + Quoted(file.string()));
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_EQ(checked.output.find("WARNING"), std::string::npos) << checked.output;
    EXPECT_NE(checked.output.find("TITLE=Harbour Lights"), std::string::npos);
    EXPECT_NEAR(std::stod(Soxi(file, "-D")), double(kTrackSeconds), 0.05);
}

// The rate and channel count of the settings reach every format.
TEST_F(TrackExport, AHalfRateMonoSettingGivesHalfRateMonoFiles)
{
    struct Case {
        TrackExportFormat format;
        const char* name;
    };
    for (const Case& c : {Case{kWAVE, "mono.wav"}, Case{kAIFF, "mono.aif"}, Case{kFLAC, "mono.flac"},
                          Case{kOggVorbis, "mono.ogg"}}) {
        SCOPED_TRACE(c.name);
        const fs::path file = Export(c.format, c.name, [](CTrackExporter& exporter) {
            if (auto* pcm = dynamic_cast<CAIFFTrackExporter*>(&exporter)) {
                pcm->SetSettings({22050, 1, 16, false});
            } else if (auto* flac = dynamic_cast<CFLACTrackExporter*>(&exporter)) {
                flac->GetSettings().sampleRate = 22050;
                flac->GetSettings().channels = 1;
                flac->AdoptSettings();
            } else if (auto* ogg = dynamic_cast<COggVorbisTrackExporter*>(&exporter)) {
                ogg->GetSettings().sampleRate = 22050;
                ogg->GetSettings().channels = 1;
                ogg->AdoptSettings();
            }
        });
        EXPECT_EQ(Soxi(file, "-r"), "22050");
        EXPECT_EQ(Soxi(file, "-c"), "1");
        EXPECT_NEAR(std::stod(Soxi(file, "-D")), double(kTrackSeconds), 0.05);
    }
}

// Other sample widths go through the converter: 8-bit WAVE is unsigned, 24-bit AIFF keeps the sound.
TEST_F(TrackExport, OtherSampleWidthsAreConvertedFaithfully)
{
    const fs::path wave = Export(kWAVE, "eight.wav", [](CTrackExporter& exporter) {
        dynamic_cast<CAIFFTrackExporter&>(exporter).SetSettings({0, 0, 8, false});
    });
    EXPECT_EQ(Soxi(wave, "-b"), "8");
    EXPECT_EQ(Soxi(wave, "-e"), "Unsigned Integer PCM");
    const fs::path aiff = Export(kAIFF, "wide.aif", [](CTrackExporter& exporter) {
        dynamic_cast<CAIFFTrackExporter&>(exporter).SetSettings({0, 0, 24, false});
    });
    // sox reads no 24-bit AIFF-C; ffmpeg does.
    EXPECT_EQ(
        ShellOutput("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + Quoted(aiff.string())),
        "pcm_s24be\n");
    // Widening is exact: back at 16 bits the samples are the track's.
    const fs::path back = out / "back.raw";
    ShellOutput("ffmpeg -v error -i " + Quoted(aiff.string()) + " -f s16le " + Quoted(back.string()));
    EXPECT_EQ(ReadBytes(back), TrackSamples());
    const fs::path floats = Export(kWAVE, "float.wav", [](CTrackExporter& exporter) {
        dynamic_cast<CAIFFTrackExporter&>(exporter).SetSettings({0, 0, 32, true});
    });
    // sox notes that the plain header of float samples has no extension, and reads them.
    EXPECT_NE(Soxi(floats, "-e").find("Floating Point PCM"), std::string::npos);
    EXPECT_EQ(Decoded(floats), TrackSamples());
}

TEST_F(TrackExport, ATakenNameGetsANumberBeforeItsExtension)
{
    WriteText(out / "Harbour Lights.wav", "taken");
    auto exporter = CTrackExporter::CreateExporter(kWAVE, TFSSpec::FromPOSIXPath((out / "x.wav").string()));
    exporter->MakeUniqueTargetFSSpec(TCFString("Harbour Lights"));
    EXPECT_EQ(exporter->GetTarget().GetName().UTF8(), "Harbour Lights[1].wav");
    WriteText(out / "Harbour Lights[1].wav", "taken too");
    exporter->MakeUniqueTargetFSSpec(TCFString("Harbour Lights"));
    EXPECT_EQ(exporter->GetTarget().GetName().UTF8(), "Harbour Lights[2].wav");
    // A title with a slash stays one name inside the folder.
    exporter->MakeUniqueTargetFSSpec(TCFString("../AC/DC"));
    EXPECT_EQ(fs::path(exporter->GetTarget().GetPOSIXPath()).parent_path(), out.Path());
    EXPECT_EQ(exporter->GetTarget().GetName().UTF8().find('/'), std::string::npos);
}

// A track long enough that a cancel meets the export while it runs.
class LongTrackExport : public TrackExport {
protected:
    LongTrackExport() : TrackExport(180) {}
};

// A cancel leaves the folder as it was: the old file of the target's name untouched and nothing new
// beside it.
TEST_F(LongTrackExport, ACancelledExportLeavesTheOldFileAndNothingElse)
{
    const fs::path target = out / "Harbour Lights.flac";
    WriteText(target, "the old file");
    const std::vector<std::string> before = SortedNames(out.Path());
    for (const TrackExportFormat format : {kWAVE, kAIFF, kFLAC, kOggVorbis}) {
        SCOPED_TRACE(format);
        auto exporter = CTrackExporter::CreateExporter(format, TFSSpec::FromPOSIXPath(target.string()));
        CancellingProgress progress(2 * kSectorsPerSecond);
        try {
            exporter->ExtractTrack(&disc, Track(), &progress);
            ADD_FAILURE() << "the export went on after the cancel";
        } catch (const LException& error) {
            EXPECT_EQ(error.GetErrorCode(), kErrUserCanceled);
        }
        EXPECT_EQ(ReadText(target), "the old file");
        EXPECT_EQ(SortedNames(out.Path()), before);
    }
}

// A Stop the user confirms as the last sectors are counted, while the file is being finished, comes
// after the export's last look at the progress on its own thread: it still keeps the old file.
TEST_F(TrackExport, AStopConfirmedWithTheLastSectorsKeepsTheOldFile)
{
    const fs::path target = out / "Harbour Lights.wav";
    WriteText(target, "the old file");
    const std::vector<std::string> before = SortedNames(out.Path());
    const int64_t sectors = cd.End(1) - cd.Start(1);
    for (const TrackExportFormat format : {kWAVE, kFLAC}) {
        SCOPED_TRACE(format);
        auto exporter = CTrackExporter::CreateExporter(format, TFSSpec::FromPOSIXPath(target.string()));
        CancellingProgress progress(sectors);
        EXPECT_EQ(ErrorOf([&] { exporter->ExtractTrack(&disc, Track(), &progress); }), kErrUserCanceled);
        EXPECT_EQ(progress.fDone, sectors);
        EXPECT_EQ(ReadText(target), "the old file");
        EXPECT_EQ(SortedNames(out.Path()), before);
    }
}

TEST_F(TrackExport, AWriteErrorEndsTheExportWithNoPartialFile)
{
    const fs::path target = out / "Harbour Lights.wav";
    WriteText(target, "the old file");
    const std::vector<std::string> before = SortedNames(out.Path());
    // A file may not grow past 256 KiB: the writes past it fail as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    for (const TrackExportFormat format : {kWAVE, kFLAC, kOggVorbis}) {
        SCOPED_TRACE(format);
        rlimit small = old;
        small.rlim_cur = 256 * 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        auto exporter = CTrackExporter::CreateExporter(format, TFSSpec::FromPOSIXPath(target.string()));
        if (auto* ogg = dynamic_cast<COggVorbisTrackExporter*>(exporter.get())) {
            // High quality, so that the Ogg file outgrows the limit too.
            ogg->GetSettings().QualityLevel = 1.0f;
        }
        int32_t code = kNoErr;
        try {
            CProgressIndicator progress;
            exporter->ExtractTrack(&disc, Track(), &progress);
        } catch (const LException& error) {
            code = error.GetErrorCode();
        }
        ::setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_NE(code, kNoErr);
        EXPECT_EQ(ReadText(target), "the old file");
        EXPECT_EQ(SortedNames(out.Path()), before);
    }
}

// A sound file cut short after it was added as a track, as a copy that stopped leaves it: the export
// fails on its threads, and the caller gets the place that raised the failure there, not the one that
// raised it again; the log has the export's settings, its phases and the failure with that place.
TEST_F(TrackExport, ASoundFileCutShortFailsWithThePlaceThatRaisedIt)
{
    const fs::path song = out / "song.wav";
    ShellOutput("sox -n -r 44100 -c 2 -b 16 " + Quoted(song.string()) +
                " synth 4 pinknoise sine 330 gain -6");
    auto* data = new CDataSound();
    const TFSSpec spec = TFSSpec::FromPOSIXPath(song.string());
    data->UseFSSpec(&spec, nullptr);
    disc.AddTrack(new CCDDATrack(data), 2);
    const fs::path whole = out / "whole.wav";
    fs::rename(song, whole);
    ASSERT_TRUE(WriteFirstThird(whole.string(), song.string()));
    for (const TrackExportFormat format : {kWAVE, kFLAC}) {
        SCOPED_TRACE(format);
        const LogFile log;
        const fs::path target = out / "export" / "Cut.wav";
        fs::create_directories(target.parent_path());
        auto exporter = CTrackExporter::CreateExporter(format, TFSSpec::FromPOSIXPath(target.string()));
        CProgressIndicator progress;
        const CaughtFailure failure =
            FailureOf([&] { exporter->ExtractTrack(&disc, disc.NthTrack(2), &progress); });
        EXPECT_NE(failure.code, kNoErr);
        EXPECT_TRUE(SortedNames(target.parent_path()).empty());
        EXPECT_NE(failure.place.find(".cpp:"), std::string::npos) << failure.place;
        for (const char* handsOn :
             {"export/tracks/CTrackExporter.cpp", "recording/WorkerThread.cpp", "core/LException.cpp"})
            EXPECT_NE(failure.place.rfind(handsOn, 0), 0u) << failure.place;
        EXPECT_EQ(log.MissingInOrder({"track export settings: format", "source " + song.string(),
                                      "target " + target.string(), "track export: writing",
                                      "track export failed: error " + std::to_string(failure.code),
                                      "raised at " + failure.place}),
                  "")
            << log.Text();
    }
}

TEST_F(TrackExport, ATrackIsNotExportedOntoItsOwnSoundFile)
{
    const fs::path song = out / "song.wav";
    ShellOutput("sox -n -r 44100 -c 2 -b 16 " + Quoted(song.string()) + " synth 2 pinknoise sine 440");
    const std::vector<uint8_t> original = ReadBytes(song);
    auto* data = new CDataSound();
    const TFSSpec spec = TFSSpec::FromPOSIXPath(song.string());
    data->UseFSSpec(&spec, nullptr);
    disc.AddTrack(new CCDDATrack(data), 2);
    auto exporter = CTrackExporter::CreateExporter(kWAVE, spec);
    CProgressIndicator progress;
    EXPECT_THROW(exporter->ExtractTrack(&disc, disc.NthTrack(2), &progress), LException);
    EXPECT_EQ(ReadBytes(song), original);
}

// The MPEG-4 audio kinds, judged by ffprobe and AtomicParsley: the codec at the disc's rate and
// channels, an 'M4A ' file whose movie atom comes before its media data, and the CD-Text as tags;
// Apple Lossless gives back every sample.
TEST_F(TrackExport, AACAndAppleLosslessMakeM4AFilesThatStartAtOnce)
{
    struct Case {
        TrackExportFormat format;
        const char* codec;
    };
    for (const Case& c : {Case{kAAC, "aac"}, Case{kAppleLossless, "alac"}}) {
        SCOPED_TRACE(c.codec);
        const fs::path file = Export(c.format, std::string(c.codec) + ".m4a");
        const std::string stream = ShellOutput(
            "ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels -of "
            "csv=p=0 " +
            Quoted(file.string()));
        EXPECT_EQ(stream, std::string(c.codec) + ",44100,2\n");
        const std::string brands = ShellOutput("AtomicParsley " + Quoted(file.string()) + " --brands");
        EXPECT_NE(brands.find("Major Brand: M4A "), std::string::npos) << brands;
        // The plain M4A form the conversion writes, not only the muxer's.
        EXPECT_NE(brands.find("Compatible Brands: M4A  mp42 isom"), std::string::npos) << brands;
        const std::string tree = ShellOutput("AtomicParsley " + Quoted(file.string()) + " -T");
        ASSERT_NE(tree.find("Atom moov @"), std::string::npos) << tree;
        EXPECT_LT(tree.find("Atom moov @"), tree.find("Atom mdat @")) << tree;
        const std::string tags =
            ShellOutput("ffprobe -v error -show_entries format_tags=title,artist,album -of csv=p=0 " +
                        Quoted(file.string()));
        EXPECT_NE(tags.find("Harbour Lights"), std::string::npos) << tags;
        EXPECT_NE(tags.find("The Quiet Ones"), std::string::npos) << tags;
        EXPECT_NE(tags.find("Night Drive"), std::string::npos) << tags;
        const fs::path raw = out / "decoded.raw";
        ShellOutput("ffmpeg -v error -y -i " + Quoted(file.string()) + " -f s16le " + Quoted(raw.string()));
        const double seconds = double(fs::file_size(raw)) / (44100.0 * 4);
        EXPECT_NEAR(seconds, kTrackSeconds, 0.05);
        if (c.format == kAppleLossless) {
            EXPECT_EQ(ReadBytes(raw), TrackSamples());
        }
    }
}

// The finishing of an AAC export on a file that cannot be made an M4A file: it fails, so the export
// keeps no file under the M4A name, and the file is left as it was.
TEST(TrackExporterM4A, AFileThatCannotBecomeM4AFailsTheExport)
{
    struct Finisher : CAACTrackExporter {
        using CAACTrackExporter::CAACTrackExporter;
        using CAACTrackExporter::FinishOutput;
    };
    TempFolder folder;
    const fs::path movie = folder / "sound.mov";
    ShellOutput("ffmpeg -v error -y -f lavfi -i sine=duration=2 -c:a pcm_s16be " + Quoted(movie.string()));
    const fs::path cut = folder / "cut.m4a";
    ShellOutput("ffmpeg -v error -y -f lavfi -i sine=duration=2 -c:a aac -f ipod " + Quoted(cut.string()));
    fs::resize_file(cut, fs::file_size(cut) - 100);
    for (const fs::path& file : {movie, cut}) {
        SCOPED_TRACE(file.filename().string());
        const std::vector<uint8_t> before = ReadBytes(file);
        Finisher finisher(kAAC, TFSSpec::FromPOSIXPath((folder / "Song.m4a").string()));
        EXPECT_EQ(ErrorOf([&] { finisher.FinishOutput(TFSSpec::FromPOSIXPath(file.string())); }),
                  kErrFileNotFound);
        EXPECT_EQ(ReadBytes(file), before);
    }
}

TEST(TrackExporterFactory, EachCodeMakesItsKindWithItsExtension)
{
    struct Case {
        TrackExportFormat format;
        const char* name;
    };
    const TFSSpec nowhere;
    for (const Case& c : {Case{kAIFF, "Song.aif"}, Case{kAIFFPreset, "Song.aif"}, Case{kWAVE, "Song.wav"},
                          Case{kWAVEPreset, "Song.wav"}, Case{kFLAC, "Song.flac"},
                          Case{kOggVorbis, "Song.ogg"}, Case{kAAC, "Song.m4a"}, Case{kAACPreset, "Song.m4a"},
                          Case{kAACPortable, "Song.mp4"}, Case{kAppleLossless, "Song.m4a"}}) {
        auto exporter = CTrackExporter::CreateExporter(c.format, nowhere);
        EXPECT_EQ(exporter->GetSuffixedName(TCFString("Song")).UTF8(), c.name);
    }
    try {
        CTrackExporter::CreateExporter(uint32_t(platform::FourCharCode("MooV")), nowhere);
        ADD_FAILURE();
    } catch (const LException& error) {
        EXPECT_EQ(error.GetErrorCode(), kErrParam);
    }
}

}  // namespace
