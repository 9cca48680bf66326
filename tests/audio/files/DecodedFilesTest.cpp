#include "SoxFiles.h"

#include "audio/files/CFlacSoundFile.h"
#include "audio/files/COggVorbisSoundFile.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <random>
#include <span>

namespace {

// What ffmpeg decodes, as big-endian samples of `bits` (16 or 32).
std::vector<uint8_t> FFmpegDecode(const std::filesystem::path& file, int rate, int channels, int bits = 16)
{
    const std::filesystem::path raw = file.string() + ".ff" + std::to_string(bits) + ".raw";
    ShellOutput("ffmpeg -v error -y -threads 1 -i " + Quoted(file.string()) + " -f s" + std::to_string(bits) +
                "be -ar " + std::to_string(rate) + " -ac " + std::to_string(channels) + " " +
                Quoted(raw.string()));
    return ReadBytes(raw);
}

// The shared grainy source made into `name` by `command`, in which IN and OUT stand for the files.
std::filesystem::path Encoded(const std::string& name, const std::string& from, std::string command)
{
    SoxFiles& sox = SoxFiles::Shared();
    const std::filesystem::path file = sox.Folder() / name;
    if (!std::filesystem::exists(file)) {
        command.replace(command.find("IN"), 2, Quoted(from));
        command.replace(command.find("OUT"), 3, Quoted(file.string()));
        ShellOutput(command);
    }
    return file;
}

struct Case {
    const char* name;
    int rate;
    int channels;
    double tolerance;  // dB of full scale; 0 for a lossless file, whose every bit is compared
};

// The sox-made source of a lossless file, which its decode must give bit for bit; empty for a lossy one.
std::filesystem::path SourceOf(const std::string& name)
{
    SoxFiles& sox = SoxFiles::Shared();
    if (name == "a16.flac")
        return sox.Make("s16.wav", "-b 16 -e signed");
    if (name == "a24-48.flac")
        return sox.Make("r48-24.wav", "-r 48000 -b 24");
    if (name == "mono22.flac")
        return sox.Make("mono22.wav", "-c 1 -r 22050 -b 16");
    if (name == "a8.flac")
        return sox.Make("s8.wav", "-b 8 -e signed");
    // Studio rates, whose chunks hold more frames than those of CD audio.
    if (name == "a96-24.flac")
        return sox.Make("r96-24.wav", "-r 96000 -b 24");
    if (name == "a192-6ch.flac")
        return sox.Make("r192-6ch.wav", "-r 192000 -c 6 -b 16");
    if (name == "a192-6ch-24.flac")
        return sox.Make("r192-6ch-24.wav", "-r 192000 -c 6 -b 24");
    // Uncompressed files other tools write, which are their own source.
    if (name == "s24.wav")
        return sox.Make("r48-24.wav", "-r 48000 -b 24");
    if (name == "a.aiff" || name == "u8.wav")
        return sox.Make("s16.wav", "-b 16 -e signed");
    if (name == "a32.flac") {
        // sox's synthesis fills all 32 bits, where a conversion of the 24-bit source would not.
        const std::filesystem::path wav = sox.Folder() / "synth32.wav";
        if (!std::filesystem::exists(wav))
            ShellOutput("sox -n -r 48000 -c 2 -b 32 " + Quoted(wav.string()) +
                        " synth 2 pinknoise sine 261 remix 1,2v0.5 1v0.3,2v0.6 norm -3");
        return wav;
    }
    return {};
}

std::filesystem::path Make(const Case& c)
{
    SoxFiles& sox = SoxFiles::Shared();
    const std::string name = c.name;
    // One file of sox's own FLAC writer beside those of the flac tool.
    if (name == "mono22.flac" || name == "a.aiff")
        return Encoded(name, SourceOf(name).string(), "sox IN OUT");
    if (name == "s24.wav")
        return SourceOf(name);
    if (name == "u8.wav")
        return Encoded(name, SourceOf(name).string(), "sox IN -b 8 -e unsigned OUT");
    if (name == "a.mp3")
        return Encoded(name, sox.Make("s16.wav", "-b 16 -e signed"), "lame --quiet -V 2 IN OUT");
    if (name == "a.m4a")
        return Encoded(name, sox.Make("s16.wav", "-b 16 -e signed"),
                       "ffmpeg -v error -y -i IN -c:a aac -b:a 160k OUT");
    if (const std::filesystem::path source = SourceOf(name); !source.empty())
        return Encoded(name, source.string(), "flac -s -f -o OUT IN");
    if (name == "a.ogg")
        return Encoded(name, sox.Make("s16.wav", "-b 16 -e signed"), "oggenc -Q -q 5 -o OUT IN");
    return Encoded(name, sox.Make("r48-24.wav", "-r 48000 -b 24"), "oggenc -Q -q 2 -o OUT IN");
}

const Case kCases[] = {
    {"a16.flac", 44100, 2, 0},       {"a24-48.flac", 48000, 2, 0}, {"mono22.flac", 22050, 1, 0},
    {"a.ogg", 44100, 2, -90},        {"a48.ogg", 48000, 2, -90},   {"a96-24.flac", 96000, 2, 0},
    {"a192-6ch.flac", 192000, 6, 0}, {"a8.flac", 44100, 2, 0},     {"a192-6ch-24.flac", 192000, 6, 0},
    {"a32.flac", 48000, 2, 0},       {"s24.wav", 48000, 2, 0},     {"a.aiff", 44100, 2, 0},
    {"u8.wav", 44100, 2, -90},       {"a.mp3", 44100, 2, -90},     {"a.m4a", 44100, 2, -90},
};

// A lossless file (FLAC of each depth and rate, WAV, AIFF) gives every bit of its source when read as
// 32-bit samples, which hold them all; a lossy one (Vorbis, MP3, AAC) and an 8-bit one are within a step
// of what ffmpeg makes of them at 16 bits: an 8-bit one off by its own step, a bias of 127 for 128, is
// far outside that.
TEST(DecodedFiles, FlacAndVorbisDecodeAsFFmpegDecodesThem)
{
    for (const Case& c : kCases) {
        const std::filesystem::path file = Make(c);
        const int bits = c.tolerance == 0 ? 32 : 16;
        const std::vector<uint8_t> ours =
            ReadWhole(*CSoundFile::OpenSoundFile(Spec(file), CreateSoundMode(c.rate, c.channels, bits, 14)));
        const std::vector<uint8_t> theirs = c.tolerance == 0
                                                ? FFmpegDecode(SourceOf(c.name), c.rate, c.channels, bits)
                                                : FFmpegDecode(file, c.rate, c.channels);
        if (c.tolerance == 0) {
            EXPECT_EQ(ours.size(), theirs.size()) << c.name;
            EXPECT_TRUE(ours == theirs) << c.name;
            continue;
        }
        // A lossy file's last frame is padded: ffmpeg may give the padding where the file says the
        // sound ends, within a frame of 2,048 samples.
        const size_t frameBytes = size_t(2048 * c.channels * 2);
        EXPECT_LE(std::max(ours.size(), theirs.size()) - std::min(ours.size(), theirs.size()), frameBytes)
            << c.name;
        const size_t common = std::min(ours.size(), theirs.size());
        EXPECT_LT(DifferenceLevel(std::vector<uint8_t>(ours.begin(), ours.begin() + long(common)),
                                  std::vector<uint8_t>(theirs.begin(), theirs.begin() + long(common))),
                  c.tolerance)
            << c.name;
    }
}

TEST(DecodedFiles, ASeekGivesWhatAStraightReadGives)
{
    for (const Case& c : kCases) {
        const std::filesystem::path file = Make(c);
        const std::vector<uint8_t> straight = ReadWhole(*CSoundFile::OpenSoundFile(Spec(file), kSoundModeCD));
        std::unique_ptr<CSoundFile> reader = CSoundFile::OpenSoundFile(Spec(file), kSoundModeCD);
        std::mt19937 random(11);
        for (int n = 0; n < 40; ++n) {
            const int64_t at = int64_t(random() % (straight.size() / 4)) * 4;
            const auto count =
                int32_t(std::min<int64_t>(4 * (1 + random() % 3000), int64_t(straight.size()) - at));
            std::vector<uint8_t> piece(static_cast<size_t>(count));
            reader->ReadCDBytes(reinterpret_cast<char*>(piece.data()), count, at);
            ASSERT_TRUE(std::equal(piece.begin(), piece.end(), straight.begin() + at))
                << c.name << " at " << at;
        }
    }
}

// The first sample at which `ours` (big-endian 16-bit, from sample `from` of `theirs`) is more than a step
// from `theirs`, or -1 when none is and all of `ours` lies within `theirs`. A step is what two float
// roundings may differ by; a packet lost, doubled or out of place is thousands.
int64_t FirstOffByMoreThanAStep(std::span<const uint8_t> ours, std::span<const uint8_t> theirs, size_t from)
{
    const auto sample = [](std::span<const uint8_t> bytes, size_t i) {
        return int(int16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]));
    };
    if (ours.size() + 2 * from > theirs.size())
        return 0;
    for (size_t i = 0; i < ours.size() / 2; ++i)
        if (std::abs(sample(ours, i) - sample(theirs, from + i)) > 1)
            return int64_t(i);
    return -1;
}

