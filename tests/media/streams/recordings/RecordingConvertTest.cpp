// Television recordings (index, private table, captions) converted by the converter tool into DVD
// streams, judged by ffmpeg and dvdauthor: captions in every GOP, the last GOP kept, and damaged
// recordings that still convert with their losses near the damage.
#include "support/FlashBeepMovies.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/streams/RecordingWriter.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct GOP {
    int pictures = 0;
    std::vector<uint8_t> captions;  // the user data right after the GOP header, when there are any
};

std::vector<uint8_t> VideoOf(const TempFolder& folder, const fs::path& input)
{
    const fs::path es = folder / "video.m2v";
    ShellOutput("ffmpeg -v error -y -i " + Quoted(input.string()) + " -map 0:v -c copy -f mpeg2video " +
                Quoted(es.string()) + " 2>&1");
    std::vector<uint8_t> bytes = ReadBytes(es);
    fs::remove(es);
    return bytes;
}

std::vector<GOP> GOPsOf(const std::vector<uint8_t>& es)
{
    std::vector<GOP> gops;
    const auto headers = StartCodes(es, 0xB8);
    const auto pictures = StartCodes(es, 0x00);
    for (size_t i = 0; i < headers.size(); ++i) {
        GOP gop;
        const size_t end = i + 1 < headers.size() ? headers[i + 1] : es.size();
        gop.pictures = int(std::count_if(pictures.begin(), pictures.end(),
                                         [&](size_t at) { return at > headers[i] && at < end; }));
        const size_t data = headers[i] + 8;
        const uint8_t tag[] = {0, 0, 1, 0xB2, 'C', 'C', 0x01, 0xF8};
        if (data + 9 <= es.size() && std::equal(std::begin(tag), std::end(tag), es.begin() + long(data))) {
            const size_t size = 9 + 6 * size_t(es[data + 8] & 0x3E) / 2;
            gop.captions.assign(es.begin() + long(data), es.begin() + long(std::min(es.size(), data + size)));
        }
        gops.push_back(gop);
    }
    return gops;
}

// The converter's DVD stream of `in` in the TV system `system` (an NTSC one by default).
ShellResult Convert(const fs::path& in, const fs::path& out, const std::string& system = "--ntsc")
{
    return Shell(Quoted((ProgramFolder() / "quilvar-convert").string()) + " " + Quoted(in.string()) + " " +
                 Quoted(out.string()) + " --target dvd " + system + " 2>&1");
}

void ExpectAuthoringAccepts(const TempFolder& folder, const fs::path& vob)
{
    const fs::path disc = folder / "disc";
    fs::remove_all(disc);
    const ShellResult title = Shell("VIDEO_FORMAT=NTSC dvdauthor -o " + Quoted(disc.string()) + " -t " +
                                    Quoted(vob.string()) + " 2>&1");
    EXPECT_EQ(title.status, 0) << title.output;
    EXPECT_THAT(title.output, testing::Not(testing::HasSubstr("ERR:")));
    const ShellResult table = Shell("VIDEO_FORMAT=NTSC dvdauthor -o " + Quoted(disc.string()) + " -T 2>&1");
    EXPECT_EQ(table.status, 0) << table.output;
}

// A PAL broadcast of two sound tracks: MPEG audio in German, then AC-3 in English.
RecordingSpec TwoLanguageSpec(double seconds)
{
    RecordingSpec spec;
    spec.size = "720x576";
    spec.rate = "25";
    spec.seconds = seconds;
    spec.audio = "-c:a:0 mp2 -b:a:0 192k -ar 48000 -ac 2";
    spec.language = "deu";
    spec.secondAudio = "-c:a:1 ac3 -b:a:1 192k";
    spec.secondLanguage = "eng";
    return spec;
}

}  // namespace

