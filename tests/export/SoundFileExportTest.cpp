// A video disc item's sound exported into FLAC, Ogg Vorbis, AIFF-C and WAVE files through the
// conversion job, as the export command runs it. ffmpeg makes the sound file; flac, ogginfo, soxi and
// sox judge the results.
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/TFSSpec.h"
#include "export/tracks/COggVorbisExporter.h"
#include "export/tracks/CSoundFileExporter.h"
#include "media/convert/CMediaConverter.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "support/PlantedLinks.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAsset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using platform::FourCharCode;

constexpr int kSeconds = 6;

uint32_t Code(const char* text)
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]);
}

class SoundFileExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartThreadLayer();
        ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        prefs = std::make_unique<CVeskoPrefs>(true);
        gPrefs = prefs.get();
        CSoundFileExporter::Register();
        // A song-like sound at a rate no disc has, so that a resampling on the way would show.
        ShellOutput(
            "ffmpeg -v error -y -f lavfi -i \"sine=frequency=330:duration=" + std::to_string(kSeconds) +
            ":sample_rate=48000\" -f lavfi -i \"anoisesrc=color=pink:amplitude=0.2:duration=" +
            std::to_string(kSeconds) +
            ":sample_rate=48000\" -filter_complex "
            "\"[0][1]amerge=inputs=2,pan=stereo|c0=c0+0.5*c1|c1=0.4*c0+c1\" "
            "-c:a pcm_s16le " +
            Quoted(song.string()));
        info = std::make_unique<CFileInfo>(TFSSpec::FromPOSIXPath(song.string()));
        asset = UVeskoMediaAsset::CreateMediaAsset(*info, false);
        ASSERT_NE(asset, nullptr);
    }
    void TearDown() override { gPrefs = nullptr; }

    std::unique_ptr<CVeskoExporter> MakeExporter(const char* format)
    {
        return CVeskoExporter::CreateExporter(asset.get(), Code(format), nullptr);
    }
    // Runs the job as the export command does; the code it ended with.
    int32_t Run(std::unique_ptr<CVeskoExporter> exporter, const fs::path& target)
    {
        CMediaConverter job;
        const TFSSpec spec = info->GetFSSpec();
        job.SetAudioTFSSpec(&spec, info.get());
        job.SetupForExport(TFSSpec::FromPOSIXPath(target.string()), asset.get());
        job.SetExporter(exporter.release());
        try {
            job.DoPrepare();
            job.DoExport(TCFString("song"));
        } catch (const LException& error) {
            return error.GetErrorCode();
        }
        return kNoErr;
    }
    // The samples as 16-bit little-endian, decoded by sox.
    std::vector<uint8_t> Decoded(const fs::path& file)
    {
        const fs::path raw = out / "decoded.raw";
        ShellOutput("sox -D " + Quoted(file.string()) + " -t raw -e signed -b 16 -L " + Quoted(raw.string()));
        return ReadBytes(raw);
    }

    TempFolder config;
    TempFolder out;
    fs::path song = out / "song source.wav";
    std::unique_ptr<CVeskoPrefs> prefs;
    std::unique_ptr<CFileInfo> info;
    std::unique_ptr<VeskoMediaAsset> asset;
};

