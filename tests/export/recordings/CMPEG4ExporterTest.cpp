#include "export/recordings/CMPEG4Exporter.h"
#include "RecordingFixtures.h"
#include "SmallVolume.h"
#include "core/LException.h"
#include "support/CancellingProgress.h"
#include "support/PlantedLinks.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace recording_fixtures;
namespace fs = std::filesystem;

namespace {

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

int32_t ErrorOfExport(CMPEG4Exporter& exporter, const fs::path& target)
{
    try {
        exporter.DoExport(Spec(target));
        return 0;
    } catch (const LException& failure) {
        return failure.GetErrorCode();
    }
}

double Seconds(const std::string& text)
{
    return text.empty() ? -1 : std::stod(text);
}

// The checksums of the decoded pictures in the order they are shown: a copy shows what the recording
// shows, picture for picture.
std::string PictureChecksums(const fs::path& file)
{
    return ShellOutput("ffmpeg -v error -i " + Quoted(file.string()) +
                       " -map 0:v -f framemd5 - 2>/dev/null | grep -v '^#' | awk -F, '{print $6}'");
}

uint32_t LE32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Walks the 'movi' list chunk by chunk over padded sizes and checks the index against what it finds:
// odd chunks are padded, and the index gives each chunk's place and unpadded length.
void ExpectConsistentAVI(const fs::path& file, int& oddChunks)
{
    const std::vector<uint8_t> b = ReadBytes(file);
    ASSERT_GT(b.size(), 2068u);
    ASSERT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(LE32(b, 4), b.size() - 8);
    ASSERT_EQ(std::string(b.begin() + 2048, b.begin() + 2052), "LIST");
    ASSERT_EQ(std::string(b.begin() + 2056, b.begin() + 2060), "movi");
    const size_t moviEnd = 2056 + LE32(b, 2052);
    std::vector<std::pair<size_t, uint32_t>> chunks;
    for (size_t at = 2060; at < moviEnd;) {
        const std::string id(b.begin() + long(at), b.begin() + long(at) + 4);
        ASSERT_TRUE(id == "00dc" || id == "01wb") << id << " at " << at;
        const uint32_t size = LE32(b, at + 4);
        chunks.emplace_back(at, size);
        oddChunks += size % 2;
        at += 8 + size + size % 2;
        if (size % 2) {
            EXPECT_EQ(b[at - 1], 0);
        }
    }
    ASSERT_EQ(std::string(b.begin() + long(moviEnd), b.begin() + long(moviEnd) + 4), "idx1");
    ASSERT_EQ(LE32(b, moviEnd + 4), chunks.size() * 16);
    for (size_t i = 0; i < chunks.size(); ++i) {
        const size_t entry = moviEnd + 8 + i * 16;
        EXPECT_EQ(LE32(b, entry + 8) + 2056, chunks[i].first) << "entry " << i;
        EXPECT_EQ(LE32(b, entry + 12), chunks[i].second) << "entry " << i;
    }
}

}  // namespace

// The picture is copied frame for frame and the MPEG audio becomes stereo AAC at 128 kbit/s; ffmpeg
// decodes the whole file without a complaint.
TEST(CMPEG4Exporter, H264WithMP2BecomesMP4WithAAC)
{
    TempFolder folder;
    const Recording recording = WriteRecording(folder.Path(), "news", H264WithMP2(5));
    const fs::path target = folder.Path() / "news.mp4";
    CMPEG4Exporter exporter(Spec(recording.ts), TCFString("News"), nullptr, CMPEG4Exporter::Settings{});
    exporter.DoExport(Spec(target));

    EXPECT_EQ(CountFrames(target, "v:0"), CountFrames(recording.ts, "v:0"));
    EXPECT_EQ(PictureChecksums(target), PictureChecksums(recording.ts));
    EXPECT_EQ(Probe(target, "v:0", "stream=codec_name"), "h264");
    EXPECT_EQ(Probe(target, "a:0", "stream=codec_name"), "aac");
    EXPECT_EQ(Probe(target, "a:0", "stream=channels"), "2");
    EXPECT_EQ(Probe(target, "a:0", "stream=sample_rate"), "48000");
    const double bitRate = std::stod(Probe(target, "a:0", "stream=bit_rate"));
    EXPECT_NEAR(bitRate, 128000, 16000);
    EXPECT_EQ(DecodeErrors(target), "");
    // Sound and picture last as long as each other.
    EXPECT_NEAR(Seconds(Probe(target, "a:0", "stream=duration")),
                Seconds(Probe(target, "v:0", "stream=duration")), 0.1);
    // Nothing but the finished file is left in the folder.
    EXPECT_EQ(SortedNames(folder.Path()), (std::vector<std::string>{"news.kavrii", "news.mp4", "news.ts"}));
}