// Long files are decoded a stretch at a time on two threads; what comes out must be what ffmpeg decodes
// from the same file, however the file is read.
TEST(DecodedFiles, ALongVorbisFileIsFFmpegsDecodeInAnyOrder)
{
    SoxFiles& sox = SoxFiles::Shared();
    const struct {
        const char* name;
        int rate;
        int channels;
    } files[] = {{"long.ogg", 44100, 2}, {"long-mono48.ogg", 48000, 1}, {"long96.ogg", 96000, 2}};
    for (const auto& f : files) {
        const std::filesystem::path wav = sox.Folder() / (std::string(f.name) + ".wav");
        ShellOutput("sox -n -r " + std::to_string(f.rate) + " -c " + std::to_string(f.channels) + " -b 16 " +
                    Quoted(wav.string()) +
                    " synth 20.3 pinknoise sine 330 remix 1,2v0.5 1v0.3,2v0.6 norm -3");
        const std::filesystem::path ogg = Encoded(f.name, wav.string(), "oggenc -Q -q 4 -o OUT IN");
        const std::vector<uint8_t> reference = FFmpegDecode(ogg, f.rate, f.channels);
        const AudioStreamBasicDescription native = CreateSoundMode(f.rate, f.channels, 16, 14);

        std::unique_ptr<CSoundFile> reader = CSoundFile::OpenSoundFile(Spec(ogg), native);
        const std::vector<uint8_t> straight = ReadWhole(*reader);
        ASSERT_EQ(straight.size(), reference.size()) << f.name;
        EXPECT_EQ(FirstOffByMoreThanAStep(straight, reference, 0), -1) << f.name;

        // Again from the start on the same reader, then pieces across the stretches' edges and at random,
        // each the same as the straight read.
        EXPECT_TRUE(ReadWhole(*reader) == straight) << f.name;
        const int64_t frameBytes = 2 * f.channels;
        std::mt19937 random(5);
        for (int n = 0; n < 60; ++n) {
            const int64_t edge = int64_t(1 + random() % 6) * 131072 * frameBytes;
            const int64_t at = n % 2
                                   ? edge - int64_t(random() % 5000) * frameBytes
                                   : int64_t(random() % (reference.size() / size_t(frameBytes))) * frameBytes;
            const auto count = int32_t(
                std::min<int64_t>(frameBytes * int64_t(1 + random() % 9000), int64_t(reference.size()) - at));
            if (count <= 0)
                continue;
            std::vector<uint8_t> piece(static_cast<size_t>(count));
            reader->ReadCDBytes(reinterpret_cast<char*>(piece.data()), count, at);
            ASSERT_TRUE(std::equal(piece.begin(), piece.end(), straight.begin() + at))
                << f.name << " at " << at;
            ASSERT_EQ(FirstOffByMoreThanAStep(piece, reference, size_t(at / 2)), -1)
                << f.name << " at " << at;
        }
    }
}