TEST_F(SoundFileExport, LosslessFormatsKeepEverySample)
{
    const std::vector<uint8_t> source = Decoded(song);
    ASSERT_EQ(source.size(), size_t(kSeconds) * 48000 * 4);
    for (const char* format : {"flac", "AIFF", "WAVE"}) {
        SCOPED_TRACE(format);
        const fs::path target = out / (std::string("export.") + format);
        ASSERT_EQ(Run(MakeExporter(format), target), kNoErr);
        EXPECT_EQ(ShellOutput("soxi -r " + Quoted(target.string())), "48000\n");
        EXPECT_EQ(ShellOutput("soxi -c " + Quoted(target.string())), "2\n");
        EXPECT_EQ(Decoded(target), source);
        // The file's own size field counts everything after its first eight bytes.
        const std::vector<uint8_t> bytes = ReadBytes(target);
        if (std::string(format) != "flac") {
            EXPECT_EQ(ShellOutput("soxi -b " + Quoted(target.string())), "16\n");
            ASSERT_GE(bytes.size(), 8u);
            const uint32_t declared =
                std::string(format) == "AIFF"
                    ? uint32_t(bytes[4]) << 24 | uint32_t(bytes[5]) << 16 | uint32_t(bytes[6]) << 8 | bytes[7]
                    : uint32_t(bytes[7]) << 24 | uint32_t(bytes[6]) << 16 | uint32_t(bytes[5]) << 8 |
                          bytes[4];
            EXPECT_EQ(declared, bytes.size() - 8);
        }
    }
    EXPECT_EQ(Shell("flac -t -s " + Quoted((out / "export.flac").string())).status, 0);
}

// Sound in a movie file is read through the movie reader: lossless in, the same samples out.
TEST_F(SoundFileExport, TheSoundOfAMovieFileKeepsEverySampleToo)
{
    const fs::path movie = out / "song.m4a";
    ShellOutput("ffmpeg -v error -y -i " + Quoted(song.string()) + " -c:a alac " + Quoted(movie.string()));
    info = std::make_unique<CFileInfo>(TFSSpec::FromPOSIXPath(movie.string()));
    asset = UVeskoMediaAsset::CreateMediaAsset(*info, false);
    ASSERT_NE(asset, nullptr);
    const std::vector<uint8_t> source = Decoded(song);
    for (const char* format : {"flac", "WAVE"}) {
        SCOPED_TRACE(format);
        const fs::path target = out / (std::string("from-movie.") + format);
        ASSERT_EQ(Run(MakeExporter(format), target), kNoErr);
        EXPECT_TRUE(Decoded(target) == source);
    }
}

// The samples of `file` as ffmpeg decodes them: 16-bit stereo at 48 kHz, interleaved.
std::vector<int16_t> DecodedByFfmpeg(const fs::path& file)
{
    const std::string bytes =
        ShellOutput("ffmpeg -v error -i " + Quoted(file.string()) + " -ac 2 -ar 48000 -f s16le -");
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
    return samples;
}

// The sound of an AAC movie, whose edit list passes over the coder's first frame, starts where ffmpeg
// plays it in every format: no frame of its opening silent, none out of place. A lossless file holds
// ffmpeg's samples; Ogg Vorbis holds as loud a sound in each piece of the opening.
TEST_F(SoundFileExport, AnAACMoviesSoundStartsAsItPlays)
{
    const fs::path movie = out / "film.mp4";
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -i " + Quoted(song.string()) +
                " -t " + std::to_string(kSeconds) + " -c:v libx264 -pix_fmt yuv420p -c:a aac -b:a 192k " +
                Quoted(movie.string()));
    info = std::make_unique<CFileInfo>(TFSSpec::FromPOSIXPath(movie.string()));
    asset = UVeskoMediaAsset::CreateMediaAsset(*info, false);
    ASSERT_NE(asset, nullptr);
    const std::vector<int16_t> reference = DecodedByFfmpeg(movie);
    constexpr size_t kPiece = 2 * 128;  // samples of both channels
    constexpr size_t kOpening = 16 * kPiece;
    ASSERT_GE(reference.size(), kOpening);
    for (const char* format : {"flac", "AIFF", "WAVE", "oggv"}) {
        SCOPED_TRACE(format);
        const fs::path target = out / (std::string("film.") + format);
        ASSERT_EQ(Run(MakeExporter(format), target), kNoErr);
        const std::vector<int16_t> ours = DecodedByFfmpeg(target);
        ASSERT_GE(ours.size(), kOpening);
        const bool lossless = std::string(format) != "oggv";
        for (size_t piece = 0; piece < kOpening; piece += kPiece) {
            SCOPED_TRACE("from frame " + std::to_string(piece / 2));
            double ourEnergy = 0, theirEnergy = 0;
            int worst = 0;
            for (size_t i = piece; i < piece + kPiece; ++i) {
                ourEnergy += double(ours[i]) * ours[i];
                theirEnergy += double(reference[i]) * reference[i];
                worst = std::max(worst, std::abs(int(ours[i]) - int(reference[i])));
            }
            if (lossless)
                EXPECT_LE(worst, 1);
            else
                EXPECT_NEAR(10 * std::log10((ourEnergy + 1) / (theirEnergy + 1)), 0, 1.5);
        }
    }
}