TEST(RecordingConvert, ARecordingBecomesADVDStreamWithItsCaptionsInEveryGOP)
{
    TempFolder folder;
    const Recording recording = WriteRecording(folder.Path(), "news", RecordingSpec{});
    const std::vector<GOP> source = GOPsOf(VideoOf(folder, recording.ts));
    ASSERT_GE(source.size(), 10u);

    const fs::path vob = folder / "news.vob";
    const ShellResult run = Convert(recording.ts, vob);
    ASSERT_EQ(run.status, 0) << run.output;
    // Re-encoding would lose the captions the stream carries.
    EXPECT_THAT(run.output, testing::HasSubstr("video-reencoded 0"));
    ExpectAuthoringAccepts(folder, vob);

    const std::vector<GOP> gops = GOPsOf(VideoOf(folder, vob));
    // Every GOP but the first, which may start before the sound does, and the last one too.
    ASSERT_GE(gops.size() + 1, source.size());
    EXPECT_EQ(gops.back().pictures, source.back().pictures);
    std::vector<std::pair<uint8_t, uint8_t>> text;
    for (size_t g = 0; g < gops.size(); ++g) {
        const GOP& gop = gops[g];
        ASSERT_FALSE(gop.captions.empty()) << "GOP " << g;
        ASSERT_EQ(gop.captions.size(), 9u + 6u * size_t(gop.pictures)) << "GOP " << g;
        EXPECT_EQ(gop.captions[8] & 0x7F, 2 * gop.pictures) << "GOP " << g;
        for (int i = 0; i < gop.pictures; ++i) {
            const uint8_t* pair = gop.captions.data() + 9 + 6 * i;
            EXPECT_EQ(pair[0], 0xFF);
            EXPECT_EQ(pair[3], 0xFF);
            for (int b : {1, 2, 4, 5})
                EXPECT_TRUE(__builtin_parity(pair[b])) << "GOP " << g << " pair " << i;
            EXPECT_EQ(pair[4], 0x80);
            if (pair[1] != 0x80 || pair[2] != 0x80)
                text.push_back({pair[1], pair[2]});
        }
    }
    // Every caption comes out, in order, from the first command on.
    EXPECT_EQ(text, recording.captionText);
}

TEST(RecordingConvert, ADamagedRecordingStillConvertsLosingOnlyGOPsNearTheDamage)
{
    TempFolder folder;
    RecordingSpec spec;
    spec.seconds = 8;
    const Recording recording = WriteRecording(folder.Path(), "match", spec);
    const size_t whole = GOPsOf(VideoOf(folder, recording.ts)).size();
    struct Case {
        Damage damage;
        double where;
        double kept;  // of the whole recording's GOPs
        size_t lost;  // at most, near the damage
    };
    const Case cases[] = {
        {Damage::kCut, 0.6, 0.6, 2},
        {Damage::kDroppedPackets, 0.5, 1.0, 2},
        {Damage::kFlippedBytes, 0.4, 1.0, 2},
        // A picture missing from its GOP, the packets numbered on: the GOP goes, no other.
        {Damage::kDroppedPicture, 0.5, 1.0, 1},
    };
    for (const Case& c : cases) {
        const fs::path damaged = folder / "damaged.ts";
        DamageRecording(recording.ts, damaged, c.damage, c.where);
        const fs::path vob = folder / "damaged.vob";
        const ShellResult run = Convert(damaged, vob);
        ASSERT_EQ(run.status, 0) << int(c.damage) << run.output;
        ExpectAuthoringAccepts(folder, vob);
        const size_t gops = GOPsOf(VideoOf(folder, vob)).size();
        const size_t expected = size_t(double(whole) * c.kept);
        EXPECT_GE(gops + c.lost, expected) << int(c.damage);
        EXPECT_LE(gops, expected + 1) << int(c.damage);
        if (c.damage == Damage::kDroppedPicture) {
            EXPECT_EQ(gops + 1, whole);
        }
        // The damaged pictures pass as they are; a player still plays the stream through.
        EXPECT_EQ(Shell("ffmpeg -v quiet -i " + Quoted(vob.string()) + " -f null - 2>&1").status, 0)
            << int(c.damage);
    }
}

namespace {

// The lowest luma PSNR of any picture of `b` against the same picture of `a`, as ffmpeg measures it;
// 99 for pictures alike.
double LowestPSNR(const TempFolder& folder, const fs::path& a, const fs::path& b)
{
    const fs::path stats = folder / "psnr.log";
    Shell("ffmpeg -v error -i " + Quoted(a.string()) + " -i " + Quoted(b.string()) +
          " -lavfi '[0:v][1:v]psnr=stats_file=" + stats.string() + "' -f null - 2>&1");
    std::ifstream in(stats);
    double lowest = 99;
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("psnr_y:");
        if (at != std::string::npos && line.compare(at + 7, 3, "inf") != 0)
            lowest = std::min(lowest, std::stod(line.substr(at + 7)));
    }
    return lowest;
}

}  // namespace