// A stream cut out of another by ffmpeg without decoding starts mid-way: its first page's granule leaves
// some of the frames decoded from it before the start, which are cut off, so that the sound ends at the
// last page's granule and holds what ffmpeg decodes up to there, read straight or in pieces.
TEST(DecodedFiles, AVorbisStreamCutOutOfAnotherStartsWhereItsGranulesSay)
{
    SoxFiles& sox = SoxFiles::Shared();
    const std::filesystem::path wav = sox.Folder() / "uncut.wav";
    ShellOutput("sox -n -r 44100 -c 2 -b 16 " + Quoted(wav.string()) +
                " synth 7.3 pinknoise sine 330 remix 1,2v0.5 1v0.3,2v0.6 norm -3");
    const std::filesystem::path whole = Encoded("uncut.ogg", wav.string(), "oggenc -Q -q 4 -o OUT IN");
    const std::filesystem::path cut =
        Encoded("cut.ogg", whole.string(), "ffmpeg -v error -y -ss 2.37 -i IN -c copy OUT");
    const std::vector<uint8_t> bytes = ReadBytes(cut);
    const std::string_view capture = "OggS";
    const auto last = std::find_end(bytes.begin(), bytes.end(), capture.begin(), capture.end());
    ASSERT_NE(last, bytes.end());
    int64_t granule = 0;
    for (int k = 7; k >= 0; --k)
        granule = granule << 8 | last[6 + k];

    std::unique_ptr<CSoundFile> reader =
        CSoundFile::OpenSoundFile(Spec(cut), CreateSoundMode(44100, 2, 16, 14));
    const std::vector<uint8_t> ours = ReadWhole(*reader);
    EXPECT_EQ(int64_t(ours.size()), granule * 4);
    EXPECT_FALSE(reader->CutOff());
    const std::vector<uint8_t> theirs = FFmpegDecode(cut, 44100, 2);
    ASSERT_GT(theirs.size(), ours.size());
    EXPECT_EQ(FirstOffByMoreThanAStep(ours, theirs, (theirs.size() - ours.size()) / 2), -1);

    std::mt19937 random(3);
    for (int n = 0; n < 20; ++n) {
        const int64_t at = int64_t(random() % (ours.size() / 4)) * 4;
        const auto count =
            int32_t(std::min<int64_t>(4 * int64_t(1 + random() % 6000), int64_t(ours.size()) - at));
        std::vector<uint8_t> piece(static_cast<size_t>(count));
        reader->ReadCDBytes(reinterpret_cast<char*>(piece.data()), count, at);
        ASSERT_TRUE(std::equal(piece.begin(), piece.end(), ours.begin() + at)) << "at " << at;
    }
}