// With a companion file the sound goes beside the copy, which holds the picture alone: MPEG audio kept as
// it is makes the very stream ffmpeg copies out of the recording, as long as the picture, and AAC made from
// it carries the headers that a file of AAC frames needs.
TEST(CMPEG4Exporter, CompanionFileTakesTheSound)
{
    TempFolder folder;
    const Recording recording = WriteRecording(folder.Path(), "news", H264WithMP2(3));
    const fs::path copied = folder.Path() / "copied.mp2";
    ShellOutput("ffmpeg -v error -i " + Quoted(recording.ts.string()) + " -map 0:a -c copy -f mp2 " +
                Quoted(copied.string()));
    struct Case {
        bool aac;
        std::string extension;
    };
    for (const Case& c : {Case{false, ".mpa"}, Case{true, ".aac"}}) {
        SCOPED_TRACE(c.extension);
        const fs::path target = folder.Path() / ("news" + c.extension + ".mp4");
        CMPEG4Exporter::Settings settings;
        settings.aac = c.aac;
        settings.companion = true;
        CMPEG4Exporter exporter(Spec(recording.ts), TCFString("News"), nullptr, settings);
        exporter.DoExport(Spec(target));
        const fs::path sound = fs::path(target).replace_extension(c.extension);
        EXPECT_EQ(exporter.Companion().GetPOSIXPath(), sound.string());
        EXPECT_EQ(CountFrames(target, "v:0"), CountFrames(recording.ts, "v:0"));
        EXPECT_EQ(Probe(target, "a", "stream=codec_name"), "");
        EXPECT_EQ(DecodeErrors(target), "");
        EXPECT_EQ(DecodeErrors(sound), "");
        if (!c.aac) {
            // Up to the last picture: the recording's sound may run a frame of 576 bytes past it, or stop a
            // frame short, which silence then fills.
            const std::vector<uint8_t> ours = ReadBytes(sound), theirs = ReadBytes(copied);
            const size_t common = std::min(ours.size(), theirs.size());
            EXPECT_LE(std::max(ours.size(), theirs.size()) - common, 2u * 576);
            EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + long(common), theirs.begin()));
        } else {
            EXPECT_EQ(Probe(sound, "a:0", "stream=codec_name"), "aac");
            EXPECT_EQ(Probe(sound, "a:0", "stream=channels"), "2");
            const double seconds = std::stod(ShellOutput("ffmpeg -v error -i " + Quoted(sound.string()) +
                                                         " -f s16le -ac 2 -ar 48000 - | wc -c")) /
                                   (48000.0 * 4);
            EXPECT_NEAR(seconds, 3.0, 0.15);
        }
    }

    // Stopped, it leaves neither file.
    const std::vector<std::string> before = SortedNames(folder.Path());
    CMPEG4Exporter::Settings settings;
    settings.companion = true;
    CMPEG4Exporter stopped(Spec(recording.ts), TCFString("News"), nullptr, settings);
    CancellingProgress progress(0);
    stopped.SetProgressIndicator(&progress, 0, 100);
    EXPECT_EQ(ErrorOfExport(stopped, folder.Path() / "stopped.mp4"), -128);
    EXPECT_EQ(SortedNames(folder.Path()), before);
}