// One video packet lost, flagged as damaged by the receiver, or sent twice inside a picture: only the
// slices it touched are lost, which a player fills in from the pictures around, and every picture is
// kept, near what the whole recording gives. The GOP of a lost packet was dropped, and a packet sent
// twice was taken for a loss.
TEST(RecordingConvert, OneVideoPacketLostOrRepeatedInAPictureLosesNoPicture)
{
    TempFolder folder;
    RecordingSpec spec;
    spec.seconds = 4;
    spec.captions = false;
    const Recording recording = WriteRecording(folder.Path(), "match", spec);
    const int64_t whole = DecodedPictures(recording.ts);
    const fs::path undamaged = folder / "whole.vob";
    ASSERT_EQ(Convert(recording.ts, undamaged).status, 0);
    for (const Damage damage : {Damage::kLostVideoPacket, Damage::kTransportError, Damage::kRepeatedPacket}) {
        for (const double where : {0.3, 0.7}) {
            const fs::path damaged = folder / "damaged.ts";
            DamageRecording(recording.ts, damaged, damage, where);
            ASSERT_NE(ReadBytes(damaged), ReadBytes(recording.ts));
            const fs::path vob = folder / "damaged.vob";
            const ShellResult run = Convert(damaged, vob);
            ASSERT_EQ(run.status, 0) << int(damage) << run.output;
            ExpectAuthoringAccepts(folder, vob);
            EXPECT_EQ(DecodedPictures(vob), whole) << int(damage) << " at " << where;
            const double lowest = LowestPSNR(folder, undamaged, vob);
            EXPECT_GT(lowest, damage == Damage::kRepeatedPacket ? 98 : 30) << int(damage) << " at " << where;
        }
    }
}

namespace {

// A copy of a recording that lost `count` packets of its sound from `where` (0 to 1) of its length on,
// as a receiver loses them: the pictures around them are whole, the sound has a gap.
void DropSoundPackets(const Recording& recording, const fs::path& to, double where, int count)
{
    constexpr size_t kPacket = 188;
    const std::vector<uint8_t> bytes = ReadBytes(recording.ts);
    std::vector<uint8_t> kept;
    const size_t from = size_t(double(bytes.size()) * where) / kPacket * kPacket;
    for (size_t at = 0; at + kPacket <= bytes.size(); at += kPacket) {
        const int pid = (bytes[at + 1] & 0x1F) << 8 | bytes[at + 2];
        if (at >= from && pid == recording.audioPID && count > 0) {
            --count;
            continue;
        }
        kept.insert(kept.end(), bytes.begin() + long(at), bytes.begin() + long(at + kPacket));
    }
    WriteBytes(to, kept);
    fs::copy_file(recording.index, fs::path(to).replace_extension(".kavrii"),
                  fs::copy_options::overwrite_existing);
}

// A stream that lost some of its sound converts, with `reencoded` saying which of its streams is encoded
// again, without the pictures over the gap: the GOPs of 15 pictures that the gap touches, at least one and
// at most `mostGOPs` (two for a gap shorter than a GOP, three for one up to two GOPs long, as the gap may
// fall across their boundaries).
void ExpectConvertsWithoutThePicturesOfTheGap(const TempFolder& folder, const fs::path& damaged,
                                              const std::string& reencoded, int mostGOPs)
{
    const fs::path vob = folder / "damaged.vob";
    const ShellResult run = Convert(damaged, vob);
    ASSERT_EQ(run.status, 0) << reencoded << run.output;
    EXPECT_THAT(run.output, testing::HasSubstr(reencoded));
    ExpectAuthoringAccepts(folder, vob);
    EXPECT_EQ(Shell("ffmpeg -v quiet -i " + Quoted(vob.string()) + " -f null - 2>&1").status, 0) << reencoded;
    const int lost = DecodedPictures(damaged) - DecodedPictures(vob);
    constexpr int kGOPPictures = 15;
    EXPECT_GE(lost, kGOPPictures) << reencoded;
    EXPECT_LE(lost, mostGOPs * kGOPPictures) << reencoded;
}

}  // namespace