// A title given twice is both, in Ogg and FLAC alike, joined as ffprobe joins them.
TEST(DecodedFiles, TitlesComeFromTheirComments)
{
    SoxFiles& sox = SoxFiles::Shared();
    const std::string source = sox.Make("s16.wav", "-b 16 -e signed").string();
    const std::filesystem::path ogg =
        Encoded("titled.ogg", source,
                "oggenc -Q -c 'TITLE=First' -c 'title=Second' -a 'Ensemble' -l 'Songs' -o OUT IN");
    std::unique_ptr<CSoundFile> vorbis = CSoundFile::OpenSoundFile(Spec(ogg), kSoundModeCD);
    EXPECT_EQ(vorbis->GetTrackTitle().Ref().toStdString(), "First;Second");
    EXPECT_EQ(vorbis->GetTrackArtist().Ref().toStdString(), "Ensemble");
    EXPECT_EQ(vorbis->GetAlbum().Ref().toStdString(), "Songs");

    const std::filesystem::path flac = Encoded(
        "titled.flac", source, "flac -s -f -T 'TITLE=First' -T 'title=Second' -T 'ALBUM=Songs' -o OUT IN");
    std::unique_ptr<CSoundFile> lossless = CSoundFile::OpenSoundFile(Spec(flac), kSoundModeCD);
    EXPECT_EQ(lossless->GetTrackTitle().Ref().toStdString(), "First;Second");
    EXPECT_EQ(lossless->GetAlbum().Ref().toStdString(), "Songs");

    // A comment whose length runs past its block ends the list; the file still opens with what came before.
    std::vector<uint8_t> bytes = ReadBytes(flac);
    const std::string_view albumText = "ALBUM=Songs";
    const auto album = std::search(bytes.begin(), bytes.end(), albumText.begin(), albumText.end());
    ASSERT_NE(album, bytes.end());
    album[-4] = 0xFF;
    album[-3] = 0x7F;
    TempFolder damaged;
    WriteBytes(damaged / "overrun.flac", bytes);
    std::unique_ptr<CSoundFile> overrun =
        CSoundFile::OpenSoundFile(Spec(damaged / "overrun.flac"), kSoundModeCD);
    EXPECT_NE(dynamic_cast<CFlacSoundFile*>(overrun.get()), nullptr)
        << "not left to the reader of last resort";
    EXPECT_EQ(overrun->GetTrackTitle().Ref().toStdString(), "First;Second");
    EXPECT_EQ(overrun->GetAlbum().Ref().toStdString(), "");

    // Comments behind a picture of more than 64 KiB.
    TempFolder folder;
    WriteBytes(folder / "big.png", RandomBytes(70000));
    const std::filesystem::path late =
        Encoded("late.flac", source,
                "flac -s -f --picture='3|image/png||1x1x24|" + (folder / "big.png").string() + "' -o OUT IN");
    ShellOutput("metaflac --remove --block-type=VORBIS_COMMENT " + Quoted(late.string()) +
                " && metaflac --set-tag=TITLE=Behind " + Quoted(late.string()));
    EXPECT_EQ(CSoundFile::OpenSoundFile(Spec(late), kSoundModeCD)->GetTrackTitle().Ref().toStdString(),
              "Behind");
}