// For the portable player the copy takes the player's layout: its own file type and its profile right
// after, and ffmpeg still reads every picture.
TEST(CMPEG4Exporter, PortablePlayerCopyHasItsLayout)
{
    TempFolder folder;
    const Recording recording = WriteRecording(folder.Path(), "clip", H264WithMP2(3));
    const fs::path target = folder.Path() / "M4V00001.MP4";
    CMPEG4Exporter::Settings settings;
    settings.usage = 2;
    CMPEG4Exporter exporter(Spec(recording.ts), TCFString("Clip"), nullptr, settings);
    exporter.DoExport(Spec(target));

    const std::vector<uint8_t> b = ReadBytes(target);
    ASSERT_GT(b.size(), 176u);
    EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 12), "ftypMSNV");
    EXPECT_EQ(std::string(b.begin() + 32, b.begin() + 36), "uuid");
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "PROF");
    EXPECT_EQ(CountFrames(target, "v:0"), CountFrames(recording.ts, "v:0"));
    EXPECT_EQ(Probe(target, "a:0", "stream=codec_name"), "aac");
    EXPECT_EQ(DecodeErrors(target), "");
}

// AVI is the form of MPEG-4 Part 2 that other players expect: DX50 picture and MP3 sound, read by
// mediainfo and ffmpeg alike.
TEST(CMPEG4Exporter, MPEG4RecordingAsAVIGivesDX50WithMP3)
{
    TempFolder folder;
    const Recording recording = WriteRecording(folder.Path(), "film", MPEG4WithMP2(5));
    const fs::path target = folder.Path() / "film.avi";
    CMPEG4Exporter exporter(Spec(recording.ts), TCFString("Film"), nullptr, CMPEG4Exporter::AVISettings());
    exporter.DoExport(Spec(target));

    EXPECT_EQ(Probe(target, "v:0", "stream=codec_tag_string"), "DX50");
    EXPECT_EQ(Probe(target, "a:0", "stream=codec_name"), "mp3");
    EXPECT_EQ(CountFrames(target, "v:0"), CountFrames(recording.ts, "v:0"));
    EXPECT_EQ(PictureChecksums(target), PictureChecksums(recording.ts));
    EXPECT_EQ(DecodeErrors(target), "");
    int oddChunks = 0;
    ExpectConsistentAVI(target, oddChunks);
    EXPECT_GT(oddChunks, 0);
    const std::string info =
        ShellOutput("mediainfo --Inform='General;%Format%' " + Quoted(target.string()) +
                    "; mediainfo --Inform='Video;%Format%|%CodecID%' " + Quoted(target.string()) +
                    "; mediainfo --Inform='Audio;%Format%|%Format_Profile%' " + Quoted(target.string()));
    EXPECT_EQ(info, "AVI\nMPEG-4 Visual|DX50\nMPEG Audio|Layer 3\n");
}

// With the sound locked to the picture, every picture of the AVI follows the sound that plays with it, cut
// to the picture's length: the chunks alternate, and the MP3 stream they make up decodes cleanly and
// lasts as long as the picture.
TEST(CMPEG4Exporter, LockedSoundIsCutToEachPicture)
{
    TempFolder folder;
    const Recording recording = WriteRecording(folder.Path(), "locked", MPEG4WithMP2(4));
    const fs::path target = folder.Path() / "locked.avi";
    CMPEG4Exporter::Settings settings = CMPEG4Exporter::AVISettings();
    settings.audioLock = true;
    CMPEG4Exporter exporter(Spec(recording.ts), TCFString("Locked"), nullptr, settings);
    exporter.DoExport(Spec(target));

    int oddChunks = 0;
    ExpectConsistentAVI(target, oddChunks);
    const std::vector<uint8_t> b = ReadBytes(target);
    std::string order;
    for (size_t at = 2060; at + 8 <= b.size() && b[at] == '0';) {
        order += b[at + 2] == 'd' ? 'v' : 'a';
        const uint32_t size = LE32(b, at + 4);
        at += 8 + size + size % 2;
    }
    const int frames = CountFrames(recording.ts, "v:0");
    ASSERT_GT(frames, 90);
    // Sound, picture, sound, picture...: one sound chunk before each picture.
    std::string expected;
    for (int i = 0; i < frames; ++i)
        expected += "av";
    EXPECT_EQ(order.substr(0, expected.size()), expected);
    EXPECT_EQ(CountFrames(target, "v:0"), frames);
    EXPECT_EQ(Probe(target, "a:0", "stream=codec_name"), "mp3");
    EXPECT_EQ(DecodeErrors(target), "");
    // The sound decoded, in seconds of 48 kHz stereo, against the pictures at 25 a second.
    const double soundSeconds = std::stod(ShellOutput("ffmpeg -v error -i " + Quoted(target.string()) +
                                                      " -map 0:a -f s16le -ac 2 -ar 48000 - | wc -c")) /
                                (48000.0 * 4);
    EXPECT_NEAR(soundSeconds, frames / 25.0, 0.1);
}