// Both passes read the stream as one: the pictures whose sound is lost go with it in the pass that lays
// the stream out, and in the pass that writes it, whichever of the two streams is encoded again.
TEST(RecordingConvert, ARecordingThatLostSomeOfItsSoundConvertsWithoutThePicturesOfTheGap)
{
    // The pictures pass and the sound is encoded again; a picture too large for the disc is encoded again
    // and its sound passes.
    const RecordingSpec large = HDRecordingSpec();
    const std::pair<RecordingSpec, const char*> cases[] = {
        {RecordingSpec{}, "video-reencoded 0\naudio-reencoded 1"},
        {large, "video-reencoded 1\naudio-reencoded 0"},
    };
    for (const auto& [spec, reencoded] : cases) {
        TempFolder folder;
        const Recording recording = WriteRecording(folder.Path(), "show", spec);
        const fs::path damaged = folder / "damaged.ts";
        // About a third of a second of sound, in the middle.
        DropSoundPackets(recording, damaged, 0.5, 40);
        ExpectConvertsWithoutThePicturesOfTheGap(folder, damaged, reencoded, 2);
    }
}

// The same of a program stream that lost some of its sound packs.
TEST(RecordingConvert, AProgramStreamThatLostSomeOfItsSoundConvertsWithoutThePicturesOfTheGap)
{
    TempFolder folder;
    const fs::path whole = folder / "show.mpg";
    ShellOutput("ffmpeg -v error -y -f lavfi -i 'testsrc2=size=720x480:rate=30000/1001:duration=6,"
                "noise=alls=12:allf=t' -f lavfi -i 'sine=frequency=440:sample_rate=48000:duration=6' "
                "-c:v mpeg2video -b:v 6000k -maxrate 8000k -bufsize 1835k -g 15 -bf 2 -aspect 4:3 "
                "-c:a mp2 -b:a 192k -ac 2 -f vob " +
                Quoted(whole.string()));
    constexpr size_t kPack = 2048;
    constexpr uint8_t kSoundStart[] = {0, 0, 1, 0xC0};
    const std::vector<uint8_t> bytes = ReadBytes(whole);
    ASSERT_GT(bytes.size(), 100 * kPack);
    std::vector<uint8_t> kept;
    int dropped = 0;
    // About two thirds of a second of sound, in the middle.
    for (size_t at = 0; at + kPack <= bytes.size(); at += kPack) {
        const auto pack = bytes.begin() + long(at);
        const long packet = 14 + (pack[13] & 0x07);
        if (at >= bytes.size() / 2 && dropped < 8 &&
            std::equal(std::begin(kSoundStart), std::end(kSoundStart), pack + packet)) {
            ++dropped;
            continue;
        }
        kept.insert(kept.end(), pack, pack + long(kPack));
    }
    ASSERT_EQ(dropped, 8);
    const fs::path damaged = folder / "damaged.mpg";
    WriteBytes(damaged, kept);
    // Two thirds of a second is more than a GOP of 15 pictures at 29.97 a second.
    ExpectConvertsWithoutThePicturesOfTheGap(folder, damaged, "video-reencoded 0\naudio-reencoded 1", 3);
}

TEST(RecordingConvert, CaptionDataGoOnlyIntoShortGOPsOfNTSCPictures)
{
    struct Case {
        std::string size, rate, gop, standard;
        bool captions;
        bool ntsc;  // the GOPs of 20 pictures or fewer carry caption user data
    };
    const Case cases[] = {
        {"720x576", "25", "12", "--pal", true, false},
        // Without a caption stream the GOPs still get their slots, all fill.
        {"720x480", "30000/1001", "15", "--ntsc", false, true},
        {"720x480", "30000/1001", "24", "--ntsc", true, true},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        RecordingSpec spec;
        spec.size = c.size;
        spec.rate = c.rate;
        spec.seconds = 3;
        spec.captions = c.captions;
        spec.video = "-c:v mpeg2video -b:v 5000k -maxrate 8000k -bufsize 1835k -bf 2 -aspect 4:3 -g " + c.gop;
        const Recording recording = WriteRecording(folder.Path(), "show", spec);
        const fs::path vob = folder / "show.vob";
        const ShellResult run = Convert(recording.ts, vob, c.standard);
        ASSERT_EQ(run.status, 0) << run.output;
        const std::vector<GOP> gops = GOPsOf(VideoOf(folder, vob));
        ASSERT_GE(gops.size(), 3u) << c.size << " " << c.gop;
        size_t longGOPs = 0;
        for (const GOP& gop : gops) {
            longGOPs += gop.pictures > 20;
            EXPECT_EQ(gop.captions.empty(), !c.ntsc || gop.pictures > 20) << c.size << " " << c.gop;
            for (size_t i = 9; !c.captions && i < gop.captions.size(); ++i)
                EXPECT_TRUE(gop.captions[i] == 0xFF || gop.captions[i] == 0x80);
        }
        EXPECT_EQ(longGOPs > 0, c.gop == "24");
    }
}