TEST(DecodedFiles, DamagedAndMisnamedFilesAreRefused)
{
    TempFolder folder;
    const std::filesystem::path flac = Make(kCases[0]);
    const std::filesystem::path ogg = Make(kCases[3]);
    tSoundInfo info;
    int64_t size = 0;
    // Any letter case of the suffix.
    std::filesystem::copy_file(ogg, folder / "LOUD.OGG");
    EXPECT_TRUE(COggVorbisSoundFile::IsValidOggVorbisFile(Spec(folder / "LOUD.OGG"), info, size));
    std::filesystem::copy_file(ogg, folder / "vorbis.bin");
    EXPECT_FALSE(COggVorbisSoundFile::IsValidOggVorbisFile(Spec(folder / "vorbis.bin"), info, size));
    // Under 4,096 bytes.
    std::vector<uint8_t> small = ReadBytes(flac);
    small.resize(4095);
    WriteBytes(folder / "small.flac", small);
    EXPECT_FALSE(CFlacSoundFile::IsValidFlacFile(Spec(folder / "small.flac"), info, size));
    // Without its stream information: the first block made another type.
    std::vector<uint8_t> nameless = ReadBytes(flac);
    nameless[4] = uint8_t((nameless[4] & 0x80) | 1);
    WriteBytes(folder / "nameless.flac", nameless);
    CFlacSoundFile reader(kSoundModeCD);
    EXPECT_EQ(ErrorOf([&] { reader.Initialize(Spec(folder / "nameless.flac")); }), kErrBadFileFormat);
    // Cut in the middle: the sound up to the cut, and no more, never a failure.
    std::vector<uint8_t> cut = ReadBytes(flac);
    cut.resize(cut.size() / 2);
    WriteBytes(folder / "cut.flac", cut);
    std::unique_ptr<CSoundFile> half = CSoundFile::OpenSoundFile(Spec(folder / "cut.flac"), kSoundModeCD);
    const std::vector<uint8_t> bytes = ReadWhole(*half);
    const std::vector<uint8_t> uncut = ReadWhole(*CSoundFile::OpenSoundFile(Spec(flac), kSoundModeCD));
    ASSERT_LT(bytes.size(), uncut.size() * 3 / 5);
    ASSERT_GT(bytes.size(), uncut.size() * 2 / 5);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), uncut.begin()));
    // ... and it says it ends before its header's length.
    EXPECT_TRUE(half->CutOff());
    // Damaged a third of the way in: the frames hit are lost as silence of their length, and the rest
    // sounds as the whole file does, at its own time. Reading stopped at the damage until the next seek.
    std::vector<uint8_t> hit = ReadBytes(flac);
    for (size_t k = 0; k < 40; ++k)
        hit[hit.size() / 3 + k * 7] ^= 0x5A;
    WriteBytes(folder / "hit.flac", hit);
    const std::vector<uint8_t> whole = ReadWhole(*CSoundFile::OpenSoundFile(Spec(flac), kSoundModeCD));
    const std::unique_ptr<CSoundFile> hitReader =
        CSoundFile::OpenSoundFile(Spec(folder / "hit.flac"), kSoundModeCD);
    const std::vector<uint8_t> damaged = ReadWhole(*hitReader);
    ASSERT_EQ(damaged.size(), whole.size());
    EXPECT_FALSE(hitReader->CutOff());
    size_t differing = 0;
    for (size_t i = 0; i < whole.size(); ++i)
        differing += damaged[i] != whole[i];
    EXPECT_GT(differing, 0u);
    // The damage spans 280 bytes: two frames of the encoder's at most, each under 4,608 samples.
    EXPECT_LT(differing, 2u * 4608 * 4);
    EXPECT_TRUE(std::equal(whole.begin() + int64_t(whole.size() / 2), whole.end(),
                           damaged.begin() + int64_t(whole.size() / 2)));
}

}  // namespace