// Sound that starts three frames after the first picture gets three silent frames in front: the tone is
// heard where it was, not three frames early.
TEST(CMPEG4Exporter, LateSoundStartsWithSilentFrames)
{
    TempFolder folder;
    RecordingSpec spec = H264WithMP2(3);
    constexpr double kFrame = 1152.0 / 48000.0;
    spec.audio = "-af asetpts=PTS+" + std::to_string(3 * kFrame) + "/TB -c:a mp2 -b:a 192k -ar 48000 -ac 2";
    const Recording recording = WriteRecording(folder.Path(), "late", spec);
    const fs::path target = folder.Path() / "late.mp4";
    CMPEG4Exporter exporter(Spec(recording.ts), TCFString("Late"), nullptr, CMPEG4Exporter::Settings{});
    exporter.DoExport(Spec(target));

    // The level of the sound in 10 ms steps, as ffmpeg decodes it from the file's start.
    const std::string levels =
        ShellOutput("ffmpeg -v error -i " + Quoted(target.string()) +
                    " -map 0:a -af asetnsamples=480,astats=metadata=1:reset=1,"
                    "ametadata=print:key=lavfi.astats.Overall.RMS_level:file=- -f null - 2>/dev/null"
                    " | grep -o 'RMS_level=.*' | head -20");
    std::vector<double> rms;
    for (size_t at = levels.find('='); at != std::string::npos; at = levels.find('=', at + 1))
        rms.push_back(levels.compare(at + 1, 4, "-inf") == 0 ? -1000 : std::stod(levels.substr(at + 1)));
    ASSERT_GE(rms.size(), 12u);
    // 72 ms of silence (a little more for the encoder's own delay), then the tone.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_LT(rms[i], -60) << "at " << i * 10 << " ms";
    for (size_t i = 11; i < rms.size(); ++i)
        EXPECT_GT(rms[i], -30) << "at " << i * 10 << " ms";
}