TEST(RecordingConvert, AnH264RecordingIsDecodedAndItsSoundKeptAsItIs)
{
    TempFolder folder;
    RecordingSpec spec;
    spec.size = "1440x1080";
    spec.seconds = 4;
    spec.video = "-c:v libx264 -preset veryfast -b:v 6000k -g 15 -pix_fmt yuv420p -flags +ildct+ilme";
    spec.audio = "-c:a ac3 -b:a 192k -ar 48000 -ac 2";
    spec.videoType = 13;
    spec.audioType = 6;
    const Recording recording = WriteRecording(folder.Path(), "film", spec);
    const fs::path vob = folder / "film.vob";
    const ShellResult run = Convert(recording.ts, vob);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(run.output, testing::HasSubstr("audio-reencoded 0"));
    ExpectAuthoringAccepts(folder, vob);
    const std::string streams = ShellOutput("ffprobe -v error -show_entries stream=codec_name,width,height "
                                            "-of csv=p=0 " +
                                            Quoted(vob.string()) + " 2>/dev/null");
    EXPECT_THAT(streams, testing::HasSubstr("mpeg2video,720,480"));
    EXPECT_THAT(streams, testing::HasSubstr("ac3"));
    const double seconds =
        std::stod(ShellOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                              Quoted(vob.string()) + " 2>/dev/null"));
    EXPECT_NEAR(seconds, 4.0, 0.3);
}

// The index of a recording ends at its last key picture; the GOP after it is as much the recording's.
TEST(RecordingConvert, EveryPictureOfARecordingGoesIntoItsStream)
{
    TempFolder folder;
    struct Case {
        const char* name;
        std::string size;
        std::string video;
        uint32_t videoType;
        std::string audio;
        uint32_t audioType;
    };
    const Case cases[] = {
        {"mpeg2", "720x576",
         "-c:v mpeg2video -b:v 5000k -maxrate 8000k -bufsize 1835k -g 12 -bf 2 -aspect 4:3", 0,
         "-c:a mp2 -b:a 192k -ar 48000 -ac 2", 1},
        {"h264", "1920x1080",
         "-c:v libx264 -preset ultrafast -crf 32 -g 25 -flags +ildct+ilme -x264opts tff=1", 13,
         "-c:a ac3 -b:a 192k -ar 48000 -ac 2", 6},
    };
    for (const Case& c : cases) {
        RecordingSpec spec;
        spec.size = c.size;
        spec.rate = "25";
        spec.seconds = 3;
        spec.video = c.video;
        spec.videoType = c.videoType;
        spec.audio = c.audio;
        spec.audioType = c.audioType;
        spec.captions = false;
        const Recording recording = WriteRecording(folder.Path(), c.name, spec);
        const fs::path vob = folder / (std::string(c.name) + ".vob");
        const ShellResult run = Convert(recording.ts, vob, "--pal");
        ASSERT_EQ(run.status, 0) << c.name << run.output;
        EXPECT_EQ(DecodedPictures(vob), DecodedPictures(recording.ts)) << c.name;
    }
}

// A recorder stopped by its timer cuts the stream at any packet: in the middle of a picture, before
// the pictures that are displayed ahead of the last reference have come. ffmpeg shows the cut picture
// as far as it goes; each picture before it that is whole, and displayed in turn, is kept.
TEST(RecordingConvert, ARecordingStoppedInTheMiddleOfAGOPKeepsItsWholePictures)
{
    TempFolder folder;
    RecordingSpec spec = TwoLanguageSpec(4);
    spec.video = "-c:v mpeg2video -b:v 5000k -maxrate 8000k -bufsize 1835k -g 12 -bf 2 -aspect 16:9";
    const Recording recording = WriteRecording(folder.Path(), "whole", spec);
    const std::vector<uint8_t> whole = ReadBytes(recording.ts);
    for (const double where : {0.55, 0.7, 0.85}) {
        const size_t packets = size_t(double(whole.size()) * where) / 188;
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(packets * 188));
        const fs::path ts = folder / "cut.ts";
        WriteBytes(ts, cut);
        WriteBytes(folder / "cut.kavrii", IndexOfRecording(cut, recording.videoPID));
        const fs::path vob = folder / "cut.vob";
        const ShellResult run = Convert(ts, vob, "--pal");
        ASSERT_EQ(run.status, 0) << where << run.output;
        // The cut picture, and with two B pictures between references at most two that wait for
        // pictures that never came.
        EXPECT_GE(DecodedPictures(vob), DecodedPictures(ts) - 3) << where;
        EXPECT_EQ(ShellOutput("ffmpeg -v error -i " + Quoted(vob.string()) + " -f null - 2>&1"), "") << where;
    }
}