TEST_F(SoundFileExport, AnOggFileIsCleanAndAsLongAsTheSound)
{
    const fs::path target = out / "export.ogg";
    ASSERT_EQ(Run(MakeExporter("oggv"), target), kNoErr);
    const ShellResult checked = Shell("ogginfo " + Quoted(target.string()));
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_EQ(checked.output.find("WARNING"), std::string::npos) << checked.output;
    EXPECT_NE(checked.output.find("ENCODER="), std::string::npos) << checked.output;
    const double seconds = std::stod(ShellOutput("soxi -D " + Quoted(target.string())));
    EXPECT_NEAR(seconds, kSeconds, 0.05);
}

TEST_F(SoundFileExport, TheRateAndChannelsOfTheSettingsAreWritten)
{
    auto exporter = MakeExporter("oggv");
    auto& settings = dynamic_cast<COggVorbisExporter&>(*exporter).GetSettings();
    settings.sampleRate = 22050;
    settings.channels = 1;
    // Through the stored form, as a saved export carries them.
    const VeskoExportSettingsData stored = settings.SaveAsQTContainer();
    const fs::path target = out / "mono.ogg";
    ASSERT_EQ(Run(CVeskoExporter::CreateExporter(asset.get(), Code("oggv"), &stored), target), kNoErr);
    EXPECT_EQ(ShellOutput("soxi -r " + Quoted(target.string())), "22050\n");
    EXPECT_EQ(ShellOutput("soxi -c " + Quoted(target.string())), "1\n");
}

// What the export thread does on a cancel or a failure half way through: the encoder is dropped and
// the file aside removed, so the old file of the target's name stays as it was and no short file is
// left beside it. A finished export replaces it. Links planted at the names a writer might put its
// file aside under, and their side files, are never written through.
TEST_F(SoundFileExport, AnAbandonedExportLeavesTheOldFile)
{
    const fs::path target = out / "export.sound";
    WriteText(target, "the old file");
    const std::vector<uint8_t> samples = Decoded(song);
    std::vector<std::string> names = PlantedLinks::UsualAsideNames("export.sound");
    for (int serial = 0; serial < 8; ++serial)
        names.push_back(".export.sound." + std::to_string(::getpid()) + "-" + std::to_string(serial) +
                        ".part");
    const size_t asideNames = names.size();
    for (size_t i = 0; i < asideNames; ++i)
        names.push_back("._" + names[i]);
    const PlantedLinks planted(out.Path(), names);
    const std::vector<std::string> before = SortedNames(out.Path());
    for (const char* format : {"flac", "oggv", "WAVE", "AIFF"}) {
        SCOPED_TRACE(format);
        auto exporter = MakeExporter(format);
        auto& sound = dynamic_cast<CSoundFileExporter&>(*exporter);
        sound.OpenTargetFile(TFSSpec::FromPOSIXPath(target.string()));
        sound.Initialize();
        sound.PushSourceData(std::span(samples).first(samples.size() / 2));
        sound.AbandonTarget();
        EXPECT_EQ(ReadText(target), "the old file");
        EXPECT_EQ(SortedNames(out.Path()), before);
        EXPECT_TRUE(planted.Untouched());
    }
    auto exporter = MakeExporter("flac");
    auto& sound = dynamic_cast<CSoundFileExporter&>(*exporter);
    sound.OpenTargetFile(TFSSpec::FromPOSIXPath(target.string()));
    sound.Initialize();
    sound.PushSourceData(samples);
    sound.Finalize();
    sound.CommitTarget();
    EXPECT_EQ(Shell("flac -t -s " + Quoted(target.string())).status, 0);
    EXPECT_TRUE(planted.Untouched());
    // Beside it only the side file of its type and creator, which went with it.
    std::vector<std::string> after = before;
    after.push_back("._export.sound");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(SortedNames(out.Path()), after);
    platform::FinderInfo info{};
    ASSERT_EQ(platform::ReadFinderInfo(target.string(), info), kNoErr);
    EXPECT_NE(platform::FinderInfoType(info), 0u);
}