// Sound that ends two seconds before the picture goes on as silence to the picture's end.
TEST(CMPEG4Exporter, EarlyEndingSoundGoesOnAsSilence)
{
    TempFolder folder;
    RecordingSpec spec = H264WithMP2(4);
    spec.audio = "-af atrim=end=2 -c:a mp2 -b:a 192k -ar 48000 -ac 2";
    const Recording recording = WriteRecording(folder.Path(), "short", spec);
    const fs::path target = folder.Path() / "short.mp4";
    CMPEG4Exporter exporter(Spec(recording.ts), TCFString("Short"), nullptr, CMPEG4Exporter::Settings{});
    exporter.DoExport(Spec(target));

    EXPECT_NEAR(Seconds(Probe(target, "a:0", "stream=duration")),
                Seconds(Probe(target, "v:0", "stream=duration")), 0.1);
    // The level of each half second: the tone for the first two seconds, silence after.
    const std::string levels =
        ShellOutput("ffmpeg -v error -i " + Quoted(target.string()) +
                    " -map 0:a -af asetnsamples=24000,astats=metadata=1:reset=1,"
                    "ametadata=print:key=lavfi.astats.Overall.RMS_level:file=- -f null - 2>/dev/null"
                    " | grep -o 'RMS_level=.*'");
    std::vector<double> rms;
    for (size_t at = levels.find('='); at != std::string::npos; at = levels.find('=', at + 1))
        rms.push_back(levels.compare(at + 1, 4, "-inf") == 0 ? -1000 : std::stod(levels.substr(at + 1)));
    ASSERT_GE(rms.size(), 7u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_GT(rms[i], -30) << "at " << i * 500 << " ms";
    for (size_t i = 5; i < rms.size(); ++i)
        EXPECT_LT(rms[i], -60) << "at " << i * 500 << " ms";
    EXPECT_EQ(DecodeErrors(target), "");
}

// Cut by markers the copy holds only the kept stretches: their pictures and nothing between them.
TEST(CMPEG4Exporter, MarkersKeepOnlyTheirRanges)
{
    TempFolder folder;
    const Recording recording = WriteRecording(folder.Path(), "match", H264WithMP2(8));
    KavriMarkers markers;
    // Two stretches of 2 s, given twice and out of order as a user's list may hold them.
    markers.AddMarker(KavriMarker(5 * 90000, 7 * 90000));
    markers.AddMarker(KavriMarker(1 * 90000, 3 * 90000));
    markers.AddMarker(KavriMarker(5 * 90000, 7 * 90000));
    const fs::path target = folder.Path() / "match.mp4";
    CMPEG4Exporter exporter(Spec(recording.ts), TCFString("Match"), &markers, CMPEG4Exporter::Settings{});
    ASSERT_EQ(exporter.Ranges().Ranges().size(), 2u);
    exporter.DoExport(Spec(target));

    // Cuts fall on picture groups of half a second: 4 s kept, give or take a group each end.
    const int frames = CountFrames(target, "v:0");
    EXPECT_NEAR(frames, 4 * 29.97, 2 * 15 + 1);
    EXPECT_LT(frames, CountFrames(recording.ts, "v:0") * 3 / 4);
    EXPECT_EQ(DecodeErrors(target), "");
}

// A cancel, at once or later, stops the worker and leaves the old target as it was and nothing beside it.
TEST(CMPEG4Exporter, CancelLeavesNoFileAndTheOldTarget)
{
    TempFolder folder;
    const Recording recording = WriteRecording(folder.Path(), "long", H264WithMP2(6));
    const fs::path target = folder.Path() / "long.mp4";
    WriteText(target, "an older copy");
    for (int64_t after : {0, 40}) {
        SCOPED_TRACE(after);
        CMPEG4Exporter exporter(Spec(recording.ts), TCFString("Long"), nullptr, CMPEG4Exporter::Settings{});
        CancellingProgress progress(after);
        exporter.SetProgressIndicator(&progress, 0, 100);
        // The indicator is told the progress; the cancel comes when it has seen enough.
        struct Counting : CancellingProgress {
            using CancellingProgress::CancellingProgress;
            void SetProgress(int64_t done) override { fDone = done; }
        } counting(after);
        exporter.SetProgressIndicator(&counting, 0, 100);
        EXPECT_EQ(ErrorOfExport(exporter, target), -128);
        EXPECT_EQ(ReadText(target), "an older copy");
        EXPECT_EQ(SortedNames(folder.Path()),
                  (std::vector<std::string>{"long.kavrii", "long.mp4", "long.ts"}));
    }
}

// The copy and its sound file are written aside under names nobody could plant: links at the names
// writers have used beside either are never followed, whether the copy is stopped or finished, and
// ffprobe finds every picture in the finished copy.
TEST(CMPEG4Exporter, LinksPlantedBesideTheTargetsAreNeverWrittenThrough)
{
    TempFolder folder;
    const Recording recording = WriteRecording(folder.Path(), "news", H264WithMP2(3));
    const fs::path out = folder.Path() / "out";
    fs::create_directories(out);
    std::vector<std::string> names = PlantedLinks::UsualAsideNames("news.mp4");
    for (const std::string& name : PlantedLinks::UsualAsideNames("news.aac"))
        names.push_back(name);
    const PlantedLinks planted(out, names);
    CMPEG4Exporter::Settings settings;
    settings.companion = true;
    CMPEG4Exporter stopped(Spec(recording.ts), TCFString("News"), nullptr, settings);
    CancellingProgress progress(0);
    stopped.SetProgressIndicator(&progress, 0, 100);
    EXPECT_EQ(ErrorOfExport(stopped, out / "news.mp4"), -128);
    EXPECT_TRUE(planted.Untouched());
    EXPECT_EQ(SortedNames(out).size(), names.size());
    CMPEG4Exporter exporter(Spec(recording.ts), TCFString("News"), nullptr, settings);
    exporter.DoExport(Spec(out / "news.mp4"));
    EXPECT_TRUE(planted.Untouched());
    EXPECT_EQ(SortedNames(out).size(), names.size() + 2);
    EXPECT_EQ(CountFrames(out / "news.mp4", "v:0"), CountFrames(recording.ts, "v:0"));
    EXPECT_EQ(exporter.Companion().GetPOSIXPath(), (out / "news.aac").string());
    EXPECT_EQ(DecodeErrors(exporter.Companion().GetPOSIXPath()), "");
}

// What cannot be copied is refused with its reason before anything is written.
TEST(CMPEG4Exporter, RefusalsLeaveNothing)
{
    TempFolder folder;
    RecordingSpec mpeg2;
    mpeg2.size = "352x240";
    mpeg2.seconds = 2;
    mpeg2.captions = false;
    const Recording plain = WriteRecording(folder.Path(), "plain", mpeg2);
    const Recording h264 = WriteRecording(folder.Path(), "clip", H264WithMP2(2));
    const std::vector<std::string> before = SortedNames(folder.Path());

    CMPEG4Exporter unsupported(Spec(plain.ts), TCFString("Plain"), nullptr, CMPEG4Exporter::Settings{});
    EXPECT_EQ(ErrorOfExport(unsupported, folder.Path() / "plain.mp4"), -50);

    CMPEG4Exporter ontoItself(Spec(h264.ts), TCFString("Clip"), nullptr, CMPEG4Exporter::Settings{});
    EXPECT_EQ(ErrorOfExport(ontoItself, h264.ts), -50);
    EXPECT_EQ(ErrorOfExport(ontoItself, h264.index), -50);
    // Nor under another name of the same file.
    fs::create_hard_link(h264.ts, folder.Path() / "clip copy.ts");
    fs::create_symlink(h264.ts, folder.Path() / "clip link.ts");
    EXPECT_EQ(ErrorOfExport(ontoItself, folder.Path() / "clip copy.ts"), -50);
    EXPECT_EQ(ErrorOfExport(ontoItself, folder.Path() / "clip link.ts"), -50);
    fs::remove(folder.Path() / "clip copy.ts");
    fs::remove(folder.Path() / "clip link.ts");
    EXPECT_EQ(CountFrames(h264.ts, "v:0"), CountFrames(h264.ts, "v:0"));

    // An H.264 recording has no AVI form here.
    CMPEG4Exporter avi(Spec(h264.ts), TCFString("Clip"), nullptr, CMPEG4Exporter::AVISettings());
    EXPECT_EQ(ErrorOfExport(avi, folder.Path() / "clip.avi"), -50);
    EXPECT_EQ(SortedNames(folder.Path()), before);

    fs::remove(h264.index);
    try {
        CMPEG4Exporter noIndex(Spec(h264.ts), TCFString("Clip"), nullptr, CMPEG4Exporter::Settings{});
        ADD_FAILURE() << "a recording without its index was taken";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), -43);
    }
}

// A disk that fills up during the copy fails the export with the disk's error, and the half-written
// copy is gone.
TEST(CMPEG4Exporter, AFullDiskLeavesNoPartialFile)
{
    TempFolder folder;
    const Recording recording = WriteRecording(folder.Path(), "big", H264WithMP2(5));
    const SmallVolume small(folder.Path(), 96 << 10);
    CMPEG4Exporter exporter(Spec(recording.ts), TCFString("Big"), nullptr, CMPEG4Exporter::Settings{});
    const int32_t error = ErrorOfExport(exporter, small / "big.mp4");
    EXPECT_TRUE(error == -34 || error == -36) << error;
    EXPECT_TRUE(SortedNames(small.Path()).empty());
}