// A broadcaster's splice is signalled on a packet of an adaptation field alone, and the video's
// continuity counter starts again after it: nothing is lost, and every picture is kept. The marker was
// passed over unread, the new count taken for lost packets, and the GOP being gathered dropped.
TEST(RecordingConvert, ASpliceSignalledOnAnAdaptationFieldAloneLosesNoPicture)
{
    TempFolder folder;
    RecordingSpec spec = TwoLanguageSpec(3);
    spec.captions = false;
    const Recording recording = WriteRecording(folder.Path(), "whole", spec);
    std::vector<uint8_t> ts = ReadBytes(recording.ts);
    SpliceWithDiscontinuity(ts, recording.videoPID, 0.5);
    const fs::path spliced = folder / "spliced.ts";
    WriteBytes(spliced, ts);
    WriteBytes(folder / "spliced.kavrii", IndexOfRecording(ts, recording.videoPID));
    const fs::path vob = folder / "spliced.vob";
    const ShellResult run = Convert(spliced, vob, "--pal");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(DecodedPictures(vob), DecodedPictures(recording.ts));
}

TEST(RecordingConvert, ARecordingWithoutItsIndexConvertsAsAMovie)
{
    TempFolder folder;
    RecordingSpec spec;
    spec.seconds = 2;
    spec.index = false;
    const Recording recording = WriteRecording(folder.Path(), "bare", spec);
    const fs::path vob = folder / "bare.vob";
    const ShellResult run = Convert(recording.ts, vob);
    ASSERT_EQ(run.status, 0) << run.output;
    ExpectAuthoringAccepts(folder, vob);
    const std::string streams =
        ShellOutput("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " + Quoted(vob.string()));
    EXPECT_THAT(streams, testing::HasSubstr("video"));
    EXPECT_THAT(streams, testing::HasSubstr("audio"));
}

// A broadcast of two sound tracks, each in its language as the program map and the recorder's table give
// it, keeps both with their languages and in step with the pictures, whether the recorder's index and
// table are beside it or not. A recording kept one track, and its language was lost.
TEST(RecordingConvert, EverySoundTrackOfARecordingKeepsItsLanguage)
{
    TempFolder folder;
    RecordingSpec spec = TwoLanguageSpec(4);
    // The recorder's index and table; its index alone, the languages in the program map; neither.
    const struct {
        const char* name;
        bool index;
        bool table;
    } kinds[] = {{"indexed", true, true}, {"index alone", true, false}, {"plain", false, false}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        spec.index = kind.index;
        spec.privateTable = kind.table;
        const Recording recording =
            WriteRecording(folder.Path(), kind.index ? (kind.table ? "indexed" : "index") : "plain", spec);
        const std::string made = ShellOutput("ffprobe -v error -select_streams a -show_entries "
                                             "stream=codec_name:stream_tags=language -of csv=p=0 " +
                                             Quoted(recording.ts.string()));
        ASSERT_THAT(made, testing::HasSubstr("mp2,deu\nac3,eng\n"));
        const fs::path vob = folder / "out.vob";
        const ShellResult run = Convert(recording.ts, vob, "--pal");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_THAT(run.output, testing::HasSubstr("language deu"));
        EXPECT_THAT(run.output, testing::HasSubstr("language eng"));
        // Both tracks start with the pictures, each as long as they are.
        const std::string starts =
            ShellOutput("ffprobe -v error -show_entries stream=codec_type,start_time -of csv=p=0 " +
                        Quoted(vob.string()));
        std::istringstream lines(starts);
        std::vector<double> times;  // the picture's first, then each track's
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("video,"))
                times.insert(times.begin(), std::stod(line.substr(6)));
            else if (line.starts_with("audio,"))
                times.push_back(std::stod(line.substr(6)));
        ASSERT_EQ(times.size(), 3u) << starts;
        EXPECT_NEAR(times[1], times[0], 0.05) << starts;
        EXPECT_NEAR(times[2], times[0], 0.05) << starts;
        const std::string durations = ShellOutput(
            "ffprobe -v error -select_streams a -show_entries stream=codec_type,duration -of csv=p=0 " +
            Quoted(vob.string()));
        EXPECT_THAT(durations,
                    testing::MatchesRegex("audio,(3\\.9|4\\.0)[0-9]*\naudio,(3\\.9|4\\.0)[0-9]*\n"));
    }
}