// The export thread refuses it and the job answers the refusal; the sound file stays as it was and
// nothing is written beside it.
TEST_F(SoundFileExport, TheSourceIsNeverTheTarget)
{
    const std::vector<uint8_t> original = ReadBytes(song);
    const std::vector<std::string> before = SortedNames(out.Path());
    EXPECT_EQ(Run(MakeExporter("WAVE"), song), kErrParam);
    EXPECT_EQ(ReadBytes(song), original);
    EXPECT_EQ(SortedNames(out.Path()), before);
}

TEST_F(SoundFileExport, TheExportersAnswerForTheirFormats)
{
    auto flac = MakeExporter("flac");
    VeskoDestInfo dest;
    flac->GetDestInfo(dest);
    EXPECT_EQ(dest.audioFormat, uint32_t(FourCharCode("fLaC")));
    EXPECT_EQ(dest.sampleRate, 48000);
    EXPECT_EQ(dest.audioDataRate, 48000 * 2 * 8);
    EXPECT_FALSE(flac->IsUsingVideo());
    EXPECT_THROW(flac->GetCacheExtension(), LException);
    auto ogg = MakeExporter("oggv");
    ogg->GetDestInfo(dest);
    EXPECT_EQ(dest.audioFormat, uint32_t(FourCharCode("OggV")));
    // Quality 0.7 at 48 kHz stereo is in the region of 200 kbit/s.
    EXPECT_GT(dest.audioDataRate, 120000);
    EXPECT_LT(dest.audioDataRate, 320000);
}

}  // namespace

// A tagged sound exported into any of the formats carries its title, artist and album on, as ffmpeg
// copies them: ffprobe reads the same tags from the export as from the source (AIFF's author chunk as
// the artist, and AIFF has no album).
TEST_F(SoundFileExport, TheSourcesTagsAreCarriedOn)
{
    const fs::path tagged = out / "tagged source.flac";
    ShellOutput("ffmpeg -v error -y -i " + Quoted(song.string()) +
                " -metadata title='Harbour Lïghts' -metadata artist='Quay Band' -metadata album='Tides' " +
                Quoted(tagged.string()));
    info = std::make_unique<CFileInfo>(TFSSpec::FromPOSIXPath(tagged.string()));
    asset = UVeskoMediaAsset::CreateMediaAsset(*info, false);
    ASSERT_NE(asset, nullptr);
    const auto tags = [](const fs::path& file, const char* keys) {
        return ShellOutput(std::string("ffprobe -v error -show_entries format_tags=") + keys +
                           ":stream_tags=" + keys + " -of default=nw=1 " + Quoted(file.string()) +
                           " | tr A-Z a-z | sed 's/^tag:author=/tag:artist=/' | sort");
    };
    const std::string source = tags(tagged, "title,artist,album");
    ASSERT_THAT(source, testing::HasSubstr("artist=quay band"));
    for (const char* format : {"flac", "oggv", "WAVE", "AIFF"}) {
        SCOPED_TRACE(format);
        const fs::path target = out / (std::string("tagged.") + format);
        ASSERT_EQ(Run(MakeExporter(format), target), kNoErr);
        const bool aiff = std::string(format) == "AIFF";
        EXPECT_EQ(tags(target, aiff ? "title,author" : "title,artist,album"),
                  aiff ? tags(tagged, "title,artist") : source);
        // The samples of a lossless file are whole, the texts after them.
        if (std::string(format) != "oggv") {
            EXPECT_EQ(Decoded(target), Decoded(song));
        }
    }
}