// A broadcast of MPEG audio in German and AC-3 in English keeps each track in its own coding where the
// disc allows it: both as they are on a PAL DVD, the MPEG audio made AC-3 on an NTSC one, whose players may
// leave it silent. The AC-3 track was coded as MPEG audio beside the track kept as it was.
TEST(RecordingConvert, EachSoundTrackOfARecordingKeepsItsOwnCodingWhereTheDiscAllowsIt)
{
    TempFolder folder;
    RecordingSpec spec = TwoLanguageSpec(3);
    // With the recorder's index the AC-3 track is the one followed; a plain stream's first track is.
    const Recording indexed = WriteRecording(folder.Path(), "indexed", spec);
    spec.index = false;
    spec.privateTable = false;
    const Recording plain = WriteRecording(folder.Path(), "plain", spec);
    const struct {
        const Recording& recording;
        const char* system;
        const char* german;  // what the tool says of each track
        const char* english;
        const char* codings;  // of the output's tracks, by stream id
    } rows[] = {
        {indexed, "--pal", "language deu coding mp2", "language eng coding ac3", "ac3,0x8\nmp2,0x1c\n"},
        {plain, "--pal", "language deu coding mp2", "language eng coding ac3", "ac3,0x8\nmp2,0x1c\n"},
        {indexed, "--ntsc", "language deu coding ac3", "language eng coding ac3", "ac3,0x8\nac3,0x8\n"},
        {plain, "--ntsc", "language deu coding ac3", "language eng coding ac3", "ac3,0x8\nac3,0x8\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.recording.ts.filename().string() + " " + row.system);
        const fs::path vob = folder / "show.vob";
        const ShellResult run = Convert(row.recording.ts, vob, row.system);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_THAT(run.output, testing::HasSubstr(row.german));
        EXPECT_THAT(run.output, testing::HasSubstr(row.english));
        // Each track's stream id is that of its coding, the track's number in its last digit.
        std::istringstream lines(ShellOutput("ffprobe -v error -select_streams a -show_entries "
                                             "stream=codec_name,id -of csv=p=0 " +
                                             Quoted(vob.string())));
        std::vector<std::string> codings;
        for (std::string line; std::getline(lines, line);)
            codings.push_back(line.substr(0, line.size() - 1) + "\n");
        std::sort(codings.begin(), codings.end());
        EXPECT_EQ(std::accumulate(codings.begin(), codings.end(), std::string()), row.codings);
    }
}

// A high-definition recording of AC-3 in English and AAC in LATM in Italian, as ffmpeg writes LATM into a
// transport stream, keeps both tracks, each with its language, whether the recorder's index and table
// are beside it or not. The LATM track was dropped.
TEST(RecordingConvert, AnHDRecordingKeepsItsLATMTrack)
{
    TempFolder folder;
    RecordingSpec spec = HDRecordingSpec();
    spec.seconds = 3;
    spec.audio = "-c:a:0 ac3 -b:a:0 192k -ar 48000 -ac 2";
    spec.secondAudio = "-c:a:1 aac -b:a:1 128k";
    spec.secondAudioType = 11;  // the recorder's kind for LATM
    spec.secondLanguage = "ita";
    spec.muxerFlags = "+latm";
    for (const bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "indexed" : "plain");
        spec.index = indexed;
        spec.privateTable = indexed;
        const Recording recording = WriteRecording(folder.Path(), indexed ? "indexed" : "plain", spec);
        ASSERT_THAT(ShellOutput("ffprobe -v error -select_streams a -show_entries "
                                "stream=codec_name:stream_tags=language -of csv=p=0 " +
                                Quoted(recording.ts.string())),
                    testing::HasSubstr("ac3,eng\naac_latm,ita\n"));
        const fs::path vob = folder / "out.vob";
        const ShellResult run = Convert(recording.ts, vob, "--pal");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_THAT(run.output, testing::HasSubstr("language eng"));
        EXPECT_THAT(run.output, testing::HasSubstr("language ita"));
        EXPECT_THAT(run.output, testing::Not(testing::HasSubstr("left-out")));
        EXPECT_EQ(ShellOutput("ffprobe -v error -select_streams a -show_entries stream=index -of csv=p=0 " +
                              Quoted(vob.string()) + " | wc -l"),
                  "2\n");
    }
}

// A plain transport stream whose program map moves a sound track to another PID half way, as a
// broadcaster's multiplexer does: the track goes on at its new PID, heard to the end, and the stream
// keeps its length. The track fell silent at the change.
TEST(RecordingConvert, ASoundTrackMovedByANewProgramMapIsFollowed)
{
    TempFolder folder;
    RecordingSpec spec = TwoLanguageSpec(6);
    spec.index = false;
    spec.privateTable = false;
    spec.captions = false;
    const Recording recording = WriteRecording(folder.Path(), "broadcast", spec);
    std::vector<uint8_t> bytes = ReadBytes(recording.ts);
    MoveStreamWithNewMap(bytes, recording.pmtPID, recording.secondAudioPID, 0x105, 0.5);
    const fs::path moved = folder / "moved.ts";
    WriteBytes(moved, bytes);
    ASSERT_THAT(ShellOutput("ffprobe -v error -select_streams a -show_entries stream=id -of csv=p=0 " +
                            Quoted(moved.string())),
                testing::HasSubstr("0x105"));
    const fs::path vob = folder / "moved.vob";
    const ShellResult run = Convert(moved, vob, "--pal");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(run.output, testing::HasSubstr("language eng"));
    const auto level = [&](int track, double from, double seconds) {
        const std::string said =
            ShellOutput("ffmpeg -ss " + std::to_string(from) + " -t " + std::to_string(seconds) + " -i " +
                        Quoted(vob.string()) + " -map 0:a:" + std::to_string(track) +
                        " -af volumedetect -f null - 2>&1 | sed -n 's/.*mean_volume: //p'");
        return said.empty() ? -200.0 : std::stod(said);
    };
    for (const int track : {0, 1}) {
        SCOPED_TRACE(track);
        EXPECT_GT(level(track, 0.5, 2), -40);
        EXPECT_GT(level(track, 3.5, 2), -40);
    }
    const double seconds = std::stod(
        ShellOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quoted(vob.string())));
    EXPECT_NEAR(seconds, 6.0, 0.2);
}

// A broadcast of two sound tracks, MPEG audio and then AC-3, whose pictures flash as both tracks beep,
// recorded with and without the recorder's index, and once more with its program map moving every
// stream to other PIDs half way, as a broadcaster's multiplexer does when a programme changes. Each track
// keeps its beeps within 40 ms of their flashes from the first to the last, and the stream every picture.
// The track read beside the one followed ended with the last GOP the index lists, and fell silent at the
// change, where the library names the moved MPEG audio layer 3.
TEST(RecordingConvert, EverySoundTrackOfARecordingStaysWithItsPicturesAcrossAMapChange)
{
    TempFolder folder;
    RecordingSpec spec = TwoLanguageSpec(12);
    spec.pictures = FlashingFootage("720x576", "25");
    spec.sound = spec.secondSound = BeepingSound(2, 48000);
    spec.captions = false;
    const struct {
        const char* name;
        bool index;
        bool mapChange;
    } kinds[] = {{"indexed", true, false},
                 {"plain", false, false},
                 {"indexed-map-change", true, true},
                 {"plain-map-change", false, true}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        spec.index = kind.index;
        spec.privateTable = kind.index;
        const Recording recording = WriteRecording(folder.Path(), kind.name, spec);
        if (kind.mapChange) {
            std::vector<uint8_t> bytes = ReadBytes(recording.ts);
            for (const auto& [from, to] : {std::pair{recording.videoPID, 0x110},
                                           {recording.audioPID, 0x111},
                                           {recording.secondAudioPID, 0x112}})
                MoveStreamWithNewMap(bytes, recording.pmtPID, from, to, 0.5);
            WriteBytes(recording.ts, bytes);
        }
        const fs::path vob = folder / "out.vob";
        const ShellResult run = Convert(recording.ts, vob, "--pal");
        ASSERT_EQ(run.status, 0) << run.output;
        for (const int track : {0, 1}) {
            SCOPED_TRACE(track);
            const ShellResult sync = FlashBeepSync(vob, track, 25, 3, kBeepInStepSeconds);
            EXPECT_EQ(sync.status, 0) << sync.output;
        }
        EXPECT_NEAR(double(DecodedPictures(vob.string())), 12 * 25, 2);
    }
}
